// The configuration view of the main window, against the simulator: the tabs show what the
// current controller holds, the option lists and ROI limits follow its detector model, and the
// live-value boxes and data-type list follow the channels it outputs.

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include "AppTestSupport.h"
#include "KVDataFileRecordWidget.h"
#include "KVDoubleIndicatorSlider.h"
#include "KVDoubleSpinBox.h"
#include "KVSpinBox.h"
#include "ParamsTestSupport.h"
#include "SwitchButton.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVComboRows.h"
#include "ZRQVProtocolImpl.h"

using namespace operatorActions;
using zrqvsim::ControllerRecord;

namespace {

// A combo box has no hidden rows of its own; they belong to its popup list. The cast needs that
// view to be a QListView.
bool rowHidden(QComboBox* combo, int row) {
    return static_cast<QListView*>(combo->view())->isRowHidden(row);
}

// Gives row numbers in ascending order, so the result compares directly with a literal list. They
// are not the data values stored in the rows.
QVector<int> hiddenRows(QComboBox* combo) {
    QVector<int> rows;
    for (int row = 0; row < combo->count(); ++row) {
        if (rowHidden(combo, row)) {
            rows << row;
        }
    }
    return rows;
}

}  // namespace

class ConfigView : public ParamsWindowTest {};

// The record is written before connecting and the window is built afterwards, so each value
// checked has travelled from the controller through the SDK into its widget. The raw values differ
// from what the boxes show wherever a unit is converted.
TEST_F(ConfigView, TabsShowWhatTheControllerHolds) {
    const int id = connectController(kModel0, [](ControllerRecord& r) {
        r.lightSource = 0;
        // Stored in tenths of what the box shows: 650 reads as 65.
        r.autoExposureTarget = 650;
        r.exposureMode = 0;
        // The stored unit is a fortieth of the shown one: 4800 is held and the box reads 120.
        r.manualExposure = 120 * 40;
        r.peakSelectionMode = 0;
        r.expectedPeaks = 2;
        r.peakIndexes = {3, 5};
        r.peakWindows = {{30, 400}, {500, 900}, {10, 20}};
        r.peakHeight = 700;
        r.peakSharpness = 800;
        r.peakSpacing = 9;
        // In three bits 6 is 110, and the mask 001 is its complement, so a set bit on the wire
        // means a scene that is not ignored.
        r.invalidMaskWire = 6;  // mask 1: peak saturation only
        r.holdPoints = 42;
        // The four entries go, in this order, to the median width, the frequency filter, the
        // cutoff frequency and the moving mean width, each as a row number.
        r.filter = {3, 1, 4, 5};
        // A slope of 1 is 0x00100000, so 0x00080000 is half of it, and offsets are stored in
        // millionths. Entry 2 below feeds the thickness boxes: 0x00200000 gives slope 2 and
        // -2000000 gives offset -2.
        r.maps[0] = {0x00080000, 1500000};  // 0.5, 1.5
        r.maps[2] = {0x00200000, -2000000};
        // Indexes start at 0 while the widget names start at 1, so this entry is checked in the
        // CH2 lists.
        r.statistics[1].dataSource = 2;
        r.statistics[1].type = 1;
        r.timeDomainMode = 1;
        r.timeDomainCount = 7;
        r.pixelOutType = 2;
        r.samplingInterval = 25;
        r.rois[0] = {200, 300, 0};
    });
    openWindow(id);

    EXPECT_FALSE(widget<SwitchButton>("m_pSbtnLightSourceState")->isChecked());
    EXPECT_EQ(widget<KVDoubleSpinBox>("m_pSbxAutoExposureTarget")->value(), 65);
    EXPECT_EQ(widget<QComboBox>("m_pCbxExpAutoSwitch")->currentIndex(), 0);
    EXPECT_EQ(widget<KVDoubleSpinBox>("m_pSbxManualExpTime")->value(), 120);
    // Manual mode shows the manual fields only.
    EXPECT_FALSE(widget<QWidget>("m_pSbxManualExpTime")->isHidden());
    // isHidden tells whether the field itself was hidden. isVisible would also be false for a
    // field on a tab that is not in front, so it could not tell the two apart.
    EXPECT_TRUE(widget<QWidget>("m_pSbxAutoExpTimeUpper")->isHidden());
    EXPECT_EQ(widget<QComboBox>("m_pCbxPeakSelectionMode")->currentIndex(), 0);
    // Mode 0 selects peaks by number, so the window group is disabled. Its boxes are still filled,
    // as the checks on the detection windows show.
    EXPECT_TRUE(widget<QGroupBox>("m_pGbxPeakNumSelect")->isEnabled());
    EXPECT_FALSE(widget<QGroupBox>("m_pGbxPeakWindowSelect")->isEnabled());
    EXPECT_EQ(widget<KVDoubleSpinBox>("m_pSbxExpectedPeakNum")->value(), 2);
    EXPECT_EQ(widget<KVSpinBox>("m_pSbxPeak1")->value(), 3);
    EXPECT_EQ(widget<KVSpinBox>("m_pSbxPeak2")->value(), 5);
    // Only the first two of three windows have boxes.
    EXPECT_EQ(widget<KVSpinBox>("m_pSbxDetectionWindow1Start")->value(), 30);
    EXPECT_EQ(widget<KVSpinBox>("m_pSbxDetectionWindow1End")->value(), 400);
    EXPECT_EQ(widget<KVSpinBox>("m_pSbxDetectionWindow2Start")->value(), 500);
    EXPECT_EQ(widget<KVSpinBox>("m_pSbxDetectionWindow2End")->value(), 900);
    EXPECT_EQ(widget<KVDoubleSpinBox>("m_pSbxPeakHeight")->value(), 700);
    EXPECT_EQ(widget<KVDoubleSpinBox>("m_pSbxPeakSharpness")->value(), 800);
    EXPECT_EQ(widget<KVDoubleSpinBox>("m_pSbxPeakMinSpace")->value(), 9);
    EXPECT_EQ(widget<KVSpinBox>("m_pSbxInvalidDataHoldPoints")->value(), 42);
    EXPECT_TRUE(widget<QCheckBox>("m_pKbxPeakSaturate")->isChecked());
    EXPECT_FALSE(widget<QCheckBox>("m_pKbxPeakNumUnexpected")->isChecked());
    EXPECT_EQ(widget<QComboBox>("m_pCbxMedianFilterWidth")->currentIndex(), 3);
    EXPECT_EQ(widget<QComboBox>("m_pCbxFreqFilter")->currentIndex(), 1);
    EXPECT_EQ(widget<QComboBox>("m_pCbxCutoffFreq")->currentIndex(), 4);
    EXPECT_EQ(widget<QComboBox>("m_pCbxMoveMeanFilterWidth")->currentIndex(), 5);
    EXPECT_EQ(widget<KVDoubleSpinBox>("m_pSbxMapSlope")->value(), 0.5);
    EXPECT_EQ(widget<KVDoubleSpinBox>("m_pSbxMapOffset")->value(), 1.5);
    EXPECT_EQ(widget<KVDoubleSpinBox>("m_pSbxThickSlope")->value(), 2);
    EXPECT_EQ(widget<KVDoubleSpinBox>("m_pSbxThickOffset")->value(), -2);
    EXPECT_EQ(widget<QComboBox>("m_pCbxStatisticSrcCH2")->currentIndex(), 2);
    EXPECT_EQ(widget<QComboBox>("m_pCbxStatisticTypeCH2")->currentIndex(), 1);
    EXPECT_EQ(widget<QComboBox>("m_pSbxSampleMode")->currentIndex(), 1);
    EXPECT_EQ(widget<KVDoubleSpinBox>("m_pSbxSampleNum")->value(), 7);
    EXPECT_TRUE(widget<QRadioButton>("m_pRbtnPixelSharp")->isChecked());
    // The interval is compared by the code stored in the row, since row numbers need not equal
    // codes.
    EXPECT_EQ(widget<QComboBox>("m_pCbxSamplingInterval")->currentData().toInt(), 25);
    EXPECT_EQ(widget<KVSpinBox>("m_pSbxXStart")->value(), 200);
    EXPECT_EQ(widget<KVSpinBox>("m_pSbxXNum")->value(), 300);
    auto* roiRange = widget<KVDoubleIndicatorSlider>("m_pDiswROIRange");
    EXPECT_EQ(roiRange->lowerValue(), 200);
    // The upper handle marks the last pixel inside the ROI: 200 + 300 - 1 = 499.
    EXPECT_EQ(roiRange->upperValue(), 499);
    // Filling the view wrote nothing back and left no widget blocked.
    for (QWidget* child : window->findChildren<QWidget*>()) {
        ASSERT_FALSE(child->signalsBlocked()) << child->objectName().toStdString();
    }
    EXPECT_TRUE(boxes->boxes().isEmpty());
}

// One window is taken through the four models in turn, so rows hidden for one model must come back
// for the next: model 2 hides nine intervals and model 3 none, and the hidden sub-sampling row
// moves from 0 to 1.
TEST_F(ConfigView, OptionRowsAndRoiStartFollowTheDetectorModel) {
    struct Model {
        std::size_t controller;
        QVector<int> hiddenIntervalCodes;
        QVector<int> hiddenSubSamplingRows;
        bool startLocked;
    };
    // These are interval codes, read from the row data, whereas the sub-sampling lists hold row
    // numbers.
    const QVector<int> slowOnly = {8, 9, 10, 11, 12, 13, 14, 15, 18};
    const std::vector<Model> models = {
        {kModel0, {}, {}, false},
        {kModel1, {}, {0}, true},
        {kModel2, slowOnly, {0}, true},
        {kModel3, {}, {1}, false},
    };
    for (const Model& model : models) {
        SCOPED_TRACE(model.controller);
        const int id = connectController(model.controller);
        // The first round opens the window. In later rounds connectController has already told the
        // open window about the link, so selecting the device is enough.
        if (!window) {
            openWindow(id);
        } else {
            selectDevice(id);
        }
        auto* intervals = widget<QComboBox>("m_pCbxSamplingInterval");
        QVector<int> hiddenCodes;
        for (int row : hiddenRows(intervals)) {
            hiddenCodes << intervals->itemData(row).toInt();
        }
        EXPECT_EQ(hiddenCodes, model.hiddenIntervalCodes);
        EXPECT_EQ(hiddenRows(widget<QComboBox>("m_pCbxXSub")), model.hiddenSubSamplingRows);
        EXPECT_FALSE(rowHidden(intervals, intervals->currentIndex()));
        EXPECT_EQ(intervals->currentData().toInt(),
                  int(session().controller(model.controller).record().samplingInterval));
        // A locked start shows in two places that must agree: the start box is disabled, and the
        // slider offers just its upper handle because the lower one is the start.
        EXPECT_EQ(widget<QWidget>("m_pSbxXStart")->isEnabled(), !model.startLocked);
        EXPECT_EQ(widget<KVDoubleIndicatorSlider>("m_pDiswROIRange")->handles(),
                  model.startLocked ? KVDoubleIndicatorSlider::UpperHandle
                                    : KVDoubleIndicatorSlider::BothHandles);
    }
    EXPECT_TRUE(boxes->boxes().isEmpty());
}

TEST_F(ConfigView, ReloadNeverWritesTheRowItPicksInPlaceOfAHiddenOne) {
    // A model-2 controller at an interval its detector cannot run: the list moves to a row it
    // offers, silently.
    const int id = connectController(kModel2, [](ControllerRecord& r) { r.samplingInterval = 12; });
    // Counted after connecting and before the window exists, so any further frame can come only
    // from the window.
    const std::size_t sent = session().controller(kModel2).countFrames(cmd::kSamplingInterval);
    openWindow(id);
    auto* intervals = widget<QComboBox>("m_pCbxSamplingInterval");
    EXPECT_FALSE(rowHidden(intervals, intervals->currentIndex()));
    // Gives a write that was merely queued by the reload time to go out before the frames are
    // counted again. The list and the controller are then expected to disagree: the controller
    // keeps 12 while the list shows a row its detector can run.
    processEventsFor(50);
    EXPECT_EQ(session().controller(kModel2).countFrames(cmd::kSamplingInterval), sent);
    EXPECT_EQ(session().controller(kModel2).record().samplingInterval, 12);
}

// Choosing interval code 12 limits the ROI to 477 pixels, and the end of the 1024-pixel line
// limits it further. With start 600 there are 1024 - 600 = 424 pixels left, so 424 becomes the
// maximum. With auto-restore on, the count goes to that maximum; with it off, 300 stays as it is
// and 600 is cut to 477.
TEST_F(ConfigView, RoiPixelCountFollowsTheIntervalLimit) {
    struct Case {
        const char* what;
        bool autoRestore;
        int start;
        int count;
        int expectedMaximum;
        int expectedCount;
    };
    const std::vector<Case> cases = {
        {"restored to the limit", true, 0, 1024, 477, 477},
        {"restored to what is left after the start", true, 600, 424, 424, 424},
        {"kept when it fits", false, 0, 300, 477, 300},
        {"cut to the limit", false, 0, 600, 477, 477},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        systemSettings()->setValue(QStringLiteral("measure/roi-num-auto-restore"), c.autoRestore);
        const int id = connectController(kModel0, [&](ControllerRecord& r) {
            // Every case starts again from code 20, so choosing 12 below is a real change of row
            // each time.
            r.samplingInterval = 20;
            r.rois[0] = {static_cast<std::uint16_t>(c.start), static_cast<std::uint16_t>(c.count),
                         0};
        });
        if (!window) {
            openWindow(id);
        } else {
            selectDevice(id);
        }
        markLogs();
        chooseData(widget<QComboBox>("m_pCbxSamplingInterval"), 12);
        EXPECT_TRUE(waitUntil(
            [&] { return session().controller(kModel0).record().rois[0].count == c.expectedCount; },
            15000));
        auto* count = widget<KVSpinBox>("m_pSbxXNum");
        EXPECT_EQ(count->maximum(), c.expectedMaximum);
        EXPECT_EQ(count->value(), c.expectedCount);
        // In the second case this is 600 + 424 - 1 = 1023, the last pixel of the line.
        EXPECT_EQ(widget<KVDoubleIndicatorSlider>("m_pDiswROIRange")->upperValue(),
                  c.start + c.expectedCount - 1);
        // The percentage is the resulting count over 1024 with two decimals: 477 gives 46.58, 424
        // gives 41.41 and 300 gives 29.30. The line is expected even when the count was kept.
        EXPECT_TRUE(logPaneSinceMark().contains(
            QStringLiteral("量程缩减为全量程的%1%")
                .arg(QString::number(c.expectedCount * 100.0 / 1024, 'f', 2))));
        EXPECT_TRUE(boxes->boxes().isEmpty()) << boxes->texts().join('\n').toStdString();
    }
}

TEST_F(ConfigView, PixelLimitBelowTheSmallestRoiLeavesRoiAndControllerAlone) {
    // Start 950 leaves 74 pixels, fewer than any ROI may have.
    const int id = connectController(kModel0, [](ControllerRecord& r) {
        r.samplingInterval = 25;
        r.rois[0] = {950, 74, 0};
    });
    openWindow(id);
    auto* count = widget<KVSpinBox>("m_pSbxXNum");
    // The box is compared with its own state from before the change, so the test does not depend
    // on how a 74-pixel ROI is displayed.
    const int maximum = count->maximum();
    const int value = count->value();
    const std::size_t roiFrames = session().controller(kModel0).countFrames(cmd::kRoi);
    chooseData(widget<QComboBox>("m_pCbxSamplingInterval"), 22);
    // The interval itself must still be accepted; it is just the ROI that stays untouched. Waiting
    // for it proves the choice was carried out before the ROI frames are counted.
    EXPECT_TRUE(waitUntil(
        [&] { return session().controller(kModel0).record().samplingInterval == 22; }, 15000));
    processEventsFor(20);
    EXPECT_EQ(session().controller(kModel0).countFrames(cmd::kRoi), roiFrames);
    EXPECT_EQ(count->maximum(), maximum);
    EXPECT_EQ(count->value(), value);
    EXPECT_GE(count->minimum(), 100);
    EXPECT_TRUE(boxes->boxes().isEmpty()) << boxes->texts().join('\n').toStdString();

    // A model-1 detector cached without sub-sampling cannot run at all (limit -1): the count
    // box keeps a range it can hold.
    const int model1 =
        connectController(kModel1, [](ControllerRecord& r) { r.rois[0].subSampling = 0; });
    // Confirms the premise first: if the SDK gave a usable limit here, the range checks below
    // would prove nothing about -1.
    ASSERT_EQ(sdkInstance()->getRestrictPixelNum(model1), -1);
    selectDevice(model1);
    EXPECT_GE(count->maximum(), 100);
    EXPECT_GE(count->minimum(), 100);
}

// A spin box clamps a value to its current maximum. If the 477 of the first device were still in
// force when the second one's count is set, 1024 would become 477, so the maximum has to be raised
// before the value is written.
TEST_F(ConfigView, NewDeviceShowsItsWholeRoiAfterOneWithAShortLimit) {
    const int shortRoi = connectController(kModel0, [](ControllerRecord& r) {
        r.samplingInterval = 12;  // 16 us: at most 477 pixels
        r.rois[0] = {0, 477, 0};
    });
    const int wholeRoi = connectController(kModel3);
    openWindow(shortRoi);
    auto* count = widget<KVSpinBox>("m_pSbxXNum");
    EXPECT_EQ(count->maximum(), 477);
    selectDevice(wholeRoi);
    EXPECT_EQ(count->maximum(), 1024);
    EXPECT_EQ(count->value(), 1024);
}

TEST_F(ConfigView, DataTypeListAndValueBoxesFollowTheOutputChannels) {
    // Timestamp and position 1 only.
    const int id = connectController(kModel0, [](ControllerRecord& r) { r.outputMask = 0x0005; });
    openWindow(id);
    auto* dataType = widget<QComboBox>("m_pCbxDataType");
    QVector<int> shown;
    for (int row = 0; row < dataType->count(); ++row) {
        if (!rowHidden(dataType, row)) {
            shown << row;
        }
    }
    EXPECT_EQ(shown, QVector<int>{1});
    EXPECT_EQ(dataType->currentIndex(), 1);
    for (const char* name :
         {"m_pSbxSampleNum2", "m_pSbxDist2", "m_pSbxThickness", "m_pSbxStatistic1",
          "m_pSbxIntensity", "m_pSbxTemp", "m_pSbxComparer1", "m_pSbxComparer2"}) {
        SCOPED_TRACE(name);
        auto* box = widget<QDoubleSpinBox>(name);
        // A channel that is not output has its range closed to 0 and reads as NoData, so it cannot
        // be taken for a measured zero.
        EXPECT_EQ(box->maximum(), 0);
        EXPECT_EQ(box->text(), QStringLiteral("NoData"));
    }
    EXPECT_EQ(widget<QDoubleSpinBox>("m_pSbxDist1")->maximum(), 2147483647.0);
    // Time stamps need far more than the 32-bit range of the position boxes.
    EXPECT_GT(widget<QDoubleSpinBox>("m_pSbxTimeStamp")->maximum(), 1e18);
    auto& recorders = widget<KVDataFileRecordWidget>("m_recordWidgetSingle")->recorders;
    // The recorded columns follow the same mask: fields 0 and 2 match its two set bits. The header
    // is built in the local 8-bit encoding, so the expected text is converted the same way.
    EXPECT_EQ(recorders[0].header(),
              (outputDataFieldNamesWithUnits()[0] + "," + outputDataFieldNames()[2])
                  .toLocal8Bit()
                  .toStdString());

    // Sample number and comparator instead: their boxes get their ranges back, position 1 goes,
    // and the list moves to the first channel it still offers.
    session().controller(kModel0).updateRecord([](ControllerRecord& r) { r.outputMask = 0x0082; });
    ASSERT_EQ(sdkInstance()->GetAllDeviceParam(id), ZRQV_SUCCESS);
    selectDevice(id);
    EXPECT_EQ(widget<QDoubleSpinBox>("m_pSbxComparer1")->maximum(), 2147483647.0);
    EXPECT_EQ(widget<QDoubleSpinBox>("m_pSbxDist1")->maximum(), 0);
    // Two rows stay visible, the sample number and the comparator. The current row 1 is now
    // hidden, so the list falls back to row 0.
    EXPECT_EQ(hiddenRows(dataType).size(), dataType->count() - 2);
    EXPECT_EQ(dataType->currentIndex(), 0);
}

TEST_F(ConfigView, SlowRefreshIsNamedInTheLogPaneOnlyAboveATenthOfASecond) {
    // The window opens on another controller because openWindow moves the mark when it is done,
    // which would put a message about its own device out of reach.
    openWindow(connectController(kModel3));
    struct Case {
        int count;
        bool named;
    };
    // At 100 us a sample, 1000 samples take exactly 0.1 s and are not named, while 1001 take
    // 0.1001 s and are. The pair pins the comparison as strictly greater.
    for (const Case& c : {Case{1000, false}, Case{1001, true}}) {
        SCOPED_TRACE(c.count);
        const int id = connectController(kModel0, [&](ControllerRecord& r) {
            r.samplingInterval = 20;  // 100 us
            r.timeDomainMode = 1;
            r.timeDomainCount = static_cast<std::uint16_t>(c.count);
        });
        // Set after connecting and before selecting, so the text checked comes from this round's
        // reload.
        markLogs();
        selectDevice(id);
        processEventsFor(20);
        if (c.named) {
            EXPECT_TRUE(logPaneSinceMark().contains(QStringLiteral(
                "当前采样间隔为:100us,时域数据抽样系数为:1001,数据刷新时间间隔为:0.1001s")))
                << logPaneSinceMark().toStdString();
        } else {
            EXPECT_FALSE(logPaneSinceMark().contains(QStringLiteral("当前采样间隔为")));
        }
    }
}

TEST_F(ConfigView, WorkQueuedDuringAReloadIsDoneAfterIt) {
    // A line the window logs from a timer that falls due while the view is being filled must
    // not be lost to the blocked signals.
    const int id = connectController(kModel2);
    openWindow(id);
    // Armed before the device is selected, so the timer is already due when the reload starts. The
    // window is its context object, which drops the call if the window is destroyed first.
    QTimer::singleShot(0, window.get(),
                       [this] { emit window->sendLog(QStringLiteral("queued line")); });
    selectDevice(id);
    EXPECT_TRUE(
        waitUntil([&] { return logPane().contains(QStringLiteral("queued line")); }, 15000));
}

// The slider's span of 1023 gives a step of 102. The lower handle goes from 0 to 102 and the upper
// one stays at 1023, so the count becomes 1023 - 102 + 1 = 922.
TEST_F(ConfigView, RangeSliderWritesTheRoiAndGoesBackWhenRefused) {
    const int id = connectController(kModel0);
    openWindow(id);
    auto* range = widget<KVDoubleIndicatorSlider>("m_pDiswROIRange");
    bringIntoView(range);
    ASSERT_EQ(range->lowerValue(), 0);
    ASSERT_EQ(range->upperValue(), 1023);
    // A click in the groove's first half moves the lower handle one tenth of the span.
    const QPoint inFirstHalf(range->width() / 4, range->height() / 2);

    markLogs();
    QTest::mouseClick(range, Qt::LeftButton, Qt::NoModifier, inFirstHalf);
    // Fatal on failure, because the second half checks that the slider returns to exactly this
    // start.
    ASSERT_TRUE(waitUntil(
        [&] { return session().controller(kModel0).record().rois[0].start == 102; }, 15000));
    EXPECT_EQ(session().controller(kModel0).record().rois[0].count, 922);
    EXPECT_EQ(widget<KVSpinBox>("m_pSbxXStart")->value(), 102);
    EXPECT_EQ(widget<KVSpinBox>("m_pSbxXNum")->value(), 922);
    EXPECT_TRUE(logPaneSinceMark().contains(QStringLiteral("设置图像截取设置成功")));
    EXPECT_TRUE(logFile.containsSinceMark(QStringLiteral("区域起点:102,像素数:922")));

    // The same click would now move the handle on from 102. With the ROI command refused, the
    // slider and the start box must show the value the controller still holds. The refusal is
    // reported in the log pane and raises no message box.
    refuse(kModel0, cmd::kRoi);
    markLogs();
    QTest::mouseClick(range, Qt::LeftButton, Qt::NoModifier, inFirstHalf);
    EXPECT_TRUE(waitUntil(
        [&] { return logPaneSinceMark().contains(QStringLiteral("发送参数设备不接受")); }, 15000));
    EXPECT_EQ(range->lowerValue(), 102);
    EXPECT_EQ(range->upperValue(), 1023);
    EXPECT_EQ(widget<KVSpinBox>("m_pSbxXStart")->value(), 102);
    EXPECT_TRUE(boxes->boxes().isEmpty());
}

TEST_F(ConfigView, StatisticSwitchKeepsTheControllersStateThroughAReload) {
    // The SDK does not cache what the switch wrote; a reload after a new sampling interval
    // still shows the channel enabled.
    const int id = connectController(kModel0);
    openWindow(id);
    auto* enable = widget<SwitchButton>("m_pSbtnStatisticEnableCH1");
    // The switch must start off, otherwise the click would turn the channel off.
    ASSERT_FALSE(enable->isChecked());
    toggle(enable);
    ASSERT_TRUE(waitUntil(
        [&] { return session().controller(kModel0).record().statistics[0].softwareEnable == 1; },
        15000));
    // A new interval makes the window reload its view, which is where a state taken from the SDK's
    // cache would switch the channel off again.
    chooseData(widget<QComboBox>("m_pCbxSamplingInterval"), 22);
    ASSERT_TRUE(waitUntil(
        [&] { return session().controller(kModel0).record().samplingInterval == 22; }, 15000));
    processEventsFor(20);
    EXPECT_TRUE(enable->isChecked());
    // The second channel was never touched, so a reload that set both switches alike would show
    // here.
    EXPECT_FALSE(widget<SwitchButton>("m_pSbtnStatisticEnableCH2")->isChecked());
    EXPECT_TRUE(boxes->boxes().isEmpty());
}

TEST_F(ConfigView, ReadingAllParametersReloadsTheView) {
    const int id = connectController(kModel0);
    openWindow(id);
    // Changes the controller without telling the SDK or the window, so the new value can arrive
    // only by reading the parameters again. The stored 333 is 33.3 in the box's unit and is shown
    // as 33.
    session().controller(kModel0).updateRecord(
        [](ControllerRecord& r) { r.autoExposureTarget = 333; });
    click(widget<QAbstractButton>("m_pTbtnGetAllDeviceParam"));
    EXPECT_TRUE(waitUntil(
        [&] { return widget<KVDoubleSpinBox>("m_pSbxAutoExposureTarget")->value() == 33; }, 15000));
    EXPECT_TRUE(logPaneSinceMark().contains(QStringLiteral("读取设备所有参数成功")));

    // From here the controller answers nothing, so reading the parameters has to fail with a
    // warning box.
    session().controller(kModel0).setSilent(true);
    // Moves the mark past the success line of the first read, which would otherwise fail the check
    // that no success is reported.
    markLogs();
    click(widget<QAbstractButton>("m_pTbtnGetAllDeviceParam"));
    // Fatal on failure, since the next line takes the first box of the list.
    ASSERT_TRUE(waitUntil([&] { return !boxes->boxes().isEmpty(); }, 15000));
    EXPECT_EQ(boxes->boxes().first().title, QStringLiteral("警告"));
    EXPECT_FALSE(logPaneSinceMark().contains(QStringLiteral("成功")));
    // The simulator is shared with the tests that follow, so the controller has to answer again.
    session().controller(kModel0).setSilent(false);
}

// ---- Helpers without a window ----------------------------------------------------------------

TEST(ConfigViewText, InvalidSceneTextNamesEachIgnoredScene) {
    // Bit 0 is peak saturation, bit 1 no valid peak and bit 2 an unexpected peak. The text names
    // them in the order bit 0, bit 2, bit 1, so 5 (1 + 4) gives the first two. Those two names
    // carry a trailing space and the last one does not.
    const std::vector<std::pair<quint8, std::string>> cases = {
        {0, "忽略的无效数据场景：无"},
        {5, "忽略的无效数据场景：峰饱和 不是预期的峰数据 "},
        {2, "忽略的无效数据场景：未检测到有效峰"},
        {7, "忽略的无效数据场景：峰饱和 不是预期的峰数据 未检测到有效峰"},
    };
    for (const auto& [mask, text] : cases) {
        EXPECT_EQ(ZRQVMainWindow::invalidSceneText(mask), text) << int(mask);
    }
}

// The tables are static functions, so plain function pointers reach them without a window or a
// simulator. Each takes an interval code and a sub-sampling value and gives the largest pixel
// count, or -1 when the detector cannot run that combination.
TEST(ConfigViewText, RoiPixelTablesOfEachDetectorModel) {
    struct Case {
        int (*table)(int, int);
        int code;
        int subSampling;
        int limit;
    };
    // Sub-sampling doubles the limit until the line's 1024 pixels cap it: code 12 gives 477
    // without and 954 with it, and code 13 reaches 1024. The other two tables give -1 without
    // sub-sampling even at codes 20 and 21. In the last table code 18 is not available although 16
    // is, and a sub-sampling value of 5 gives the same limit as 1.
    const std::vector<Case> cases = {
        {&ZRQVMainWindow::maxRoiPixelCount, 8, 0, 102},
        {&ZRQVMainWindow::maxRoiPixelCount, 12, 0, 477},
        {&ZRQVMainWindow::maxRoiPixelCount, 14, 0, 852},
        {&ZRQVMainWindow::maxRoiPixelCount, 15, 0, 1024},
        {&ZRQVMainWindow::maxRoiPixelCount, 12, 1, 954},
        {&ZRQVMainWindow::maxRoiPixelCount, 13, 1, 1024},
        {&ZRQVMainWindow::maxRoiPixelCountModel1, 20, 0, -1},
        {&ZRQVMainWindow::maxRoiPixelCountModel1, 11, 1, 876},
        {&ZRQVMainWindow::maxRoiPixelCountModel1, 12, 1, 1024},
        {&ZRQVMainWindow::maxRoiPixelCountModel24, 18, 1, -1},
        {&ZRQVMainWindow::maxRoiPixelCountModel24, 16, 1, 344},
        {&ZRQVMainWindow::maxRoiPixelCountModel24, 20, 1, 944},
        {&ZRQVMainWindow::maxRoiPixelCountModel24, 21, 1, 1024},
        {&ZRQVMainWindow::maxRoiPixelCountModel24, 21, 0, -1},
        {&ZRQVMainWindow::maxRoiPixelCountModel24, 21, 5, 1024},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.table(c.code, c.subSampling), c.limit) << c.code << "/" << c.subSampling;
    }
}
