// The MATH page: two paired controllers whose values probe 1 combines as
// MATH = offset ± probe 1 ± probe 2. Moving to and from the page, the two signs and the offset
// written to probe 1, the calibration of the pair against a gauge block, and what the page set
// on the pair handed to the acquisition session's recovery, which checks it at the page's start
// and after a restart on a thread of its own and sets again what the controllers lost.
//
// Everything here runs on the GUI thread; the single measurements of the calibration wait for
// their replies there, under a busy cursor.

#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>

#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

#include "KVDoubleSpinBox.h"
#include "KVMessageSink.h"
#include "MapSettingWrites.h"
#include "SwitchButton.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDataSelBackUp.h"
#include "ZRQVDataSelectionDlg.h"
#include "ZRQVDeviceGuard.h"
#include "ZRQVMainWindow.h"
#include "ZRQVMathDeviceSelectDlg.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVWaitCursor.h"
#include "ui_ZRQVMainWindow.h"

namespace {

constexpr std::uint16_t kPosition1Only = 0x0004;
// The controller keeps the thickness offset in millionths: values that round alike are equal.
constexpr double kMathOffsetResolution = 0.5e-6;

// The controller reports "no valid measurement" as its smallest reading; the largest one is
// no measurement either.
bool isInvalidReading(double value) {
    return value == ZRQVMainWindow::kInvalidReading || value == -ZRQVMainWindow::kInvalidReading;
}

QString signText(int index) {
    return index == 1 ? QStringLiteral("-") : QStringLiteral("+");
}

}  // namespace

ZRQVMainWindow::MathCalibrationResult ZRQVMainWindow::mathFormulaText(
    double data1, double data2, double gaugeThickness, int method,
    const std::function<void(const QString&)>& sink) {
    MathCalibrationResult result{};
    switch (method) {
        case 0:  // opposed probes measure a thickness
            result = {1, 1, data1 + gaugeThickness + data2};
            break;
        case 1:  // probes on the same side measure a height
            result = {1, 0, (data1 + gaugeThickness) - data2};
            break;
        default:
            result = {0, 0, (gaugeThickness - data1) - data2};
            break;
    }
    if (sink) {
        sink(tr("计算方法为：MATH = %1 %2 data1 %3 data2")
                 .arg(QString::number(result.offset, 'g'), signText(result.sign1Index),
                      signText(result.sign2Index)));
    }
    return result;
}

double ZRQVMainWindow::evaluateMathFormula(double data1, double data2) const {
    // Row 1 of a sign combo is "-".
    const double sign1 = ui->m_pCbxMathSign1->currentIndex() == 1 ? -1.0 : 1.0;
    const double sign2 = ui->m_pCbxMathSign2->currentIndex() == 1 ? -1.0 : 1.0;
    return ui->m_pDsbxThicknessOffset->value() + sign1 * data1 + sign2 * data2;
}

void ZRQVMainWindow::onOpenMathConfigDlg() {
    emit ui->m_pTbtnClearDisplay->clicked(false);

    ZRQVDeviceGroup* group = currentDevice();
    // Either way, the large display shows no MATH value until one is chosen on the page.
    largeDisplayMathValue = -1;
    if (ui->m_pStkWdGraph->currentIndex() == mathPageIndex) {
        // Stopped while the page still shows: the stop then takes the MATH road and switches off
        // every controller its start switched on, probe 2 included.
        stopForPageChange(ui->m_pStkWdSpectrumPage);
        ui->m_pBtnToMathWidget->setText(tr("跳转到Math界面"));
        ui->m_pStkWdGraph->setCurrentIndex(mainPageIndex);
        ui->m_pFrmDeviceInfo->setEnabled(true);
        group->mathMode = 0;
        acquisition->setMathPageShown(false);
    } else {
        if (mathDeviceSelectDlg->exec() == 0) {
            return;
        }
        // Probe 1 becomes current: a run of the device page ends because the page is left for
        // the MATH plots, and says so.
        changeCurrentDevice(acquisition->mathPair().probe1(),
                            ZRQVAcquisitionSession::StopCause::PageChanged, -1);
        stopAcquisition(ZRQVAcquisitionSession::StopCause::PageChanged);
        // The boxes show values of the page's next run only.
        for (ValueBox& box : mathValueBoxes) {
            box.from.clear();
        }
        setWidgetsVisible({ui->m_pLblAntiInterference, ui->m_pSbtnAntiInterference},
                          mathDeviceSelectDlg->isSyncMeasure());
        ui->m_pBtnToMathWidget->setVisible(group->deviceIds.size() >= 2);
        ui->m_pBtnToMathWidget->setText(tr("跳转到主界面"));
        ui->m_pFrmDeviceInfo->setEnabled(false);
        acquisition->setMathPageShown(true);
        ui->m_pStkWdGraph->setCurrentIndex(mathPageIndex);
        group->mathMode = 1;
        showMathSetUp();
    }
    // Probe 1 is current on either page; after its link was lost the device the group chose
    // instead stays current, now with the main page's settings and record header.
    const int probe1 = acquisition->mathPair().probe1();
    const bool probe1Linked = group->mathMode == 1 || group->deviceIds.contains(probe1);
    emit ZRQVGlobalSignalSender::instance()->deviceIDChanged(
        probe1Linked ? probe1 : group->currentDeviceId.load());
}

void ZRQVMainWindow::showMathSetUp() {
    const MathPair::SetUp& setUp = acquisition->mathPair().setUp();
    {
        // Shown, not edited: nothing goes back to the controllers.
        const QSignalBlocker sign1(ui->m_pCbxMathSign1);
        const QSignalBlocker sign2(ui->m_pCbxMathSign2);
        const QSignalBlocker offset(ui->m_pDsbxThicknessOffset);
        const QSignalBlocker antiInterference(ui->m_pSbtnAntiInterference);
        ui->m_pCbxMathSign1->setCurrentIndex(setUp.sign1);
        ui->m_pCbxMathSign2->setCurrentIndex(setUp.sign2);
        ui->m_pDsbxThicknessOffset->setValue(setUp.offset);
        ui->m_pSbtnAntiInterference->setChecked(setUp.antiInterference);
    }
    updateMathCombination();
}

void ZRQVMainWindow::takeMathFormula(MathFormulaPart part, bool accepted) {
    if (!accepted) {
        showMathSetUp();
        return;
    }
    MathPair::SetUp setUp = acquisition->mathPair().setUp();
    if (part == MathFormulaPart::Signs) {
        setUp.sign1 = ui->m_pCbxMathSign1->currentIndex();
        setUp.sign2 = ui->m_pCbxMathSign2->currentIndex();
    } else {
        setUp.offset = ui->m_pDsbxThicknessOffset->value();
    }
    acquisition->setMathSetUp(setUp);
    updateMathCombination();
}

void ZRQVMainWindow::logMathProbeUnlinked(int deviceId) {
    const MathPair& pair = acquisition->mathPair();
    logAbout(deviceId, tr("MATH探头%1（%2）已断开连接，无法计算MATH；请重新连接后回到主界面，"
                          "再进入MATH界面")
                           .arg(deviceId == pair.probe1() ? 1 : 2)
                           .arg(deviceDisplayName(deviceId)));
}

void ZRQVMainWindow::onSetConfigMath() {
    const int probe1 = acquisition->mathPair().probe1();
    const ZRQV_MathSetting setting{ui->m_pCbxMathSign1->currentIndex(),
                                   ui->m_pCbxMathSign2->currentIndex()};
    // What probe 1 holds already is not written again: a row chosen anew, or the combos filled
    // again, is no edit.
    const ZRQV_MathSetting held = sdkInstance()->GetDeviceConfig(probe1).mathSetting;
    if (held.sign1 == setting.sign1 && held.sign2 == setting.sign2) {
        takeMathFormula(MathFormulaPart::Signs, true);
        return;
    }
    const ZRQV_ERRCODE result = sdkInstance()->SetMathSetting(probe1, setting);
    if (result != ZRQV_SUCCESS) {
        ZRQVDeviceGuard::logRefusal(result);
        takeMathFormula(MathFormulaPart::Signs, false);
        return;
    }
    takeMathFormula(MathFormulaPart::Signs, true);
    ZRQVDeviceGuard::reportWritten(tr("MATH符号"));
}

void ZRQVMainWindow::writeMathOffset(int probe1) {
    const double offset = ui->m_pDsbxThicknessOffset->value();
    // Read and written back in one step of probe 1's writes: a slope the parameter page writes
    // meanwhile, or the recovery's offset, never falls between the two.
    const MapSettingWrites::Written written =
        MapSettingWrites(*sdkInstance(), outputSelectionWrites())
            .write(probe1, ZRQV_MAP_THICKNESS, [offset](ZRQV_MapSetting record) {
                record.offset = offset;
                return std::optional<ZRQV_MapSetting>(record);
            });
    if (written.code != ZRQV_SUCCESS) {
        ZRQVDeviceGuard::logRefusal(written.code);
        takeMathFormula(MathFormulaPart::Offset, false);
        return;
    }
    takeMathFormula(MathFormulaPart::Offset, true);
    ZRQVDeviceGuard::reportWritten(tr("MATH偏移值"));
}

bool ZRQVMainWindow::showMathSetUpHeld(const ControllerRecovery::MathSetUp& checked) {
    const MathPair& pair = acquisition->mathPair();
    if (!pair.isPageShown() || checked.probe1 != pair.probe1() || checked.probe2 != pair.probe2()) {
        return false;
    }
    ZRQVProtocolImpl* sdk = sdkInstance();
    const ZRQV_DeviceConfig held1 = sdk->GetDeviceConfig(pair.probe1());
    const ZRQV_DeviceConfig held2 = sdk->GetDeviceConfig(pair.probe2());
    MathPair::SetUp held;
    held.sign1 = held1.mathSetting.sign1;
    held.sign2 = held1.mathSetting.sign2;
    held.offset = held1.mapSetting[ZRQV_MAP_THICKNESS].offset;
    // As the parameter view reads the switch: the probes' own ticks differ while it is on.
    held.antiInterference = held2.syncLocalSampleTick != held1.syncLocalSampleTick;
    // The one set-up is what the controllers hold now: the MATH combination and the next check
    // take it, and the page shows it.
    acquisition->setMathSetUp(held);
    showMathSetUp();
    return true;
}

void ZRQVMainWindow::initControllerRecovery() {
    connect(acquisition.get(), &ZRQVAcquisitionSession::setUpChecked, this,
            &ZRQVMainWindow::reportSetUpCheck);
}

void ZRQVMainWindow::startMathPageRun(int deviceId) {
    showRunResult(acquisition->start(ZRQVAcquisitionSession::RunMode::SingleDevice, {deviceId}));
    // Measuring in sync, probe 2's values come only while the pair holds its set-up: checked
    // once the run is on, without holding the window.
    if (acquisition->isRunning()) {
        acquisition->checkMathSetUp();
    }
}

void ZRQVMainWindow::reportSetUpCheck(const ControllerRecovery::Report& report) {
    using Setting = ControllerRecovery::Setting;
    using Sync = ControllerRecovery::Sync;
    const bool start = report.cause == ControllerRecovery::Cause::RunStart;
    // What the check could not set again of the page's signs, offset and anti-interference is
    // not what the controllers hold: the page shows what they hold, and the line says so.
    const bool pageShowsHeld =
        report.math &&
        (report.formula == Setting::Failed || report.antiInterference == Setting::Failed) &&
        showMathSetUpHeld(*report.math);

    // After a restart one line per controller that restarted tells everything of it; the pair's
    // set-up goes with probe 1's line, or probe 2's when only that one restarted. The run's start
    // sees no sample numbers, and the pair's set-up may never have been made: only the time
    // stamp the program switched on at linking, found off, says a controller seems to have
    // restarted.
    const auto tellsRestart = [&](int deviceId) {
        const ControllerRecovery::ControllerFinding* finding = report.findingOf(deviceId);
        if (finding == nullptr || finding->toldBefore) {
            return false;
        }
        return start ? finding->timestampWasOff : finding->restarted;
    };
    int pairCarrier = -1;
    if (report.math) {
        if (tellsRestart(report.math->probe1)) {
            pairCarrier = report.math->probe1;
        } else if (tellsRestart(report.math->probe2)) {
            pairCarrier = report.math->probe2;
        }
    }

    if (report.math && pairCarrier == -1) {
        // Neither probe was found restarted: a line for each part of the pair's set-up that was
        // gone or could not be checked.
        const QString name1 = deviceDisplayName(report.math->probe1);
        const QString name2 = deviceDisplayName(report.math->probe2);
        const QString pageNote = pageShowsHeld ? tr("；") + pageShowsHeldText() : QString();
        switch (report.sync) {
            case Sync::NotChecked:
            case Sync::InPlace:
            case Sync::LeftAtRunEnd:  // the operator ended the run: the next start checks it
                break;
            case Sync::Unreadable:
                logAbout(report.math->probe1,
                         tr("无法读取%1与%2的同步测厚设置：%3")
                             .arg(name1, name2, errCodeToString(report.syncCode)));
                break;
            case Sync::MissingNotSent:
                logAbout(
                    report.math->probe1,
                    tr("%1与%2的同步测厚设置已丢失（控制器可能已重启），探头2的数值将无法送来。"
                       "请回到主界面，再进入MATH界面并勾选自动配置同步参数")
                        .arg(name1, name2));
                break;
            case Sync::SendRefused:
                logAbout(
                    report.math->probe1,
                    tr("%1与%2的同步测厚设置已丢失（控制器可能已重启），重新配置未成功（%3：%4）。"
                       "请回到主界面后重新进入MATH界面")
                        .arg(name1, name2, ZRQVMathDeviceSelectDlg::stepText(report.refusedStep),
                             errCodeToString(report.syncCode)));
                break;
            case Sync::SentAgain:
                logAbout(report.math->probe1,
                         tr("%1与%2的同步测厚设置已丢失（控制器可能已重启），已重新配置")
                             .arg(name1, name2));
                break;
        }
        if (report.formula == Setting::SetAgain) {
            logAbout(report.math->probe1,
                     tr("%1的MATH符号与偏移值已丢失（控制器可能已重启），已按MATH界面重新设置")
                         .arg(name1));
        } else if (report.formula == Setting::Failed) {
            logAbout(
                report.math->probe1,
                tr("%1的MATH符号与偏移值已丢失（控制器可能已重启），按MATH界面重新设置未成功：%2")
                        .arg(name1, errCodeToString(report.formulaCode)) +
                    pageNote);
        }
        if (report.antiInterference == Setting::SetAgain) {
            logAbout(
                report.math->probe1,
                tr("%1与%2的抗干扰设置已丢失（控制器可能已重启），已重新设置").arg(name1, name2));
        } else if (report.antiInterference == Setting::Failed) {
            logAbout(report.math->probe1,
                     tr("%1与%2的抗干扰设置已丢失（控制器可能已重启），重新设置未成功：%3")
                             .arg(name1, name2, errCodeToString(report.antiInterferenceCode)) +
                         (report.formula == Setting::Failed ? QString() : pageNote));
        }
    }
    if (report.sync == Sync::SentAgain) {
        MathPairSyncSetUp::Report notes;
        notes.rangeShrinks = report.rangeShrinks;
        notes.channelsLeftOut = report.channelsLeftOut;
        for (const QString& note : ZRQVMathDeviceSelectDlg::syncSetUpNotes(notes)) {
            logAbout(report.math->probe1, note);
        }
    }

    bool currentChanged = false;
    for (const ControllerRecovery::ControllerFinding& finding : report.controllers) {
        if (tellsRestart(finding.deviceId)) {
            logRestart(report, finding, finding.deviceId == pairCarrier,
                       pageShowsHeld && finding.deviceId == pairCarrier);
        }
        currentChanged =
            currentChanged || (finding.configurationChanged &&
                               finding.deviceId == currentDevice()->currentDeviceId.load());
    }
    // Every page and dialog shows what the current controller holds now, as after reading all
    // its parameters.
    if (currentChanged) {
        emit ZRQVGlobalSignalSender::instance()->deviceChanged();
    }
}

QString ZRQVMainWindow::pageShowsHeldText() {
    return tr("MATH界面现显示控制器中的MATH符号、偏移值与抗干扰设置");
}

void ZRQVMainWindow::logRestart(const ControllerRecovery::Report& report,
                                const ControllerRecovery::ControllerFinding& finding,
                                bool carriesPair, bool pageShowsHeld) {
    using Setting = ControllerRecovery::Setting;
    using Sync = ControllerRecovery::Sync;
    const QString name = deviceDisplayName(finding.deviceId);
    // The run's start saw no sample numbers: what it found gone says the controller seems to
    // have restarted.
    const bool seems = report.cause == ControllerRecovery::Cause::RunStart;
    // One line for one restart, in clauses: what the check set again; each setting it could not
    // set again, with why and what to do; what it left as the run ended; the page now showing
    // what the controllers hold; whether anything else differs from before the restart.
    QStringList setAgain;
    QStringList notSetAgain;
    QStringList leftAtRunEnd;
    const bool readFailed = finding.read && finding.readCode != ZRQV_SUCCESS;
    // The time stamp could not be confirmed or switched on again: the one thing said when it is
    // all there is to say.
    std::optional<int> timestampLost;
    // Found off at the run's start and switched on again.
    bool timestampOn = false;
    if (readFailed) {
        timestampLost = finding.readCode;
    } else if (finding.timestamp == Setting::Failed) {
        timestampLost = finding.timestampCode;
    }
    if (timestampLost) {
        notSetAgain << tr("无法确认或重新打开其时间戳输出（%1），请断开后重新连接该设备")
                           .arg(errCodeToString(*timestampLost));
    } else if (finding.timestamp == Setting::SetAgain && seems) {
        timestampOn = true;
    } else if (finding.timestamp == Setting::SetAgain) {
        setAgain << tr("时间戳输出");
    } else if (finding.timestamp == Setting::LeftAtRunEnd) {
        leftAtRunEnd << tr("时间戳输出");
    }
    if (carriesPair && report.math) {
        const int other =
            finding.deviceId == report.math->probe1 ? report.math->probe2 : report.math->probe1;
        const QString otherName = deviceDisplayName(other);
        switch (report.sync) {
            case Sync::NotChecked:
            case Sync::InPlace:
                break;
            case Sync::SentAgain:
                setAgain << tr("与%1的同步测厚设置").arg(otherName);
                break;
            case Sync::Unreadable:
                notSetAgain
                    << tr("无法读取其与%1的同步测厚设置（%2），请回到主界面后重新进入MATH界面")
                           .arg(otherName, errCodeToString(report.syncCode));
                break;
            case Sync::MissingNotSent:
                notSetAgain << tr("其与%1的同步测厚设置已丢失，探头2的数值将无法送来，"
                                  "请回到主界面，再进入MATH界面并勾选自动配置同步参数")
                                   .arg(otherName);
                break;
            case Sync::SendRefused:
                notSetAgain << tr("重新配置其与%1的同步测厚设置未成功（%2：%3），"
                                  "请回到主界面后重新进入MATH界面")
                                   .arg(otherName,
                                        ZRQVMathDeviceSelectDlg::stepText(report.refusedStep),
                                        errCodeToString(report.syncCode));
                break;
            case Sync::LeftAtRunEnd:
                leftAtRunEnd << tr("与%1的同步测厚设置").arg(otherName);
                break;
        }
        if (report.formula == Setting::SetAgain) {
            setAgain << tr("MATH符号与偏移值");
        } else if (report.formula == Setting::Failed) {
            notSetAgain << tr("按MATH界面重新设置MATH符号与偏移值未成功（%1）")
                               .arg(errCodeToString(report.formulaCode));
        } else if (report.formula == Setting::LeftAtRunEnd) {
            leftAtRunEnd << tr("MATH符号与偏移值");
        }
        if (report.antiInterference == Setting::SetAgain) {
            setAgain << tr("抗干扰设置");
        } else if (report.antiInterference == Setting::Failed) {
            notSetAgain << tr("重新设置抗干扰未成功（%1）")
                               .arg(errCodeToString(report.antiInterferenceCode));
        } else if (report.antiInterference == Setting::LeftAtRunEnd) {
            leftAtRunEnd << tr("抗干扰设置");
        }
    }
    if (finding.outputResumed) {
        setAgain << tr("数据输出");
    } else if (finding.outputCode != ZRQV_SUCCESS) {
        notSetAgain << tr("重新打开其数据输出未成功（%1），请停止刷新后重新刷新数据")
                           .arg(errCodeToString(finding.outputCode));
    }

    QStringList clauses;
    if (timestampOn) {
        clauses << tr("其时间戳输出已关闭，现已重新打开");
    }
    if (!setAgain.isEmpty()) {
        clauses << tr("已重新设置%1").arg(setAgain.join(tr("、")));
    }
    clauses << notSetAgain;
    if (!leftAtRunEnd.isEmpty()) {
        clauses << tr("刷新已停止，未重新设置%1").arg(leftAtRunEnd.join(tr("、")));
        if (finding.timestamp == Setting::LeftAtRunEnd) {
            clauses << tr("请断开后重新连接该设备");
        }
    }
    if (pageShowsHeld) {
        clauses << pageShowsHeldText();
    }
    if (finding.configurationChanged) {
        clauses << tr("部分参数与重启前不同（未保存到设备中的设置已丢失）");
    }
    if (clauses.isEmpty()) {
        logAbout(finding.deviceId, tr("%1已重启，其参数与重启前相同").arg(name));
    } else if (timestampLost && clauses.size() == 1) {
        logTimestampNotRestored(finding.deviceId, *timestampLost);
    } else if (seems) {
        logAbout(finding.deviceId, tr("%1似乎已重启：%2").arg(name, clauses.join(tr("；"))));
    } else {
        logAbout(finding.deviceId, tr("%1已重启，%2").arg(name, clauses.join(tr("；"))));
    }
}

void ZRQVMainWindow::logTimestampNotRestored(int deviceId, int code) {
    logAbout(deviceId,
             tr("%1似乎已重启：无法确认或重新打开其时间戳输出（%2），请断开后重新连接该设备")
                 .arg(deviceDisplayName(deviceId), errCodeToString(code)));
}

void ZRQVMainWindow::onSetThicknessOffset() {
    const int probe1 = acquisition->mathPair().probe1();
    // The box announces leaving it with another value than at entering, which a value shown
    // meanwhile (the page filled again after a restart) is too: only a value probe 1 does not
    // hold is the operator's edit.
    const double held =
        sdkInstance()->GetDeviceConfig(probe1).mapSetting[ZRQV_MAP_THICKNESS].offset;
    if (std::abs(ui->m_pDsbxThicknessOffset->value() - held) < kMathOffsetResolution) {
        takeMathFormula(MathFormulaPart::Offset, true);
        return;
    }
    writeMathOffset(probe1);
}

void ZRQVMainWindow::onMathFormulaCalibration() {
    const int probe1 = acquisition->mathPair().probe1();
    const int probe2 = acquisition->mathPair().probe2();
    if (probe2 == -1) {
        qWarning().noquote() << tr("MATH主机ID无效");
    }
    if (probe1 == -1) {
        qWarning().noquote() << tr("MATH从机ID无效");
    }
    // Without a pair there is nothing to measure or to write.
    if (probe1 == -1 || probe2 == -1) {
        return;
    }

    ZRQVProtocolImpl* sdk = sdkInstance();
    ZRQVDataSelBackUp archive(sdk);
    archive.backup(probe2);
    archive.backup(probe1);
    // The selections go back however the calibration ends. The probes' own switches of their
    // outputs and selections meanwhile are the program's: the numbers they skip are not missing.
    ZRQVAcquisitionSession& session = *acquisition;
    session.beginOwnOutputSwitch(probe1);
    session.beginOwnOutputSwitch(probe2);
    struct RestoreArchivedSelections {
        ZRQVDataSelBackUp& archive;
        ZRQVAcquisitionSession& session;
        int probe1;
        int probe2;
        ~RestoreArchivedSelections() {
            archive.restore(probe1);
            archive.restore(probe2);
            session.endOwnOutputSwitch(probe1);
            session.endOwnOutputSwitch(probe2);
        }
    } restoreArchivedSelections{archive, session, probe1, probe2};

    const int method = ui->m_pCbxMeasureMethod->currentIndex();
    const double gauge = ui->m_pDsbxGaugeBlockThickness->value();

    std::optional<double> data1;
    std::optional<double> data2;
    {
        ZRQVWaitCursor busy;
        OutputSelectionWrites& writes = ::outputSelectionWrites();
        writes.write(probe2, kPosition1Only);
        writes.write(probe1, kPosition1Only);
        const bool acquiring1 = sdk->isAcquireData(probe1);
        const bool acquiring2 = sdk->isAcquireData(probe2);
        if (acquiring1) {
            sdk->SetDataOutputOff(probe1);
        }
        if (acquiring2) {
            sdk->SetDataOutputOff(probe2);
        }

        std::array<double, ZRQVDataBatch::kChannels> values{};
        int count = 0;
        sdk->GetSingleMeasureData(probe1, values.data(), ZRQVDataBatch::kChannels, &count);
        if (count <= 0) {
            std::printf("%s %d slave data is empty\n", __FILE__, __LINE__);
        } else {
            data1 = values[0];
            count = 0;
            sdk->GetSingleMeasureData(probe2, values.data(), ZRQVDataBatch::kChannels, &count);
            if (count <= 0) {
                std::printf("%s %d host device data is empty\n", __FILE__, __LINE__);
            } else {
                data2 = values[0];
            }
        }
        std::fflush(stdout);

        if (acquiring1) {
            sdk->SetDataOutputOn(probe1);
        }
        if (acquiring2) {
            sdk->SetDataOutputOn(probe2);
        }
    }
    if (!data1 || !data2) {
        return;
    }

    const std::array<double, 2> measured{*data1, *data2};
    for (int i = 0; i < 2; ++i) {
        if (isInvalidReading(measured[i])) {
            emit sendLog(tr("探头%1测量值无效").arg(i + 1));
            std::printf("inalid: %d\n", i + 1);
            std::fflush(stdout);
            return;
        }
    }

    const MathCalibrationResult result =
        mathFormulaText(*data1, *data2, gauge, method,
                        [](const QString& text) { KVMessageSink::instance().sink(text); });
    ui->m_pDsbxThicknessOffset->setValue(result.offset);
    // Not blocked: a changed sign is written to probe 1 by its own slot.
    ui->m_pCbxMathSign1->setCurrentIndex(result.sign1Index);
    ui->m_pCbxMathSign2->setCurrentIndex(result.sign2Index);
    writeMathOffset(probe1);
}
