// The data sub-windows of the measure page against three simulated controllers: the source a
// new sub-window starts with, feeding during all-device acquisition, closing one while the
// others keep updating, the index a closed sub-window hands on, the sources kept across runs,
// sub-windows whose controller was unlinked, is no longer found or stopped streaming, and a
// sub-window the operator turns to another controller while both stream.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>

#include <algorithm>

#include "AppTestSupport.h"
#include "DataTestSupport.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDataSubWindow.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVSingleDataSampleThrd.h"
#include "qcustomplot.h"

namespace {

// Output data: 1 streams channels 0..2, 2 channels 0..4, 3 channels 0 and 1.
constexpr std::uint16_t kMasks[] = {0x0007, 0x001F, 0x0003};

QMdiArea* mdiArea(ZRQVMainWindow* window) {
    return widgetOf<QMdiArea>(window, "m_pMdiAreaMeasure");
}

QList<ZRQVDataSubWindow*> subWindowsOf(ZRQVMainWindow* window) {
    QList<ZRQVDataSubWindow*> windows;
    for (QMdiSubWindow* frame : mdiArea(window)->subWindowList(QMdiArea::CreationOrder)) {
        windows << qobject_cast<ZRQVDataSubWindow*>(frame->widget());
    }
    return windows;
}

void clickNewSubWindow(ZRQVMainWindow* window) {
    QTest::mouseClick(widgetOf<QToolButton>(window, "m_pTbtnNewSubWindow"), Qt::LeftButton);
}

QCPGraph* curveOf(ZRQVDataSubWindow* window) {
    return window->findChild<QCustomPlot*>(QStringLiteral("m_pCpltData"))->graph(0);
}

std::vector<std::pair<int, int>> sourcesOf(ZRQVMainWindow* window) {
    std::vector<std::pair<int, int>> sources;
    for (ZRQVDataSubWindow* sub : subWindowsOf(window)) {
        sources.emplace_back(sub->dataSource().deviceId, sub->dataSource().dataType);
    }
    return sources;
}

// The value box's text as the operator reads it.
QString valueTextOf(ZRQVDataSubWindow* sub) {
    return sub->findChild<QDoubleSpinBox*>(QStringLiteral("m_pSbxRealTimeData"))->text();
}

bool showsValue(ZRQVDataSubWindow* sub) {
    return sub->showsValue() && valueTextOf(sub) != QStringLiteral("NoData");
}

void closeSubWindow(ZRQVMainWindow* window, ZRQVDataSubWindow* sub) {
    for (QMdiSubWindow* frame : mdiArea(window)->subWindowList()) {
        if (frame->widget() == sub) {
            frame->close();
        }
    }
    QCoreApplication::processEvents();
}

class MainWindowSubWindows : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The sources are kept in the user's settings store: here in the test's folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           appTestWorkingDirectory() + QStringLiteral("/user-settings"));
        std::vector<zrqvsim::ControllerConfig> configs;
        for (const std::uint16_t mask : kMasks) {
            configs.push_back(controllerConfig(mask));
        }
        ASSERT_TRUE(dataSession(configs).running());
    }
    void SetUp() override {
        resetProgramFiles(Heartbeat::Off);
        QSettings(QSettings::NativeFormat, QSettings::UserScope,
                  QStringLiteral("cfg/dataSubWindowSource.ini"), QString())
            .clear();
    }
};

TEST_F(MainWindowSubWindows, NewSubWindowsGoToTheLeastShownControllerAndItsMostWantedChannel) {
    MainWindowDriver driver;
    ZRQVMainWindow* window = driver.window();
    clickNewSubWindow(window);
    EXPECT_EQ(sourcesOf(window), (std::vector<std::pair<int, int>>{{-1, -1}}));
    subWindowsOf(window).first()->parentWidget()->close();
    QCoreApplication::processEvents();

    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1, 2, 3}));
    for (int i = 0; i < 9; ++i) {
        clickNewSubWindow(window);
    }
    // Position 1 first, then position 2, thickness, ..., sample number, timestamp; a ninth
    // sub-window is refused.
    EXPECT_EQ(sourcesOf(window),
              (std::vector<std::pair<int, int>>{
                  {1, 2}, {2, 2}, {3, 1}, {1, 1}, {2, 3}, {3, 0}, {1, 0}, {2, 4}}));
    const QString name = driver.panelOfDevice(2)->stateButton()->text();
    EXPECT_EQ(subWindowsOf(window)[1]->windowTitle(),
              QStringLiteral("当前设备:%1，当前数据：位置1").arg(name));

    // Closing all hands every index back: the next one starts at index 1 with its source.
    window->findChild<QAction*>(QStringLiteral("m_pTbtnDeleteAllSubWindows"))->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(subWindowsOf(window).isEmpty());
    clickNewSubWindow(window);
    EXPECT_EQ(sourcesOf(window), (std::vector<std::pair<int, int>>{{1, 2}}));
}

TEST_F(MainWindowSubWindows, AClosedSubWindowHandsItsIndexAndSourceToTheNextOne) {
    MainWindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1, 2}));
    ZRQVMainWindow* window = driver.window();
    for (int i = 0; i < 3; ++i) {
        clickNewSubWindow(window);
    }
    ZRQVDataSubWindow* third = subWindowsOf(window)[2];
    third->setDataSource({2, 4});
    // The display count is kept per index: it shows which index the next window gets.
    third->findChild<QDoubleSpinBox*>(QStringLiteral("m_pSbxDisplayRange"))->setValue(1234);
    closeSubWindow(window, third);
    ASSERT_EQ(subWindowsOf(window).size(), 2);

    clickNewSubWindow(window);
    ZRQVDataSubWindow* next = subWindowsOf(window).last();
    EXPECT_EQ(next->dataSource(), (DataSelectNode{2, 4}));
    EXPECT_EQ(next->displayCount(), 1234);

    // A source whose controller left is replaced by the usual choice.
    next->setDataSource({1, 0});
    closeSubWindow(window, next);
    QTest::mouseClick(driver.panelOfDevice(1)->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !driver.panelOfDevice(1)->isDeviceConnected(); }, 15000));
    clickNewSubWindow(window);
    EXPECT_EQ(subWindowsOf(window).last()->dataSource().deviceId, 2);
}

TEST_F(MainWindowSubWindows, AcquisitionFeedsEachSubWindowItsChannelAndSurvivesAClose) {
    MainWindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1, 2}));
    ZRQVMainWindow* window = driver.window();
    for (int i = 0; i < 3; ++i) {
        clickNewSubWindow(window);
    }
    ASSERT_EQ(sourcesOf(window), (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}, {1, 1}}));
    const QList<ZRQVDataSubWindow*> subs = subWindowsOf(window);
    for (ZRQVDataSubWindow* sub : subs) {
        sub->findChild<QDoubleSpinBox*>(QStringLiteral("m_pSbxDisplayRange"))->setValue(5000);
    }
    auto* acquire = widgetOf<QToolButton>(window, "m_pBtnDataAcq");
    QTest::mouseClick(acquire, Qt::LeftButton);
    ASSERT_TRUE(window->findChild<ZRQVSingleDataSampleThrd*>()->isSampling());
    ASSERT_TRUE(waitUntil(
        [&] {
            return curveOf(subs[0])->dataCount() >= 300 && curveOf(subs[1])->dataCount() >= 300 &&
                   curveOf(subs[2])->dataCount() >= 300;
        },
        15000));

    // Closing one while data streams: the others go on.
    closeSubWindow(window, subs[1]);
    const int shown = curveOf(subs[0])->dataCount();
    EXPECT_TRUE(waitUntil([&] { return curveOf(subs[0])->dataCount() >= shown + 200; }, 15000));
    QTest::mouseClick(acquire, Qt::LeftButton);
    ASSERT_TRUE(window->findChild<ZRQVSingleDataSampleThrd*>()->waitUntilStopped(5000));

    // Position 1 of controller 1 swings around 1 mm; its sample numbers arrive without a gap,
    // each at its own running index.
    for (auto it = curveOf(subs[0])->data()->constBegin();
         it != curveOf(subs[0])->data()->constEnd(); ++it) {
        ASSERT_GE(it->value, 0.49);
        ASSERT_LE(it->value, 1.51);
    }
    const QSharedPointer<QCPGraphDataContainer> numbers = curveOf(subs[2])->data();
    const double offset = numbers->constBegin()->value - numbers->constBegin()->key;
    for (auto it = numbers->constBegin(); it != numbers->constEnd(); ++it) {
        ASSERT_EQ(it->value - it->key, offset) << it->key;
    }
}

TEST_F(MainWindowSubWindows, SourcesAreKeptAcrossRunsOnlyWhileTheBoxIsTicked) {
    using Sources = std::vector<std::pair<int, int>>;
    struct Run {
        Sources expected;  // sources of the first two new sub-windows
        Sources set;       // sources given to them before the window goes
        bool keep;         // the box at exit
        Sources stored;    // indices 1 and 2 in the store afterwards
    };
    const Run runs[] = {
        // Nothing restored yet: the usual choice.
        {{{1, 2}, {2, 2}}, {{2, 4}, {1, 1}}, true, {{2, 4}, {1, 1}}},
        // Restored; unticked at exit, so the store keeps the first run's sources.
        {{{2, 4}, {1, 1}}, {{2, 0}, {2, 1}}, false, {{2, 4}, {1, 1}}},
        // Unticked at start: nothing restored.
        {{{1, 2}, {2, 2}}, {{2, 3}, {1, 0}}, true, {{2, 3}, {1, 0}}},
        {{{2, 3}, {1, 0}}, {}, true, {{2, 3}, {1, 0}}},
    };
    const auto stored = [] {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope,
                        QStringLiteral("cfg/dataSubWindowSource.ini"), QString());
        Sources sources;
        for (int index = 1; index <= 2; ++index) {
            sources.emplace_back(
                store.value(QStringLiteral("window%1/deviceID").arg(index), -1).toInt(),
                store.value(QStringLiteral("window%1/dataType").arg(index), -1).toInt());
        }
        return sources;
    };
    bool ticked = false;
    for (const Run& run : runs) {
        {
            MainWindowDriver driver;
            ZRQVMainWindow* window = driver.window();
            auto* keep = widgetOf<QCheckBox>(window, "m_pKbxKeepSubWindowDataSource");
            EXPECT_EQ(keep->isChecked(), ticked);
            ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1, 2}));
            clickNewSubWindow(window);
            clickNewSubWindow(window);
            EXPECT_EQ(sourcesOf(window), run.expected);
            for (std::size_t i = 0; i < run.set.size(); ++i) {
                subWindowsOf(window)[static_cast<int>(i)]->setDataSource(
                    {run.set[i].first, run.set[i].second});
            }
            if (keep->isChecked() != run.keep) {
                QTest::mouseClick(keep, Qt::LeftButton);
            }
        }
        EXPECT_EQ(stored(), run.stored);
        ticked = run.keep;
    }
}

// The operator unlinks a controller while all devices stream, then a search no longer finds
// another one: each one's sub-window says in its title that its controller is not connected and
// shows "NoData" in place of its last value, the log pane names the controller, and the other
// sub-windows go on. Linked again, each sub-window shows its source again with the next run.
TEST_F(MainWindowSubWindows, ASubWindowWhoseControllerWentSaysSoUntilItIsBack) {
    MainWindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1, 2, 3}));
    ZRQVMainWindow* window = driver.window();
    for (int i = 0; i < 3; ++i) {
        clickNewSubWindow(window);
    }
    ASSERT_EQ(sourcesOf(window), (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}, {3, 1}}));
    const QList<ZRQVDataSubWindow*> subs = subWindowsOf(window);
    const QString name2 = driver.panelOfDevice(2)->stateButton()->text();
    const QString name3 = driver.panelOfDevice(3)->stateButton()->text();
    auto* thread = window->findChild<ZRQVSingleDataSampleThrd*>();
    auto* acquire = widgetOf<QToolButton>(window, "m_pBtnDataAcq");
    // The sub-window names its controller as not connected and shows no value, and the log pane
    // says why (line).
    const auto expectShownAsGone = [&](ZRQVDataSubWindow* sub, const QString& name,
                                       const QString& data, const QString& line) {
        const QString title = QStringLiteral("当前设备:%1（未连接），当前数据：%2").arg(name, data);
        EXPECT_TRUE(waitUntil(
            [&] {
                return sub->windowTitle() == title && valueTextOf(sub) == QStringLiteral("NoData");
            },
            15000))
            << sub->windowTitle().toStdString() << " " << valueTextOf(sub).toStdString();
        EXPECT_TRUE(driver.logText().contains(line)) << driver.logText().toStdString();
    };
    const auto allShowValues = [&] {
        return std::all_of(subs.begin(), subs.end(), [](ZRQVDataSubWindow* sub) {
            return showsValue(sub) && curveOf(sub)->dataCount() >= 100;
        });
    };
    QTest::mouseClick(acquire, Qt::LeftButton);
    ASSERT_TRUE(thread->isSampling());
    ASSERT_TRUE(waitUntil(allShowValues, 15000));

    // Unlinked by the operator while the run goes on.
    QTest::mouseClick(driver.panelOfDevice(2)->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !driver.panelOfDevice(2)->isDeviceConnected(); }, 15000));
    // The run goes on for the others: the line says that its sub-windows no longer update.
    expectShownAsGone(subs[1], name2, QStringLiteral("位置1"),
                      QStringLiteral("%1未连接，显示其数据的子窗口不再更新").arg(name2));
    const int shown = curveOf(subs[0])->dataCount();
    const int gone = curveOf(subs[1])->dataCount();
    EXPECT_TRUE(waitUntil([&] { return curveOf(subs[0])->dataCount() >= shown + 200; }, 15000));
    EXPECT_TRUE(showsValue(subs[0]));
    EXPECT_TRUE(showsValue(subs[2]));
    EXPECT_EQ(curveOf(subs[1])->dataCount(), gone);
    EXPECT_EQ(valueTextOf(subs[1]), QStringLiteral("NoData"));

    // Linked again: named as before; its samples come with the next run.
    ASSERT_TRUE(driver.connectPanel(driver.panelOfDevice(2)));
    const QString linked2 = QStringLiteral("当前设备:%1，当前数据：位置1").arg(name2);
    EXPECT_TRUE(waitUntil([&] { return subs[1]->windowTitle() == linked2; }, 15000))
        << subs[1]->windowTitle().toStdString();
    QTest::mouseClick(acquire, Qt::LeftButton);
    ASSERT_TRUE(thread->waitUntilStopped(5000));
    QTest::mouseClick(acquire, Qt::LeftButton);
    ASSERT_TRUE(thread->isSampling());
    EXPECT_TRUE(waitUntil(allShowValues, 15000));
    QTest::mouseClick(acquire, Qt::LeftButton);
    ASSERT_TRUE(thread->waitUntilStopped(5000));

    // Controller 3 fell quiet, and a search no longer finds it: its panel goes, and so does its
    // sub-window's value.
    dataSession().controller(2).setSilent(true);
    driver.refresh();
    ASSERT_EQ(driver.panelOfDevice(3), nullptr);
    // Its link ends with the search: nothing goes on talking to its address.
    expectShownAsGone(subs[2], name3, QStringLiteral("采样编号"),
                      QStringLiteral("%1在本次搜索中未找到，已断开连接").arg(name3));
    EXPECT_FALSE(sdkInstance()->isConnected(3));

    // Found again and linked again: shown again with the next run.
    dataSession().controller(2).setSilent(false);
    ASSERT_TRUE(driver.searchUntil([&] { return driver.panelOfDevice(3) != nullptr; }));
    ASSERT_TRUE(driver.connectPanel(driver.panelOfDevice(3)));
    EXPECT_TRUE(waitUntil(
        [&] {
            return subs[2]->windowTitle() ==
                   QStringLiteral("当前设备:%1，当前数据：采样编号").arg(name3);
        },
        15000))
        << subs[2]->windowTitle().toStdString();
    QTest::mouseClick(acquire, Qt::LeftButton);
    ASSERT_TRUE(thread->isSampling());
    EXPECT_TRUE(waitUntil(allShowValues, 15000));
    QTest::mouseClick(acquire, Qt::LeftButton);
    ASSERT_TRUE(thread->waitUntilStopped(5000));
}

// A controller restarts while all devices stream, keeping all the program had set: it stays
// linked as far as the window knows, but its samples stop. Its sub-window keeps its title and
// shows "NoData" in place of the last value; the other sub-window goes on. Then the program
// switches its output on again, its numbers show the restart, one line says so (its silence is
// part of it), and its sub-window shows its values again, with no stop and start.
TEST_F(MainWindowSubWindows, ASubWindowWhoseControllerRestartedShowsNoValueUntilItStreamsAgain) {
    MainWindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1, 2}));
    ZRQVMainWindow* window = driver.window();
    clickNewSubWindow(window);
    clickNewSubWindow(window);
    ASSERT_EQ(sourcesOf(window), (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
    const QList<ZRQVDataSubWindow*> subs = subWindowsOf(window);
    const QString name2 = driver.panelOfDevice(2)->stateButton()->text();
    auto* thread = window->findChild<ZRQVSingleDataSampleThrd*>();
    auto* acquire = widgetOf<QToolButton>(window, "m_pBtnDataAcq");
    QTest::mouseClick(acquire, Qt::LeftButton);
    ASSERT_TRUE(thread->isSampling());
    ASSERT_TRUE(waitUntil([&] { return showsValue(subs[0]) && showsValue(subs[1]); }, 15000));
    const QString title = subs[1]->windowTitle();

    // Whether its sub-window's source had no value while the controller was down.
    const ControllerStateModel& states = window->acquisitionSession().states();
    bool shownAsNone = false;
    QObject::connect(&states, &ControllerStateModel::changed, window,
                     [&] { shownAsNone = shownAsNone || !states.hasValue(2, 2); });
    dataSession().controller(1).restart();
    EXPECT_TRUE(waitUntil([&] { return shownAsNone; }, 15000));
    const int shown = curveOf(subs[0])->dataCount();
    EXPECT_TRUE(waitUntil([&] { return curveOf(subs[0])->dataCount() >= shown + 200; }, 15000));
    EXPECT_TRUE(showsValue(subs[0]));
    EXPECT_TRUE(waitUntil(
        [&] {
            return showsValue(subs[1]) &&
                   driver.logText().contains(name2 + QStringLiteral("已重启"));
        },
        15000))
        << driver.logText().toStdString();
    EXPECT_TRUE(shownAsNone);
    EXPECT_EQ(subs[1]->windowTitle(), title);
    processEventsFor(500);
    EXPECT_EQ(driver.logText().count(name2), 1) << driver.logText().toStdString();
    EXPECT_TRUE(driver.logText().contains(name2 + QStringLiteral("已重启，已重新设置数据输出")))
        << driver.logText().toStdString();
    QTest::mouseClick(acquire, Qt::LeftButton);
    ASSERT_TRUE(thread->waitUntilStopped(5000));
}

// The operator turns a sub-window from one controller's statistic 1 to the other's while both
// stream, the first twice as fast, and back. Each time the curve, its time labels, the value box
// and the statistics hold the new controller's samples only, and all of them, although its
// running count lies far below the keys the curve held (and on the way back far above).
TEST_F(MainWindowSubWindows, ASubWindowTurnedToAnotherControllerShowsThatControllersSamplesOnly) {
    // Statistic 1 reads about 1.5 on controller 1 and 1.75 on controller 2.
    constexpr int kStatistic1 = 5;
    constexpr double kBetween = 1.625;
    struct Rates {
        Rates() { set({0x0027, 27}, {0x003F, 30}); }  // 500 us and 1 ms
        ~Rates() { set({kMasks[0], 30}, {kMasks[1], 30}); }
        static void set(std::pair<std::uint16_t, int> first, std::pair<std::uint16_t, int> second) {
            const std::pair<std::uint16_t, int> records[] = {first, second};
            for (int i = 0; i < 2; ++i) {
                dataSession().controller(i).updateRecord([&](zrqvsim::ControllerRecord& record) {
                    record.outputMask = records[i].first;
                    record.samplingInterval = static_cast<std::uint8_t>(records[i].second);
                });
            }
        }
    } rates;
    MainWindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1, 2}));
    ZRQVMainWindow* window = driver.window();
    clickNewSubWindow(window);
    ZRQVDataSubWindow* sub = subWindowsOf(window).first();
    const QString name1 = driver.panelOfDevice(1)->stateButton()->text();
    const QString name2 = driver.panelOfDevice(2)->stateButton()->text();
    sub->findChild<QDoubleSpinBox*>(QStringLiteral("m_pSbxDisplayRange"))->setValue(100000);
    ASSERT_NO_FATAL_FAILURE(chooseSubWindowSource(sub, name1, kStatistic1));
    ASSERT_EQ(sub->dataSource(), (DataSelectNode{1, kStatistic1}));
    auto* thread = window->findChild<ZRQVSingleDataSampleThrd*>();
    auto* acquire = widgetOf<QToolButton>(window, "m_pBtnDataAcq");
    QTest::mouseClick(acquire, Qt::LeftButton);
    ASSERT_TRUE(thread->isSampling());
    ASSERT_TRUE(
        waitUntil([&] { return showsValue(sub) && curveOf(sub)->dataCount() >= 3000; }, 15000));

    // What the sub-window holds is one unbroken run of samples of one side of kBetween, and
    // everything it shows is of them.
    const auto ofOneSide = [&](bool above) {
        const auto side = [&](double value) { return (value > kBetween) == above; };
        const QSharedPointer<QCPGraphDataContainer> points = curveOf(sub)->data();
        int others = 0;
        int gaps = 0;
        for (auto it = points->constBegin(); it != points->constEnd(); ++it) {
            others += side(it->value) ? 0 : 1;
            gaps += it != points->constBegin() && it->key != (it - 1)->key + 1 ? 1 : 0;
        }
        EXPECT_EQ(others, 0) << "of " << points->size() << " points";
        EXPECT_EQ(gaps, 0) << "of " << points->size() << " points";
        const double first = points->constBegin()->key;
        const double last = (points->constEnd() - 1)->key;
        const WindowStatistics statistics = sub->windowStatistics();
        for (const double value :
             {statistics.max, statistics.min, statistics.mean, statistics.last,
              sub->findChild<QDoubleSpinBox*>(QStringLiteral("m_pSbxRealTimeData"))->value()}) {
            EXPECT_TRUE(side(value)) << value;
        }
        QCPAxis* axis = sub->findChild<QCustomPlot*>(QStringLiteral("m_pCpltData"))->xAxis;
        const auto labels = qSharedPointerDynamicCast<QCPAxisTickerText>(axis->ticker())->ticks();
        for (auto label = labels.constBegin(); label != labels.constEnd(); ++label) {
            EXPECT_TRUE(label.key() >= first && label.key() <= last)
                << label.key() << " " << label.value().toStdString() << " outside [" << first
                << ", " << last << "]";
        }
        EXPECT_LE(axis->range().upper, last);
    };
    const struct {
        QString name;
        int deviceId;
        bool above;
    } turns[] = {{name2, 2, true}, {name1, 1, false}};
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn.deviceId);
        ASSERT_NO_FATAL_FAILURE(chooseSubWindowSource(sub, turn.name, kStatistic1));
        ASSERT_EQ(sub->dataSource(), (DataSelectNode{turn.deviceId, kStatistic1}));
        EXPECT_TRUE(waitUntil(
            [&] {
                return showsValue(sub) && curveOf(sub)->dataCount() >= 1500 &&
                       (sub->findChild<QDoubleSpinBox*>(QStringLiteral("m_pSbxRealTimeData"))
                            ->value() > kBetween) == turn.above;
            },
            15000));
        ofOneSide(turn.above);
    }
    QTest::mouseClick(acquire, Qt::LeftButton);
    ASSERT_TRUE(thread->waitUntilStopped(5000));
}

}  // namespace
