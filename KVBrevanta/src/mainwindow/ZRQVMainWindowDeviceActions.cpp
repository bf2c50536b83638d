// Actions on the current controller: zeroing, counters, dark calibration, the configuration,
// data-selection and warning dialogs, the factory check and the calibration table.
//
// The commands wait for their replies on the GUI thread (the dark calibration up to three
// seconds); a busy cursor shows the operator that the program is working meanwhile.

#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QPointer>

#include <cstdio>

#include "KVMessageSink.h"
#include "MapSettingWrites.h"
#include "OutputSelectionWrites.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVConfigDlg.h"
#include "ZRQVDataSelectionDlg.h"
#include "ZRQVDeviceGuard.h"
#include "ZRQVFactorySettingInspector.h"
#include "ZRQVMainWindow.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVWaitCursor.h"
#include "ZRQVWarningInfoDlg.h"
#include "ui_ZRQVMainWindow.h"

namespace {

constexpr int kCalibrationTableSize = 512;

}  // namespace

void ZRQVMainWindow::onResetSamplingNumber() {
    const int id = connectedCurrentDevice(ZRQVDeviceGuard::Wording::MainWindow);
    if (id == -1) {
        return;
    }
    ZRQV_ERRCODE result = ZRQV_SUCCESS;
    {
        ZRQVWaitCursor busy;
        result = sdkInstance()->ResetSamplingNumber(id);
    }
    if (result != ZRQV_SUCCESS) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    // The count starts again at 0 now: the watches must not take that for a restart.
    acquisition->watches().expectSampleNumberReset(id);
    // An action, not a value: the whole sentence is one text, so each language can word it.
    KVMessageSink::instance().logWithPrefix(tr("设置采样编号清零成功"));
}

void ZRQVMainWindow::onResetTimeStamp() {
    const int id = connectedCurrentDevice(ZRQVDeviceGuard::Wording::MainWindow);
    if (id == -1) {
        return;
    }
    ZRQV_ERRCODE result = ZRQV_SUCCESS;
    {
        ZRQVWaitCursor busy;
        result = sdkInstance()->ResetTimeStamp(id);
    }
    if (result != ZRQV_SUCCESS) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    // An action, not a value: the whole sentence is one text, so each language can word it.
    KVMessageSink::instance().logWithPrefix(tr("设置时间码复位成功"));
}

void ZRQVMainWindow::resetZeroOf(ZRQV_MAP_DATA_SRC source, QDoubleSpinBox* offsetBox) {
    const int id = connectedCurrentDevice(ZRQVDeviceGuard::Wording::MainWindow);
    if (id == -1) {
        return;
    }
    ZRQV_MapSetting map{};
    ZRQV_ERRCODE result = ZRQV_SUCCESS;
    {
        ZRQVWaitCursor busy;
        // Zeroing moves the map's offset: one step of the controller's map writes, so a check
        // writing the offset back meanwhile neither undoes it nor reads it half done.
        result = MapSettingWrites(*sdkInstance(), outputSelectionWrites()).runAsOneWrite(id, [&] {
            ZRQV_ERRCODE zeroed = sdkInstance()->ResetZero(id, source);
            if (zeroed == ZRQV_SUCCESS) {
                zeroed = sdkInstance()->GetMapSetting(id, source, &map);
            }
            return zeroed;
        });
    }
    if (result != ZRQV_SUCCESS) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    // setValue is no commit of the box: no map setting is written back.
    offsetBox->setValue(map.offset);
}

void ZRQVMainWindow::onResetZeroDist() {
    resetZeroOf(ZRQV_MAP_DISTANCE_1, ui->m_pSbxMapOffset);
}

void ZRQVMainWindow::onResetZeroThickness() {
    resetZeroOf(ZRQV_MAP_THICKNESS, ui->m_pSbxThickOffset);
}

void ZRQVMainWindow::onDarkCalibration() {
    const int id = connectedCurrentDevice(ZRQVDeviceGuard::Wording::MainWindow);
    if (id == -1) {
        return;
    }
    ZRQV_ERRCODE result = ZRQV_SUCCESS;
    {
        ZRQVWaitCursor busy;
        result = sdkInstance()->DarkCalibration(id);
    }
    if (result != ZRQV_SUCCESS) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    KVMessageSink::instance().logWithPrefix(tr("暗校准完成"));
}

void ZRQVMainWindow::onOpenConfigDlg() {
    configDlg->show();
}

void ZRQVMainWindow::onOpenSelectDataDlg() {
    dataSelectionDlg->setModal(true);
    dataSelectionDlg->show();
}

void ZRQVMainWindow::onOpenWarningInfoDlg() {
    warningInfoDlg->exec();
}

void ZRQVMainWindow::onCheckFactorySetting() {
    // One inspector for the run, keeping its state between requests. It dies with its parent
    // window; a later window then builds its own.
    static QPointer<ZRQVFactorySettingInspector> inspector;
    if (!inspector) {
        inspector = new ZRQVFactorySettingInspector(this);
    }
    inspector->show();
}

void ZRQVMainWindow::downloadCalibrationTable() {
    ZRQVProtocolImpl* sdk = sdkInstance();
    const int id = currentDevice()->currentDeviceId.load();
    if (ui->m_pCbxXAxisType->currentIndex() == 0 && !states().isLinked(id)) {
        return;
    }
    if (id == -1) {
        // No controller, no table of its own.
        calibrationTable.clear();
        calibrationTableDevice = -1;
        return;
    }
    const ZRQV_DeviceConfig config = sdk->GetDeviceConfig(id);
    QElapsedTimer elapsed;
    elapsed.start();

    // The transfer's command frames are dumped, its replies (eight packets of the table) not.
    std::atomic<bool>* receivePrinting = &sdk->printData(id);
    std::atomic<bool>* commandPrinting = &sdk->printCommands;
    savedFlagValues().store(receivePrinting, receivePrinting->load());
    savedFlagValues().store(commandPrinting, commandPrinting->load());
    receivePrinting->store(false);
    commandPrinting->store(true);

    ZRQV_SensorCalibrationTable table{};
    ZRQV_ERRCODE result = ZRQV_SUCCESS;
    {
        ZRQVWaitCursor busy;
        result = sdk->DownloadCalibrationTable(id, config.installMode, &table);
    }

    restoreSavedFlag(receivePrinting);
    restoreSavedFlag(commandPrinting);
    std::printf("DownloadCalibrationTable elapsed: %d ms\n", static_cast<int>(elapsed.elapsed()));
    std::fflush(stdout);

    if (result == ZRQV_SUCCESS) {
        calibrationTable.resize(kCalibrationTableSize);
        std::copy(table.values, table.values + kCalibrationTableSize, calibrationTable.begin());
        calibrationTableDevice = id;
    } else {
        // Another controller's table would turn this one's pixels into wrong distances. A
        // failed re-read of the same controller lets go of its own table too: it is read again
        // because its configuration was reloaded, possibly after a new table was written to it,
        // and distances from an outdated table read as measured ones where pixels do not.
        calibrationTable.clear();
        calibrationTableDevice = -1;
        emit sendLog(tr("%1的标定表读取失败（%2），ROI按像素显示")
                         .arg(deviceDisplayName(id), errCodeToString(result)));
    }
    const ZRQV_ROISetting roi = config.roiSetting[0];
    showRoiRange(roi.startPixel, roi.startPixel + roi.pixelCount - 1);
}
