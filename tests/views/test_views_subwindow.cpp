// The data sub-window: batches from another thread, scrolling, the bounded history, statistics,
// time labels, closing while another thread feeds, the display count kept per index, and what it
// shows of its source as the controller-state model judges it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "KVBigNumDlg.h"
#include "NoDataNote.h"
#include "ZRQVAcquisitionSession.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDataSubWindow.h"
#include "ZRQVDataSubWindowManager.h"
#include "qcustomplot.h"

namespace {

// `count` new sub-windows in `area`, known to `manager`, laid out by the default layout.
void addTiled(QMdiArea* area, ZRQVDataSubWindowManager& manager, int count) {
    for (int i = 0; i < count; ++i) {
        auto* window = new ZRQVDataSubWindow;
        area->addSubWindow(window);
        manager.add(window);
        window->show();
    }
    processEventsFor(50);
    manager.tile(area);
    processEventsFor(50);
}

QCustomPlot* plotOf(ZRQVDataSubWindow& window) {
    return window.findChild<QCustomPlot*>("m_pCpltData");
}

QSharedPointer<QCPGraphDataContainer> pointsOf(ZRQVDataSubWindow& window) {
    return plotOf(window)->graph(0)->data();
}

double box(ZRQVDataSubWindow& window, const char* name) {
    return window.findChild<QDoubleSpinBox*>(name)->value();
}

// The value box's text as the operator reads it.
QString valueText(ZRQVDataSubWindow& window) {
    return window.findChild<QDoubleSpinBox*>("m_pSbxRealTimeData")->text();
}

QString captionOf(ZRQVDataSubWindow& window) {
    return window.findChild<QLabel*>("m_pLblRealTimeData")->text();
}

void setDisplayCount(ZRQVDataSubWindow& window, double count) {
    window.findChild<QDoubleSpinBox*>("m_pSbxDisplayRange")->setValue(count);
}

QVector<double> ramp(int count, double first, double step = 1.0) {
    QVector<double> values(count);
    for (int i = 0; i < count; ++i) {
        values[i] = first + i * step;
    }
    return values;
}

DataInfoNode nodeAt(quint64 startIndex, double lastTime = 0.0, double period = 0.0) {
    DataInfoNode node;
    node.startIndex = startIndex;
    node.lastTime = lastTime;
    node.samplePeriod = period;
    return node;
}

class DataSubWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<ZRQVDataSubWindow>();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(700, 320);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // A new curve of 50 values from first on by step, its y range automatic, in a window of the
    // given height, drawn.
    void showCurveAt(int height, double first, double step) {
        window->clearCurves();
        window->onReceiveData(ramp(50, first, step), nodeAt(0));
        window->windowStatistics();  // the automatic y range
        window->resize(560, height);
        processEventsFor(20);
        plotOf(*window)->replot();
    }
    std::unique_ptr<ZRQVDataSubWindow> window;
};

TEST_F(DataSubWindow, BatchesScrollAndFeedTheStatistics) {
    setDisplayCount(*window, 100);
    // 30 batches of 10 values: keys 0..299, value = key * 0.5.
    for (int batch = 0; batch < 30; ++batch) {
        window->onReceiveData(ramp(10, batch * 5.0, 0.5), nodeAt(batch * 10));
    }

    const auto points = pointsOf(*window);
    // 1.5 x 100 kept at most; the last batch ended at key 299.
    ASSERT_LE(points->size(), 150);
    EXPECT_EQ((points->constEnd() - 1)->key, 299.0);
    EXPECT_EQ((points->constEnd() - 1)->value, 149.5);

    // The range is N wide and ends at the first key of the last batch.
    const QCPRange range = plotOf(*window)->xAxis->range();
    EXPECT_DOUBLE_EQ(range.lower, 190.0);
    EXPECT_DOUBLE_EQ(range.upper, 290.0);

    // Statistics over the last 100 points (keys 200..299).
    const WindowStatistics& stats = window->windowStatistics();
    EXPECT_DOUBLE_EQ(stats.max, 149.5);
    EXPECT_DOUBLE_EQ(stats.min, 100.0);
    EXPECT_DOUBLE_EQ(stats.mean, 124.75);
    EXPECT_DOUBLE_EQ(stats.peakToPeak, 49.5);
    EXPECT_DOUBLE_EQ(stats.last, 149.5);

    // Shown in the (hidden) statistics boxes and, as the live value, in the value box, by the
    // refresh that follows the last batch within the refresh interval.
    ASSERT_TRUE(waitUntil([&] { return box(*window, "m_pSbxRealTimeData") == 149.5; }, 15000));
    EXPECT_DOUBLE_EQ(box(*window, "m_pSbxMax"), 149.5);
    EXPECT_DOUBLE_EQ(box(*window, "m_pSbxMin"), 100.0);
    EXPECT_DOUBLE_EQ(box(*window, "m_pSbxMean"), 124.75);
    EXPECT_DOUBLE_EQ(box(*window, "m_pSbxPeakToPeak"), 49.5);
    EXPECT_DOUBLE_EQ(box(*window, "m_pSbxRealTimeData"), 149.5);

    // Automatic y: [min - spread, max + spread].
    EXPECT_DOUBLE_EQ(plotOf(*window)->yAxis->range().lower, 100.0 - 49.5);
    EXPECT_DOUBLE_EQ(plotOf(*window)->yAxis->range().upper, 149.5 + 49.5);
}

TEST_F(DataSubWindow, HistoryIsTrimmedOnlyBeyondOneAndAHalfDisplayCounts) {
    setDisplayCount(*window, 10);  // keeps at most 15
    struct Step {
        int values;
        int heldAfter;
    };
    // 14 -> 14; +1 = exactly 15: nothing removed; +1 = 16: 14 remain; +20 = 34: 14 remain.
    const Step steps[] = {{14, 14}, {1, 15}, {1, 14}, {20, 14}};
    quint64 next = 1000;
    for (const Step& step : steps) {
        window->onReceiveData(ramp(step.values, 0.0), nodeAt(next));
        next += step.values;
        EXPECT_EQ(pointsOf(*window)->size(), step.heldAfter);
        EXPECT_EQ((pointsOf(*window)->constEnd() - 1)->key, double(next - 1));
    }
}

TEST_F(DataSubWindow, FirstBatchShowsTheRangeEndingAtItsStartIndex) {
    window->onReceiveData(ramp(5, 1.0), nodeAt(40000));
    const QCPRange range = plotOf(*window)->xAxis->range();
    EXPECT_DOUBLE_EQ(range.lower, 30000.0);  // display count 10000
    EXPECT_DOUBLE_EQ(range.upper, 40000.0);
    EXPECT_EQ(pointsOf(*window)->constBegin()->key, 40000.0);
}

TEST_F(DataSubWindow, AutomaticYIsCentredOnFlatDataAndCanBeSwitchedOff) {
    setDisplayCount(*window, 20);
    window->onReceiveData(QVector<double>(20, 3.0), nodeAt(0));
    EXPECT_DOUBLE_EQ(plotOf(*window)->yAxis->range().lower, 2.9);
    EXPECT_DOUBLE_EQ(plotOf(*window)->yAxis->range().upper, 3.1);

    QTest::mouseClick(window->findChild<QPushButton*>("m_pBtnAutoY"), Qt::LeftButton);
    EXPECT_FALSE(window->isAutoYRange());
    window->onReceiveData(QVector<double>(20, 50.0), nodeAt(20));
    EXPECT_DOUBLE_EQ(plotOf(*window)->yAxis->range().lower, 2.9);
    EXPECT_DOUBLE_EQ(plotOf(*window)->yAxis->range().upper, 3.1);
}

TEST_F(DataSubWindow, NewDisplayCountTakesEffectAtTheNextBatch) {
    setDisplayCount(*window, 100);
    window->onReceiveData(ramp(140, 0.0), nodeAt(0));
    EXPECT_EQ(pointsOf(*window)->size(), 140);
    setDisplayCount(*window, 20);
    EXPECT_EQ(pointsOf(*window)->size(), 140);  // not before data arrives
    window->onReceiveData(ramp(10, 140.0), nodeAt(140));
    EXPECT_EQ(pointsOf(*window)->size(), 29);
    EXPECT_DOUBLE_EQ(plotOf(*window)->xAxis->range().lower, 120.0);
    EXPECT_DOUBLE_EQ(window->windowStatistics().min, 130.0);  // last 20 points
}

TEST_F(DataSubWindow, TimeLabelsReadTheTimeOfTheirRowAndStayBounded) {
    setDisplayCount(*window, 100);  // tick step 100 / 5 = 20
    auto ticker = qSharedPointerDynamicCast<QCPAxisTickerText>(plotOf(*window)->xAxis->ticker());
    ASSERT_TRUE(ticker);

    // Keys 95 to 104, the last one stamped 2.0 s, 0.01 s apart: the step position 100 is the
    // row stamped 2.0 - 4 x 0.01 = 1.96 s, written to the 0.1 s that tells steps of 0.2 s apart.
    window->onReceiveData(ramp(10, 0.0), nodeAt(95, 2.0, 0.01));
    ASSERT_TRUE(ticker->ticks().contains(100.0));
    EXPECT_EQ(ticker->ticks().value(100.0), "2.0");

    // A long stream: labels of positions long scrolled out of the held data are dropped.
    for (int batch = 0; batch < 3000; ++batch) {
        const quint64 start = 200 + batch * 10;
        window->onReceiveData(ramp(10, 0.0), nodeAt(start, start * 0.001, 0.001));
    }
    const double oldest = pointsOf(*window)->constBegin()->key;
    EXPECT_LE(ticker->ticks().size(), 150 / 20 + 2);
    EXPECT_GE(ticker->ticks().firstKey(), oldest);
    EXPECT_FALSE(ticker->ticks().isEmpty());
}

TEST_F(DataSubWindow, ClearingEmptiesTheCurveButKeepsStatisticsAndLabels) {
    setDisplayCount(*window, 100);
    window->onReceiveData(ramp(50, 1.0), nodeAt(100, 1.0, 0.001));
    const int labels =
        qSharedPointerDynamicCast<QCPAxisTickerText>(plotOf(*window)->xAxis->ticker())
            ->ticks()
            .size();
    QTest::mouseClick(window->findChild<QPushButton*>("m_pBtnClearGraph"), Qt::LeftButton);
    EXPECT_TRUE(pointsOf(*window)->isEmpty());
    EXPECT_DOUBLE_EQ(window->windowStatistics().max, 50.0);
    EXPECT_EQ(qSharedPointerDynamicCast<QCPAxisTickerText>(plotOf(*window)->xAxis->ticker())
                  ->ticks()
                  .size(),
              labels);

    // Nothing held: an empty batch and fitting the x axis change nothing and do not fail.
    const QCPRange yBefore = plotOf(*window)->yAxis->range();
    window->onReceiveData({}, nodeAt(150));
    QTest::mouseClick(window->findChild<QPushButton*>("m_pBtnAutoX"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(window->windowStatistics().max, 50.0);
    EXPECT_EQ(plotOf(*window)->yAxis->range(), yBefore);
}

TEST_F(DataSubWindow, FittingTheXAxisShowsAllHeldPoints) {
    setDisplayCount(*window, 100);
    window->onReceiveData(ramp(60, 0.0), nodeAt(500));
    QTest::mouseClick(window->findChild<QPushButton*>("m_pBtnAutoX"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(plotOf(*window)->xAxis->range().lower, 500.0);
    EXPECT_DOUBLE_EQ(plotOf(*window)->xAxis->range().upper, 559.0);
}

TEST_F(DataSubWindow, ChosenStatisticReachesTheValueBoxAtTheNextRefresh) {
    auto* choice = window->findChild<QComboBox*>("m_pCbxDataChoose");
    auto* caption = window->findChild<QLabel*>("m_pLblRealTimeData");
    window->onReceiveData({1.0, 5.0, 2.0}, nodeAt(0));
    struct Case {
        int index;
        const char* caption;
        double value;
    };
    const Case cases[] = {
        {4, "峰谷值", 4.0}, {1, "平均值", 8.0 / 3.0}, {2, "最大值", 5.0},
        {3, "最小值", 1.0}, {0, "实时数据", 2.0},
    };
    for (const Case& c : cases) {
        choice->setCurrentIndex(c.index);
        EXPECT_NE(caption->text(), QString::fromUtf8(c.caption)) << c.index;  // not at once
        window->onReceiveData({}, nodeAt(3));
        EXPECT_TRUE(
            waitUntil([&] { return caption->text() == QString::fromUtf8(c.caption); }, 15000));
        EXPECT_NEAR(box(*window, "m_pSbxRealTimeData"), c.value, 1e-6);
    }
}

TEST_F(DataSubWindow, ABurstOfBatchesIsShownByOneRefreshAfterTheFirst) {
    setDisplayCount(*window, 100);
    QSignalSpy replots(plotOf(*window), &QCustomPlot::afterReplot);
    window->onReceiveData({1.0}, nodeAt(0));
    // The first batch after a quiet spell shows at once.
    EXPECT_EQ(replots.size(), 1);
    EXPECT_DOUBLE_EQ(box(*window, "m_pSbxRealTimeData"), 1.0);
    for (int batch = 1; batch <= 50; ++batch) {
        window->onReceiveData({1.0 + batch}, nodeAt(static_cast<quint64>(batch)));
    }
    // The batches are held and counted at once; their refresh comes once, with the last value.
    EXPECT_EQ(pointsOf(*window)->size(), 51);
    EXPECT_DOUBLE_EQ(window->windowStatistics().last, 51.0);
    ASSERT_TRUE(waitUntil([&] { return box(*window, "m_pSbxRealTimeData") == 51.0; }, 15000));
    // Two replots in all; a machine slow enough to spend the interval inside the burst sees one
    // more, never one per batch.
    EXPECT_GE(replots.size(), 2);
    EXPECT_LE(replots.size(), 3);
    EXPECT_EQ((pointsOf(*window)->constEnd() - 1)->value, 51.0);
}

TEST_F(DataSubWindow, DecimalsReachTheValueBoxesAndTheBigNumber) {
    window->setDataSource({1, 4});
    window->changeDecimals(2);
    EXPECT_EQ(window->findChild<QDoubleSpinBox*>("m_pSbxRealTimeData")->decimals(), 2);
    EXPECT_EQ(window->findChild<QDoubleSpinBox*>("m_pSbxMin")->decimals(), 2);
    window->onReceiveData({1.23456}, nodeAt(0));
    auto* big = window->findChild<KVBigNumDlg*>();
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->findChild<QLabel*>("m_pLblData")->text(), "+1.23");
    EXPECT_EQ(big->windowTitle(), window->windowTitle());
}

TEST_F(DataSubWindow, DoubleClickOnTheValueCaptionOpensTheBigNumber) {
    window->setDataSource({1, 2});
    window->onReceiveData({0.75}, nodeAt(0));
    auto* big = window->findChild<KVBigNumDlg*>();
    ASSERT_NE(big, nullptr);
    QSignalSpy opened(window.get(), &ZRQVDataSubWindow::sigDisplyBigNum);

    QTest::mouseDClick(window->findChild<QPushButton*>("m_pBtnClearGraph"), Qt::LeftButton);
    QTest::mouseDClick(window->findChild<QLabel*>("label_19"), Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(big->isVisible());

    QTest::mouseDClick(window->findChild<QLabel*>("m_pLblRealTimeData"), Qt::LeftButton);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(big->isVisible());
    EXPECT_EQ(big->findChild<QLabel*>("m_pLblData")->text(), "+0.750000");
    big->hide();
}

TEST_F(DataSubWindow, TheBigNumberShowsTheStatisticsOfWhatCameWhileItWasClosed) {
    window->setDataSource({1, 2});
    window->onReceiveData({1.0, 4.0, 2.5}, nodeAt(0));
    auto* big = window->findChild<KVBigNumDlg*>();
    ASSERT_NE(big, nullptr);
    auto statistic = [&](const char* name) {
        return big->findChild<QDoubleSpinBox*>(name)->value();
    };

    QTest::mouseDClick(window->findChild<QLabel*>("m_pLblRealTimeData"), Qt::LeftButton);
    ASSERT_TRUE(big->isVisible());
    EXPECT_DOUBLE_EQ(statistic("m_pDsbxPeakToPeak"), 3.0);
    EXPECT_DOUBLE_EQ(statistic("m_pDsbxMean"), 2.5);
    EXPECT_DOUBLE_EQ(statistic("m_pDsbxMax"), 4.0);
    EXPECT_DOUBLE_EQ(statistic("m_pDsbxMin"), 1.0);

    // Open, it follows every refresh.
    window->onReceiveData({9.0}, nodeAt(3));
    ASSERT_TRUE(waitUntil([&] { return statistic("m_pDsbxMax") == 9.0; }, 15000));
    EXPECT_DOUBLE_EQ(statistic("m_pDsbxPeakToPeak"), 8.0);
    big->hide();
}

// A sample-number channel: the value climbs into the millions and the big number's statistics
// follow it instead of stopping at a limit.
TEST_F(DataSubWindow, TheBigNumberStatisticsOfASampleNumberAreNotClamped) {
    window->setDataSource({1, 1});
    window->onReceiveData(ramp(3, 287468.0, 4798002.0), nodeAt(0));
    auto* big = window->findChild<KVBigNumDlg*>();
    ASSERT_NE(big, nullptr);
    auto statistic = [&](const char* name) {
        return big->findChild<QDoubleSpinBox*>(name)->value();
    };
    QTest::mouseDClick(window->findChild<QLabel*>("m_pLblRealTimeData"), Qt::LeftButton);
    ASSERT_TRUE(big->isVisible());
    EXPECT_DOUBLE_EQ(statistic("m_pDsbxMin"), 287468.0);
    EXPECT_DOUBLE_EQ(statistic("m_pDsbxMax"), 9883472.0);
    EXPECT_DOUBLE_EQ(statistic("m_pDsbxMean"), 5085470.0);
    EXPECT_DOUBLE_EQ(statistic("m_pDsbxPeakToPeak"), 9596004.0);
    EXPECT_EQ(big->findChild<QLabel*>("m_pLblData")->text(), "9883472");
    big->hide();
}

TEST_F(DataSubWindow, TitleNamesTheSourceUntilItIsChanged) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("窗口"));
    currentDevice()->names = {{7, "Z-7"}};
    window->setDataSource({7, 3});
    EXPECT_EQ(window->dataSource(), (DataSelectNode{7, 3}));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("当前设备:Z-7，当前数据：位置2"));
    // A controller no longer listed, no such channel, no source at all: nothing to name.
    window->setDataSource({8, 20});
    EXPECT_EQ(window->windowTitle(), QStringLiteral("无数据源"));
    window->setDataSource({7, 20});
    EXPECT_EQ(window->windowTitle(), QStringLiteral("无数据源"));
    window->setDataSource({8, 3});
    EXPECT_EQ(window->windowTitle(), QStringLiteral("无数据源"));
    window->setDataSource({});
    EXPECT_EQ(window->windowTitle(), QStringLiteral("无数据源"));
    currentDevice()->names.clear();
}

// Answers the save dialog the window is about to open: picks a type, types a name, then saves
// (or cancels when name is empty).
void answerSaveDialog(const QString& filter, const QString& name) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, filter, name] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        if (name.isEmpty()) {
            dialog->reject();
            return;
        }
        // The type chosen in the dialog's list with the keys, as the operator does.
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Home);
        while (types->currentText() != filter && types->currentIndex() + 1 < types->count()) {
            QTest::keyClick(types, Qt::Key_Down);
        }
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    timer->start();
}

TEST_F(DataSubWindow, SavingThePlotWritesTheTypeTheNameOrTheFilterAsks) {
    window->onReceiveData(ramp(50, 0.0), nodeAt(0));
    QDir().mkpath("shots");
    const QString folder = QDir("shots").absolutePath() + "/";
    struct Case {
        const char* filter;
        const char* typed;    // empty: the operator cancels
        const char* written;  // empty: nothing may appear
    };
    const Case cases[] = {
        {"PNG(*.png)", "typed-no-extension", "typed-no-extension.png"},
        {"PDF(*.pdf)", "as-pdf", "as-pdf.pdf"},
        {"PNG(*.png)", "chosen.bmp", "chosen.bmp"},  // a typed extension wins
        {"PNG(*.png)", "capital.PNG", ""},           // extensions are compared exactly
        {"PNG(*.png)", "", ""},
    };
    for (const Case& c : cases) {
        const QStringList before = QDir(folder).entryList(QDir::Files);
        answerSaveDialog(c.filter, QString(c.typed).isEmpty() ? QString() : folder + c.typed);
        QTest::mouseClick(window->findChild<QPushButton*>("m_pBtnSaveImage"), Qt::LeftButton);
        const QStringList after = QDir(folder).entryList(QDir::Files);
        if (QString(c.written).isEmpty()) {
            EXPECT_EQ(after, before) << c.typed;
        } else {
            EXPECT_TRUE(after.contains(c.written)) << c.typed;
            EXPECT_GT(QFileInfo(folder + c.written).size(), 0) << c.typed;
        }
    }
}

TEST_F(DataSubWindow, TitleAndToolRowFollowTheLanguage) {
    ZRQVDataSubWindow unnamed;
    currentDevice()->names = {{7, "Z-7"}};
    window->setDataSource({7, 3});
    ASSERT_TRUE(AppLanguage::set(Language::English));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Device: Z-7, Data: Peak 2 Distance"));
    EXPECT_EQ(window->findChild<QLabel*>("label_19")->text(), QStringLiteral("Points"));
    EXPECT_EQ(unnamed.windowTitle(), QStringLiteral("Window"));  // no source yet: not the form's
    ZRQVDataSubWindow orphan;
    orphan.setDataSource({8, 3});  // a controller no longer listed
    EXPECT_EQ(orphan.windowTitle(), QStringLiteral("No data source"));
    ASSERT_TRUE(AppLanguage::set(Language::Japanese));
    EXPECT_EQ(unnamed.windowTitle(), QStringLiteral("ウィンドウ"));
    EXPECT_EQ(orphan.windowTitle(), QStringLiteral("データソースなし"));
    ASSERT_TRUE(AppLanguage::set(Language::Chinese));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("当前设备:Z-7，当前数据：位置2"));
    EXPECT_EQ(unnamed.windowTitle(), QStringLiteral("窗口"));
    EXPECT_EQ(orphan.windowTitle(), QStringLiteral("无数据源"));
    currentDevice()->names.clear();
}

// The y labels a line of text apart at least, at every height a tiled window may get, for a
// flat curve (the automatic range then spans 0.2), a wide one and the empty window's 0 to 5.
TEST_F(DataSubWindow, YAxisLabelsStayApartAtEveryHeight) {
    struct Case {
        double first;
        double step;
    };
    // The last one is a small swing whose round numbers (1.50, 1.52) lie outside the range.
    const std::vector<Case> curves = {
        {0.0, 0.0}, {-1000.0, 37.0}, {0.001, 0.0001}, {1.508, 0.00008}};
    QCustomPlot* plot = plotOf(*window);
    const int line = QFontMetrics(plot->yAxis->tickLabelFont()).height();
    const int least = window->minimumSizeHint().height();
    for (const int height : {least, least + 20, least + 50, 260, 330, 480, 800}) {
        for (const Case& curve : curves) {
            showCurveAt(height, curve.first, curve.step);
            const int ticks = plot->yAxis->tickVector().size();
            const int room = plot->axisRect()->height();
            EXPECT_LE(ticks * line, room) << height << " px: " << ticks << " labels in " << room;
            if (room >= 3 * line) {
                EXPECT_GE(ticks, 2) << height << " px";
            } else if (room >= line) {
                EXPECT_GE(ticks, 1) << height << " px";
            }
        }
    }
}

// The value axis of a tiled or resized window, at every height from the least the window can be
// given: at least three labels, none touching another, each different from its neighbours, for a
// flat curve, a tiny swing, a swing far from zero and sample numbers. One label ("1.8962") told
// nothing about the scale.
TEST_F(DataSubWindow, TheValueAxisShowsThreeDistinctLabelsAtEveryHeight) {
    const struct {
        const char* what;
        double first;
        double step;
    } curves[] = {
        {"flat", 1.8962, 0.0},
        {"a tiny swing", 1.89620, 0.0000012},
        {"far from zero", 12345.6781, 0.000006},
        {"flat far from zero", 99999.5, 0.0},
        {"sample numbers", 576000000.0, 1.0},
        {"the invalid reading", -2147.483647, 0.0},
    };
    QCustomPlot* plot = plotOf(*window);
    const int least = window->minimumSizeHint().height();
    for (const int height : {least, least + 1, least + 13, least + 40, 260, 330, 480, 800}) {
        for (const auto& curve : curves) {
            SCOPED_TRACE(std::string(curve.what) + ", " + std::to_string(height) + " px");
            showCurveAt(height, curve.first, curve.step);
            const QVector<QString> labels = plot->yAxis->tickVectorLabels();
            QStringList texts;
            for (const QString& label : labels) {
                texts << label;
            }
            EXPECT_GE(labels.size(), 3)
                << texts.join(' ').toStdString() << " in " << plot->axisRect()->height() << " px";
            EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size())
                << texts.join(' ').toStdString();
            const QString touching = touchingTickLabels(plot->yAxis);
            EXPECT_TRUE(touching.isEmpty()) << touching.toStdString();
        }
    }
}

// Nothing reads as a measurement before the first batch of a source, after the source changed
// (the value shown was the other source's), or after the curve was cleared (a new run starts so);
// and once the model's judgement is passed on, only what it holds live or held shows.
TEST_F(DataSubWindow, TheValueBoxShowsOnlyValuesOfItsSourceThatTheModelHolds) {
    using Value = ControllerStateModel::Value;
    currentDevice()->names = {{7, "Z-7"}, {8, "Z-8"}};
    auto* big = window->findChild<KVBigNumDlg*>();
    auto* note = NoDataNote::of(plotOf(*window));
    const auto live = [&](double value) {
        return waitUntil(
            [&] {
                return window->showsValue() && valueText(*window) != "NoData" &&
                       box(*window, "m_pSbxRealTimeData") == value && !note->isShown();
            },
            5000);
    };
    const auto noValue = [&] {
        return !window->showsValue() && valueText(*window) == "NoData" &&
               big->findChild<QLabel*>("m_pLblData")->text() == "NoData" &&
               captionOf(*window) == QStringLiteral("实时数据") && note->isShown();
    };
    EXPECT_TRUE(noValue()) << valueText(*window).toStdString();

    window->setDataSource({7, 2});
    EXPECT_TRUE(noValue());
    window->onReceiveData(ramp(5, 2.5), nodeAt(0));
    EXPECT_TRUE(live(6.5));
    window->setDataSource({7, 2});  // the same source again keeps its value
    EXPECT_TRUE(window->showsValue());

    window->setDataSource({8, 2});
    EXPECT_TRUE(noValue());
    window->onReceiveData(ramp(5, 10.0), nodeAt(5));
    EXPECT_TRUE(live(14.0));

    window->clearCurves();
    EXPECT_TRUE(noValue());
    window->onReceiveData(ramp(5, 20.0), nodeAt(10));
    EXPECT_TRUE(live(24.0));

    // The model's judgement: held values stand, none shows none, and live shows them again.
    const struct {
        Value value;
        bool shown;
    } judgements[] = {
        {Value::Held, true}, {Value::None, false}, {Value::Live, true}, {Value::None, false}};
    for (const auto& judgement : judgements) {
        window->setSourceState(judgement.value, true);
        if (judgement.shown) {
            EXPECT_TRUE(live(24.0)) << static_cast<int>(judgement.value);
        } else {
            EXPECT_TRUE(noValue()) << static_cast<int>(judgement.value);
        }
    }
    // Values of another source are not shown for this one, whatever the model holds of it.
    window->setDataSource({7, 2});
    window->setSourceState(Value::Live, true);
    EXPECT_TRUE(noValue());
    window->setDataSource({8, 2});
    window->setSourceState(Value::None, true);
    // The big number opened now shows no value either.
    QTest::mouseDClick(window->findChild<QLabel*>("m_pLblRealTimeData"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return big->isVisible(); }, 5000));
    EXPECT_EQ(big->findChild<QLabel*>("m_pLblData")->text(), "NoData");
    big->hide();
    currentDevice()->names.clear();
}

// A new source, another controller's or another channel's, starts the window afresh whatever
// the keys of either: nothing of the old source stays in the curve, the time labels, the
// statistics or the value box, and every point of the new one is kept, also where its keys lie
// below those held.
TEST_F(DataSubWindow, ANewSourceLeavesNothingOfTheOldOneAndKeepsAllOfItsOwn) {
    currentDevice()->names = {{7, "Z-7"}, {8, "Z-8"}};
    setDisplayCount(*window, 1000);
    auto ticker = qSharedPointerDynamicCast<QCPAxisTickerText>(plotOf(*window)->xAxis->ticker());
    const struct {
        DataSelectNode source;
        quint64 firstKey;
        double value;
    } turns[] = {
        {{7, 5}, 30000, 1.5},  // the first source
        {{8, 5}, 9000, 1.75},  // another controller, counted far lower
        {{7, 5}, 40000, 1.5},  // back, counted far higher
        {{7, 6}, 40600, 1.0},  // another channel of the same controller, keys running on
    };
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn.firstKey);
        window->setDataSource(turn.source);
        constexpr int kBatches = 6;
        constexpr int kRows = 100;
        for (int b = 0; b < kBatches; ++b) {
            const quint64 start = turn.firstKey + static_cast<quint64>(b * kRows);
            window->onReceiveData(QVector<double>(kRows, turn.value),
                                  nodeAt(start, (start + kRows - 1) * 0.001, 0.001));
        }
        const auto points = pointsOf(*window);
        const double last = double(turn.firstKey + kBatches * kRows - 1);
        ASSERT_EQ(points->size(), kBatches * kRows);
        EXPECT_EQ(points->constBegin()->key, double(turn.firstKey));
        EXPECT_EQ((points->constEnd() - 1)->key, last);
        for (auto it = points->constBegin(); it != points->constEnd(); ++it) {
            ASSERT_EQ(it->value, turn.value) << it->key;
        }
        const WindowStatistics& stats = window->windowStatistics();
        EXPECT_EQ(stats.max, turn.value);
        EXPECT_EQ(stats.min, turn.value);
        EXPECT_EQ(stats.last, turn.value);
        ASSERT_FALSE(ticker->ticks().isEmpty());
        EXPECT_GE(ticker->ticks().firstKey(), double(turn.firstKey));
        EXPECT_LE(ticker->ticks().lastKey(), last);
        EXPECT_LE(plotOf(*window)->xAxis->range().upper, last);
        EXPECT_TRUE(
            waitUntil([&] { return box(*window, "m_pSbxRealTimeData") == turn.value; }, 5000))
            << box(*window, "m_pSbxRealTimeData");
    }
    currentDevice()->names.clear();
}

// Not linked, in every language: the title names the controller and says so, the caption says
// so, and a change of language does not bring the form's "实时数据" back over "NoData".
TEST_F(DataSubWindow, AnUnlinkedSourceSaysSoInEveryLanguage) {
    using Value = ControllerStateModel::Value;
    currentDevice()->names = {{7, "Z-7"}};
    window->setDataSource({7, 3});
    window->setSourceState(Value::Live, true);
    window->onReceiveData(ramp(5, 1.0), nodeAt(0));
    ASSERT_TRUE(waitUntil([&] { return valueText(*window) != "NoData"; }, 5000));
    currentDevice()->names.clear();
    window->setSourceState(Value::None, false);
    const struct {
        Language language;
        QString title;
        QString caption;
        QString note;
    } cases[] = {
        {Language::English, "Device: Z-7 (not connected), Data: Peak 2 Distance", "Not connected",
         "No data"},
        {Language::Japanese, "機器：Z-7（未接続）、データ：位置2", "未接続", "データなし"},
        {Language::Chinese, "当前设备:Z-7（未连接），当前数据：位置2", "未连接", "无数据"},
    };
    EXPECT_EQ(window->windowTitle(), cases[2].title);
    for (const auto& c : cases) {
        ASSERT_TRUE(AppLanguage::set(c.language));
        EXPECT_EQ(window->windowTitle(), c.title);
        EXPECT_EQ(captionOf(*window), c.caption);
        EXPECT_EQ(valueText(*window), "NoData");
        EXPECT_FALSE(window->showsValue());
        EXPECT_TRUE(NoDataNote::of(plotOf(*window))->isShown());
        EXPECT_EQ(NoDataNote::noteText(), c.note);
    }
    // Linked again under its name: the title and caption are the usual ones; the value comes
    // with the next batch the model holds live.
    window->setSourceState(Value::None, true, "Z-7");
    EXPECT_EQ(window->windowTitle(), QStringLiteral("当前设备:Z-7，当前数据：位置2"));
    EXPECT_EQ(captionOf(*window), QStringLiteral("实时数据"));
    EXPECT_EQ(valueText(*window), "NoData");
    window->setSourceState(Value::Live, true, "Z-7");
    window->onReceiveData(ramp(5, 1.0), nodeAt(5));
    EXPECT_TRUE(waitUntil([&] { return valueText(*window) != "NoData"; }, 5000));
}

// The time labels as batches set them while the operator picks one display count after another,
// at every width a tiled sub-window takes on a small or a full-HD screen: no label reaches into
// its neighbour, and an axis with room for three labels shows two where two batches came.
TEST_F(DataSubWindow, TimeLabelsStayApartAtEveryWidth) {
    const struct {
        const char* what;
        quint64 firstKey;
        double firstTime;  // seconds of firstKey
        double period;     // seconds per sample
        int batch;         // samples a 50 ms read brings
    } sources[] = {
        {"at 1 ms, early in the run", 20, 0.02, 0.001, 50},
        {"at 1 ms", 4317, 4.31706, 0.001, 50},
        {"at 6.25 us, an hour in", 576000000, 3600.00125, 6.25e-6, 8000},
    };
    const double displayCounts[] = {10000, 100, 10, 100000, 1000};
    QCustomPlot* plot = plotOf(*window);
    const int least = window->minimumSizeHint().width();
    for (const int width : {least, 300, 420, 597, 800, 1200}) {
        window->resize(std::max(width, least), 320);
        processEventsFor(20);
        for (const auto& source : sources) {
            SCOPED_TRACE(std::to_string(width) + " px, " + source.what);
            window->clearCurves();
            quint64 key = source.firstKey;
            for (const double count : displayCounts) {
                SCOPED_TRACE(count);
                setDisplayCount(*window, count);
                const int batch = std::max(source.batch, static_cast<int>(count / 20));
                const quint64 end = key + static_cast<quint64>(2 * count);
                QString touching;
                for (; key < end && touching.isEmpty(); key += static_cast<quint64>(batch)) {
                    const double time = source.firstTime +
                                        static_cast<double>(key - source.firstKey) * source.period;
                    window->onReceiveData(ramp(batch, 0.0), nodeAt(key, time, source.period));
                    plot->replot();
                    touching = touchingTickLabels(plot->xAxis);
                }
                EXPECT_TRUE(touching.isEmpty())
                    << touching.toStdString() << " in " << plot->axisRect()->width() << " px";
                const QFontMetrics metrics(plot->xAxis->tickLabelFont());
                const QStringList labels = plot->xAxis->tickVectorLabels().toList();
                // A batch labels one place: two need two batches in the range.
                if (!labels.isEmpty() && 2 * batch <= count &&
                    plot->axisRect()->width() >= 3 * metrics.horizontalAdvance(labels.last())) {
                    EXPECT_GE(labels.size(), 2) << labels.join(' ').toStdString();
                }
            }
        }
    }
}

// The form's size at least: a new sub-window in a roomy area opens with a readable plot.
TEST(DataSubWindowPlacement, ANewSubWindowOpensWithRoomForItsPlot) {
    QMdiArea area;
    area.resize(1200, 800);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    auto* window = new ZRQVDataSubWindow;
    area.addSubWindow(window);
    window->show();
    processEventsFor(50);
    EXPECT_GE(window->width(), 597);
    EXPECT_GE(plotOf(*window)->height(), 180);
    EXPECT_TRUE(area.viewport()->rect().contains(area.subWindowList().front()->geometry()));
}

// Tiled, the sub-windows cover the area's viewport side by side, and the window holding the
// area keeps its size (QMdiArea's own tiling widened it to the tiles' minimum sizes); where their
// minimums do not fit, the area scrolls.
TEST(DataSubWindowPlacement, TilingCoversTheAreaAndLeavesTheWindowItsSize) {
    for (const QSize size : {QSize(780, 560), QSize(1300, 560), QSize(400, 300)}) {
        QWidget top;
        auto* layout = new QVBoxLayout(&top);
        auto* area = new QMdiArea;
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        layout->addWidget(area);
        top.resize(size);
        top.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
        ZRQVDataSubWindowManager manager;
        addTiled(area, manager, 8);
        EXPECT_EQ(top.size(), size);
        EXPECT_TRUE(manager.isTiled(area));
        const QList<QMdiSubWindow*> frames = area->subWindowList();
        QRect covered;
        for (QMdiSubWindow* frame : frames) {
            covered |= frame->geometry();
            for (QMdiSubWindow* other : frames) {
                EXPECT_TRUE(frame == other || !frame->geometry().intersects(other->geometry()))
                    << size.width() << "x" << size.height();
            }
        }
        const QRect viewport = area->viewport()->rect();
        EXPECT_TRUE(covered.contains(viewport)) << size.width() << "x" << size.height();
        if (!viewport.contains(covered)) {
            EXPECT_TRUE(area->verticalScrollBar()->isVisible() ||
                        area->horizontalScrollBar()->isVisible());
        }
        // Moved by the operator, the layout is no longer the tiled one.
        frames.front()->move(frames.front()->pos() + QPoint(5, 5));
        EXPECT_FALSE(manager.isTiled(area));
    }
}

// Beside the vertical bar the tiling takes as many columns as the sub-windows' least width allows:
// two wherever two fit, one only where they do not. In Japanese, whose tool row is the widest
// (the data choice reads "リアルタイム値"), with seven decimals, the widest value box.
TEST(DataSubWindowPlacement, TwoColumnsWhereverTwoFitBesideTheScrollBar) {
    ASSERT_TRUE(AppLanguage::set(Language::Japanese));
    for (const int spare : {0, 1, -1}) {
        SCOPED_TRACE(spare);
        QMdiArea area;
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        ZRQVDataSubWindowManager manager;
        for (int i = 0; i < 8; ++i) {
            auto* window = new ZRQVDataSubWindow;
            window->changeDecimals(7);
            area.addSubWindow(window);
            manager.add(window);
            window->show();
        }
        area.resize(1000, 400);
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
        processEventsFor(50);
        int least = 0;
        for (QMdiSubWindow* frame : area.subWindowList()) {
            least =
                std::max({least, frame->minimumSizeHint().width(), frame->minimumSize().width()});
        }
        // Eight rows of 400 px do not fit in any grid: the area scrolls.
        const int bar = area.verticalScrollBar()->sizeHint().width();
        area.resize(2 * least + bar + 2 * area.frameWidth() + spare, 400);
        processEventsFor(50);
        manager.tile(&area);
        processEventsFor(50);
        QSet<int> columns;
        for (QMdiSubWindow* frame : area.subWindowList()) {
            columns.insert(frame->x());
            EXPECT_GE(frame->width(), least);
        }
        EXPECT_EQ(columns.size(), spare >= 0 ? 2 : 1) << "least width " << least;
        EXPECT_TRUE(area.verticalScrollBar()->isVisible());
    }
    ASSERT_TRUE(AppLanguage::set(Language::Chinese));
}

// Where a tiled area scrolls, the sub-windows in view after each step of the vertical bar are
// whole rows: the first starts at the viewport's top, the last ends at its bottom, and a notch of
// the wheel, a click on an arrow or an arrow key moves by one row, a click in the trough or a page
// key by a page of rows.
class TiledScrolling : public ::testing::TestWithParam<QSize> {
  protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&top);
        area = new QMdiArea;
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        layout->addWidget(area);
        top.resize(GetParam());
        top.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
        addTiled(area, manager, 8);
        bar = area->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible()) << "the eight do not fit: the area scrolls";
        // The rows' tops in the area's contents: the bar's stops.
        for (QMdiSubWindow* frame : area->subWindowList()) {
            if (!rowTops.contains(frame->y())) {
                rowTops.append(frame->y());
            }
        }
        std::sort(rowTops.begin(), rowTops.end());
    }

    // The rows in view are whole, from the viewport's top to its bottom; the index of the first.
    int firstRowInView(const std::string& after) {
        const QRect viewport = area->viewport()->rect();
        int first = -1;
        int lastBottom = -1;
        for (QMdiSubWindow* frame : area->subWindowList()) {
            const QRect place = frame->geometry();
            if (!place.intersects(viewport)) {
                continue;
            }
            EXPECT_TRUE(viewport.contains(place) || place.width() > viewport.width())
                << after << ": a sub-window cut at " << place.y() << ".." << place.bottom()
                << " in " << viewport.height();
            const int row = static_cast<int>(rowTops.indexOf(place.y() + bar->value()));
            first = first == -1 ? row : std::min(first, row);
            lastBottom = std::max(lastBottom, place.bottom());
        }
        EXPECT_NE(first, -1) << after;
        if (first != -1) {
            EXPECT_EQ(rowTops[first] - bar->value(), 0) << after << ": the first row in view";
        }
        EXPECT_EQ(lastBottom, viewport.bottom()) << after << ": the last row in view";
        return first;
    }

    void turnWheel(int notches) {
        const QPoint at = area->viewport()->rect().center();
        QWheelEvent turn(QPointF(at), QPointF(area->viewport()->mapToGlobal(at)), QPoint(),
                         QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                         false);
        QApplication::sendEvent(area->viewport(), &turn);
        QCoreApplication::processEvents();
    }

    // Clicks a part of the bar (an arrow, the trough beside the slider) as the mouse does.
    void clickBar(QStyle::SubControl part) {
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.subControls = QStyle::SC_All;
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        option.upsideDown = bar->invertedAppearance();
        const QRect place = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
        ASSERT_FALSE(place.isEmpty()) << part;
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, place.center());
        QCoreApplication::processEvents();
    }

    QWidget top;
    QMdiArea* area = nullptr;
    QScrollBar* bar = nullptr;
    ZRQVDataSubWindowManager manager;
    QVector<int> rowTops;
};

TEST_P(TiledScrolling, WheelArrowsKeysAndTroughMoveByWholeRows) {
    ASSERT_EQ(firstRowInView("tiled"), 0);
    const int pageRows = static_cast<int>(std::count_if(
        rowTops.begin(), rowTops.end(), [&](int top) { return top < area->viewport()->height(); }));
    const int lastFirst = static_cast<int>(rowTops.size()) - pageRows;
    ASSERT_GT(lastFirst, 0);

    for (int row = 1; row <= lastFirst + 1; ++row) {
        turnWheel(-1);
        EXPECT_EQ(firstRowInView("wheel down " + std::to_string(row)), std::min(row, lastFirst));
    }
    for (int row = lastFirst - 1; row >= 0; --row) {
        turnWheel(1);
        EXPECT_EQ(firstRowInView("wheel up to " + std::to_string(row)), row);
    }
    for (int row = 1; row <= lastFirst; ++row) {
        clickBar(QStyle::SC_ScrollBarAddLine);
        EXPECT_EQ(firstRowInView("down arrow " + std::to_string(row)), row);
    }
    clickBar(QStyle::SC_ScrollBarSubLine);
    EXPECT_EQ(firstRowInView("up arrow"), lastFirst - 1);
    clickBar(QStyle::SC_ScrollBarSubPage);
    const int pageUp = std::max(0, lastFirst - 1 - pageRows);
    EXPECT_EQ(firstRowInView("trough above the slider"), pageUp);
    clickBar(QStyle::SC_ScrollBarAddPage);
    EXPECT_EQ(firstRowInView("trough below the slider"), std::min(lastFirst, pageUp + pageRows));

    bar->setValue(0);
    QTest::keyClick(area, Qt::Key_Down);
    EXPECT_EQ(firstRowInView("down key"), 1);
    QTest::keyClick(area, Qt::Key_PageDown);
    EXPECT_EQ(firstRowInView("page down key"), std::min(lastFirst, 1 + pageRows));

    // Left between two rows by a drag, the next notch lands on a row again.
    bar->setValue(rowTops[1] + 7);
    turnWheel(-1);
    EXPECT_EQ(firstRowInView("wheel after a drag"), std::min(2, lastFirst));
    // Scrolled, the layout is still the tiled one: the window lays it out again when the area
    // changes size.
    EXPECT_TRUE(manager.isTiled(area));
}

INSTANTIATE_TEST_SUITE_P(AreaSizes, TiledScrolling,
                         ::testing::Values(QSize(780, 560), QSize(1300, 561), QSize(700, 1000),
                                           QSize(400, 300)));

TEST(DataSubWindowLifetime, NinthWindowStartsOverAtTheFirstColour) {
    std::vector<std::unique_ptr<ZRQVDataSubWindow>> windows;
    std::vector<QColor> colours;
    for (int i = 0; i < 9; ++i) {
        windows.push_back(std::make_unique<ZRQVDataSubWindow>());
        colours.push_back(windows.back()->findChild<QCustomPlot*>()->graph(0)->pen().color());
    }
    const QList<QColor> palette = curveColors().mid(0, 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(palette.contains(colours[i]));
        for (int j = 0; j < i; ++j) {
            EXPECT_NE(colours[i], colours[j]);
        }
    }
    EXPECT_EQ(colours[8], colours[0]);
}

TEST(DataSubWindowLifetime, DisplayCountIsKeptPerIndex) {
    QFile::remove("cfg/datasubwindow3.wsr");
    QFile::remove("cfg/datasubwindow4.wsr");
    int closedSignals = 0;
    {
        ZRQVDataSubWindow window;
        QObject::connect(&window, &ZRQVDataSubWindow::isClosed, [&] { ++closedSignals; });
        EXPECT_FALSE(window.restoreWidgetState(3));  // no file yet
        EXPECT_EQ(window.displayCount(), 10000);
        setDisplayCount(window, 512);
    }
    EXPECT_EQ(closedSignals, 1);
    {
        ZRQVDataSubWindow other;
        EXPECT_FALSE(other.restoreWidgetState(4));
        EXPECT_EQ(other.displayCount(), 10000);
    }
    {
        ZRQVDataSubWindow again;
        EXPECT_TRUE(again.restoreWidgetState(3));
        EXPECT_EQ(again.displayCount(), 512);
    }
    // A window that never got an index writes no state file.
    const QStringList before = QDir("cfg").entryList({"datasubwindow*.wsr"});
    { ZRQVDataSubWindow unindexed; }
    EXPECT_EQ(QDir("cfg").entryList({"datasubwindow*.wsr"}), before);
}

// The main window's road for all-device acquisition: the sampling thread hands each batch to the
// GUI thread through one blocking queued call; the GUI side looks up the open windows of the
// device there and feeds them.
class BatchRouter : public QObject {
    Q_OBJECT
  public:
    QList<QPointer<ZRQVDataSubWindow>> windows;
  signals:
    void batchReady(int deviceId, QVector<double> values, DataInfoNode node);
  public slots:
    void onBatch(int deviceId, QVector<double> values, DataInfoNode node) {
        for (const QPointer<ZRQVDataSubWindow>& window : windows) {
            if (window && window->dataSource().deviceId == deviceId) {
                window->onReceiveData(values, node);
            }
        }
    }
};

TEST(DataSubWindowLifetime, ClosingOneWhileAnotherThreadFeedsLeavesTheOthersRunning) {
    QMdiArea area;
    area.resize(900, 600);
    BatchRouter router;
    QObject::connect(&router, &BatchRouter::batchReady, &router, &BatchRouter::onBatch,
                     Qt::BlockingQueuedConnection);
    QList<QMdiSubWindow*> frames;
    for (int i = 0; i < 3; ++i) {
        auto* window = new ZRQVDataSubWindow(&area);
        window->setDataSource({1, 2 + i});
        QMdiSubWindow* frame = area.addSubWindow(window);
        frames.append(frame);
        router.windows.append(window);
        QObject::connect(window, &ZRQVDataSubWindow::isClosed, &router,
                         [&router, window] { router.windows.removeAll(window); });
    }
    area.show();
    area.tileSubWindows();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    QPointer<ZRQVDataSubWindow> closing = router.windows.at(1);
    QPointer<ZRQVDataSubWindow> first = router.windows.at(0);
    QPointer<ZRQVDataSubWindow> last = router.windows.at(2);

    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::atomic<quint64> sent{0};
    std::thread sampling([&] {
        quint64 index = 0;
        while (!stop) {
            emit router.batchReady(1, ramp(20, double(index)), nodeAt(index));
            index += 20;
            sent = index;
        }
        finished = true;
    });
    ASSERT_TRUE(waitUntil([&] { return sent.load() >= 2000; }, 30000));

    // Close it as the operator does, while batches keep coming.
    frames.at(1)->close();
    ASSERT_TRUE(waitUntil([&] { return closing.isNull(); }, 15000));
    const quint64 atClose = sent.load();
    const bool kept = waitUntil([&] { return sent.load() >= atClose + 2000; }, 30000);
    stop = true;
    // The sampling thread may be inside a hand-over, which needs the GUI thread.
    const bool ended = waitUntil([&] { return finished.load(); }, 30000);
    sampling.join();
    ASSERT_TRUE(ended);

    ASSERT_TRUE(kept);
    ASSERT_TRUE(first && last);
    const double newest = (first->findChild<QCustomPlot*>()->graph(0)->data()->constEnd() - 1)->key;
    EXPECT_GE(newest, double(atClose + 1000));
    EXPECT_EQ(router.windows.size(), 2);
}

}  // namespace

#include "test_views_subwindow.moc"

TEST(DataSubWindowManager, ABatchReachesTheSubWindowsOfItsControllerAndChannelOnly) {
    std::vector<std::unique_ptr<ZRQVDataSubWindow>> windows;
    ZRQVDataSubWindowManager manager;
    const DataSelectNode sources[] = {{1, 2}, {1, 3}, {2, 2}, {1, 2}, {1, -1}};
    for (const DataSelectNode& source : sources) {
        windows.push_back(std::make_unique<ZRQVDataSubWindow>());
        windows.back()->setAttribute(Qt::WA_DeleteOnClose, false);
        windows.back()->setDataSource(source);
        manager.add(windows.back().get());
    }
    // A sub-window gone without telling the manager is passed over.
    windows[3].reset();
    EXPECT_EQ(manager.list().size(), 4);

    auto columns = std::make_shared<ZRQVDataBatch::Columns>();
    (*columns)[2] = ramp(5, 10.0);
    (*columns)[3] = ramp(5, 20.0);
    ZRQVDataBatch batch;
    batch.deviceId = 1;
    batch.columns = columns;
    batch.node = nodeAt(40);
    manager.feed(batch);

    const auto keysAndValues = [](ZRQVDataSubWindow& window) {
        QVector<QPair<double, double>> points;
        for (const QCPGraphData& point : *pointsOf(window)) {
            points.append({point.key, point.value});
        }
        return points;
    };
    EXPECT_EQ(keysAndValues(*windows[0]),
              (QVector<QPair<double, double>>{{40, 10}, {41, 11}, {42, 12}, {43, 13}, {44, 14}}));
    EXPECT_EQ(keysAndValues(*windows[1]).first(), (QPair<double, double>{40, 20}));
    EXPECT_TRUE(keysAndValues(*windows[2]).isEmpty());
    EXPECT_TRUE(keysAndValues(*windows[4]).isEmpty());

    // A new run empties every curve; a removed sub-window is fed no more.
    manager.clearCurves();
    EXPECT_TRUE(keysAndValues(*windows[0]).isEmpty());
    manager.remove(windows[0].get());
    manager.feed(batch);
    EXPECT_TRUE(keysAndValues(*windows[0]).isEmpty());
    EXPECT_EQ(keysAndValues(*windows[1]).size(), 5);
}

namespace {

// What the session does with a listed device's batch on the GUI thread: the state model hears of
// its channels, then the sub-windows get it.
void showBatch(ZRQVAcquisitionSession& session, int deviceId,
               const std::shared_ptr<ZRQVDataBatch::Columns>& columns, quint64 startIndex) {
    ZRQVDataBatch batch;
    batch.deviceId = deviceId;
    batch.columns = columns;
    batch.node = nodeAt(startIndex);
    session.states().noteBatch(deviceId, ControllerStateModel::channelsOf(batch));
    emit session.deviceBatchReady(batch);
}

// The controllers linked under these names, and a run of all of them on.
void startRun(ZRQVAcquisitionSession& session, const QHash<int, QString>& linked) {
    session.states().setLinkedControllers(linked);
    QVector<int> ids;
    for (auto it = linked.constBegin(); it != linked.constEnd(); ++it) {
        ids.append(it.key());
    }
    session.states().runStarted(ids);
}

// Subscribed to the acquisition session, the manager takes its listed devices' batches, empties
// the curves when a listed-devices run starts (a single-device run leaves them), and hears
// nothing more once it is gone.
TEST(DataSubWindowManager, ASubscribedManagerFollowsTheSessionUntilItGoes) {
    ZRQVAcquisitionSession session;
    ZRQVDataSubWindow window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.setDataSource({1, 2});
    auto manager = std::make_unique<ZRQVDataSubWindowManager>();
    manager->add(&window);
    manager->subscribe(session);
    startRun(session, {{1, "Z-1"}});

    auto columns = std::make_shared<ZRQVDataBatch::Columns>();
    (*columns)[2] = ramp(5, 10.0);
    showBatch(session, 1, columns, 0);
    EXPECT_EQ(pointsOf(window)->size(), 5);

    emit session.runStarting(ZRQVAcquisitionSession::RunMode::SingleDevice);
    EXPECT_EQ(pointsOf(window)->size(), 5);
    emit session.runStarting(ZRQVAcquisitionSession::RunMode::ListedDevices);
    EXPECT_EQ(pointsOf(window)->size(), 0);

    manager.reset();
    showBatch(session, 1, columns, 5);
    EXPECT_EQ(pointsOf(window)->size(), 0);
}

// Each of a controller's sub-windows shows what the state model holds of its channel, whatever
// the reason: unlinked (the title and caption say so, and nothing it still sends is fed), fallen
// silent, its channel no longer in its batches, its run ended by another cause; held after the
// operator's stop. Linked again, the sub-windows show it again with the next batch. Another
// controller's sub-windows go on.
TEST(DataSubWindowManager, SubWindowsShowWhatTheModelHoldsOfTheirSource) {
    using Value = ControllerStateModel::Value;
    currentDevice()->names = {{1, "Z-1"}, {2, "Z-2"}};
    ZRQVAcquisitionSession session;
    ZRQVDataSubWindowManager manager;
    std::vector<std::unique_ptr<ZRQVDataSubWindow>> windows;
    for (const DataSelectNode source :
         {DataSelectNode{1, 2}, DataSelectNode{1, 3}, DataSelectNode{2, 2}}) {
        windows.push_back(std::make_unique<ZRQVDataSubWindow>());
        windows.back()->setAttribute(Qt::WA_DeleteOnClose, false);
        windows.back()->setDataSource(source);
        manager.add(windows.back().get());
    }
    manager.subscribe(session);
    ControllerStateModel& states = session.states();
    startRun(session, {{1, "Z-1"}, {2, "Z-2"}});

    quint64 next = 0;
    // Both controllers send positions 1 and 2 (or only position 1).
    const auto feedBoth = [&](bool position2 = true) {
        auto columns = std::make_shared<ZRQVDataBatch::Columns>();
        (*columns)[2] = ramp(5, 1.0 + static_cast<double>(next));
        if (position2) {
            (*columns)[3] = ramp(5, 2.0 + static_cast<double>(next));
        }
        for (const int device : {1, 2}) {
            showBatch(session, device, columns, next);
        }
        next += 5;
    };
    const auto shows = [&](std::initializer_list<bool> expected) {
        std::vector<bool> now;
        for (const auto& window : windows) {
            const bool shown = window->showsValue();
            EXPECT_EQ(shown, valueText(*window) != "NoData") << window->windowTitle().toStdString();
            EXPECT_EQ(shown, !NoDataNote::of(plotOf(*window))->isShown());
            now.push_back(shown);
        }
        return now == std::vector<bool>(expected);
    };
    feedBoth();
    ASSERT_TRUE(shows({true, true, true}));

    // Unlinked: the device group forgets its name, the windows do not.
    states.setLinkedControllers({{2, "Z-2"}});
    currentDevice()->names = {{2, "Z-2"}};
    EXPECT_EQ(windows[0]->windowTitle(), QStringLiteral("当前设备:Z-1（未连接），当前数据：位置1"));
    EXPECT_EQ(windows[1]->windowTitle(), QStringLiteral("当前设备:Z-1（未连接），当前数据：位置2"));
    EXPECT_EQ(windows[2]->windowTitle(), QStringLiteral("当前设备:Z-2，当前数据：位置1"));
    EXPECT_TRUE(shows({false, false, true}));
    for (int i : {0, 1}) {
        EXPECT_FALSE(windows[i]->isSourceLinked());
        EXPECT_EQ(captionOf(*windows[i]), QStringLiteral("未连接"));
    }
    EXPECT_TRUE(manager.showsController(1));
    EXPECT_FALSE(manager.showsController(3));
    const int held = pointsOf(*windows[0])->size();
    feedBoth();
    EXPECT_EQ(pointsOf(*windows[0])->size(), held);

    // Back: named as before, and shown with its next batch of the run.
    states.setLinkedControllers({{1, "Z-1"}, {2, "Z-2"}});
    EXPECT_EQ(windows[0]->windowTitle(), QStringLiteral("当前设备:Z-1，当前数据：位置1"));
    EXPECT_EQ(captionOf(*windows[0]), QStringLiteral("实时数据"));
    states.runStarted({1, 2});
    feedBoth();
    EXPECT_EQ(pointsOf(*windows[0])->size(), held + 5);
    EXPECT_TRUE(shows({true, true, true}));

    // A batch without position 2 is no stop of it; once it stopped coming (the session's watch
    // says so after a while), only its window goes quiet, until it comes again.
    feedBoth(false);
    EXPECT_TRUE(shows({true, true, true}));
    states.noteChannelsSilent(1, 1u << 3);
    EXPECT_TRUE(shows({true, false, true}));
    feedBoth();
    EXPECT_TRUE(shows({true, true, true}));

    // Silent: the controller's windows only.
    states.noteSilent(1);
    EXPECT_TRUE(shows({false, false, true}));
    EXPECT_EQ(windows[0]->windowTitle(), QStringLiteral("当前设备:Z-1，当前数据：位置1"));
    feedBoth();
    EXPECT_TRUE(shows({true, true, true}));

    // The operator's stop holds every value; any other end of the run leaves none.
    states.runStopped(true);
    EXPECT_TRUE(shows({true, true, true}));
    EXPECT_EQ(windows[0]->sourceState(), Value::Held);
    states.runStarted({1, 2});
    EXPECT_TRUE(shows({false, false, false}));
    feedBoth();
    states.runStopped(false);
    EXPECT_TRUE(shows({false, false, false}));

    // A window given another source judges it at once: a controller of no run shows nothing.
    windows[2]->setDataSource({1, 2});
    EXPECT_EQ(windows[2]->sourceState(), Value::None);
    currentDevice()->names.clear();
}

}  // namespace
