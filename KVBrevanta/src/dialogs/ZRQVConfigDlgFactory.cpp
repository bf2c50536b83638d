// Factory page (never shown): version information, serial number and unique-id composition. The
// page's widgets are built and wired; what its slots do arrives with the serial-number composer.

#include "ZRQVConfigDlg.h"

void ZRQVConfigDlg::fillFactoryComboTables() {}

void ZRQVConfigDlg::setupSerialNumberDialog() {}

void ZRQVConfigDlg::composeInitialIdentityTexts() {}

void ZRQVConfigDlg::onSetDeviceVersionInfo() {}

void ZRQVConfigDlg::onGetDeviceVersionInfo() {}

void ZRQVConfigDlg::onSetDeviceUniqueID() {}

void ZRQVConfigDlg::onGetDeviceUniqueID() {}

void ZRQVConfigDlg::onGenerateDeviceUniqueID() {}

void ZRQVConfigDlg::onUpdateDeviceID2Widget(int ID) {
    Q_UNUSED(ID);
}

void ZRQVConfigDlg::onGenerateSerialNumber() {}

void ZRQVConfigDlg::onUpdateSerialNumber2Widget(QString sn) {
    Q_UNUSED(sn);
}

void ZRQVConfigDlg::openSerialNumberDialog() {}
