// The support the window tests stand on: the SDK instance bound to the simulator, the port
// cycle, the translator switch and the screenshot folder.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>

#include "AppSimulatorSession.h"
#include "AppTestSupport.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVProtocolImpl.h"

namespace {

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
    EXPECT_FALSE(sdkInstance()->isConnected(session().deviceId(0)));
    ASSERT_EQ(session().openPort(), ZRQV_SUCCESS);
    ASSERT_EQ(session().connect(1), ZRQV_SUCCESS);
    EXPECT_TRUE(sdkInstance()->isConnected(session().deviceId(1)));
}

TEST_F(AppSupport, LanguageSwitchRetranslatesAndReturnsToChinese) {
    ASSERT_TRUE(AppLanguage::set(Language::English));
    EXPECT_EQ(errCodeToString(-9), QStringLiteral("DEVICE_NOT_CONNECTED"));
    ASSERT_TRUE(AppLanguage::set(Language::Japanese));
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
    EXPECT_FALSE(QImage(path).isNull());
    QFile::remove(path);
}

}  // namespace
