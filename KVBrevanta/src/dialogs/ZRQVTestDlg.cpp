/*
 * Reads settings back from the current controller and prints them as debug lines, using the SDK's
 * getters. Each table button has a slot that fetches one group of settings, while onTest runs a
 * fixed series of reads and stops at the first one refused. onShowDeviceConfig prints without a
 * click, whenever deviceChanged is emitted. The slots share no results: each takes the device id
 * afresh, reads into locals and prints them. Some go through checkCurrentDevice first, others pass
 * the current id straight to the SDK.
 */
#include "ZRQVTestDlg.h"

#include <QDebug>
#include <QEvent>
#include <QMessageBox>

#include <cstdio>

#include "KVMessageTitles.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDeviceGuard.h"
#include "ZRQVProtocolImpl.h"
#include "ui_ZRQVTestDlg.h"

namespace {

// One debug line of the log, printf-style.
template <typename... Args>
void printLine(const char* format, Args... args) {
    // The arguments travel through C varargs, so the compiler does not check them here: each must
    // be a plain number, enum or char pointer that fits its placeholder, and a QString cannot be
    // passed. asprintf reads the format and any %s text as UTF-8, which the Chinese labels rely
    // on. noquote keeps qDebug from putting the line in quotes and escaping it.
    qDebug().noquote() << QString::asprintf(format, args...);
}

// Only 0 and 1 are known signs; a 2, for instance, comes out as UNKNOWN instead of passing for a
// minus.
const char* signText(int sign) {
    return sign == 0 ? "+" : sign == 1 ? "-" : "UNKNOWN";
}

}  // namespace

ZRQVTestDlg::ZRQVTestDlg(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ZRQVTestDlgClass>()) {
    ui->setupUi(this);
    connect(ui->m_pBtnTest, &QPushButton::clicked, this, &ZRQVTestDlg::onTest);
    connect(ZRQVGlobalSignalSender::instance(), &ZRQVGlobalSignalSender::deviceChanged, this,
            &ZRQVTestDlg::onShowDeviceConfig);
    const auto& u = *ui;
    // All handlers share one signature, void without parameters, so a single loop can connect
    // them; clicked's bool argument is dropped by the connection. A new read needs its slot and
    // one row here.
    const std::pair<QPushButton*, void (ZRQVTestDlg::*)()> buttons[] = {
        {u.m_pBtnGetSatureThresh, &ZRQVTestDlg::onGetSatureThresh},
        {u.m_pBtnGetNPNTriggerSetting, &ZRQVTestDlg::onGetNPNTriggerSetting},
        {u.m_pBtnGetAnalogOutputSetting, &ZRQVTestDlg::onGetAnalogOutputSetting},
        {u.m_pBtnGetROISetting, &ZRQVTestDlg::onGetROISetting},
        {u.m_pBtnGetSamplingInterval, &ZRQVTestDlg::onGetSamplingInterval},
        {u.m_pBtnGetFilterSetting, &ZRQVTestDlg::onGetFilterSetting},
        {u.m_pBtnGetInvalidDataHoldPoints, &ZRQVTestDlg::onGetInvalidDataHoldPoints},
        {u.m_pBtnGetDistMapSetting, &ZRQVTestDlg::onGetDistMapSetting},
        {u.m_pBtnGetThickMapSetting, &ZRQVTestDlg::onGetThickMapSetting},
        {u.m_pBtnGetStatisticSetting, &ZRQVTestDlg::onGetStatisticSetting},
        {u.m_pBtnGetTimeDomainSampleSetting, &ZRQVTestDlg::onGetTimeDomainSampleSetting},
        {u.m_pBtnGetStatisticSoftwareEnableReset, &ZRQVTestDlg::onGetStatisticSoftwareEnableReset},
        {u.m_pBtnGetPixelOutDataType, &ZRQVTestDlg::onGetPixelOutDataType},
        {u.m_pBtnGetSyncThicknessCfg, &ZRQVTestDlg::onGetSyncThicknessCfg},
    };
    for (const auto& [button, slot] : buttons) {
        connect(button, &QPushButton::clicked, this, slot);
    }
}

// Defined here because destroying the Ui object needs its complete type, which only the generated
// header included above provides.
ZRQVTestDlg::~ZRQVTestDlg() = default;

// Only the dialog's own texts follow a language change. The labels printed by the slots are plain
// literals without tr, so the log lines stay the same in every interface language.
void ZRQVTestDlg::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
    }
    QDialog::changeEvent(event);
}

// Writes the guard's answer to id and returns false when that is -1. The callback has logged and
// shown the guard's text by then, so a caller just returns without a message of its own. id must
// not be null, as it is written in either case.
bool ZRQVTestDlg::checkCurrentDevice(int* id) {
    *id = ZRQVDeviceGuard::connectedDevice([this](const QString& text) {
        qWarning().noquote() << text;
        QMessageBox::warning(this, KVMessageTitles::warning(), text, QMessageBox::Ok);
    });
    return *id != -1;
}

// Takes the current id without checkCurrentDevice, so a failure shows up only as a nonzero result
// of the read, which goes to showRefusal.
void ZRQVTestDlg::onGetSatureThresh() {
    std::uint16_t threshold = 0;
    const int result =
        sdkInstance()->GetSaturateThresh(currentDevice()->currentDeviceId, &threshold);
    if (result != 0) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    // Unlike the other slots this one writes to standard output, not to the debug log. The flush
    // matters when the output goes to a pipe or file, where the line could otherwise wait in the
    // buffer. The 16-bit threshold is promoted to int, so %d prints its full range, 0 to 65535.
    std::printf("SaturateThresh: %d\n", threshold);
    std::fflush(stdout);
}

void ZRQVTestDlg::onGetNPNTriggerSetting() {
    ZRQV_NPNTriggerSetting setting{};
    const int result =
        sdkInstance()->GetNPNTriggerSetting(currentDevice()->currentDeviceId, &setting);
    if (result != 0) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    printLine("触发模式:%d", setting.mode);
    printLine("触发极性:%d", setting.level);
    printLine("边沿触发单次触发点数:%d", setting.edgePoints);
    printLine("输入滤波宽度:%d", setting.filterWidth);
}

// Checks the device before the read, so there are two ways to end early: the guard's warning when
// no device is usable, and showRefusal when the read itself returns nonzero. In both cases nothing
// is printed.
void ZRQVTestDlg::onGetAnalogOutputSetting() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    ZRQV_AnalogOutputSetting setting{};
    const int result = sdkInstance()->GetAnalogOutputSetting(id, 0, &setting);
    if (result != 0) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    printLine("输出使能:%d", setting.enable);
    printLine("输出范围:%d", setting.range);
    printLine("数据源选择:%d", setting.dataSource);
    printLine("映射起点:%f", setting.mapStart);
    printLine("映射终点:%f", setting.mapEnd);
    printLine("无效数据输出值:%d", setting.invalidOutput);
}

void ZRQVTestDlg::onGetROISetting() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    ZRQV_ROISetting roi{};
    const int result = sdkInstance()->GetROISetting(id, &roi);
    if (result != 0) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    printLine("像素起点: %d, 像素数目：%d", roi.startPixel, roi.pixelCount);
}

void ZRQVTestDlg::onGetSamplingInterval() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    ZRQV_SAMPLING_INTERVAL interval{};
    const int result = sdkInstance()->GetSamplingInterval(id, &interval);
    if (result != 0) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    // Printed as the hexadecimal code, at least two digits wide: code 10 appears as 0A here, while
    // onTest prints the same code in decimal as 10. The cast gives %X the unsigned value it
    // expects.
    printLine("采样间隔: %02X", static_cast<unsigned>(interval));
}

void ZRQVTestDlg::onGetFilterSetting() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    ZRQV_FilterSetting filter{};
    const int result = sdkInstance()->GetFilterSetting(id, 0, &filter);
    if (result != 0) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    printLine("频域滤波器: %d", filter.frequencyFilter);
    printLine("截止频率: %d", filter.cutOff);
    printLine("中值滤波宽度: %d", filter.medianWidth);
    printLine("滑动平均窗宽: %d", filter.movingAverageWidth);
}

void ZRQVTestDlg::onGetInvalidDataHoldPoints() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    ZRQV_InvalidDataHoldSetting hold{};
    sdkInstance()->GetInvalidDataHoldSetting(id, &hold);
    printLine("保持点数: %d", hold.holdPoints);
    printLine("无效数据掩码: %d", hold.mask);
}

// Reads the correction of distance 1 only. onGetThickMapSetting prints the same two labels for the
// thickness map, so in the log the two can be told apart only by the button that was pressed.
void ZRQVTestDlg::onGetDistMapSetting() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    ZRQV_MapSetting map{};
    sdkInstance()->GetMapSetting(id, ZRQV_MAP_DISTANCE_1, &map);
    printLine("修正斜率: %f", map.slope);
    printLine("修正偏置: %f", map.offset);
}

void ZRQVTestDlg::onGetThickMapSetting() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    ZRQV_MapSetting map{};
    sdkInstance()->GetMapSetting(id, ZRQV_MAP_THICKNESS, &map);
    printLine("修正斜率: %f", map.slope);
    printLine("修正偏置: %f", map.offset);
}

void ZRQVTestDlg::onGetStatisticSetting() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    // The label is the bare loop index, so the two channels appear as 0 and 1 here, whereas onTest
    // prints the same channels as 1 and 2. Keep this in mind when comparing the two outputs.
    for (int channel = 0; channel < 2; ++channel) {
        ZRQV_StatisticSetting setting{};
        sdkInstance()->GetStatisticSetting(id, static_cast<ZRQV_STATISTIC_CHANNEL>(channel),
                                           &setting);
        printLine("第%d个通道", channel);
        printLine("统计数据源: %d", setting.dataSource);
        printLine("统计数据类型: %d", setting.statisticType);
    }
}

void ZRQVTestDlg::onGetTimeDomainSampleSetting() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    ZRQV_TimeDomainSampleSetting setting{};
    sdkInstance()->GetTimeDomainSampleSetting(id, &setting);
    printLine("抽样系数: %d", setting.subSampleNum);
    printLine("抽样方式: %d", setting.mode);
}

// Covers statistic channel 1 only. The getter fills enable before reset, but the lines come out in
// the opposite order, so do not match them to the arguments by position.
void ZRQVTestDlg::onGetStatisticSoftwareEnableReset() {
    ZRQV_STATE enable = ZRQV_STATE_OFF;
    ZRQV_STATE reset = ZRQV_STATE_OFF;
    sdkInstance()->GetStatisticSoftwareEnableReset(currentDevice()->currentDeviceId,
                                                   ZRQV_STATISTIC_CHANNEL_1, &enable, &reset);
    printLine("统计复位: %d", reset);
    printLine("统计使能: %d", enable);
}

void ZRQVTestDlg::onGetPixelOutDataType() {
    ZRQV_PIXEL_OUTDATA_TYPE type = ZRQV_PIXEL_RAW_IMAGE;
    sdkInstance()->GetPixelOutDataType(currentDevice()->currentDeviceId, &type);
    printLine("图像输出类型: %d", type);
}

// Collects the settings that matter for a synchronised pair from one controller: what it sends as
// host, how MATH combines its inputs, and where it takes distance 2 from as slave. The values are
// printed whatever role the controller has now. Each local starts from a defined value before the
// SDK writes to it.
void ZRQVTestDlg::onGetSyncThicknessCfg() {
    const int id = currentDevice()->currentDeviceId;
    ZRQVProtocolImpl* sdk = sdkInstance();

    std::uint8_t mask = 0;
    sdk->GetSyncHostDataChoose(id, &mask);
    printLine("同步数据类型: %d", mask);

    ZRQV_SYNC_HOST_MEASURE_DATA_TYPE measure = ZRQV_SYNC_HOST_POSITION_1;
    sdk->GetSyncHostMeasureDataType(id, &measure);
    // A code outside the listed ones becomes UNKNOWN instead of a wrong name: 2 gives the
    // thickness text, 3 gives UNKNOWN. The slave source below is treated alike, with 0 and 1 as
    // its known codes.
    const char* measureText = measure == 0   ? "位置1"
                              : measure == 1 ? "位置2"
                              : measure == 2 ? "厚度"
                                             : "UNKNOWN";
    printLine("同步测量数据类型: %s", measureText);

    ZRQV_MathSetting math{};
    sdk->GetMathSetting(id, &math);
    // qDebug ends the line itself, so the newline in this format adds an empty line after it; the
    // slave line below does the same.
    printLine("MATH1 符号: %s,MATH 2符号： %s\n", signText(math.sign1), signText(math.sign2));

    ZRQV_SYNC_SLAVE_DATA_CHOOSE slave = ZRQV_SYNC_SLAVE_OWN_DATA;
    sdk->GetSyncSlaveDataChoose(id, &slave);
    const char* slaveText = slave == 0 ? "本机数据" : slave == 1 ? "主机数据" : "UNKNOWN";
    printLine("从机距离2来源选择： %s\n", slaveText);
}

// Runs the whole series against the id checked at the start, so it stays with one controller even
// if another becomes current later. Lines printed before a refusal stay in the log, which shows
// how far the series got: the refused read is the one after the last printed group, or one of the
// two peak selection reads, which print nothing.
void ZRQVTestDlg::onTest() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    ZRQVProtocolImpl* sdk = sdkInstance();
    // Each read prints its lines; the first that fails ends the sequence.
    const auto failed = [](int result) {
        // Shows the refusal and answers true, so that each read fits into one if with a return.
        // Because the caller returns at once, the operator gets a single box per run, not one for
        // each remaining read.
        if (result != 0) {
            ZRQVDeviceGuard::showRefusal(result);
            return true;
        }
        return false;
    };

    ZRQV_ROISetting roi{};
    if (failed(sdk->GetROISetting(id, &roi))) {
        return;
    }
    printLine("图像起始像素：%d", roi.startPixel);
    printLine("像素数目：%d", roi.pixelCount);

    ZRQV_PixelSubSamplingSetting subSampling{};
    if (failed(sdk->GetPixelSubSamplingSetting(id, &subSampling))) {
        return;
    }
    printLine("像素抽样：%d", subSampling.mode);

    ZRQV_STATE light = ZRQV_STATE_OFF;
    if (failed(sdk->GetLightSourceState(id, &light))) {
        return;
    }
    printLine("光源开关：%d", light);

    double target = 0.0;
    if (failed(sdk->GetAutoExposureTarget(id, &target))) {
        return;
    }
    printLine("目标曝光强度：%f", target);

    ZRQV_ExposureSetting exposure{};
    if (failed(sdk->GetExposureSetting(id, &exposure))) {
        return;
    }
    printLine("曝光控制方式：%d", exposure.mode);
    printLine("曝光时间手动设定值：%f", exposure.manualExposureTime);
    printLine("光功率手动设定值：%f", exposure.manualLaserPower);
    printLine("自动曝光时间上限：%f", exposure.autoExposureTimeUpper);
    printLine("自动光功率上限：%f", exposure.autoLaserPowerUpper);
    printLine("自动光功率下限：%f", exposure.autoLaserPowerLower);

    ZRQV_PEAK_SELECTION_MODE peakMode = ZRQV_PEAK_SELECT_BY_INDEX;
    if (failed(sdk->GetPeakSelectionMode(id, &peakMode))) {
        return;
    }
    printLine("峰选取模式：%d", peakMode);

    int expected = 0;
    if (failed(sdk->GetExpectedPeakNum(id, &expected))) {
        return;
    }
    printLine("期望的峰个数：%d", expected);

    // The 2 passed to each call is the length of its array; change the two together, or the SDK is
    // told of more room than there is. The count comes back separately, so fewer than two entries
    // can be told from entries that are zero.
    int indexes[2] = {};
    int indexCount = 0;
    if (failed(sdk->GetPeakSelectionIndex(id, indexes, 2, &indexCount))) {
        return;
    }
    ZRQV_PeakSelectionWindow windows[2] = {};
    int windowCount = 0;
    if (failed(sdk->GetPeakSelectionWindow(id, windows, 2, &windowCount))) {
        return;
    }

    ZRQV_PeakDetection detection{};
    if (failed(sdk->GetPeakDetection(id, &detection))) {
        return;
    }
    printLine("峰高：%d", detection.heightThreshold);
    printLine("锐度：%d", detection.sharpnessThreshold);
    printLine("间隔：%d", detection.minPeakSpacing);

    ZRQV_SAMPLING_INTERVAL interval{};
    if (failed(sdk->GetSamplingInterval(id, &interval))) {
        return;
    }
    printLine("采样间隔：%d", interval);

    ZRQV_FilterSetting filter{};
    if (failed(sdk->GetFilterSetting(id, 0, &filter))) {
        return;
    }
    printLine("中值滤波：%d", filter.medianWidth);
    printLine("滑动平均：%d", filter.movingAverageWidth);
    printLine("截止频率：%d", filter.cutOff);
    printLine("频域滤波：%d", filter.frequencyFilter);

    ZRQV_MapSetting distance{};
    if (failed(sdk->GetMapSetting(id, ZRQV_MAP_DISTANCE_1, &distance))) {
        return;
    }
    printLine("距离斜率：%f", distance.slope);
    printLine("距离偏置：%f", distance.offset);

    ZRQV_MapSetting thickness{};
    if (failed(sdk->GetMapSetting(id, ZRQV_MAP_THICKNESS, &thickness))) {
        return;
    }
    printLine("厚度斜率：%f", thickness.slope);
    printLine("厚度偏置：%f", thickness.offset);

    // Both channels must answer: if the second is refused, the first one's lines are already
    // printed and the time-domain read below no longer runs.
    for (int channel = 0; channel < 2; ++channel) {
        ZRQV_StatisticSetting statistic{};
        if (failed(sdk->GetStatisticSetting(id, static_cast<ZRQV_STATISTIC_CHANNEL>(channel),
                                            &statistic))) {
            return;
        }
        printLine("通道%d数据源：%d", channel + 1, statistic.dataSource);
        printLine("通道%d统计类型：%d", channel + 1, statistic.statisticType);
    }

    ZRQV_TimeDomainSampleSetting timeDomain{};
    if (failed(sdk->GetTimeDomainSampleSetting(id, &timeDomain))) {
        return;
    }
    printLine("抽样比例：%d", timeDomain.subSampleNum);
    printLine("抽样方式：%d", timeDomain.mode);
}

// Runs on a signal and not on a click, so it shows no box. GetDeviceConfig returns the
// configuration as a value and gives no result code to test.
void ZRQVTestDlg::onShowDeviceConfig() {
    const ZRQV_DeviceConfig cfg = sdkInstance()->GetDeviceConfig(currentDevice()->currentDeviceId);
    printLine("波特率: %d", cfg.baudRate);
    printLine("端口终结电阻使能: %d", cfg.syncPortResistanceEnable);
    printLine("端口模式: %d", cfg.syncPortMode);
    // trigger and analog refer into the local cfg, so they are valid only inside this function.
    // The NPN and analog prefixes in the labels set these lines apart from those of the matching
    // buttons, which print the same fields without them.
    const ZRQV_NPNTriggerSetting& trigger = cfg.npnTriggerSetting;
    printLine("NPN触发模式:%d", trigger.mode);
    printLine("NPN触发极性:%d", trigger.level);
    printLine("NPN边沿触发单次触发点数:%d", trigger.edgePoints);
    printLine("NPN输入滤波宽度:%d", trigger.filterWidth);
    const ZRQV_AnalogOutputSetting& analog = cfg.analogOutputSetting;
    printLine("模拟输出使能:%d", analog.enable);
    printLine("模拟输出范围:%d", analog.range);
    printLine("模拟数据源选择:%d", analog.dataSource);
    printLine("模拟映射起点:%f", analog.mapStart);
    printLine("模拟映射终点:%f", analog.mapEnd);
    printLine("模拟无效数据输出值:%d", analog.invalidOutput);
}
