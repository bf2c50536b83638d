// The widget set-up of the main window: readouts, run-time combo rows and ranges, what this
// build hides, the zeroing style, the ROI slider, the widget states kept across runs, the window
// icon and the recording callbacks.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "AppTestSupport.h"
#include "KVDataFileRecordWidget.h"
#include "KVDoubleIndicatorSlider.h"
#include "KVFilePathReserve.h"
#include "MainWindowTestSupport.h"
#include "ZRQVDeviceWidget.h"

namespace {

// One window for the checks that only look at the set-up: building a window costs seconds on a
// busy machine.
class MainWindowAfterSetUp : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite. A failed ASSERT returns before the window is
    // made, so window() then stays empty. The files are reset before construction because the
    // window takes settings and saved widget states from them while it is being built.
    static void SetUpTestSuite() {
        ASSERT_TRUE(mainWindowSession().running());
        resetProgramFiles();
        window() = std::make_unique<ZRQVMainWindow>();
    }
    static void TearDownTestSuite() {
        // The window goes first: what it leaves on disk up to its destruction is then caught by
        // the reset below and cannot reach a later suite.
        destroyMainWindow(window());
        resetProgramFiles();
    }
    // A function-local static gives the static set-up, the static tear-down and the tests one
    // shared owner. It is returned by reference so that set-up can assign to it. Since the tests
    // share this window, a value one of them changes stays changed for the next.
    static std::unique_ptr<ZRQVMainWindow>& window() {
        static std::unique_ptr<ZRQVMainWindow> instance;
        return instance;
    }
    // EXPECT is used because ASSERT needs a function returning void. A missing or wrongly typed
    // widget is therefore reported by name, and the caller still gets the null pointer.
    template <typename T = QWidget>
    T* find(const char* name) {
        T* found = widgetOf<T>(window().get(), name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
};

// For tests that need their own window, either because they prepare files before construction or
// because they restart it. SetUp() therefore builds nothing; the test calls build() when its files
// are ready.
class MainWindowWidgets : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(mainWindowSession().running());
        resetProgramFiles();
    }
    void TearDown() override {
        // TearDown() also runs when the ASSERT in SetUp() failed, and then there is no window to
        // destroy.
        if (window) {
            destroyMainWindow(window);
        }
        resetProgramFiles();
    }
    // The new window is constructed before the assignment releases an old one. A test that
    // restarts must destroy the old window first, or the new one would read its files while the
    // old one still lives.
    ZRQVMainWindow* build() {
        window = std::make_unique<ZRQVMainWindow>();
        return window.get();
    }
    template <typename T = QWidget>
    T* find(const char* name) {
        T* found = widgetOf<T>(window.get(), name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    std::unique_ptr<ZRQVMainWindow> window;
};

// A spin box shows its special text exactly when its value equals its minimum. The minimum
// therefore doubles as the mark for no data and has to lie at or below the lowest value of the
// channel.
TEST_F(MainWindowAfterSetUp, ReadoutsShowNoDataAndAcceptTheirChannelsWholeRange) {
    struct Readout {
        const char* name;
        double minimum;
        double maximum;
    };
    // The largest unsigned 64-bit number, 2^64 - 1, has no exact double and rounds to 2^64, so
    // this is the smallest double bound that covers the whole range. With a minimum of -1, a real
    // count of 0 still shows as 0.
    const double twoTo64 = 18446744073709551616.0;
    const std::vector<Readout> readouts = {
        {"m_pSbxTimeStamp", -1, twoTo64},
        {"m_pSbxSampleNum2", -1, twoTo64},
        {"m_pSbxDist1", -2147483648.0, 2147483647},
        {"m_pSbxDist2", -2147483648.0, 2147483647},
        {"m_pSbxThickness", -2147483648.0, 2147483647},
        {"m_pSbxStatistic1", -2147483648.0, 2147483647},
        {"m_pSbxStatistic2", -2147483648.0, 2147483647},
        {"m_pSbxComparer1", -2147483648.0, 2147483647},
        {"m_pSbxPeak1Area", -2147483648.0, 2147483647},
        {"m_pSbxPeak2Area", -2147483648.0, 2147483647},
        {"m_pSbxIntensity", -2147483648.0, 2147483647},
        {"m_pSbxExpTime", -2147483648.0, 2147483647},
        {"m_pSbxTemp", -2147483648.0, 2147483647},
    };
    for (const Readout& readout : readouts) {
        auto* box = find<QDoubleSpinBox>(readout.name);
        EXPECT_EQ(box->specialValueText(), QStringLiteral("NoData")) << readout.name;
        // Nothing came yet: no 0 that would read as a measurement.
        EXPECT_EQ(box->text(), QStringLiteral("NoData")) << readout.name;
        // Together with the text check above this fixes the start value as well: NoData is
        // displayed only while the box stands at this minimum.
        EXPECT_DOUBLE_EQ(box->minimum(), readout.minimum) << readout.name;
        EXPECT_DOUBLE_EQ(box->maximum(), readout.maximum) << readout.name;
    }
    // The second comparator has no channel of its own; it only gets the special text.
    auto* comparer2 = find<QDoubleSpinBox>("m_pSbxComparer2");
    EXPECT_EQ(comparer2->specialValueText(), QStringLiteral("NoData"));
    // Its minimum stays at -2150, so that is the value at which this box shows NoData.
    EXPECT_DOUBLE_EQ(comparer2->minimum(), -2150.0);
    // A distance readout now takes the controller's whole signed range.
    auto* distance = find<QDoubleSpinBox>("m_pSbxDist1");
    // setValue() clamps to the range, so reading the same number back proves the range is in
    // force. The value lies 648 above the minimum and hence counts as a number, not as NoData.
    distance->setValue(-2147483000.0);
    EXPECT_DOUBLE_EQ(distance->value(), -2147483000.0);
}

TEST_F(MainWindowAfterSetUp, SamplingIntervalAndDataTypeCombosAreFilled) {
    auto* intervals = find<QComboBox>("m_pCbxSamplingInterval");
    // The row data is the row number plus 8: row 0 carries 8, row 10 carries 18 and row 22 carries
    // 30. Inserting or removing a row shifts that relation for the rows after it.
    ASSERT_EQ(intervals->count(), 23);
    EXPECT_EQ(intervals->itemText(0), QStringLiteral("6.25us"));
    EXPECT_EQ(intervals->itemData(0).toInt(), 8);
    EXPECT_EQ(intervals->itemText(10), QStringLiteral("62.5us"));
    EXPECT_EQ(intervals->itemData(10).toInt(), 18);
    EXPECT_EQ(intervals->itemText(22), QStringLiteral("1ms"));
    EXPECT_EQ(intervals->itemData(22).toInt(), 30);
    // A row without data would give 0 from toInt(), which 8 + i cannot equal, so a forgotten value
    // fails here too.
    for (int i = 0; i < intervals->count(); ++i) {
        EXPECT_EQ(intervals->itemData(i).toInt(), 8 + i) << i;
    }

    // The expected texts are Chinese, so the window has to come up in that language for this
    // check.
    auto* dataType = find<QComboBox>("m_pCbxDataType");
    ASSERT_EQ(dataType->count(), 13);
    EXPECT_EQ(dataType->itemText(0), QStringLiteral("采样编号"));
    EXPECT_EQ(dataType->itemText(12), QStringLiteral("温度"));
}

TEST_F(MainWindowAfterSetUp, RunTimeRangesReplaceTheFormRanges) {
    struct Range {
        const char* name;
        double minimum;
        double maximum;
    };
    const std::vector<Range> ranges = {
        {"m_pSbxXStart", 0, 1023},
        {"m_pSbxXNum", 100, 1024},
        {"m_pSbxAutoExposureTarget", 20, 90},
        {"m_pSbxManualIntensity", 0.5, 100},
        {"m_pSbxAutoIntensityLower", 0.5, 100},
        {"m_pSbxExpectedPeakNum", 1, 9},
        {"m_pSbxPeak2", 1, 9},
        {"m_pSbxDetectionWindow1End", 20, 1023},
        {"m_pSbxPeakHeight", 100, 3000},
        {"m_pSbxPeakSharpness", 100, 5000},
        {"m_pSbxPeakMinSpace", 2, 500},
        {"m_pSbxMapSlope", -2, 2},
        {"m_pSbxThickSlope", -2, 2},
        {"m_pSbxMapOffset", -1000, 1000},
        {"m_pSbxInvalidDataHoldPoints", 0, 65535},
        {"m_pSbxTempComp", -5, 5},
        {"m_pSbxSampleNum", 1, 65535},
        {"m_pDsbxROIStart", -2147, 2147},
        {"m_pDsbxROIEnd", -2147, 2147},
    };
    for (const Range& range : ranges) {
        // The table mixes integer and floating-point boxes, so the lookup goes through their
        // common base class and the casts below sort them out.
        QAbstractSpinBox* box = find<QAbstractSpinBox>(range.name);
        if (auto* integer = qobject_cast<QSpinBox*>(box)) {
            // The integer limit is compared as a double. A table entry such as 0.5 can therefore
            // be met only by a QDoubleSpinBox, which also guards the type of the intensity boxes.
            EXPECT_EQ(integer->minimum(), range.minimum) << range.name;
            EXPECT_EQ(integer->maximum(), range.maximum) << range.name;
        } else {
            auto* real = qobject_cast<QDoubleSpinBox*>(box);
            // Reached with null when the widget is missing or of neither type. The ASSERT then
            // ends the test, leaving the rest of the table unchecked.
            ASSERT_NE(real, nullptr) << range.name;
            EXPECT_DOUBLE_EQ(real->minimum(), range.minimum) << range.name;
            EXPECT_DOUBLE_EQ(real->maximum(), range.maximum) << range.name;
        }
    }
}

TEST_F(MainWindowAfterSetUp, WhatThisBuildDoesNotOfferIsHidden) {
    // isHidden() reports the widget's own hide state. isVisible() would also depend on the window
    // and the parents being shown, and would be false for widgets that are merely not on screen
    // yet.
    for (const char* name : {"m_pLblLaserDecayState",
                             "m_pSbtnLaserDecayState",
                             "m_pKbxRangePixel",
                             "m_pGbxTemperature",
                             "m_pKbxPrintSendFrame",
                             "m_pKbxPrintRetnFrame",
                             "m_pTbtnDarkCalibration",
                             "m_pLblWindowWidth",
                             "m_pLblThreshold",
                             "m_pDsbxWGEThresh",
                             "m_pLblSigma",
                             "m_pDsbxWGESigma",
                             "m_pLblMu",
                             "m_pDsbxWGEMu",
                             "m_pLblAmp",
                             "m_pDsbxWGEAmp",
                             "m_pDsbxWindowExpand",
                             "m_pLine01",
                             "m_pKbxCheckFirmwareVersion",
                             "m_pBtnCheckFactorySetting",
                             "m_pTbtnDatastatistics",
                             "m_pTbtnBackMeasureFrame",
                             "m_pBtnMathConfig"}) {
        EXPECT_TRUE(find(name)->isHidden()) << name;
    }
    for (int i = 1; i <= 8; ++i) {
        // The panels are numbered from 1. The temporary byte array behind the name lives until the
        // end of this statement, which is long enough for the lookup.
        auto* panel = find<ZRQVDeviceWidget>(QStringLiteral("m_deviceWidget%1").arg(i).toLatin1());
        EXPECT_TRUE(panel->isHidden()) << i;
        EXPECT_EQ(panel->deviceID(), -1) << i;
    }
    EXPECT_FALSE(find("m_pBtnOpenFreqDataDlg")->isEnabled());
    // Manual exposure until a device says otherwise.
    for (const char* name : {"m_pLblManualExpTime", "m_pSbxManualExpTime", "m_pLblManualIntensity",
                             "m_pSbxManualIntensity"}) {
        EXPECT_FALSE(find(name)->isHidden()) << name;
    }
    // The counterpart of the manual group above: the two groups are checked separately because
    // showing both at once would satisfy the first loop alone.
    for (const char* name :
         {"m_pLblAutoExpTimeUpper", "m_pSbxAutoExpTimeUpper", "m_pLblAutoIntensityUpper",
          "m_pSbxAutoIntensityUpper", "m_pLblAutoIntensityLower", "m_pSbxAutoIntensityLower"}) {
        EXPECT_TRUE(find(name)->isHidden()) << name;
    }
}

// The setting is read while the window is built, so each value gets a window of its own.
TEST_F(MainWindowWidgets, ZeroingBySwitchOrByButtonFollowsTheSetting) {
    for (const char* value : {"", "true", "false"}) {
        // Clears the setting written by the previous round; without this a round that writes
        // nothing would inherit it.
        resetProgramFiles();
        if (*value) {
            setProgramSetting(QStringLiteral("window/clear-zero-by-switch"),
                              QString::fromLatin1(value));
        }
        build();
        // Just the text "true" asks for the switches. Anything else, including a setting that was
        // not written, must give the buttons.
        const bool bySwitch = QByteArray(value) == "true";
        // The four checks together demand that one style shows for both distance and thickness and
        // that the other is hidden.
        EXPECT_EQ(!find("m_pSbtnDistZeroSwitch")->isHidden(), bySwitch) << value;
        EXPECT_EQ(!find("m_pSbtnThickZeroSwitch")->isHidden(), bySwitch) << value;
        EXPECT_EQ(!find("m_pBtnResetZeroDist")->isHidden(), !bySwitch) << value;
        EXPECT_EQ(!find("m_pBtnResetZeroThickness")->isHidden(), !bySwitch) << value;
        // Destroyed inside the loop so that the next round's reset also removes what this window
        // left behind.
        destroyMainWindow(window);
    }
}

TEST_F(MainWindowAfterSetUp, RoiSliderSpansThePixelLineAndKeepsItsHandlesApart) {
    // The bounds agree with the 0 to 1023 range of m_pSbxXStart, and both handles start on the
    // bounds, so the full line is selected at first.
    auto* slider = find<KVDoubleIndicatorSlider>("m_pDiswROIRange");
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 1023);
    EXPECT_EQ(slider->lowerValue(), 0);
    EXPECT_EQ(slider->upperValue(), 1023);
    EXPECT_EQ(slider->minimumDistance(), 101);
}

// The clicked states differ from the start states: tab 0 becomes 1, tab 1 becomes 3 and the box
// gets ticked. The second window can thus pass only by restoring them.
TEST_F(MainWindowWidgets, SelectedTabsAndKeepSourcesBoxSurviveARestart) {
    build();
    auto* frameTabs = find<QTabWidget>("m_pTwFrame");
    auto* measureTabs = find<QTabWidget>("m_pTwMeasure");
    auto* keep = find<QCheckBox>("m_pKbxKeepSubWindowDataSource");
    // Without a state file the form's start tabs stay.
    EXPECT_EQ(frameTabs->currentIndex(), 0);
    EXPECT_EQ(measureTabs->currentIndex(), 1);
    EXPECT_FALSE(keep->isChecked());

    // Showing the window lays out its widgets, so the clicks below hit real tab and check box
    // areas.
    window->show();
    QTest::mouseClick(frameTabs->tabBar(), Qt::LeftButton, Qt::NoModifier,
                      frameTabs->tabBar()->tabRect(1).center());
    QTest::mouseClick(measureTabs->tabBar(), Qt::LeftButton, Qt::NoModifier,
                      measureTabs->tabBar()->tabRect(3).center());
    auto* pages = find<QStackedWidget>("m_pStkWdMain");
    pages->setCurrentIndex(1);
    QTest::mouseClick(keep, Qt::LeftButton);
    // If the click missed, the restart half would have nothing to prove, so the test stops here.
    ASSERT_TRUE(keep->isChecked());
    destroyMainWindow(window);

    // The widgets looked up before belonged to the destroyed window. Their pointers are no longer
    // valid, hence the fresh lookups.
    build();
    EXPECT_EQ(find<QTabWidget>("m_pTwFrame")->currentIndex(), 1);
    EXPECT_EQ(find<QTabWidget>("m_pTwMeasure")->currentIndex(), 3);
    EXPECT_TRUE(find<QCheckBox>("m_pKbxKeepSubWindowDataSource")->isChecked());
}

TEST_F(MainWindowWidgets, WindowIconComesFromTheIconFileWhenItExists) {
    build();
    EXPECT_TRUE(window->windowIcon().isNull());
    destroyMainWindow(window);

    // Saving an image does not create folders, so the folder has to exist first. The path is
    // relative to the working directory.
    QDir().mkpath(QStringLiteral("cfg"));
    QImage image(32, 32, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels until it is filled.
    image.fill(Qt::red);
    // Also fails if Qt has no image plugin that can write ICO, instead of blaming the window for a
    // missing icon.
    ASSERT_TRUE(image.save(QStringLiteral("cfg/app.ico"), "ICO"));
    // The first window was built without the file, so a new one is needed to pick it up.
    build();
    EXPECT_FALSE(window->windowIcon().isNull());
}

TEST_F(MainWindowWidgets, RecordingTheCurrentDeviceLocksTheOutputDataChoiceUntilItStops) {
    build();
    auto* recorder = find<KVDataFileRecordWidget>("m_recordWidgetSingle");
    auto* selectData = find<QAbstractButton>("m_pBtnSelectData");
    auto* log = find<QPlainTextEdit>("m_ptxtLog");
    QDir().mkpath(QStringLiteral("data"));
    // The folder is registered under the recorder's object name and before recording starts. The
    // registry is one shared instance, so the entry outlives this test.
    KVFilePathReserve::instance().folders[recorder->objectName()] =
        QDir::current().absoluteFilePath(QStringLiteral("data"));
    ASSERT_TRUE(selectData->isEnabled());

    recorder->startRecording();
    // Checked without running the event loop, so the lock has to be in place by the time
    // startRecording() returns. The log text may come later and is polled for up to 15 seconds.
    EXPECT_FALSE(selectData->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !log->toPlainText().isEmpty(); }, 15000));
    EXPECT_TRUE(log->toPlainText().contains(QStringLiteral("记录数据时，选择输出数据不可用")));
    recorder->stopRecording();
    // The release may follow the stop with a delay, so it is polled instead of being expected at
    // once.
    ASSERT_TRUE(waitUntil([&] { return selectData->isEnabled(); }, 15000));
}

}  // namespace
