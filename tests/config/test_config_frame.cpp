// The configuration dialog's frame: the pages it keeps, the device checks in front of every
// write, the current-device header, the text helpers, the remembered page, the language switch,
// and screenshots of every visible page and of the factory-restore question in the three
// languages.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

#include "AppTestSupport.h"
#include "ConfigDialogFixture.h"
#include "KVCtrlCmd.h"
#include "KVDoubleSpinBox.h"
#include "KVSpinBox.h"
#include "KVWidgetStateReserveBinary.h"
#include "SwitchButton.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVProtocolImpl.h"

namespace {

using namespace operatorActions;

// What the four header labels show while no device is current.
const QString kNoValue = QStringLiteral("------------");

// Tests on one simulated controller that the whole suite shares. A test that changes settings,
// language or the current id must put them back or rely on SetUp, which resets only faults, frame
// log, current id, dialog, log and answers.
class ConfigFrame : public ConfigDialogTest {
  protected:
    static void SetUpTestSuite() { startSession(1); }

    // Counts write requests of any code since the frame log was last cleared. writes() needs a
    // code, so it could not show that nothing at all was sent.
    std::size_t allWrites() {
        std::size_t count = 0;
        for (const zrqvsim::LoggedFrame& frame : controller().frameLog()) {
            count += frame.request.flag == zrqv::kFlagWrite ? 1 : 0;
        }
        return count;
    }
};

TEST_F(ConfigFrame, SixPagesStayAndTheInternalFactoryAndTestPagesAreNeverReachable) {
    auto* tabs = find<QTabWidget>("m_pTwConfig");
    // Asserted, not just expected: the loop below indexes the six titles by tab, and a seventh tab
    // would read past the list.
    ASSERT_EQ(tabs->count(), 6);
    const QStringList titles{"通信配置", "触发配置",     "NPN输入输出",
                             "输出配置", "设备配置管理", "高级配置"};
    for (int i = 0; i < tabs->count(); ++i) {
        EXPECT_EQ(tabs->tabText(i), titles[i]);
    }
    // Built and wired, but on pages that left the tabs.
    for (const char* name :
         {"m_pBtnUploadCalibrationTable", "m_pBtnOpenAnalogCalibDlg", "m_pBtnSetDeviceVersionInfo",
          "m_pBtnOpenBetaSNDlg", "m_pBtnTest", "m_pBtnGetSingleMeasureData"}) {
        SCOPED_TRACE(name);
        auto* button = find<QAbstractButton>(name);
        // isVisibleTo asks whether the button would show if the dialog did, so the result does not
        // depend on the current tab. The ancestor check then proves that no remaining page holds
        // it.
        EXPECT_FALSE(button->isVisibleTo(dialog.get()));
        for (int i = 0; i < tabs->count(); ++i) {
            EXPECT_FALSE(tabs->widget(i)->isAncestorOf(button)) << i;
        }
    }
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        processEventsFor(5);
        EXPECT_FALSE(find<QAbstractButton>("m_pBtnTest")->isVisible());
    }
    // isHidden reports a widget that was itself hidden. isVisible would be no use here, being
    // false for every widget on a page that is not current.
    EXPECT_TRUE(find<QPushButton>("m_pBtnGetEthernetParam")->isHidden());
    EXPECT_TRUE(find<QWidget>("m_pLineInstallMode")->isHidden());
    EXPECT_FALSE(find<QWidget>("m_pGbxInstallMode")->isHidden());
    // None of the child dialogs shows by itself.
    for (QDialog* child : dialog->findChildren<QDialog*>()) {
        EXPECT_FALSE(child->isVisible()) << child->metaObject()->className();
    }
}

TEST_F(ConfigFrame, UniqueIdGroupShowsOnlyWhenTheSettingsAllowIt) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        bool shown;
    };
    const std::vector<Case> cases{
        {"absent", [] { systemSettings()->remove(QStringLiteral("window/CouldSetID")); }, false},
        {"false", [] { systemSettings()->setValue(QStringLiteral("window/CouldSetID"), false); },
         false},
        {"true", [] { systemSettings()->setValue(QStringLiteral("window/CouldSetID"), true); },
         true},
    };
    // The dialog is built anew after each change of the setting, so each case tests what a newly
    // started dialog shows. An absent setting has to act like false.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        openDialog();
        EXPECT_EQ(!find<QGroupBox>("m_pGbxDeviceID")->isHidden(), c.shown);
        EXPECT_EQ(!find<QWidget>("m_pLineDeviceID")->isHidden(), c.shown);
    }
    // The settings outlast the test; removing the key returns to the absent case for the tests
    // that follow.
    systemSettings()->remove(QStringLiteral("window/CouldSetID"));
}

// Runs every action twice, with no device selected and with an id that is not linked. Each must
// end in exactly one warning box and no write frame. The file and factory-restore buttons are held
// to the same rule as the parameter writes.
TEST_F(ConfigFrame, EveryWriteAsksForASelectedAndConnectedDeviceFirst) {
    struct Action {
        const char* what;
        int page;
        std::function<void()> act;
    };
    // The lambdas look their widget up when they run, not when the list is made. That lets the
    // list outlive the openDialog below, which destroys the widgets of the previous dialog.
    const std::vector<Action> actions{
        {"network addresses", 0, [&] { click(find<QPushButton>("m_pBtnSetEthernetParam")); }},
        {"Modbus address", 0, [&] { commit(find<KVSpinBox>("m_pSbxModbusAddr"), "9"); }},
        {"baud rate", 0, [&] { chooseRow(find<QComboBox>("m_pCbxBaudRate"), 3); }},
        {"RS-485 termination", 0,
         [&] { toggle(find<SwitchButton>("m_pSbtnRS485ResistanceEnable")); }},
        {"trigger source", 1, [&] { chooseRow(find<QComboBox>("m_pCbxSyncTrigSource"), 2); }},
        {"SYNC termination", 1, [&] { toggle(find<SwitchButton>("m_pSbtnPortResistanceEnable")); }},
        {"SYNC port mode", 1, [&] { chooseRow(find<QComboBox>("m_pCbxSyncPortMode"), 1); }},
        {"counter reset", 1,
         [&] { click(find<QPushButton>("m_pBtnResetSyncPortTriggerCounter")); }},
        {"host ticks", 1, [&] { commit(find<KVSpinBox>("m_pSbxSyncHostSampleTick"), "2"); }},
        {"local tick", 1, [&] { commit(find<KVSpinBox>("m_pSbxSyncLocalSampleTick"), "2"); }},
        {"NPN input", 2, [&] { chooseRow(find<QComboBox>("m_pCbxNPNInputFunc"), 1); }},
        {"NPN output", 2, [&] { chooseRow(find<QComboBox>("m_pCbxNPNOutputFuncCH1"), 1); }},
        {"analog output", 3, [&] { click(find<QPushButton>("m_pBtnSetAnalogOutputSetting1")); }},
        {"hold time", 3, [&] { commit(find<KVSpinBox>("m_pSbxDigitalHoldTime1"), "8"); }},
        {"comparator limits", 3, [&] { click(find<QPushButton>("m_pBtnSetComparerSetting1")); }},
        {"comparator enable", 3, [&] { chooseRow(find<QComboBox>("m_pCbxComparerPolar1"), 1); }},
        {"save file", 4, [&] { click(find<QPushButton>("m_pBtnSaveDeviceConfigToFile")); }},
        {"read file", 4, [&] { click(find<QPushButton>("m_pBtnReadDeviceConfigFromFile")); }},
        {"factory restore", 4, [&] { click(find<QPushButton>("m_pBtnRestoreFactorySetting")); }},
    };
    struct Device {
        int id;
        QString message;
    };
    // -1 stands for no selection; deviceId() + 76 is a selected id that no controller of this
    // suite is linked under, which must give the other message.
    for (const Device& device :
         {Device{-1, "请先选择设备"}, Device{deviceId() + 76, "设备未连接"}}) {
        currentDevice()->currentDeviceId = device.id;
        openDialog();
        for (const Action& action : actions) {
            SCOPED_TRACE(std::string(action.what) + " with device " + std::to_string(device.id));
            // Boxes and frames are cleared for each action, so the count of one below belongs to
            // this action alone.
            answers->seen.clear();
            controller().clearFrameLog();
            showPage(action.page);
            action.act();
            // An assertion, because the next lines read seen[0], which does not exist if no box
            // came up.
            ASSERT_EQ(answers->seen.size(), 1u);
            EXPECT_EQ(answers->seen[0].text, device.message);
            EXPECT_EQ(answers->seen[0].title, QStringLiteral("警告"));
            EXPECT_TRUE(answers->seen[0].hasParent);
            EXPECT_EQ(allWrites(), 0u);
        }
    }
}

// openDialog has already shown the dialog with the controller current. Calling show() again after
// the id changes has to bring the title and the four labels up to date.
TEST_F(ConfigFrame, HeaderNamesTheCurrentDeviceOrNone) {
    currentDevice()->currentDeviceId = -1;
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("当前设备: 无"));
    for (const char* name :
         {"m_pLblHardwareVersion", "m_pLblSoftwareVersion", "m_pLblCMOSModel", "m_pLblUDID"}) {
        EXPECT_EQ(find<QLabel>(name)->text(), kNoValue) << name;
    }

    currentDevice()->currentDeviceId = deviceId();
    dialog->show();
    const zrqvsim::ControllerRecord record = controller().record();
    EXPECT_EQ(dialog->windowTitle(),
              QStringLiteral("当前设备: %1").arg(QString::fromStdString(record.serialText())));
    EXPECT_EQ(find<QLabel>("m_pLblSoftwareVersion")->text(), QStringLiteral("%1.%2.%3.%4")
                                                                 .arg(record.softwareVersion[0])
                                                                 .arg(record.softwareVersion[1])
                                                                 .arg(record.softwareVersion[2])
                                                                 .arg(record.softwareVersion[3]));
    // The hardware label is filled from fpgaVersion, not from hardwareVersion, and each byte is in
    // hex without padding: 0x1f reads 1f. The software label above prints its bytes in decimal.
    EXPECT_EQ(find<QLabel>("m_pLblHardwareVersion")->text(),
              QStringLiteral("%1.%2.%3.%4")
                  .arg(record.fpgaVersion[0], 0, 16)
                  .arg(record.fpgaVersion[1], 0, 16)
                  .arg(record.fpgaVersion[2], 0, 16)
                  .arg(record.fpgaVersion[3], 0, 16));
    EXPECT_EQ(find<QLabel>("m_pLblCMOSModel")->text(), QString::number(record.cmosModel));
    EXPECT_EQ(find<QLabel>("m_pLblUDID")->text(), QString::number(deviceId()));

    // A reload of the configuration refreshes the header as well.
    currentDevice()->currentDeviceId = -1;
    // The title is checked straight after the emit with no event processing between, so the
    // refresh has to happen within the signal call.
    emit ZRQVGlobalSignalSender::instance()->deviceChanged();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("当前设备: 无"));
}

TEST(ConfigTextHelpers, VersionsAndAddressesReadLowestByteFirst) {
    EXPECT_EQ(ZRQVConfigDlg::formatVersion(0x04030201u), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(ZRQVConfigDlg::formatVersion(0xFF00100Au), QStringLiteral("10.16.0.255"));
    EXPECT_EQ(ZRQVConfigDlg::formatIPv4(ZRQV_IPAddr{{192, 168, 0, 10}}),
              QStringLiteral("192.168.0.10"));

    struct Case {
        const char* text;
        std::array<std::uint8_t, 4> octets;
    };
    // Anything but four parts gives all zeros. With four parts each stands alone: 300 keeps its
    // low byte, 300 - 256 = 44, while an empty part or a letter reads 0, so 1..x.4 becomes
    // 1.0.0.4.
    for (const Case& c : {Case{"192.168.0.10", {192, 168, 0, 10}}, Case{"192.168.0", {0, 0, 0, 0}},
                          Case{"1.2.3.4.5", {0, 0, 0, 0}}, Case{"1.2.3.300", {1, 2, 3, 44}},
                          Case{"1..x.4", {1, 0, 0, 4}}, Case{"", {0, 0, 0, 0}}}) {
        SCOPED_TRACE(c.text);
        const ZRQV_IPAddr address = ZRQVConfigDlg::parseIPv4(QString::fromLatin1(c.text));
        EXPECT_EQ((std::array<std::uint8_t, 4>{address.octets[0], address.octets[1],
                                               address.octets[2], address.octets[3]}),
                  c.octets);
    }
}

TEST_F(ConfigFrame, CurrentPageIsKeptWhileOpenAndAcrossRestarts) {
    dialog.reset();
    // Deleted only once the dialog is gone, so that nothing the old dialog stores on its way out
    // can bring the file back.
    QFile::remove(QStringLiteral("cfg/cfgDlg.wsr"));
    openDialog();
    auto* tabs = find<QTabWidget>("m_pTwConfig");
    // With no stored page the dialog opens on the last of its six, index 5. The same index below
    // therefore means that a stored value was ignored.
    EXPECT_EQ(tabs->currentIndex(), 5);

    tabs->setCurrentIndex(2);
    click(find<QPushButton>("m_pBtnBackToMain"));
    EXPECT_FALSE(dialog->isVisible());
    dialog->show();
    // Still the same dialog, so tabs is valid here. The openDialog below destroys it, and from
    // then on the tab widget has to be looked up again.
    EXPECT_EQ(tabs->currentIndex(), 2);

    openDialog();  // the old dialog goes, as with the main window at exit
    EXPECT_EQ(find<QTabWidget>("m_pTwConfig")->currentIndex(), 2);

    // A page index that no longer exists, and a file of another kind, change nothing.
    dialog.reset();
    {
        // Writes a well-formed state file for a tab widget of the same object name, but with nine
        // pages and page 8 current. The dialog has only indexes 0 to 5, so it must fall back to
        // its default.
        QTabWidget nine;
        nine.setObjectName(QStringLiteral("m_pTwConfig"));
        for (int i = 0; i < 9; ++i) {
            nine.addTab(new QWidget, QString::number(i));
        }
        nine.setCurrentIndex(8);
        KVWidgetStateReserveBinary store;
        store.addWidgets({&nine});
        store.setFilePath(QStringLiteral("cfg/cfgDlg.wsr"));
        ASSERT_TRUE(store.save());
    }
    openDialog();
    EXPECT_EQ(find<QTabWidget>("m_pTwConfig")->currentIndex(), 5);
    dialog.reset();
    {
        // The file object closes at the end of this block, so the text is on disk before
        // openDialog builds the dialog that meets it.
        QFile file(QStringLiteral("cfg/cfgDlg.wsr"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a widget state file");
    }
    openDialog();
    EXPECT_EQ(find<QTabWidget>("m_pTwConfig")->currentIndex(), 5);
}

TEST_F(ConfigFrame, LanguageChangeKeepsTheCurrentDeviceInTheTitle) {
    dialog->show();
    const QString serial = QString::fromStdString(controller().record().serialText());
    // The dialog stays open through the switch: its tab titles must be translated in place, the
    // serial number must survive in the title, and the count must stay at six, so that no removed
    // page comes back with the new texts.
    ASSERT_TRUE(AppLanguage::set(Language::English));
    EXPECT_TRUE(dialog->windowTitle().contains(serial)) << dialog->windowTitle().toStdString();
    EXPECT_EQ(find<QTabWidget>("m_pTwConfig")->tabText(0), QStringLiteral("Communication"));
    EXPECT_EQ(find<QTabWidget>("m_pTwConfig")->count(), 6);
    // Chinese is also what the other tests compare their titles and messages with, so the test
    // must end in it.
    ASSERT_TRUE(AppLanguage::set(Language::Chinese));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("当前设备: %1").arg(serial));
}

// Every visible page and the factory-restore question in the three languages, for a person to
// look at. The program chooses its language before it builds its windows, so the dialog is built
// anew for each language.
TEST_F(ConfigFrame, ScreensOfEveryVisiblePage) {
    // Makes the unique-id group appear in the pictures; without the setting it is hidden.
    systemSettings()->setValue(QStringLiteral("window/CouldSetID"), true);
    for (Language language : AppLanguage::all()) {
        ASSERT_TRUE(AppLanguage::set(language));
        openDialog();
        const QString suffix = AppLanguage::suffix(language);
        auto* tabs = find<QTabWidget>("m_pTwConfig");
        for (int page = 0; page < tabs->count(); ++page) {
            tabs->setCurrentIndex(page);
            processEventsFor(20);
            // saveScreenshot gives back an empty string when no picture was saved, so this is the
            // only thing checked about a page here.
            EXPECT_FALSE(saveScreenshot(dialog.get(),
                                        QStringLiteral("config_page%1_%2").arg(page).arg(suffix))
                             .isEmpty());
            // The long pages scroll: their lower part as well.
            if (auto* area = tabs->widget(page)->findChild<QScrollArea*>()) {
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
                processEventsFor(20);
                EXPECT_FALSE(
                    saveScreenshot(dialog.get(),
                                   QStringLiteral("config_page%1_%2_lower").arg(page).arg(suffix))
                        .isEmpty());
            }
        }

        // The question before a factory restore, answered with Cancel.
        auto* restore = find<QPushButton>("m_pBtnRestoreFactorySetting");
        // Finds the page by the button it holds rather than by a fixed index, and makes it current
        // so that the button can take a real click.
        for (int page = 0; page < tabs->count(); ++page) {
            if (tabs->widget(page)->isAncestorOf(restore)) {
                tabs->setCurrentIndex(page);
            }
        }
        // Keeps the question open for a second before it is answered. The timer below looks every
        // 20 ms, so it has about fifty chances to take the picture.
        answers->setHoldMs(1000);
        // The answer is matched by button text, which follows the language, hence the translation.
        // Cancel leaves the controller's settings in place for the next language.
        answers->queueButton(QCoreApplication::translate("ZRQVConfigDlg", "取消"));
        QString question;
        QTimer shooter;
        QObject::connect(&shooter, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The empty check limits this to one picture, although the timer keeps firing while
            // the box is held open.
            if (box != nullptr && box->isVisible() && question.isEmpty()) {
                question =
                    saveScreenshot(box, QStringLiteral("config_restore_question_%1").arg(suffix));
            }
        });
        shooter.start(20);
        // The question opens and is answered inside this call. The timer can still fire meanwhile
        // because the modal box runs its own event loop.
        QTest::mouseClick(restore, Qt::LeftButton);
        shooter.stop();
        answers->setHoldMs(0);
        EXPECT_FALSE(question.isEmpty());
    }
    systemSettings()->remove(QStringLiteral("window/CouldSetID"));
    ASSERT_TRUE(AppLanguage::set(Language::Chinese));
}

}  // namespace
