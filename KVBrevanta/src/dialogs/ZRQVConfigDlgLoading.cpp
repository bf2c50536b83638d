// Filling the pages from the SDK's cached configuration of the current device, and adapting them
// to what that controller supports.

#include <QCheckBox>
#include <QComboBox>

#include <string>

#include "KVDoubleSpinBox.h"
#include "KVIPAddrWidget.h"
#include "KVSpinBox.h"
#include "SwitchButton.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVComboRows.h"
#include "ZRQVConfigDlg.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVUtilities.h"
#include "ui_ZRQVConfigDlg.h"

namespace {

// Output chips and the analog ranges they drive: chip 1 only the two last rows ("±10V",
// "4~20mA"), with "±10V" proposed.
constexpr int kAllRangesChip = 0;
constexpr int kBipolarTenVoltChip = 1;

}  // namespace

void ZRQVConfigDlg::onShowDeviceConfig() {
    // 1.
    updateCurrentDeviceHeader();

    // 2. Without a device every page keeps what it shows.
    const int id = currentDevice()->currentDeviceId;
    if (id == -1) {
        return;
    }

    // 3. A copy; all zero when the SDK holds nothing for the id.
    const ZRQV_DeviceConfig cfg = sdkInstance()->GetDeviceConfig(id);

    // 4. No page slot may send a loaded value straight back to the controller.
    blockSignalsRecursive(this, true);

    // 5. The pages, in the order the values are set.
    Ui::ZRQVConfigDlgClass& u = *ui;
    u.m_pIPWdgtAddress->setText(formatIPv4(cfg.ethernetParam.address));
    u.m_pIPWdgtSubnetMask->setText(formatIPv4(cfg.ethernetParam.subnetMask));
    u.m_pIPWdgtGateway->setText(formatIPv4(cfg.ethernetParam.gateway));
    u.m_pSbxModbusAddr->setValue(cfg.modbusSlaveAddr);
    u.m_pCbxInstallMode->setCurrentIndex(cfg.installMode);
    u.m_pCbxBaudRate->setCurrentIndex(cfg.baudRate);

    const ZRQV_AnalogOutputSetting& analog = cfg.analogOutputSetting;
    u.m_pSbtnAnalogOutputEn1->setChecked(analog.enable != 0);
    u.m_pCbxAnalogOutputRange1->setCurrentIndex(analog.range);
    u.m_pCbxAnalogOutputDataSrc1->setCurrentIndex(analog.dataSource);
    u.m_pSbxAnalogSOutputDistanceStart1->setValue(analog.mapStart);
    u.m_pSbxAnalogSOutputDistanceEnd1->setValue(analog.mapEnd);
    u.m_pCbxAnalogOutputInvalidData1->setCurrentIndex(analog.invalidOutput);

    for (int row = 0; row < comparerRows.size(); ++row) {
        const ZRQV_ComparerSetting& comparer = cfg.comparerSetting[row];
        const QList<QWidget*>& widgets = comparerRows[row];
        static_cast<QComboBox*>(widgets[0])->setCurrentIndex(comparer.dataSource);
        static_cast<QDoubleSpinBox*>(widgets[1])->setValue(comparer.upperLimit);
        static_cast<QDoubleSpinBox*>(widgets[2])->setValue(comparer.upperHysteresis);
        static_cast<QDoubleSpinBox*>(widgets[3])->setValue(comparer.lowerLimit);
        static_cast<QDoubleSpinBox*>(widgets[4])->setValue(comparer.lowerHysteresis);
    }
    for (int row = 0; row < comparerEnableRows.size(); ++row) {
        const ZRQV_ComparerEnableControl& enable = cfg.comparerEnable[row];
        // A mode the combo has no row for leaves it without a selection.
        comparerEnableRows[row][0]->setCurrentIndex(
            COMPARER_ENABLE_MODES.indexOf(enable.enableMode));
        comparerEnableRows[row][1]->setCurrentIndex(enable.polarity);
    }

    u.m_pSbtnPortResistanceEnable->setChecked(cfg.syncPortResistanceEnable != 0);
    u.m_pCbxSyncPortMode->setCurrentIndex(cfg.syncPortMode);
    u.m_pCbxSyncTrigSource->setCurrentIndex(cfg.syncTriggerSource);
    applySyncTriggerSourceRule();
    onSyncPortModeChanged();
    u.m_pSbxSyncHostSampleTick->setValue(cfg.syncHostSampleTick);
    u.m_pSbxSyncLocalSampleTick->setValue(cfg.syncLocalSampleTick);
    for (int bit = 0; bit < syncHostDataCheckBoxes.size(); ++bit) {
        syncHostDataCheckBoxes[bit]->setChecked((cfg.syncHostDataChoose >> bit) & 1);
    }
    u.m_pSbxSyncTriggerDownSampleFactor->setValue(cfg.syncTriggerCountSetting.downSampling);
    u.m_pCbxSyncTriggerFilterWidth->setCurrentIndex(cfg.syncTriggerCountSetting.filterWidth);
    u.m_pCbxSyncValidLevel->setCurrentIndex(cfg.syncTriggerCountSetting.validLevel);
    u.m_pCbxSyncHostMeasureDataType->setCurrentIndex(cfg.syncHostMeasureDataType);
    u.m_pCbxMathSign1->setCurrentIndex(cfg.mathSetting.sign1);
    u.m_pCbxMathSign2->setCurrentIndex(cfg.mathSetting.sign2);
    u.m_pCbxSyncSlaveDataChoose->setCurrentIndex(cfg.syncSlaveDataChoose);

    u.m_pCbxNPNInputFunc->setCurrentIndex(cfg.npnInputFunc);
    applyNPNInputFuncRule();
    for (int channel = 0; channel < npnOutputFuncCombos.size(); ++channel) {
        npnOutputFuncCombos[channel]->setCurrentIndex(cfg.npnOutputFunc[channel]);
    }
    u.m_pSbxDigitalHoldTime1->setValue(cfg.digitalHoldTime[0]);
    u.m_pSbxDigitalHoldTime2->setValue(cfg.digitalHoldTime[1]);
    const ZRQV_NPNTriggerSetting& trigger = cfg.npnTriggerSetting;
    u.m_pCbxNPNTrigMode->setCurrentIndex(trigger.mode);
    u.m_pCbxNPNTrigPolar->setCurrentIndex(trigger.level);
    u.m_pSbxNPNEdgeTriggerPoints->setValue(trigger.edgePoints);
    u.m_pCbxNPNFilterWidth->setCurrentIndex(trigger.filterWidth);
    applyNPNTrigModeRule();

    // 6. The hidden pages.
    loadInternalPage(cfg);
    loadFactoryPage(cfg);

    // 7.
    blockSignalsRecursive(this, false);

    // 8. Signals are live again from here on.
    u.m_pLedtDeviceID2->setText(QString::number(cfg.uniqueId));
    // A switch set from code emits nothing.
    u.m_pSbtnRS485ResistanceEnable->setChecked(cfg.rs485ResistanceEnable != 0);
    loadFactoryPageAfterUnblocking(cfg);

    // a. The slave set-up belongs to the trigger page only while the MATH page is not shown.
    const bool slaveShown = currentDevice()->mathMode == 0;
    setWidgetsVisible({u.m_pGbxSyncSlaveConfig, u.m_pLineSyncSlaveConfig}, slaveShown);

    // b. The ranges the analog output chip can drive. A changed selection counts as an edit of
    // the analog row, so its "设置" button shows that the device still has the other range.
    QComboBox* range = u.m_pCbxAnalogOutputRange1;
    if (cfg.analogOutputChipModel == kAllRangesChip) {
        showAllComboRows(range);
    } else if (cfg.analogOutputChipModel == kBipolarTenVoltChip) {
        showAllComboRows(range);
        QVector<int> hidden;
        for (int row = 0; row < range->count() - 2; ++row) {
            hidden.append(row);
        }
        hideComboRows(range, hidden);
        range->setCurrentIndex(range->count() - 2);
    }

    // c. The MAC commands exist only from a certain firmware on.
    setWidgetsVisible({u.m_pLineMACRevamp, u.m_pGbxMACRevamp},
                      sdkInstance()->versionSupportMacAddrSetting(id));

    // d. The branch version. A failed read leaves the file as it was rather than recording a
    // byte the controller never sent.
    if (sdkInstance()->versionSupportBranchVersion(id)) {
        std::uint8_t branch = 0xFF;
        if (sdkInstance()->GetBranchVersionInfo(id, &branch) == 0) {
            writeTextFile(std::string(1, static_cast<char>(branch)), "cfg/branch.txt",
                          std::string());
        }
    }
}
