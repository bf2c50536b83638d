// Advanced page: how the sensor head is mounted, and the ROI recommendation and MAC address
// dialogs.

#include "KVMessageSink.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVConfigDlg.h"
#include "ZRQVDeviceGuard.h"
#include "ZRQVMACSettingDlg.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVROISearchDlg.h"
#include "ui_ZRQVConfigDlg.h"

void ZRQVConfigDlg::onSetInstallMode() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    const int index = ui->m_pCbxInstallMode->currentIndex();
    const int result = sdkInstance()->SetInstallMode(id, static_cast<ZRQV_INSTALL_MODE>(index));
    if (result != 0) {
        // The combo keeps the operator's row until the next load shows the device's mode again.
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    KVMessageSink::instance().logWithPrefix(tr("设置安装方式成功"));
    logParameterInfo(
        tr("安装方式为%1")
            .arg(translatedTextAt("ZRQVConfigDlg", {QT_TR_NOOP("垂直安装"), QT_TR_NOOP("反射安装")},
                                  index)));
}

void ZRQVConfigDlg::onOpenROISearchDlg() {
    roiSearchDlg->show();
}

void ZRQVConfigDlg::openMacDialog() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    macSettingDlg->show();
    macSettingDlg->readMacSetting();
}
