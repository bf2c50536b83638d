// The calibration sweep and the verification of ZRQVAnalogCalibDlg: both run on threads of their
// own and report only through the dialog's signals.

#include <cstdio>
#include <vector>

#include "AnalogLineFit.h"
#include "ZRQVAnalogCalibDlg.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVUtilities.h"

namespace {

constexpr int kMeterTimeoutMs = 2000;
constexpr int kSettleMs = 300;
constexpr int kManualOnSettleMs = 100;
constexpr int kMaxFailedReadings = 10;
constexpr int kRestoreAttempts = 3;

// printf's %g: six significant digits.
QString general(double value) {
    return QString::number(value, 'g', 6);
}

}  // namespace

void ZRQVAnalogCalibDlg::calibrateAnalogOutput(SweepInputs inputs) {
    ZRQVProtocolImpl* sdk = sdkInstance();
    // The settings changed here are put back on the same controller, even when the operator
    // selects another one meanwhile.
    const int id = currentDevice()->currentDeviceId.load();
    const int channel = inputs.channel;
    const auto range = static_cast<ZRQV_ANALOG_OUT_RANGE>(inputs.range);
    int failCount = 0;

    ZRQV_AnalogOutputSetting savedOutput{};
    ZRQVProtocolImpl::KVAnalogManualSetting savedManual{};
    bool restoreOutput = false;
    bool restoreManual = false;
    // Every end of a sweep puts the output setting and the manual setting back as they were.
    // A controller left on a manual code would drive its output wrongly from then on, so a
    // write whose reply did not come in time is tried again.
    const auto restoreOne = [](const auto& write) {
        int result = write();
        for (int attempt = 1; attempt < kRestoreAttempts && result == TIMEOUT; ++attempt) {
            result = write();
        }
        return result == 0;
    };
    const auto restore = [&] {
        if (restoreManual &&
            !restoreOne([&] { return sdk->SetAnalogManualSetting(id, channel, savedManual); })) {
            emit sendLog(tr("恢复手动设定失败"));
        }
        if (restoreOutput &&
            !restoreOne([&] { return sdk->SetAnalogOutputSetting(id, channel, savedOutput); })) {
            emit sendLog(tr("恢复模拟输出设置失败"));
        }
    };

    if (sdk->GetAnalogOutputSetting(id, channel, &savedOutput) != 0) {
        emit sendLog(tr("重置模拟输出失败"));
        emit sampleFinished(0);
        return;
    }
    restoreOutput = true;
    // A span of 1 mm: the SDK refuses spans of 0.15 mm and less. The invalid-output mode stays.
    ZRQV_AnalogOutputSetting temporary = savedOutput;
    temporary.enable = ZRQV_STATE(1);
    temporary.range = range;
    temporary.dataSource = 0;
    temporary.mapStart = 0.0;
    temporary.mapEnd = 1.0;
    if (sdk->SetAnalogOutputSetting(id, channel, temporary) != 0) {
        emit sendLog(tr("重置模拟输出失败"));
        restore();
        emit sampleFinished(0);
        return;
    }
    ZRQVProtocolImpl::KVAnalogCorrectionSetting neutral{};
    neutral.gain = 0xFFFF;
    neutral.offset = 0x7FFF;
    if (sdk->SetAnalogCorrection(id, channel, range, neutral) != 0) {
        emit sendLog(tr("重置模拟偏置和斜率失败"));
        restore();
        emit sampleFinished(0);
        return;
    }
    if (sdk->GetAnalogManualSetting(id, channel, &savedManual) != 0) {
        // Unreadable now: the last value the SDK knows is the best to put back.
        savedManual = sdk->GetDeviceConfig(id).analogManualSetting;
    }
    restoreManual = true;
    ZRQVProtocolImpl::KVAnalogManualSetting manual{};
    manual.enable = ZRQV_STATE(1);
    manual.outputCode = 0;
    if (sdk->SetAnalogManualSetting(id, channel, manual) != 0) {
        emit sendLog(tr("打开手动开关失败"));
        restore();
        emit sampleFinished(0);
        return;
    }
    sleepMs(kManualOnSettleMs);

    std::vector<AnalogSweepPoint> points;
    const auto stopped = [this] { return !m_sweepRunning.load(); };
    for (int code = inputs.start; code < inputs.end && m_sweepRunning.load(); code += inputs.step) {
        manual.outputCode = static_cast<std::uint16_t>(code);
        // A code the controller did not confirm is not measured: the reading could belong to
        // the previous code and bend the line. It fails the point as a missing reading does, so
        // a lost controller ends the sweep at the failure limit instead of racing through it.
        double reading = MeterLink::kNoReading;
        if (sdk->SetAnalogManualSetting(id, channel, manual) != 0) {
            std::printf("code %d not confirmed, point skipped\n", code);
        } else {
            sleepMs(kSettleMs);
            reading = m_meter.readMeterValue(kMeterTimeoutMs, stopped);
        }
        if (reading == MeterLink::kNoReading) {
            ++failCount;
            std::printf("failcnt:%d\n", failCount);
            std::fflush(stdout);
            if (failCount > kMaxFailedReadings) {
                restore();
                emit sampleFinished(failCount);
                return;
            }
            continue;
        }
        points.push_back({static_cast<double>(code), reading});
        emit sendCurData(code, reading);
    }

    restore();
    emit sendLog(tr("校准完成"));

    bool windowFound = false;
    const std::optional<AnalogSweepFit> fit =
        fitSweep(points, inputs.range, inputs.start, inputs.end, &windowFound);
    if (!windowFound) {
        emit sendLog(tr("未搜索到有效输出范围"));
    }
    if (!fit) {
        emit sendLog(tr("有效数据点不足，未生成修正值"));
    } else {
        emit sendProp(fit->words.slope, fit->words.offset);
        emit sendLog(tr("直线方程为：y = %1x+%2").arg(general(fit->c1), general(fit->c0)));
    }
    emit sampleFinished(failCount);
}

void ZRQVAnalogCalibDlg::verifyAnalogOutput(VerifyInputs inputs) {
    ZRQVProtocolImpl* sdk = sdkInstance();
    const int id = currentDevice()->currentDeviceId.load();
    const AnalogRangeWindow window = analogRangeWindow(inputs.range);
    const int points = inputs.points;

    // A chip of model 1 does not apply the correction words to a manual code: the words are
    // applied here.
    const bool applyWords = sdk->GetDeviceConfig(id).analogOutputChipModel == 1;
    ZRQVProtocolImpl::KVAnalogCorrectionSetting words{};
    words.gain = 0xFFFF;
    words.offset = 0x7FFF;
    if (applyWords && points > 0 &&
        sdk->GetAnalogCorrection(id, m_channel.load(),
                                 static_cast<ZRQV_ANALOG_OUT_RANGE>(inputs.range), &words) != 0) {
        emit sendLog(tr("读取修正值失败，验证中止"));
        emit verifyFinished(0);
        return;
    }

    for (int f = 1; f <= points && m_verifyRunning.load(); ++f) {
        const double fraction = static_cast<double>(f) / points;
        const double setValue = window.low + fraction * (window.high - window.low);
        const double ideal = inputs.start + fraction * (inputs.end - inputs.start);
        ZRQVProtocolImpl::KVAnalogManualSetting manual{};
        manual.enable = ZRQV_STATE(1);
        manual.outputCode = static_cast<std::uint16_t>(
            verificationCode(ideal, applyWords, words.gain, words.offset));
        if (sdk->SetAnalogManualSetting(id, m_channel.load(), manual) != 0) {
            break;
        }
        sleepMs(kSettleMs);
        const double reading = m_meter.readMeterValue(kMeterTimeoutMs, [] { return true; });
        emit sendLog(tr("设定值: %1, 测量值: %2, 偏差: %3")
                         .arg(general(setValue), general(reading), general(setValue - reading)));
    }
    emit verifyFinished(0);
}
