// The support the window tests stand on: the SDK instance bound to the simulator, the port
// cycle, the translator switch, the screenshot folder and the operator's choice of a combo row.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QTabWidget>
#include <QVBoxLayout>

#include "AppSimulatorSession.h"
#include "AppTestSupport.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVProtocolImpl.h"

namespace {

// Two simulated controllers are started once for the whole suite and stopped after its last test,
// so the tests share one port and its links. A test that closes the port has to open it again
// before it ends. Controller indices run from 0 to 1.
class AppSupport : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        AppSessionOptions options;
        options.controllers = 2;
        std::string error;
        ASSERT_TRUE(session().start(options, &error)) << error;
    }
    static void TearDownTestSuite() { session().stop(); }
    static AppSimulatorSession& session() { return AppSimulatorSession::shared(); }
};

TEST_F(AppSupport, ProgramSdkReachesEveryControllerAndSurvivesAPortCycle) {
    ASSERT_TRUE(sdkInstance()->isPortOpen());
    EXPECT_EQ(sdkInstance()->GetEthernetPort(), session().localPort());
    for (std::size_t i = 0; i < session().controllerCount(); ++i) {
        ASSERT_EQ(session().connect(i), ZRQV_SUCCESS) << i;
        EXPECT_TRUE(sdkInstance()->isConnected(session().deviceId(i)));
        EXPECT_TRUE(session().controller(i).linkOn());
    }
    session().closePort();
    EXPECT_FALSE(sdkInstance()->isPortOpen());
    // Closing the port also drops the links, so after the reopening a controller has to be
    // connected again before it counts as connected.
    EXPECT_FALSE(sdkInstance()->isConnected(session().deviceId(0)));
    ASSERT_EQ(session().openPort(), ZRQV_SUCCESS);
    ASSERT_EQ(session().connect(1), ZRQV_SUCCESS);
    EXPECT_TRUE(sdkInstance()->isConnected(session().deviceId(1)));
}

TEST_F(AppSupport, LanguageSwitchRetranslatesAndReturnsToChinese) {
    ASSERT_TRUE(AppLanguage::set(Language::English));
    EXPECT_EQ(errCodeToString(-9), QStringLiteral("DEVICE_NOT_CONNECTED"));
    ASSERT_TRUE(AppLanguage::set(Language::Japanese));
    // Compared with both other texts, so neither untranslated Chinese nor a leftover English
    // translator can pass for Japanese.
    EXPECT_NE(errCodeToString(-9), QStringLiteral("设备未连接"));
    EXPECT_NE(errCodeToString(-9), QStringLiteral("DEVICE_NOT_CONNECTED"));
    ASSERT_TRUE(AppLanguage::set(Language::Chinese));
    EXPECT_EQ(errCodeToString(-9), QStringLiteral("设备未连接"));
}

TEST(AppTestMain, RunsInAFreshWorkingDirectoryAndWritesScreensToTheBuildFolder) {
    EXPECT_EQ(QDir::currentPath(), appTestWorkingDirectory());

    QLabel label(QStringLiteral("黑体"));
    label.show();
    const QString path = saveScreenshot(&label, QStringLiteral("appsupport_label"));
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.startsWith(QStringLiteral(APPTEST_SCREENS_DIR)));
    // QImage is null for a file it cannot decode, so this reads the screenshot back instead of
    // trusting the returned path.
    EXPECT_FALSE(QImage(path).isNull());
    QFile::remove(path);
}

// A list of six rows whose third is hidden, as the program hides the rows a controller does not
// offer, on the second page of a tab widget.
class ComboOnHiddenPage {
  public:
    // The tab widget owns both pages, and the layout makes the combo a child of the second one, so
    // combo is valid only as long as tabs. The first page stays current, which leaves the combo
    // out of view at the start.
    ComboOnHiddenPage() {
        tabs.addTab(new QWidget, QStringLiteral("first"));
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        combo = new QComboBox;
        combo->setObjectName(QStringLiteral("rows"));
        combo->addItems({"0", "1", "2", "3", "4", "5"});
        layout->addWidget(combo);
        tabs.addTab(page, QStringLiteral("second"));
        // Only the view hides the row; the model keeps all six, so the rows after it keep their
        // indices, and row 3 is still 3.
        qobject_cast<QListView*>(combo->view())->setRowHidden(kHidden, true);
        tabs.show();
    }

    static constexpr int kHidden = 2;
    QTabWidget tabs;
    QComboBox* combo = nullptr;
};

TEST(ChooseRow, TheOperatorsKeysReachTheRowAcrossAHiddenOneAndTheComboActsOnItOnce) {
    struct Case {
        int from;
        int to;
    };
    // 0 to 4 crosses hidden row 2 downwards, 5 to 1 crosses it upwards, 3 to 3 picks the current
    // row again, and 1 to 0 crosses nothing.
    for (const Case c : {Case{0, 4}, Case{5, 1}, Case{3, 3}, Case{1, 0}}) {
        ComboOnHiddenPage page;
        page.combo->setCurrentIndex(c.from);
        // Unlike currentIndexChanged, activated is also emitted when the user picks the row that
        // is already current, so the 3 to 3 case expects one signal too.
        QSignalSpy activated(page.combo, qOverload<int>(&QComboBox::activated));
        ASSERT_NO_FATAL_FAILURE(chooseRow(page.combo, c.to)) << c.from << " -> " << c.to;
        EXPECT_EQ(page.combo->currentIndex(), c.to) << c.from;
        ASSERT_EQ(activated.count(), 1) << c.from << " -> " << c.to;
        EXPECT_EQ(activated.at(0).at(0).toInt(), c.to);
        EXPECT_EQ(page.tabs.currentIndex(), 1) << "the combo's page is brought into view";
        EXPECT_FALSE(page.combo->view()->isVisible());
    }
}

// A row the list does not show cannot be chosen by an operator: a test asking for it fails.
QComboBox* unreachable = nullptr;

TEST(ChooseRow, AHiddenRowIsAFailureNotAChoice) {
    ComboOnHiddenPage page;
    // EXPECT_FATAL_FAILURE runs its statement in a static function that cannot see local
    // variables, hence the pointer at namespace scope. It is cleared below, before page destroys
    // the combo.
    unreachable = page.combo;
    EXPECT_FATAL_FAILURE(chooseRow(unreachable, ComboOnHiddenPage::kHidden),
                         "the keys do not reach the row");
    unreachable = nullptr;
    page.combo->hidePopup();
    EXPECT_NE(page.combo->currentIndex(), ComboOnHiddenPage::kHidden);
}

}  // namespace
