// Editing the current controller's parameters in the main window's tabs, against the simulator:
// each edit is written at once and reported in the log pane and file; a refusal of the
// controller is shown and, where the window promises it, undone; edits the window can judge
// itself are refused before anything is sent.

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>

#include <cmath>

#include "AppTestSupport.h"
#include "KVDoubleIndicatorSlider.h"
#include "KVDoubleSpinBox.h"
#include "KVMessageSink.h"
#include "KVSpinBox.h"
#include "MathPairingAnswer.h"
#include "ParamsTestSupport.h"
#include "SwitchButton.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVMathDeviceSelectDlg.h"
#include "ZRQVProtocolImpl.h"

using namespace operatorActions;
using zrqvsim::ControllerRecord;

namespace {

const QString kRefusalText = QStringLiteral("发送参数设备不接受");  // -7
const QString kBusyText = QStringLiteral("设备正忙");               // -13

}  // namespace

class ParameterEdits : public ParamsWindowTest {
  protected:
    void SetUp() override {
        ParamsWindowTest::SetUp();
        KVMessageSink::instance().setPrefix(QString());
    }
};

TEST_F(ParameterEdits, AcceptedEditReachesTheControllerAndIsReportedInPaneAndFile) {
    const int id = connectController(kModel0);
    openWindow(id);
    zrqvsim::SimController& controller = session().controller(kModel0);
    const int flashStores = controller.flashStoreCount();
    const std::size_t resetFrames = controller.countFrames(cmd::kStatisticSoftwareEnable);

    struct AcceptedEdit {
        const char* what;
        std::function<void()> edit;
        std::function<bool(const ControllerRecord&)> written;
        QString paneText;
        QString fileText;  // empty: no log-file line of its own
    };
    const std::vector<AcceptedEdit> edits = {
        {"automatic exposure target",
         [&] { commit(widget<QAbstractSpinBox>("m_pSbxAutoExposureTarget"), "55"); },
         [](const ControllerRecord& r) { return r.autoExposureTarget == 550; },
         "设置目标曝光强度成功", "目标曝光强度为55"},
        {"light source off", [&] { toggle(widget<SwitchButton>("m_pSbtnLightSourceState")); },
         [](const ControllerRecord& r) { return r.lightSource == 0; }, "设置光源启停成功",
         "光源启停为关闭"},
        {"manual exposure",
         [&] {
             chooseRow(widget<QComboBox>("m_pCbxExpAutoSwitch"), 0);
             commit(widget<QAbstractSpinBox>("m_pSbxManualExpTime"), "250");
             click(widget<QPushButton>("m_pBtnSetExposureSetting"));
         },
         [](const ControllerRecord& r) {
             return r.exposureMode == 0 && r.manualExposure == 250 * 40;
         },
         "设置曝光时间配置成功", "曝光时间自动开关:关闭,曝光时间手动设定值:250.000000,"},
        {"peak selection by index",
         [&] { chooseRow(widget<QComboBox>("m_pCbxPeakSelectionMode"), 0); },
         [](const ControllerRecord& r) { return r.peakSelectionMode == 0; }, "设置峰选取模式成功",
         "峰选取模式为编号"},
        {"expected peak number",
         [&] { commit(widget<QAbstractSpinBox>("m_pSbxExpectedPeakNum"), "3"); },
         [](const ControllerRecord& r) { return r.expectedPeaks == 3; }, "设置期望的峰个数成功",
         "期望的峰个数为3"},
        {"peak index", [&] { commit(widget<QAbstractSpinBox>("m_pSbxPeak2"), "4"); },
         [](const ControllerRecord& r) {
             return r.peakIndexes == std::vector<std::uint8_t>{1, 4};
         },
         "设置峰选取为编号模式下的编号选择成功", "编号为:1,4"},
        {"peak selection by window",
         [&] { chooseRow(widget<QComboBox>("m_pCbxPeakSelectionMode"), 1); },
         [](const ControllerRecord& r) { return r.peakSelectionMode == 1; }, "设置峰选取模式成功",
         "峰选取模式为窗模式"},
        {"peak window",
         [&] {
             commit(widget<QAbstractSpinBox>("m_pSbxDetectionWindow1End"), "300");
             commit(widget<QAbstractSpinBox>("m_pSbxDetectionWindow1Start"), "100");
             click(widget<QPushButton>("m_pBtnSetPeakSelectWindow"));
         },
         [](const ControllerRecord& r) {
             return r.peakWindows.size() == 2 && r.peakWindows[0].start == 100 &&
                    r.peakWindows[0].end == 300;
         },
         "设置峰选取为窗模式下的窗选择成功", "窗1起点为:100,终点为:300"},
        {"peak detection", [&] { commit(widget<QAbstractSpinBox>("m_pSbxPeakHeight"), "500"); },
         [](const ControllerRecord& r) { return r.peakHeight == 500; }, "设置峰检测阈值成功",
         "峰检测阈值为峰高度:500,峰锐度:200,峰间隔:5"},
        {"sampling interval", [&] { chooseData(widget<QComboBox>("m_pCbxSamplingInterval"), 20); },
         [](const ControllerRecord& r) { return r.samplingInterval == 20; }, "设置采样率成功",
         "采样率为100US"},
        {"invalid-data hold",
         [&] {
             toggle(widget<QCheckBox>("m_pKbxPeakSaturate"));
             commit(widget<QAbstractSpinBox>("m_pSbxInvalidDataHoldPoints"), "250");
             click(widget<QPushButton>("m_pBtnSetInalidDataHoldSetting"));
         },
         // The controller keeps the mask complemented: mask 4 travels as 3.
         [](const ControllerRecord& r) { return r.holdPoints == 250 && r.invalidMaskWire == 3; },
         "设置无效数据保持成功", "保持点数:250,忽略场景:忽略的无效数据场景：不是预期的峰数据 "},
        {"median filter", [&] { chooseRow(widget<QComboBox>("m_pCbxMedianFilterWidth"), 2); },
         [](const ControllerRecord& r) { return r.filter[0] == 2; }, "设置时域滤波器成功",
         "中值滤波器宽度:5,低/高通滤波器:无滤波,截止频率:0.01FS,滑动平均窗口宽度:64"},
        {"distance map", [&] { commit(widget<QAbstractSpinBox>("m_pSbxMapOffset"), "12.5"); },
         [](const ControllerRecord& r) { return r.maps[0].offset == 12500000; }, "设置距离修正成功",
         "距离修正为映射斜率:1.000000,映射偏置:12.500000"},
        {"thickness map", [&] { commit(widget<QAbstractSpinBox>("m_pSbxThickSlope"), "1.5"); },
         [](const ControllerRecord& r) { return r.maps[2].slope == 0x00180000; },
         "设置厚度修正成功", "厚度修正为映射斜率:1.500000,映射偏置:0.000000"},
        {"temperature compensation in whole units",
         [&] {
             widget<QWidget>("m_pGbxTemperature")->show();  // hidden in this build
             commit(widget<QAbstractSpinBox>("m_pSbxTempComp"), "2.7");
         },
         [](const ControllerRecord& r) { return r.temperatureCompensation == 2; },
         "设置温度补偿成功", ""},
        {"statistic channel 2 source",
         [&] { chooseRow(widget<QComboBox>("m_pCbxStatisticSrcCH2"), 2); },
         [](const ControllerRecord& r) { return r.statistics[1].dataSource == 2; },
         "设置统计通道2配置成功", "统计通道2配置为统计数据源:厚度,统计数据类型:最大值"},
        {"statistic channel 1 enable",
         [&] { toggle(widget<SwitchButton>("m_pSbtnStatisticEnableCH1")); },
         [](const ControllerRecord& r) { return r.statistics[0].softwareEnable == 1; },
         "设置统计通道软件使能成功", ""},
        {"statistic channel 2 reset",
         [&] { click(widget<QPushButton>("m_pSbtnStatisticResetCH2")); },
         [&](const ControllerRecord&) {
             return controller.countFrames(cmd::kStatisticSoftwareEnable) > resetFrames + 1;
         },
         "设置统计通道2软件复位成功", ""},
        {"time-domain sub-sampling by averaging",
         [&] { chooseRow(widget<QComboBox>("m_pSbxSampleMode"), 2); },
         [](const ControllerRecord& r) { return r.timeDomainMode == 2; },
         "设置时域数据抽样配置成功", ""},
        {"time-domain count long enough to slow the refresh",
         [&] { commit(widget<QAbstractSpinBox>("m_pSbxSampleNum"), "1001"); },
         [](const ControllerRecord& r) { return r.timeDomainCount == 1001; },
         "当前采样间隔为:100us,时域数据抽样系数为:1001,数据刷新时间间隔为:0.1001s", ""},
        {"pixel sub-sampling", [&] { chooseRow(widget<QComboBox>("m_pCbxXSub"), 1); },
         [](const ControllerRecord& r) { return r.rois[0].subSampling == 1; }, "设置像素抽样成功",
         "1/2抽样，高速模式"},
        {"ROI pixel count", [&] { commit(widget<QAbstractSpinBox>("m_pSbxXNum"), "600"); },
         [](const ControllerRecord& r) { return r.rois[0].count == 600; },
         "量程缩减为全量程的58.59%", "区域起点:0,像素数:600"},
        {"ROI start", [&] { commit(widget<QAbstractSpinBox>("m_pSbxXStart"), "100"); },
         [](const ControllerRecord& r) { return r.rois[0].start == 100 && r.rois[0].count == 600; },
         "设置图像截取设置成功", "区域起点:100,像素数:600"},
        {"parameters stored in flash",
         [&] { click(widget<QToolButton>("m_pTbtnSetAllDeviceParam")); },
         [&](const ControllerRecord&) { return controller.flashStoreCount() == flashStores + 1; },
         "设置设备所有参数成功", ""},
        {"all parameters read", [&] { click(widget<QToolButton>("m_pTbtnGetAllDeviceParam")); },
         [](const ControllerRecord&) { return true; }, "读取设备所有参数成功", ""},
    };

    for (const AcceptedEdit& edit : edits) {
        SCOPED_TRACE(edit.what);
        markLogs();
        edit.edit();
        EXPECT_TRUE(waitUntil([&] { return edit.written(controller.record()); }, 15000));
        EXPECT_TRUE(waitUntil([&] { return logPaneSinceMark().contains(edit.paneText); }, 15000))
            << logPaneSinceMark().toStdString();
        if (!edit.fileText.isEmpty()) {
            EXPECT_TRUE(logFile.containsSinceMark(edit.fileText))
                << logFile.linesSinceMark().join('\n').toStdString();
        }
        // The pane's lines reach the log file as well.
        EXPECT_TRUE(logFile.containsSinceMark(edit.paneText));
        EXPECT_TRUE(boxes->boxes().isEmpty()) << boxes->texts().join('\n').toStdString();
    }

    // What the edits left behind in the widgets themselves.
    EXPECT_TRUE(widget<QGroupBox>("m_pGbxPeakWindowSelect")->isEnabled());
    EXPECT_FALSE(widget<QGroupBox>("m_pGbxPeakNumSelect")->isEnabled());
    auto* roiRange = widget<KVDoubleIndicatorSlider>("m_pDiswROIRange");
    EXPECT_EQ(roiRange->lowerValue(), 100);
    EXPECT_EQ(roiRange->upperValue(), 100 + 600 - 1);
}

TEST_F(ParameterEdits, RefusalIsShownAndUndoneWhereTheWindowPromisesIt) {
    const int id = connectController(kModel0);
    openWindow(id);
    zrqvsim::SimController& controller = session().controller(kModel0);
    enum class Shown { Box, LogPane };
    struct RefusedEdit {
        const char* what;
        std::uint16_t code;
        std::function<void()> edit;
        Shown shown;
        // The widget after the refusal: back to its value before the edit, or kept.
        std::function<bool()> widgetAfter;
        // An accepted edit the refused one needs first (the group it sits in enabled).
        std::function<void()> prepare = {};
    };
    const auto peakSelectionMode = [&](int mode) {
        return [&, mode] {
            chooseRow(widget<QComboBox>("m_pCbxPeakSelectionMode"), mode);
            ASSERT_TRUE(
                waitUntil([&] { return controller.record().peakSelectionMode == mode; }, 15000));
        };
    };
    const auto spinValue = [&](const char* name, double value) {
        return [&, name, value] { return widget<QDoubleSpinBox>(name)->value() == value; };
    };
    const auto comboRow = [&](const char* name, int row) {
        return [&, name, row] { return widget<QComboBox>(name)->currentIndex() == row; };
    };
    const auto anyWidget = [] { return true; };
    const std::vector<RefusedEdit> edits = {
        {"automatic exposure target goes back", cmd::kAutoExposureTarget,
         [&] { commit(widget<QAbstractSpinBox>("m_pSbxAutoExposureTarget"), "70"); }, Shown::Box,
         [&] { return widget<KVDoubleSpinBox>("m_pSbxAutoExposureTarget")->value() == 80; }},
        {"light source switch goes back", cmd::kLightSource,
         [&] { toggle(widget<SwitchButton>("m_pSbtnLightSourceState")); }, Shown::Box,
         [&] { return widget<SwitchButton>("m_pSbtnLightSourceState")->isChecked(); }},
        {"peak selection mode goes back, groups follow the kept mode", cmd::kPeakSelectionMode,
         [&] { chooseRow(widget<QComboBox>("m_pCbxPeakSelectionMode"), 0); }, Shown::LogPane,
         [&] {
             return widget<QComboBox>("m_pCbxPeakSelectionMode")->currentIndex() == 2 &&
                    !widget<QGroupBox>("m_pGbxPeakNumSelect")->isEnabled() &&
                    !widget<QGroupBox>("m_pGbxPeakWindowSelect")->isEnabled();
         }},
        {"expected peak number goes back", cmd::kExpectedPeakNum,
         [&] { commit(widget<QAbstractSpinBox>("m_pSbxExpectedPeakNum"), "5"); }, Shown::LogPane,
         [&] { return widget<KVDoubleSpinBox>("m_pSbxExpectedPeakNum")->value() == 1; }},
        {"sampling interval goes back", cmd::kSamplingInterval,
         [&] { chooseData(widget<QComboBox>("m_pCbxSamplingInterval"), 22); }, Shown::Box,
         [&] { return widget<QComboBox>("m_pCbxSamplingInterval")->currentData().toInt() == 15; }},
        {"ROI pixel count goes back", cmd::kRoi,
         [&] { commit(widget<QAbstractSpinBox>("m_pSbxXNum"), "500"); }, Shown::Box,
         [&] { return widget<KVSpinBox>("m_pSbxXNum")->value() == 1024; }},
        {"peak detection keeps the refused value", cmd::kPeakDetection,
         [&] { commit(widget<QAbstractSpinBox>("m_pSbxPeakHeight"), "900"); }, Shown::Box,
         [&] { return widget<KVDoubleSpinBox>("m_pSbxPeakHeight")->value() == 900; }},
        {"manual exposure keeps the refused form", cmd::kExposure,
         [&] {
             commit(widget<QAbstractSpinBox>("m_pSbxManualExpTime"), "300");
             click(widget<QPushButton>("m_pBtnSetExposureSetting"));
         },
         Shown::Box, spinValue("m_pSbxManualExpTime", 300)},
        {"peak index keeps the refused value", cmd::kPeakSelectionIndex,
         [&] { commit(widget<QAbstractSpinBox>("m_pSbxPeak2"), "5"); }, Shown::Box,
         [&] { return widget<KVSpinBox>("m_pSbxPeak2")->value() == 5; }, peakSelectionMode(0)},
        {"peak window keeps the refused form", cmd::kPeakSelectionWindow,
         [&] {
             commit(widget<QAbstractSpinBox>("m_pSbxDetectionWindow1End"), "400");
             click(widget<QPushButton>("m_pBtnSetPeakSelectWindow"));
         },
         Shown::Box, [&] { return widget<KVSpinBox>("m_pSbxDetectionWindow1End")->value() == 400; },
         peakSelectionMode(1)},
        {"invalid-data hold keeps the refused form", cmd::kInvalidDataHold,
         [&] {
             commit(widget<QAbstractSpinBox>("m_pSbxInvalidDataHoldPoints"), "300");
             click(widget<QPushButton>("m_pBtnSetInalidDataHoldSetting"));
         },
         Shown::Box,
         [&] { return widget<KVSpinBox>("m_pSbxInvalidDataHoldPoints")->value() == 300; }},
        {"median filter keeps the refused width", cmd::kFilter,
         [&] { chooseRow(widget<QComboBox>("m_pCbxMedianFilterWidth"), 3); }, Shown::Box,
         comboRow("m_pCbxMedianFilterWidth", 3)},
        {"distance map keeps the refused offset", cmd::kMapSetting,
         [&] { commit(widget<QAbstractSpinBox>("m_pSbxMapOffset"), "7.5"); }, Shown::Box,
         spinValue("m_pSbxMapOffset", 7.5)},
        {"thickness map keeps the refused slope", cmd::kMapSetting,
         [&] { commit(widget<QAbstractSpinBox>("m_pSbxThickSlope"), "1.25"); }, Shown::Box,
         spinValue("m_pSbxThickSlope", 1.25)},
        {"temperature compensation keeps the refused value", cmd::kTemperatureCompensation,
         [&] {
             widget<QWidget>("m_pGbxTemperature")->show();  // hidden in this build
             commit(widget<QAbstractSpinBox>("m_pSbxTempComp"), "3.2");
         },
         Shown::Box, spinValue("m_pSbxTempComp", 3.2)},
        {"statistic channel 1 source keeps the refused row", cmd::kStatisticSetting,
         [&] { chooseRow(widget<QComboBox>("m_pCbxStatisticSrcCH1"), 1); }, Shown::Box,
         comboRow("m_pCbxStatisticSrcCH1", 1)},
        {"statistic channel 1 enable stays switched", cmd::kStatisticSoftwareEnable,
         [&] { toggle(widget<SwitchButton>("m_pSbtnStatisticEnableCH1")); }, Shown::Box,
         [&] { return widget<SwitchButton>("m_pSbtnStatisticEnableCH1")->isChecked(); }},
        {"statistic channel 2 reset", cmd::kStatisticSoftwareEnable,
         [&] { click(widget<QPushButton>("m_pSbtnStatisticResetCH2")); }, Shown::Box, anyWidget},
        {"time-domain sub-sampling keeps the refused mode", cmd::kTimeDomainSample,
         [&] { chooseRow(widget<QComboBox>("m_pSbxSampleMode"), 1); }, Shown::Box,
         comboRow("m_pSbxSampleMode", 1)},
        {"pixel sub-sampling keeps the refused mode", cmd::kPixelSubSampling,
         [&] { chooseRow(widget<QComboBox>("m_pCbxXSub"), 1); }, Shown::Box,
         comboRow("m_pCbxXSub", 1)},
        {"parameters not stored in flash", cmd::kAllParameters,
         [&] { click(widget<QToolButton>("m_pTbtnSetAllDeviceParam")); }, Shown::Box, anyWidget},
    };

    for (const RefusedEdit& edit : edits) {
        SCOPED_TRACE(edit.what);
        if (edit.prepare) {
            edit.prepare();
        }
        refuse(kModel0, edit.code);
        markLogs();
        edit.edit();
        if (edit.shown == Shown::Box) {
            ASSERT_TRUE(waitUntil([&] { return !boxes->boxes().isEmpty(); }, 15000));
            EXPECT_EQ(boxes->boxes().first().title, QStringLiteral("警告"));
            EXPECT_EQ(boxes->boxes().first().text, kRefusalText);
        } else {
            EXPECT_TRUE(
                waitUntil([&] { return logPaneSinceMark().contains(kRefusalText); }, 15000));
            EXPECT_TRUE(boxes->boxes().isEmpty());
        }
        processEventsFor(20);
        EXPECT_TRUE(edit.widgetAfter());
        EXPECT_FALSE(logPaneSinceMark().contains(QStringLiteral("成功")))
            << logPaneSinceMark().toStdString();
        controller.clearFaults();
    }
}

TEST_F(ParameterEdits, UndoneEditDoesNotComeBackAsAnotherEdit) {
    // The spin box goes back silently: no second commit, so nothing more is sent.
    const int id = connectController(kModel0);
    openWindow(id);
    zrqvsim::SimController& controller = session().controller(kModel0);
    refuse(kModel0, cmd::kAutoExposureTarget);
    commit(widget<QAbstractSpinBox>("m_pSbxAutoExposureTarget"), "70");
    ASSERT_TRUE(waitUntil([&] { return !boxes->boxes().isEmpty(); }, 15000));
    const std::size_t sent = controller.countFrames(cmd::kAutoExposureTarget);
    controller.clearFaults();
    // Leaving the field and waiting past the widget's settle time commits nothing again.
    widget<QWidget>("m_pSbxAutoExposureTarget")->clearFocus();
    processEventsFor(2 * KV_UNDO_SETTLE_MS);
    EXPECT_EQ(controller.countFrames(cmd::kAutoExposureTarget), sent);
    EXPECT_EQ(widget<KVDoubleSpinBox>("m_pSbxAutoExposureTarget")->value(), 80);
    EXPECT_EQ(boxes->boxes().size(), 1);
}

TEST_F(ParameterEdits, EditRefusedBeforeSendingWhenNoDeviceCanTakeIt) {
    const int connected = connectController(kModel0);
    // Known to the SDK (it answered a query) but never connected.
    const int unconnected = session().query(kModel2);
    ASSERT_GE(unconnected, 0);
    openWindow(connected);
    zrqvsim::SimController& controller = session().controller(kModel0);

    struct Case {
        const char* what;
        int deviceId;
        QString warning;
    };
    for (const Case& c :
         {Case{"no device selected", -1, QStringLiteral("请先选择设备")},
          Case{"device not connected", unconnected, QStringLiteral("设备未连接")}}) {
        SCOPED_TRACE(c.what);
        currentDevice()->currentDeviceId = c.deviceId;
        const std::size_t sent =
            controller.countFrames(cmd::kAutoExposureTarget) +
            session().controller(kModel2).countFrames(cmd::kAutoExposureTarget);
        markLogs();
        commit(widget<QAbstractSpinBox>("m_pSbxAutoExposureTarget"), "66");
        ASSERT_TRUE(waitUntil([&] { return !boxes->boxes().isEmpty(); }, 15000));
        EXPECT_EQ(boxes->boxes().first().text, c.warning);
        EXPECT_TRUE(boxes->boxes().first().parented);
        EXPECT_EQ(controller.countFrames(cmd::kAutoExposureTarget) +
                      session().controller(kModel2).countFrames(cmd::kAutoExposureTarget),
                  sent);
        EXPECT_FALSE(logPaneSinceMark().contains(QStringLiteral("成功")));
        // The refused value stays in the box; there is nothing to go back to.
        EXPECT_EQ(widget<KVDoubleSpinBox>("m_pSbxAutoExposureTarget")->value(), 66);
        // The warning reaches the log file as a warning.
        EXPECT_TRUE(logFile.containsSinceMark(QStringLiteral("[Warning]")));

        // Slots that check the edit themselves, write with the wait cursor or find their
        // channel first ask for the device all the same, before any of that.
        struct GuardedEdit {
            const char* what;
            std::uint16_t code;
            std::function<void()> edit;
        };
        const GuardedEdit edits[] = {
            {"sampling interval", cmd::kSamplingInterval,
             [&] {
                 auto* interval = widget<QComboBox>("m_pCbxSamplingInterval");
                 chooseData(interval, interval->currentData().toInt() == 22 ? 20 : 22);
             }},
            {"statistic reset", cmd::kStatisticSoftwareEnable,
             [&] { click(widget<QPushButton>("m_pSbtnStatisticResetCH1")); }},
            {"automatic exposure with the power limits the wrong way round", cmd::kExposure,
             [&] {
                 const QSignalBlocker quiet(widget<QComboBox>("m_pCbxExpAutoSwitch"));
                 widget<QComboBox>("m_pCbxExpAutoSwitch")->setCurrentIndex(1);
                 widget<QDoubleSpinBox>("m_pSbxAutoIntensityUpper")->setValue(10);
                 widget<QDoubleSpinBox>("m_pSbxAutoIntensityLower")->setValue(20);
                 click(widget<QPushButton>("m_pBtnSetExposureSetting"));
             }},
            {"ROI past the last pixel", cmd::kRoi,
             [&] {
                 // The count is 1024: any start past 0 ends past the last pixel.
                 auto* start = widget<KVSpinBox>("m_pSbxXStart");
                 commit(start, start->value() == 1000 ? "1001" : "1000");
             }},
        };
        for (const GuardedEdit& edit : edits) {
            SCOPED_TRACE(edit.what);
            const std::size_t editSent = controller.countFrames(edit.code) +
                                         session().controller(kModel2).countFrames(edit.code);
            markLogs();
            edit.edit();
            ASSERT_TRUE(waitUntil([&] { return !boxes->boxes().isEmpty(); }, 15000));
            processEventsFor(20);
            EXPECT_EQ(boxes->texts(), QStringList{c.warning});
            EXPECT_EQ(controller.countFrames(edit.code) +
                          session().controller(kModel2).countFrames(edit.code),
                      editSent);
            EXPECT_FALSE(logPaneSinceMark().contains(QStringLiteral("成功")));
            EXPECT_FALSE(logPaneSinceMark().contains(QStringLiteral("像素起点+像素数目")));
        }
    }
}

TEST_F(ParameterEdits, EditTheWindowCanJudgeIsRefusedBeforeAnythingIsSent) {
    const int id = connectController(kModel0);
    openWindow(id);
    zrqvsim::SimController& controller = session().controller(kModel0);

    // Automatic exposure with the lower power limit above the upper one.
    chooseRow(widget<QComboBox>("m_pCbxExpAutoSwitch"), 1);
    commit(widget<QAbstractSpinBox>("m_pSbxAutoIntensityUpper"), "10");
    commit(widget<QAbstractSpinBox>("m_pSbxAutoIntensityLower"), "20");
    std::size_t sent = controller.countFrames(cmd::kExposure);
    markLogs();
    click(widget<QPushButton>("m_pBtnSetExposureSetting"));
    ASSERT_TRUE(waitUntil([&] { return !boxes->boxes().isEmpty(); }, 15000));
    EXPECT_EQ(boxes->texts(), QStringList{QStringLiteral("光功率自动控制下限应不大于上限")});
    EXPECT_EQ(controller.countFrames(cmd::kExposure), sent);

    // A peak window ending before it starts, in either window.
    chooseRow(widget<QComboBox>("m_pCbxPeakSelectionMode"), 1);
    for (const char* endBox : {"m_pSbxDetectionWindow1End", "m_pSbxDetectionWindow2End"}) {
        SCOPED_TRACE(endBox);
        commit(widget<QAbstractSpinBox>("m_pSbxDetectionWindow1Start"), "100");
        commit(widget<QAbstractSpinBox>("m_pSbxDetectionWindow1End"), "200");
        commit(widget<QAbstractSpinBox>("m_pSbxDetectionWindow2Start"), "100");
        commit(widget<QAbstractSpinBox>("m_pSbxDetectionWindow2End"), "200");
        commit(widget<QAbstractSpinBox>(endBox), "50");
        sent = controller.countFrames(cmd::kPeakSelectionWindow);
        markLogs();
        click(widget<QPushButton>("m_pBtnSetPeakSelectWindow"));
        ASSERT_TRUE(waitUntil([&] { return !boxes->boxes().isEmpty(); }, 15000));
        EXPECT_EQ(boxes->texts(), QStringList{QStringLiteral("窗起点应不大于窗终点")});
        EXPECT_EQ(controller.countFrames(cmd::kPeakSelectionWindow), sent);
    }

    // An ROI past the last pixel: the changed box goes back, nothing is sent; one that ends
    // on the last pixel is sent.
    commit(widget<QAbstractSpinBox>("m_pSbxXNum"), "100");
    ASSERT_TRUE(waitUntil([&] { return controller.record().rois[0].count == 100; }, 15000));
    sent = controller.countFrames(cmd::kRoi);
    markLogs();
    commit(widget<QAbstractSpinBox>("m_pSbxXStart"), "1000");
    EXPECT_TRUE(waitUntil(
        [&] {
            return logPaneSinceMark().contains(QStringLiteral("像素起点+像素数目应位于[0,1024]"));
        },
        15000));
    EXPECT_EQ(widget<KVSpinBox>("m_pSbxXStart")->value(), 0);
    EXPECT_EQ(controller.countFrames(cmd::kRoi), sent);
    EXPECT_TRUE(boxes->boxes().isEmpty());

    commit(widget<QAbstractSpinBox>("m_pSbxXStart"), "924");
    EXPECT_TRUE(waitUntil([&] { return controller.record().rois[0].start == 924; }, 15000));
}

// ---- The MATH pair ------------------------------------------------------------------------------

class MathPairEdits : public ParameterEdits {
  protected:
    void openOnMathPage() {
        probe1 = connectController(kModel0);
        probe2 = connectController(kModel3);
        openWindow(probe1);
        pairProbes(window.get(), probe1, probe2);
        widget<QStackedWidget>("m_pStkWdGraph")->setCurrentIndex(1);
        currentDevice()->mathMode = 1;
        selectDevice(probe1);
        markLogs();
    }
    int probe1 = -1;
    int probe2 = -1;
};

TEST_F(MathPairEdits, SamplingIntervalGoesToBothProbesAndTheFirstRefusalIsShown) {
    openOnMathPage();
    auto* intervals = widget<QComboBox>("m_pCbxSamplingInterval");

    chooseData(intervals, 22);
    EXPECT_TRUE(waitUntil(
        [&] {
            return session().controller(kModel0).record().samplingInterval == 22 &&
                   session().controller(kModel3).record().samplingInterval == 22;
        },
        15000));
    EXPECT_TRUE(boxes->boxes().isEmpty());

    // Probe 2 refuses: the current device took the interval, the combo still goes back.
    refuse(kModel3, cmd::kSamplingInterval);
    markLogs();
    chooseData(intervals, 24);
    ASSERT_TRUE(waitUntil([&] { return !boxes->boxes().isEmpty(); }, 15000));
    EXPECT_EQ(boxes->texts(), QStringList{kRefusalText});
    EXPECT_EQ(session().controller(kModel0).record().samplingInterval, 24);
    EXPECT_EQ(intervals->currentData().toInt(), 22);

    // Both refuse, each with its own reason: the current device's reason is the one shown.
    refuse(kModel0, cmd::kSamplingInterval);
    refuse(kModel3, cmd::kSamplingInterval, kBusyStatus);
    markLogs();
    chooseData(intervals, 26);
    ASSERT_TRUE(waitUntil([&] { return !boxes->boxes().isEmpty(); }, 15000));
    EXPECT_EQ(boxes->texts(), QStringList{kRefusalText});
    EXPECT_NE(boxes->texts(), QStringList{kBusyText});
}

TEST_F(MathPairEdits, AntiInterferenceSetsTheSampleTicksOfBothProbes) {
    openOnMathPage();
    auto* antiInterference = widget<SwitchButton>("m_pSbtnAntiInterference");

    toggle(antiInterference);
    EXPECT_TRUE(waitUntil([&] { return logPaneSinceMark().contains(QStringLiteral("抗干扰开启")); },
                          15000));
    // Ticks travel minus 1.
    const ControllerRecord first = session().controller(kModel0).record();
    const ControllerRecord second = session().controller(kModel3).record();
    EXPECT_EQ(first.syncHostTickMinus1, 1);
    EXPECT_EQ(second.syncHostTickMinus1, 1);
    EXPECT_EQ(second.syncLocalTickMinus1, 0);
    EXPECT_EQ(first.syncLocalTickMinus1, 1);
    EXPECT_TRUE(boxes->boxes().isEmpty());

    // The second command fails: the first probe keeps its new host tick, no success line.
    refuse(kModel3, cmd::kSyncHostSampleTick);
    markLogs();
    toggle(antiInterference);
    ASSERT_TRUE(waitUntil([&] { return !boxes->boxes().isEmpty(); }, 15000));
    EXPECT_EQ(boxes->texts(), QStringList{kRefusalText});
    EXPECT_EQ(session().controller(kModel0).record().syncHostTickMinus1, 0);
    // Nothing after the failed command was sent.
    EXPECT_EQ(session().controller(kModel3).record().syncLocalTickMinus1, 0);
    EXPECT_EQ(session().controller(kModel0).record().syncLocalTickMinus1, 1);
    EXPECT_FALSE(logPaneSinceMark().contains(QStringLiteral("抗干扰")));
}

// ---- Refusals after the controller already changed ---------------------------------------

TEST_F(ParameterEdits, IntervalWrittenBeforeALaterStepFailedStaysShown) {
    // At 16 us a model-0 detector reads at most 477 pixels: the SDK shortens the ROI after
    // writing the interval, and that step is refused.
    const int id = connectController(kModel0);
    openWindow(id);
    auto* intervals = widget<QComboBox>("m_pCbxSamplingInterval");
    refuse(kModel0, cmd::kRoi);
    chooseData(intervals, 12);
    ASSERT_TRUE(waitUntil([&] { return !boxes->boxes().isEmpty(); }, 15000));
    EXPECT_EQ(boxes->texts(), QStringList{kRefusalText});
    processEventsFor(20);
    EXPECT_EQ(session().controller(kModel0).record().samplingInterval, 12);
    EXPECT_EQ(intervals->currentData().toInt(), 12);
}

TEST_F(ParameterEdits, RefusedRoiAfterANewIntervalLeavesTheAcceptedInterval) {
    // The ROI fits the new interval's limit, so the SDK writes only the interval; the window
    // then widens the ROI to the limit, and the controller refuses that.
    const int id = connectController(kModel0, [](ControllerRecord& r) { r.rois[0].count = 400; });
    openWindow(id);
    auto* intervals = widget<QComboBox>("m_pCbxSamplingInterval");
    refuse(kModel0, cmd::kRoi);
    chooseData(intervals, 12);
    ASSERT_TRUE(waitUntil([&] { return !boxes->boxes().isEmpty(); }, 15000));
    EXPECT_EQ(boxes->texts(), QStringList{kRefusalText});
    processEventsFor(20);
    EXPECT_EQ(session().controller(kModel0).record().samplingInterval, 12);
    EXPECT_EQ(intervals->currentData().toInt(), 12);
}

TEST_F(ParameterEdits, ZeroSwitchShowsTheOffsetTheControllerMadeAndGoesBackWhenRefused) {
    systemSettings()->setValue(QStringLiteral("window/clear-zero-by-switch"), true);
    const int id = connectController(kModel0, [](ControllerRecord& r) {
        r.maps[0].offset = 3250000;  // 3.25
    });
    openWindow(id);
    auto* zeroSwitch = widget<SwitchButton>("m_pSbtnDistZeroSwitch");
    ASSERT_TRUE(zeroSwitch->isVisible() || zeroSwitch->isVisibleTo(window.get()));
    auto* offset = widget<KVDoubleSpinBox>("m_pSbxMapOffset");
    offset->setValue(0);

    toggle(zeroSwitch);
    EXPECT_TRUE(
        waitUntil([&] { return session().controller(kModel0).record().zeroing[0] == 1; }, 15000));
    EXPECT_TRUE(waitUntil([&] { return std::abs(offset->value() - 3.25) < 1e-9; }, 15000));
    EXPECT_TRUE(zeroSwitch->isChecked());

    refuse(kModel0, cmd::kClearZero);
    toggle(zeroSwitch);
    ASSERT_TRUE(waitUntil([&] { return !boxes->boxes().isEmpty(); }, 15000));
    EXPECT_EQ(boxes->texts(), QStringList{kRefusalText});
    EXPECT_TRUE(zeroSwitch->isChecked());
}

TEST_F(ParameterEdits, SubSamplingWrittenBeforeTheRoiCouldBeShortenedShowsTheNewLimit) {
    // At 16 us a model-0 detector reads 954 pixels with 1/2 sub-sampling, 477 without.
    const int id = connectController(kModel0, [](ControllerRecord& r) {
        r.samplingInterval = 12;
        r.rois[0] = {0, 954, 1};
    });
    openWindow(id);
    auto* count = widget<KVSpinBox>("m_pSbxXNum");
    ASSERT_EQ(count->maximum(), 954);
    refuse(kModel0, cmd::kRoi);
    chooseRow(widget<QComboBox>("m_pCbxXSub"), 0);
    ASSERT_TRUE(waitUntil([&] { return !boxes->boxes().isEmpty(); }, 15000));
    EXPECT_EQ(boxes->texts(), QStringList{kRefusalText});
    EXPECT_EQ(session().controller(kModel0).record().rois[0].subSampling, 0);
    EXPECT_EQ(widget<QComboBox>("m_pCbxXSub")->currentIndex(), 0);
    EXPECT_EQ(count->maximum(), 477);
}
