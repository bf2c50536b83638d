// Internal page (never shown to the operator): calibration and dark tables, saturation
// threshold, analog output calibration, manual test of the NPN outputs and the LEDs.

#include <QComboBox>

#include <cmath>

#include "KVDoubleSpinBox.h"
#include "KVMessageSink.h"
#include "SwitchButton.h"
#include "ZRQVAnalogCalibDlg.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVConfigDlg.h"
#include "ZRQVCurveBaseDlg.h"
#include "ZRQVDeviceGuard.h"
#include "ZRQVProtocolImpl.h"
#include "ui_ZRQVConfigDlg.h"

namespace {

// Curve types of the table dialog.
constexpr int kCalibrationTable = 0;
constexpr int kDarkTable = 1;

// Row of an output-state combo that drives the output.
constexpr int kConducting = 1;

}  // namespace

void ZRQVConfigDlg::loadInternalPage(const ZRQV_DeviceConfig& cfg) {
    ui->m_pSbxSaturateThresh->setValue(cfg.saturateThresh);
}

void ZRQVConfigDlg::onUploadCalibrationTable() {
    curveDlg->setCurveType(kCalibrationTable);
    curveDlg->show();
}

void ZRQVConfigDlg::onDownloadDarkReferenceTable() {
    curveDlg->setCurveType(kDarkTable);
    curveDlg->show();
}

void ZRQVConfigDlg::onOpenAnalogCalibDlg() {
    analogCalibDlg->show();
}

void ZRQVConfigDlg::onSetSaturateThresh() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    // The box shows no decimals and stays within 0 to 3500: the shown number is sent.
    const auto threshold = static_cast<quint16>(std::trunc(ui->m_pSbxSaturateThresh->value()));
    const int result = sdkInstance()->SetSaturateThresh(id, threshold);
    if (result != 0) {
        undoWidgetEdit(sender());
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    KVMessageSink::instance().logWithPrefix(tr("设置过曝阈值设定成功"));
    logParameterInfo(tr("过曝阈值设定为%1").arg(threshold));
}

void ZRQVConfigDlg::onSetIOLEDManualSetting() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    ZRQV_IOLEDManualSetting setting{};
    setting.manualControl =
        ui->m_pSbtnIOLEDManualSwitch->isChecked() ? ZRQV_STATE_ON : ZRQV_STATE_OFF;
    setting.ledBits = static_cast<std::uint8_t>((ui->m_pSbtnRedLED->isChecked() ? 1 : 0) |
                                                (ui->m_pSbtnGreenLED->isChecked() ? 2 : 0));
    setting.npnOutputBits = static_cast<std::uint8_t>(
        (ui->m_pCbxNPNOutManualValue1->currentIndex() == kConducting ? 1 : 0) |
        (ui->m_pCbxNPNOutManualValue2->currentIndex() == kConducting ? 2 : 0));
    const int result = sdkInstance()->SetIOLEDManualSetting(id, setting);
    if (result != 0) {
        // A test of the lines: the refusal is noted in the log pane and the switches stay.
        ZRQVDeviceGuard::logRefusal(result);
        return;
    }
    KVMessageSink::instance().logWithPrefix(tr("设置NPN及LED手动控制成功"));
}
