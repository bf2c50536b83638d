// The spectrum frame view of the main window against a simulated controller: frames drawn with
// the peak threshold, the ROI lines and shades and the auto ranges, the peak count from the frame
// thread, the pixel output type, and the moves between the device page and the measure page.

#include <QCheckBox>
#include <QLabel>
#include <QMetaObject>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ActionsTestSupport.h"
#include "AppTestSupport.h"
#include "KVCtrlCmd.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDataSubWindow.h"
#include "ZRQVProtocolImpl.h"
#include "qcustomplot.h"

namespace {

constexpr std::uint16_t kCmdPixelOutType = 0x0E10;
constexpr std::uint16_t kCmdPixelFrame = 0x0E11;
constexpr std::uint16_t kCmdPeakNumber = 0x0C65;
constexpr std::uint8_t kStatusRefused = 2;

// The frame plot's items in the order the view creates them.
enum FrameItem { Threshold, RoiStart, RoiEnd, ShadeLeft, ShadeRight, Marker1, Marker2 };

class SpectrumView : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { actionsSession({steadyController()}, 1); }

    void SetUp() override {
        resetProgramFiles(Heartbeat::Off);
        session().controller(0).clearFaults();
        session().controller(0).updateRecord([](zrqvsim::ControllerRecord& record) {
            record.peakHeight = 800;
            record.peakSharpness = 1500;
            record.expectedPeaks = 3;
            record.rois[0] = {100, 824, 0};
            record.pixelOutType = 0;
        });
        driver = std::make_unique<MainWindowDriver>(MainWindowDriver::MessageBoxes::LeftToTheTest);
        driver->connectDevices({1});
        driver->selectDevice(1);
        plot = driver->widget<QCustomPlot>("m_pCpltFrame");
        ASSERT_NE(plot, nullptr);
    }

    void TearDown() override {
        session().controller(0).clearFaults();
        driver.reset();
    }

    AppSimulatorSession& session() { return actionsSession(); }

    QCPAbstractItem* item(FrameItem which) const { return plot->item(static_cast<int>(which)); }
    QCPItemStraightLine* line(FrameItem which) const {
        return qobject_cast<QCPItemStraightLine*>(item(which));
    }
    QCPItemRect* shade(FrameItem which) const { return qobject_cast<QCPItemRect*>(item(which)); }

    // A frame as the frame thread delivers it, drawn through the queued slot.
    void feedFrame(const QVector<int>& intensities) {
        QVector<ZRQV_PixelNode> frame;
        for (int i = 0; i < intensities.size(); ++i) {
            frame.append(ZRQV_PixelNode{i, intensities[i]});
        }
        ASSERT_TRUE(QMetaObject::invokeMethod(driver->window(), "onReceiveFrame",
                                              Qt::DirectConnection,
                                              Q_ARG(QVector<ZRQV_PixelNode>, frame)));
    }

    static QVector<int> ramp(int lo, int hi) {
        QVector<int> values(1024);
        for (int i = 0; i < values.size(); ++i) {
            values[i] = lo + (hi - lo) * i / 1023;
        }
        return values;
    }

    std::unique_ptr<MainWindowDriver> driver;
    QCustomPlot* plot = nullptr;
};

TEST_F(SpectrumView, RefreshedFramesShowThresholdRoiAndPeakCountOfTheController) {
    auto* refresh = driver->widget<QToolButton>("m_pTbtnRefreshFrame");
    auto* peaks = driver->widget<QLabel>("m_pLblCurrentDetectedPeakNum");
    QTest::mouseClick(refresh, Qt::LeftButton);
    EXPECT_EQ(refresh->text(), QStringLiteral("停止刷新"));
    const bool drawn = waitUntil(
        [&] {
            return plot->graph(0)->dataCount() == 1024 &&
                   peaks->text() == QStringLiteral("当前峰数目: 2");
        },
        15000);
    QTest::mouseClick(refresh, Qt::LeftButton);
    EXPECT_EQ(refresh->text(), QStringLiteral("刷新图像"));
    ASSERT_TRUE(drawn) << peaks->text().toStdString();

    // Peak height threshold in red across the whole line.
    QCPItemStraightLine* threshold = line(Threshold);
    EXPECT_TRUE(threshold->visible());
    EXPECT_EQ(threshold->pen().color(), QColor(Qt::red));
    EXPECT_DOUBLE_EQ(threshold->point1->coords().y(), 800.0);
    EXPECT_DOUBLE_EQ(threshold->point2->coords().y(), 800.0);

    // ROI 100 with 824 pixels: lines at 100 and 923, shades over the pixels outside.
    const QCPRange range = plot->yAxis->range();
    EXPECT_DOUBLE_EQ(line(RoiStart)->point1->coords().x(), 100.0);
    EXPECT_DOUBLE_EQ(line(RoiEnd)->point1->coords().x(), 923.0);
    EXPECT_DOUBLE_EQ(line(RoiEnd)->point2->coords().y(), range.upper);
    EXPECT_EQ(shade(ShadeLeft)->topLeft->coords(), QPointF(0, range.upper));
    EXPECT_EQ(shade(ShadeLeft)->bottomRight->coords(), QPointF(100, range.lower));
    EXPECT_EQ(shade(ShadeRight)->topLeft->coords(), QPointF(923, range.upper));
    EXPECT_EQ(shade(ShadeRight)->bottomRight->coords(), QPointF(1023, range.lower));
    for (FrameItem which : {RoiStart, RoiEnd, ShadeLeft, ShadeRight}) {
        EXPECT_TRUE(item(which)->visible()) << which;
    }
    EXPECT_FALSE(item(Marker1)->visible());
    EXPECT_FALSE(item(Marker2)->visible());

    // Auto Y around the spectrum's own intensities, auto X over the detector line.
    double lo = 1e9;
    double hi = -1e9;
    for (auto it = plot->graph(0)->data()->constBegin(); it != plot->graph(0)->data()->constEnd();
         ++it) {
        lo = std::min(lo, it->value);
        hi = std::max(hi, it->value);
    }
    EXPECT_DOUBLE_EQ(range.lower, lo - (hi - lo) * 0.2);
    EXPECT_DOUBLE_EQ(range.upper, lo + (hi - lo) * 1.4);
    EXPECT_EQ(plot->xAxis->range(), QCPRange(0, 1023));
}

// The count the label shows is that of the peaks in the frame drawn: those whose top rises above
// the peak height threshold inside the ROI; the expected number of peaks (3 here) plays no part.
TEST_F(SpectrumView, ThePeakCountIsThatOfThePeaksDrawnAboveTheThresholdInTheRoi) {
    struct Case {
        zrqvsim::RoiEntry roi;
        std::uint16_t threshold;
        int peaks;
    };
    const Case cases[] = {
        {{100, 824, 0}, 800, 2},   // the two-peak frame: both peaks counted
        {{100, 400, 0}, 800, 1},   // the second peak lies beyond the ROI
        {{100, 824, 0}, 2500, 1},  // only the higher peak reaches over the line
        {{100, 824, 0}, 3600, 0},  // neither does
    };
    // Runs of pixels above the threshold whose top lies inside the ROI.
    const auto peaksDrawn = [&](const Case& c) {
        int count = 0;
        bool above = false;
        double top = 0.0;
        double topKey = 0.0;
        const int first = c.roi.start;
        const int last = c.roi.start + c.roi.count - 1;
        for (auto it = plot->graph(0)->data()->constBegin();
             it != plot->graph(0)->data()->constEnd(); ++it) {
            if (it->value > c.threshold) {
                if (!above || it->value > top) {
                    top = it->value;
                    topKey = it->key;
                }
                above = true;
                continue;
            }
            if (above && topKey >= first && topKey <= last) {
                ++count;
            }
            above = false;
        }
        return count;
    };
    auto* refresh = driver->widget<QToolButton>("m_pTbtnRefreshFrame");
    auto* label = driver->widget<QLabel>("m_pLblCurrentDetectedPeakNum");
    QTest::mouseClick(refresh, Qt::LeftButton);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        SCOPED_TRACE(c.roi.count);
        session().controller(0).updateRecord([&](zrqvsim::ControllerRecord& record) {
            record.rois[0] = c.roi;
            record.peakHeight = c.threshold;
        });
        const QString shown = QStringLiteral("当前峰数目: %1").arg(c.peaks);
        EXPECT_TRUE(waitUntil(
            [&] { return plot->graph(0)->dataCount() == 1024 && label->text() == shown; }, 15000))
            << label->text().toStdString();
        EXPECT_EQ(peaksDrawn(c), c.peaks);
    }
    QTest::mouseClick(refresh, Qt::LeftButton);
}

TEST_F(SpectrumView, AutoYRangeFollowsTheIntensitiesWithItsMinimumSpan) {
    struct Case {
        int lo;
        int hi;
        double lower;
        double upper;
    };
    // A spread below 500 / 1.4 opens a span of 500 above the lowest value.
    const Case cases[] = {{1000, 1200, 960, 1500}, {0, 2000, -400, 2800}, {300, 300, 300, 800}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lo);
        feedFrame(ramp(c.lo, c.hi));
        EXPECT_DOUBLE_EQ(plot->yAxis->range().lower, c.lower);
        EXPECT_DOUBLE_EQ(plot->yAxis->range().upper, c.upper);
    }

    // With auto Y off the range the operator set stays.
    QTest::mouseClick(driver->widget<QCheckBox>("m_pKbxFrameAutoY"), Qt::LeftButton);
    plot->yAxis->setRange(-5, 5);
    feedFrame(ramp(0, 4000));
    EXPECT_EQ(plot->yAxis->range(), QCPRange(-5, 5));
}

TEST_F(SpectrumView, ThresholdLineFollowsPixelTypeAndItsCheckBoxes) {
    auto* heightBox = driver->widget<QCheckBox>("m_pKbxPeakThresh");
    auto* sharpnessBox = driver->widget<QCheckBox>("m_pKbxSharpness");

    // The sharpness image shows the sharpness threshold in magenta.
    QTest::mouseClick(driver->widget<QRadioButton>("m_pRbtnPixelSharp"), Qt::LeftButton);
    ASSERT_TRUE(
        waitUntil([&] { return session().controller(0).record().pixelOutType == 2; }, 15000));
    feedFrame(ramp(100, 3000));
    EXPECT_TRUE(line(Threshold)->visible());
    EXPECT_EQ(line(Threshold)->pen().color(), QColor(Qt::magenta));
    EXPECT_DOUBLE_EQ(line(Threshold)->point1->coords().y(), 1500.0);

    // Unchecking the sharpness box hides it, whatever the height box says.
    QTest::mouseClick(sharpnessBox, Qt::LeftButton);
    ASSERT_TRUE(heightBox->isChecked());
    feedFrame(ramp(100, 3000));
    EXPECT_FALSE(line(Threshold)->visible());

    // Back to the raw image: the height box decides.
    QTest::mouseClick(driver->widget<QRadioButton>("m_pRbtnPixelOrigin"), Qt::LeftButton);
    ASSERT_TRUE(
        waitUntil([&] { return session().controller(0).record().pixelOutType == 0; }, 15000));
    feedFrame(ramp(100, 3000));
    EXPECT_TRUE(line(Threshold)->visible());
    EXPECT_DOUBLE_EQ(line(Threshold)->point1->coords().y(), 800.0);
    QTest::mouseClick(heightBox, Qt::LeftButton);
    feedFrame(ramp(100, 3000));
    EXPECT_FALSE(line(Threshold)->visible());
}

TEST_F(SpectrumView, PixelTypeIsSentAndARefusalIsLoggedWithoutUndoingTheChoice) {
    session().controller(0).clearFrameLog();
    auto* calibrated = driver->widget<QRadioButton>("m_pRbtnPixelCalib");
    QTest::mouseClick(calibrated, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !framesOf(0, kCmdPixelOutType, 0x10).empty(); }, 15000));
    EXPECT_EQ(framesOf(0, kCmdPixelOutType, 0x10).back().request.payload, std::string(1, '\x01'));
    EXPECT_TRUE(waitUntil(
        [&] {
            return driver->logText().contains(QStringLiteral("设置图像输出类型为滤波图像成功"));
        },
        15000));

    zrqvsim::CommandFault refuse;
    refuse.status = kStatusRefused;
    session().controller(0).setFault(kCmdPixelOutType, refuse);
    auto* sharp = driver->widget<QRadioButton>("m_pRbtnPixelSharp");
    QTest::mouseClick(sharp, Qt::LeftButton);
    EXPECT_TRUE(waitUntil(
        [&] { return driver->logText().contains(errCodeToString(PARAM_UNACCEPTED)); }, 15000))
        << driver->logText().toStdString();
    EXPECT_TRUE(sharp->isChecked());
}

TEST_F(SpectrumView, DrawingAFrameNeverWaitsForAnotherThreadsCommand) {
    // Another thread holds the controller in a long command (a dark calibration answered after
    // nearly three seconds, just inside the SDK's window for it) while a frame arrives: the
    // frame is drawn before that command ends. A frame that waited for the command would be
    // drawn after it at every try; a machine too busy to draw within the command's three
    // seconds is given two more tries.
    zrqvsim::ControllerSettings settings = session().controller(0).settings();
    const int delay = settings.darkCalibrationDelayMs;
    settings.darkCalibrationDelayMs = 2900;
    session().controller(0).setSettings(settings);

    bool drawnWhileBusy = false;
    for (int attempt = 0; attempt < 3 && !drawnWhileBusy; ++attempt) {
        std::atomic<bool> started{false};
        std::atomic<bool> ended{false};
        session().controller(0).clearFrameLog();
        std::thread other([&] {
            started = true;
            sdkInstance()->DarkCalibration(1);
            ended = true;
        });
        const bool sent = waitUntil([&] { return started.load(); }, 15000) &&
                          session().controller(0).waitForFrame(0x0C03, std::chrono::seconds(3));
        if (sent) {
            feedFrame(ramp(0, 2000));
            drawnWhileBusy = !ended.load();
        }
        other.join();
        ASSERT_TRUE(sent);
    }
    settings.darkCalibrationDelayMs = delay;
    session().controller(0).setSettings(settings);
    EXPECT_TRUE(drawnWhileBusy);
    EXPECT_EQ(plot->graph(0)->dataCount(), 1024);
}

TEST_F(SpectrumView, APeakCountTheControllerDoesNotAnswerLeavesTheLabel) {
    auto* peaks = driver->widget<QLabel>("m_pLblCurrentDetectedPeakNum");
    const QString before = peaks->text();
    zrqvsim::CommandFault silent;
    silent.ignore = true;
    session().controller(0).setFault(kCmdPeakNumber, silent);
    session().controller(0).clearFrameLog();
    auto* refresh = driver->widget<QToolButton>("m_pTbtnRefreshFrame");
    QTest::mouseClick(refresh, Qt::LeftButton);
    const bool asked = waitUntil([&] { return framesOf(0, kCmdPeakNumber).size() >= 2; }, 15000) &&
                       waitUntil([&] { return plot->graph(0)->dataCount() == 1024; }, 15000);
    QTest::mouseClick(refresh, Qt::LeftButton);
    EXPECT_TRUE(asked);
    EXPECT_EQ(peaks->text(), before);
}

TEST(SpectrumViewWithoutDevice, FramesStartOnlyForASelectedController) {
    actionsSession({steadyController()}, 1);
    resetProgramFiles(Heartbeat::Off);
    MainWindowDriver fresh(MainWindowDriver::MessageBoxes::LeftToTheTest);
    MessageBoxCatcher boxes;
    auto* refresh = fresh.widget<QToolButton>("m_pTbtnRefreshFrame");
    const QString text = refresh->text();
    QTest::mouseClick(refresh, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !boxes.texts().isEmpty(); }, 15000));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("请先选择设备")});
    EXPECT_EQ(refresh->text(), text);
}

TEST_F(SpectrumView, PagesMoveWithAcquisitionAndFramesStopped) {
    auto* pages = driver->widget<QStackedWidget>("m_pStkWdMain");
    ASSERT_EQ(pages->currentIndex(), 0);
    QTest::mouseClick(driver->widget<QToolButton>("m_pTbtnRefreshFrame"), Qt::LeftButton);
    QTest::mouseClick(driver->widget<QToolButton>("m_pTbtnDataSample"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return session().controller(0).streaming(); }, 15000));

    // To the measure page (its button is hidden in this build): frames and data stop, and with
    // no sub-window open a first one opens.
    driver->widget<QToolButton>("m_pTbtnBackMeasureFrame")->click();
    EXPECT_TRUE(waitUntil([&] { return pages->currentIndex() == 1; }, 15000));
    EXPECT_TRUE(waitUntil([&] { return !session().controller(0).streaming(); }, 15000));
    EXPECT_EQ(driver->widget<QToolButton>("m_pTbtnRefreshFrame")->text(),
              QStringLiteral("刷新图像"));
    EXPECT_EQ(driver->window()->findChildren<ZRQVDataSubWindow*>().size(), 1);

    // All-device acquisition on the measure page stops when going back to the device page.
    QTest::mouseClick(driver->widget<QToolButton>("m_pBtnDataAcq"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return session().controller(0).streaming(); }, 15000));
    QTest::mouseClick(driver->widget<QToolButton>("m_pTbtnEnterSpectrumFrame"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return pages->currentIndex() == 0; }, 15000));
    EXPECT_TRUE(waitUntil([&] { return !session().controller(0).streaming(); }, 15000));
}

}  // namespace
