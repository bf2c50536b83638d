// Against the simulator: the data-source tree from the controllers' cached output masks, the
// choice read back as a device and channel, the sub-window's source dialog, and the screens of
// every data view in Chinese, English and Japanese.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>

#include "AppSimulatorSession.h"
#include "AppTestSupport.h"
#include "KVBigNumDlg.h"
#include "KVPrecisionDlg.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDataSubWindow.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVSelectDataSourceDlg.h"
#include "ZRQVWarningInfoDlg.h"
#include "qcustomplot.h"

namespace {

// Controllers 1..4 with these output masks (bit i = channel i; bit 0 the timestamp).
constexpr std::uint16_t kMasks[] = {0x0007, 0x201D, 0x0105, 0x0009};
constexpr int kUnknownDevice = 99;  // listed, but the SDK holds no configuration for it

// The simulator and its connections are set up once for the suite, while the global device group
// is filled again before each test. Tests address devices by their row in that group and turn the
// row into an id through id(), because the session hands out the ids at run time.
class DataSource : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        AppSessionOptions options;
        options.controllers = 4;
        for (const std::uint16_t mask : kMasks) {
            zrqvsim::ControllerConfig config;
            // Controller i gets kMasks[i], so the order of the masks must stay in step with the
            // rows the tests expect.
            config.outputMask = mask;
            options.configs.push_back(config);
        }
        std::string error;
        ASSERT_TRUE(session().start(options, &error)) << error;
        // The masks are read later from what the SDK holds for a connected controller, so one that
        // failed to connect would show up as an empty device row. Stopping here gives the real
        // cause and the controller's position.
        for (std::size_t i = 0; i < session().controllerCount(); ++i) {
            ASSERT_EQ(session().connect(i), ZRQV_SUCCESS) << i;
        }
    }
    static void TearDownTestSuite() {
        // The device group outlives the suite, so the ids and names of a stopped session are taken
        // out before other suites in the same process can see them.
        currentDevice()->deviceIds.clear();
        currentDevice()->names.clear();
        session().stop();
    }
    static AppSimulatorSession& session() { return AppSimulatorSession::shared(); }
    static int id(int position) { return session().deviceId(position); }

    void SetUp() override {
        // Two panels carry the same name; the fourth controller has no panel name.
        ZRQVDeviceGroup* group = currentDevice();
        // This order is the order of the top-level rows: 0 is Alpha, 1 and 2 are the two Betas, 3
        // is the one without a name and 4 is Ghost.
        group->deviceIds = {id(0), id(1), id(2), id(3), kUnknownDevice};
        group->names = {
            {id(0), "Alpha"}, {id(1), "Beta"}, {id(2), "Beta"}, {kUnknownDevice, "Ghost"}};
    }

    static QTreeWidget* treeOf(ZRQVSelectDataSourceDlg& dialog) {
        return dialog.findChild<QTreeWidget*>("treeWidget");
    }
    // Here device is the row in the tree, not a device id. The result is null when there is no
    // such row or the device does not offer the channel, so callers check it before they click
    // where that can happen.
    static QTreeWidgetItem* channelItem(ZRQVSelectDataSourceDlg& dialog, int device,
                                        const QString& channel) {
        // topLevelItem gives null for a row out of range; the loop condition tests for it, so no
        // child is asked for.
        QTreeWidgetItem* deviceItem = treeOf(dialog)->topLevelItem(device);
        for (int i = 0; deviceItem && i < deviceItem->childCount(); ++i) {
            if (deviceItem->child(i)->text(0) == channel) {
                return deviceItem->child(i);
            }
        }
        return nullptr;
    }
    // The texts of the checked channel rows.
    static QStringList checkedRows(ZRQVSelectDataSourceDlg& dialog) {
        QStringList rows;
        QTreeWidget* tree = treeOf(dialog);
        // Rows are written as device row and channel, such as "1/位置2", since the name "Beta" alone
        // would not tell rows 1 and 2 apart. Device rows themselves are not examined.
        for (int d = 0; d < tree->topLevelItemCount(); ++d) {
            for (int c = 0; c < tree->topLevelItem(d)->childCount(); ++c) {
                QTreeWidgetItem* item = tree->topLevelItem(d)->child(c);
                if (item->checkState(0) != Qt::Unchecked) {
                    rows << QStringLiteral("%1/%2").arg(d).arg(item->text(0));
                }
            }
        }
        return rows;
    }
    // visualItemRect is in viewport coordinates, so the click has to go to the viewport and not to
    // the tree. The dialog must be on screen first, or the row has no usable place.
    static void clickText(QTreeWidget* tree, QTreeWidgetItem* item) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(item).center());
    }
    // Asks the style where it draws the check box and clicks there, so that the tick changes
    // through the same mouse handling as for an operator. A click elsewhere in the row chooses it
    // without ticking, which is what clickText relies on.
    static void clickCheckBox(QTreeWidget* tree, QTreeWidgetItem* item) {
        QStyleOptionViewItem option;
        option.initFrom(tree->viewport());
        // Set after initFrom, which fills rect with the whole viewport and would overwrite the
        // row's place.
        option.rect = tree->visualItemRect(item);
        // Without this feature flag the style reserves no room for a check box and the rectangle
        // asked for below comes back empty.
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box =
            tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
    }
};

// The dialog is not shown here: building the tree needs the group and the cached masks, no window
// on screen.
TEST_F(DataSource, TreeListsTheStreamedChannelsOfEveryConnectedDevice) {
    ZRQVSelectDataSourceDlg dialog;
    dialog.refreshDataSourceTree();
    QTreeWidget* tree = treeOf(dialog);
    ASSERT_EQ(tree->topLevelItemCount(), 5);
    const QStringList devices = {"Alpha", "Beta", "Beta", "", "Ghost"};
    // One list per row, in bit order. For the second controller 0x201D has bits 0, 2, 3, 4 and 13
    // set; bit 0 is dropped and the other four give 位置1, 位置2, 厚度 and 温度.
    const QList<QStringList> channels = {
        {"采样编号", "位置1"},  // the timestamp is never offered
        {"位置1", "位置2", "厚度", "温度"},
        {"位置1", "峰1高度"},
        {"位置2"},
        {},  // no cached configuration: an empty mask
    };
    for (int d = 0; d < devices.size(); ++d) {
        QTreeWidgetItem* item = tree->topLevelItem(d);
        EXPECT_EQ(item->text(0), devices[d]);
        // A device without channels, such as Ghost, has nothing to unfold, so its expanded state
        // does not matter.
        EXPECT_TRUE(item->isExpanded() || item->childCount() == 0);
        QStringList texts;
        for (int c = 0; c < item->childCount(); ++c) {
            texts << item->child(c)->text(0);
            EXPECT_TRUE(item->child(c)->flags() & Qt::ItemIsUserCheckable);
        }
        EXPECT_EQ(texts, channels[d]) << d;
    }
    EXPECT_TRUE(checkedRows(dialog).isEmpty());
    // With no current source set and no click made, the answer is the default node, which stands
    // for no choice.
    EXPECT_EQ(dialog.selectedDataSource(), DataSelectNode{});
}

TEST_F(DataSource, CurrentSourceIsPreCheckedAndReturnedWithoutAClick) {
    ZRQVSelectDataSourceDlg dialog;
    // The source goes in before the tree is built, because the tick is placed while the rows are
    // made.
    dialog.setCurrentSource({id(1), 3});
    dialog.refreshDataSourceTree();
    EXPECT_EQ(checkedRows(dialog), QStringList{"1/位置2"});
    EXPECT_EQ(dialog.selectedDataSource(), (DataSelectNode{id(1), 3}));

    // A channel the device does not stream: nothing checked, nothing chosen.
    dialog.setCurrentSource({id(0), 4});
    // Channel 4 is bit 0x0010, which the mask 0x0007 lacks. The rebuild must also drop the choice
    // made above, or the dialog would still return the second controller's channel 3.
    dialog.refreshDataSourceTree();
    EXPECT_TRUE(checkedRows(dialog).isEmpty());
    EXPECT_EQ(dialog.selectedDataSource(), DataSelectNode{});
}

TEST_F(DataSource, ClickedChannelNamesItsOwnDeviceEvenUnderASharedOrMissingName) {
    ZRQVSelectDataSourceDlg dialog;
    dialog.setCurrentSource({id(1), 3});
    dialog.refreshAndShow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTreeWidget* tree = treeOf(dialog);

    // device is a row in the tree; expected holds the id and the channel number, which is the bit
    // position in the mask.
    struct Case {
        int device;
        const char* channel;
        DataSelectNode expected;
    };
    const Case cases[] = {
        {0, "采样编号", {id(0), 1}},
        {2, "峰1高度", {id(2), 8}},  // second "Beta": its own id, not the first Beta's
        {1, "温度", {id(1), 13}},
        {3, "位置2", {id(3), 3}},  // a device without a name keeps its id
    };
    // Every round begins with a tick left elsewhere, first by the preset source and then by the
    // round before. Comparing the whole list of ticks therefore proves both that the new one is
    // set and that the old one is gone.
    for (const Case& c : cases) {
        QTreeWidgetItem* item = channelItem(dialog, c.device, c.channel);
        ASSERT_NE(item, nullptr) << c.channel;
        clickCheckBox(tree, item);
        EXPECT_EQ(checkedRows(dialog),
                  QStringList{QStringLiteral("%1/%2").arg(c.device).arg(c.channel)});
        EXPECT_EQ(dialog.selectedDataSource(), c.expected) << c.channel;
    }

    // A click on the text (no tick) still chooses the row and clears the other ticks.
    QTreeWidgetItem* item = channelItem(dialog, 2, "位置1");
    clickText(tree, item);
    // The last case left row 3 ticked, so an empty list shows that the click on the text cleared
    // it.
    EXPECT_TRUE(checkedRows(dialog).isEmpty());
    EXPECT_EQ(dialog.selectedDataSource(), (DataSelectNode{id(2), 2}));

    // A device row chooses nothing.
    clickText(tree, tree->topLevelItem(1));
    // The choice was channel 2 of the third controller a moment ago; a device row must replace it
    // with no choice instead of leaving it standing.
    EXPECT_EQ(dialog.selectedDataSource(), DataSelectNode{});
    dialog.reject();
}

TEST_F(DataSource, SubWindowTakesTheConfirmedSourceAndKeepsItsOwnOnCancel) {
    ZRQVDataSubWindow window;
    // The window lives on the stack, so closing it must not delete it.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.setDataSource({id(1), 3});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The dialog is a child of the sub-window and the same object serves both openings below.
    // Ticks left by a cancelled round could therefore come back if the tree were not rebuilt.
    auto* dialog = window.findChild<ZRQVSelectDataSourceDlg*>();
    ASSERT_NE(dialog, nullptr);

    // The click has to return while the dialog is still open, since the test itself operates the
    // dialog afterwards. A dialog run in a blocking loop would hold the test at this line.
    QTest::mouseClick(window.findChild<QToolButton*>("m_TbtnSelectDataDevice"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(checkedRows(*dialog), QStringList{"1/位置2"});
    clickCheckBox(treeOf(*dialog), channelItem(*dialog, 2, "峰1高度"));
    QTest::mouseClick(dialog->findChild<QPushButton*>("m_pBtnCancel"), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(window.dataSource(), (DataSelectNode{id(1), 3}));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("当前设备:Beta，当前数据：位置2"));

    QTest::mouseClick(window.findChild<QToolButton*>("m_TbtnSelectDataDevice"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_EQ(checkedRows(*dialog), QStringList{"1/位置2"});  // the tree is built anew
    clickCheckBox(treeOf(*dialog), channelItem(*dialog, 2, "峰1高度"));
    QTest::mouseClick(dialog->findChild<QPushButton*>("m_pBtnConfirm"), Qt::LeftButton);
    // The id is what tells the two Betas apart here: the title below has the same device name as
    // before and differs in the channel alone.
    EXPECT_EQ(window.dataSource(), (DataSelectNode{id(2), 8}));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("当前设备:Beta，当前数据：峰1高度"));
}

// ---- Screens -------------------------------------------------------------------------------

// A smooth signal with a little ripple, as a measured distance looks.
QVector<double> signalBatch(quint64 start, int count, double base, double amplitude) {
    QVector<double> values(count);
    for (int i = 0; i < count; ++i) {
        // The phase comes from the absolute sample number, so batches join without a jump: one
        // ends at k = 99 and the next goes on at k = 100.
        const double k = double(start + i);
        // The slow wave takes about 1131 samples and the ripple about 44, so the 3000 samples of
        // feed hold between two and three waves. Values stay within 1.08 amplitudes of the base.
        values[i] = base + amplitude * std::sin(k / 180.0) + amplitude * 0.08 * std::sin(k / 7.0);
    }
    return values;
}

void feed(ZRQVDataSubWindow* window, double base, double amplitude) {
    // A burst shows at once with its first batch and whole at the window's next refresh.
    QSignalSpy replots(window->findChild<QCustomPlot*>(), &QCustomPlot::afterReplot);
    // Thirty batches of 100 samples, sent without running the event loop in between, so the
    // window's timed refresh cannot come before the wait below.
    for (quint64 start = 0; start < 3000; start += 100) {
        DataInfoNode node;
        node.startIndex = start;
        node.samplePeriod = 0.0001;
        // The time belongs to the last row of the batch, not the first: for start = 100 it is 199
        // x 0.0001 = 0.0199 s.
        node.lastTime = (start + 99) * node.samplePeriod;
        window->onReceiveData(signalBatch(start, 100, base, amplitude), node);
    }
    // Counted after the burst, so the wait asks for one more replot than the burst itself caused.
    // That later one draws all the samples; without it a screenshot could show the first batch
    // alone.
    const int shownAtOnce = replots.size();
    EXPECT_TRUE(QTest::qWaitFor([&] { return replots.size() > shownAtOnce; }, 15000));
}

TEST_F(DataSource, ScreensOfEveryDataViewInEachLanguage) {
    for (const Language language : AppLanguage::all()) {
        // Set before the views are made, so that each opens in this language. They are local to
        // the round and gone before the next language is set.
        ASSERT_TRUE(AppLanguage::set(language));
        const QString suffix = AppLanguage::suffix(language);

        ZRQVWarningInfoDlg warning;
        warning.updateWarningIndicators(0x2403);
        warning.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&warning));
        EXPECT_FALSE(saveScreenshot(&warning, "views_warning_" + suffix).isEmpty());

        KVBigNumDlg bigNumber;
        // The names are fetched inside the loop because they follow the language. Index 2 is the
        // same channel number that setValue is given.
        bigNumber.setTitle(outputDataFieldNames().at(2));
        bigNumber.onChangeDecimals(4);
        bigNumber.setValue(2, 1.23456);
        // The order is peak-to-peak, mean, maximum, minimum: 1.2388 - 1.2265 = 0.0123.
        bigNumber.setDataStatisticWidget({0.0123, 1.2301, 1.2388, 1.2265});
        bigNumber.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bigNumber));
        EXPECT_FALSE(saveScreenshot(&bigNumber, "views_bignumber_" + suffix).isEmpty());

        // A sample number in the millions, statistics included.
        KVBigNumDlg samples;
        samples.setTitle(outputDataFieldNames().at(1));
        samples.setValue(1, 9883472.0);
        // These are not the statistics of one signal, as maximum less minimum would be 19765001.
        // They give the fields long numbers, fractions and a minus sign to show, and nothing here
        // reads them back.
        samples.setDataStatisticWidget({14999.0, 9883472.5, 9890000.25, -9875000.75});
        samples.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&samples));
        EXPECT_FALSE(saveScreenshot(&samples, "views_bignumber_samples_" + suffix).isEmpty());

        KVPrecisionDlg precision;
        precision.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&precision));
        EXPECT_FALSE(saveScreenshot(&precision, "views_precision_" + suffix).isEmpty());
        precision.reject();

        ZRQVSelectDataSourceDlg source;
        source.setCurrentSource({id(1), 3});
        source.refreshAndShow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&source));
        EXPECT_FALSE(saveScreenshot(&source, "views_datasource_" + suffix).isEmpty());
        source.reject();

        ZRQVDataSubWindow single;
        single.setAttribute(Qt::WA_DeleteOnClose, false);
        single.setDataSource({id(1), 4});
        single.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&single));
        feed(&single, 1.2, 0.05);
        EXPECT_FALSE(saveScreenshot(&single, "views_subwindow_" + suffix).isEmpty());

        // The measure page: four sub-windows tiled in an MDI area.
        QMdiArea area;
        area.resize(1280, 720);
        // Each channel is in its controller's mask, so every sub-window has a source that can be
        // named in its title.
        const DataSelectNode sources[] = {{id(0), 2}, {id(1), 3}, {id(1), 4}, {id(2), 8}};
        QList<ZRQVDataSubWindow*> windows;
        for (const DataSelectNode& s : sources) {
            auto* window = new ZRQVDataSubWindow(&area);
            window->setDataSource(s);
            window->changeDecimals(4);
            // The area wraps the sub-window in a frame and owns both from here on; they go with
            // the area at the end of the round.
            area.addSubWindow(window);
            windows << window;
        }
        // Index 1 is the mean and index 4, below, the peak-to-peak value. A new choice reaches the
        // value box at the next refresh, so it is made before the data is fed.
        windows[1]->findChild<QComboBox*>("m_pCbxDataChoose")->setCurrentIndex(1);
        windows[3]->findChild<QComboBox*>("m_pCbxDataChoose")->setCurrentIndex(4);
        area.show();
        area.tileSubWindows();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
        // Each call waits for the refresh of its own window, so all four curves are complete when
        // the picture is taken.
        feed(windows[0], 0.85, 0.2);
        feed(windows[1], -0.4, 0.1);
        feed(windows[2], 0.35, 0.01);
        feed(windows[3], 2400.0, 300.0);
        EXPECT_FALSE(saveScreenshot(&area, "views_measure_page_" + suffix).isEmpty());
    }
    // Other tests compare Chinese texts without choosing a language, so it is put back.
    ASSERT_TRUE(AppLanguage::set(Language::Chinese));
}

// The measure page of a small and a full-HD screen with two sub-windows fed by listed controllers
// and two whose controllers are no longer listed: these say that they have no source, in the
// language chosen, and are drawn as empty sub-windows beside the others.
TEST_F(DataSource, ScreensOfSubWindowsWithoutASourceInEachLanguage) {
    const int gone = kUnknownDevice + 1;  // in no list and unknown to the SDK
    // Indexed by the numeric value of Language, so the order must match the enum: Chinese,
    // English, Japanese.
    const QString noSource[] = {QStringLiteral("无数据源"), QStringLiteral("No data source"),
                                QStringLiteral("データソースなし")};
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        for (const Language language : AppLanguage::all()) {
            ASSERT_TRUE(AppLanguage::set(language));
            const QString name = QStringLiteral("views_no_source_%1x%2_%3")
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(AppLanguage::suffix(language));
            SCOPED_TRACE(name.toStdString());
            // The measure page's area as the window gives it on such a screen.
            QMdiArea area;
            // 1326 x 568 for the small screen and 1880 x 880 for the full-HD one.
            area.resize(size.width() - 40, size.height() - 200);
            // The sources that are gone stand at positions 1 and 3, which the checks below use as
            // indexes.
            const DataSelectNode sources[] = {{id(0), 2}, {gone, 3}, {id(1), 3}, {gone, 2}};
            QList<ZRQVDataSubWindow*> windows;
            for (const DataSelectNode& s : sources) {
                auto* window = new ZRQVDataSubWindow(&area);
                window->setDataSource(s);
                area.addSubWindow(window);
                windows << window;
            }
            area.show();
            area.tileSubWindows();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
            feed(windows[0], 0.85, 0.2);
            feed(windows[2], -0.4, 0.1);
            for (int i : {1, 3}) {
                EXPECT_EQ(windows[i]->windowTitle(), noSource[static_cast<int>(language)]);
                // The frame shows the title of the widget inside it. The area lists its frames in
                // the order they were added, so index i means the same sub-window in both lists.
                EXPECT_EQ(area.subWindowList()[i]->windowTitle(), windows[i]->windowTitle());
            }
            // The counter-check: a sub-window with a listed controller must not carry the same
            // text.
            EXPECT_NE(windows[0]->windowTitle(), noSource[static_cast<int>(language)]);
            EXPECT_FALSE(saveScreenshot(&area, name).isEmpty());
        }
    }
    ASSERT_TRUE(AppLanguage::set(Language::Chinese));
}

}  // namespace
