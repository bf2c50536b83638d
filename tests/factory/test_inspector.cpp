// The factory inspector against a simulated controller: the one-click self-check of a
// controller in factory state and with deviations, the report folder with its configuration
// file and PDF, a report from a configuration file, and the failures on the way.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

#include "../utilities/QtTestPrinters.h"
#include "AppSimulatorSession.h"
#include "AppTestSupport.h"
#include "DialogSession.h"
#include "FactoryTestSupport.h"
#include "KVFilePathReserve.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVFactorySettingInspector.h"
#include "ZRQVProtocolImpl.h"

namespace {

constexpr int kDeviceId = 0x11300001;  // 288358401
const char* const kSerial = "C0126307005SSASS";

// Puts only these fields into factory state; anything else in the record, such as uniqueId, keeps
// its current value. The self-check passes with these values: 35000 for range 3, for example, lies
// inside [30000,40000], the offset bounds the check applies to chip model 1.
void factoryState(zrqvsim::ControllerRecord& r) {
    r.setSerialText(kSerial);
    r.ipAddress = {192, 168, 0, 10};
    r.lightSource = 1;
    r.cmosModel = 0;
    r.samplingInterval = 15;
    r.maps = {};
    r.timeDomainMode = 0;
    r.syncTriggerSource = 0;
    r.installMode = 0;
    r.analogChipModel = 1;
    r.analogCorrections[3] = {62000, 35000};
    r.analogCorrections[4] = {45000, 45000};
}

// Runs the real dialog against one simulated controller that is started once and shared by all
// tests of the suite. The controller's record, faults and calibration table therefore outlive a
// test. SetUp resets the first two, and a test that uploads another table has to put a usable one
// back itself. The dialog and the report root are new for each test.
class Inspector : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        AppSessionOptions options;
        zrqvsim::ControllerConfig config;
        config.deviceId = kDeviceId;
        config.serialNumber = kSerial;
        options.configs = {config};
        // The report opens its template in the working directory, as the installed program has it.
        QDir().mkpath(QStringLiteral("Resources/cfg"));
        // QFile::copy does not overwrite, so a template left by an earlier run has to go first or
        // the copy below fails.
        QFile::remove(QStringLiteral("Resources/cfg/ZRE-Factory-Setting-Table.dotx"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(":/Resources/cfg/ZRE-Factory-Setting-Table.dotx"),
                                QStringLiteral("Resources/cfg/ZRE-Factory-Setting-Table.dotx")));
        std::string error;
        ASSERT_TRUE(session().start(options, &error)) << error;
        // The record is in factory state before the connection is made, so the link starts out on
        // these values.
        session().controller(0).updateRecord(factoryState);
        ASSERT_EQ(session().connect(0), ZRQV_SUCCESS);
        links = std::make_unique<DialogSession>();
    }
    static void TearDownTestSuite() {
        // Deselects the device first, then drops the session that holds the link, and stops the
        // simulator last, the reverse of the order in which SetUpTestSuite built them.
        currentDevice()->currentDeviceId = -1;
        links.reset();
        session().stop();
    }
    static AppSimulatorSession& session() { return AppSimulatorSession::shared(); }
    // The program's session, which holds the link the inspector checks.
    static inline std::unique_ptr<DialogSession> links;

    void SetUp() override {
        setRecord(factoryState);
        // A fault stays set on the shared controller after the test that set it, so it is cleared
        // here before the dialog runs its first check.
        session().controller(0).clearFaults();
        currentDevice()->currentDeviceId = kDeviceId;
        dialog = std::make_unique<ZRQVFactorySettingInspector>();
        // The save folder is looked up by the dialog's object name. Entering the temporary
        // directory under that name sends the reports there without opening the folder dialog.
        KVFilePathReserve::instance().folders[dialog->objectName()] = reports.path();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    void TearDown() override { dialog.reset(); }

    // Changes the controller and lets the SDK read all its parameters again.
    static void setRecord(const std::function<void(zrqvsim::ControllerRecord&)>& change) {
        session().controller(0).updateRecord([&](zrqvsim::ControllerRecord& r) {
            factoryState(r);
            change(r);
        });
        ASSERT_EQ(sdkInstance()->GetAllDeviceParam(kDeviceId), ZRQV_SUCCESS);
    }
    QStringList logLines() const {
        return dialog->findChild<QPlainTextEdit*>(QStringLiteral("m_pTxtLog"))
            ->toPlainText()
            .split(u'\n', Qt::SkipEmptyParts);
    }
    // The log lines without their time stamps.
    QStringList messages() const {
        QStringList out;
        for (const QString& line : logLines()) {
            // A time stamp such as "2026-03-07 10:00:00.000 " takes 10 characters for the date, 1
            // space, 12 for the time and 1 more space, 24 in all. A change of the stamp format
            // shifts the cut and breaks the text comparisons in most tests here.
            out.append(line.mid(24));
        }
        return out;
    }
    // Finds the button by its object name, so renaming it in the form breaks the tests at run time
    // and not at compile time. A MessageBoxAnswerer or FileDialogAnswerer has to exist before this
    // call, since the dialogs it answers can open while the click is still being handled.
    void click(const char* button) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(button)),
                          Qt::LeftButton);
    }
    // The report folders made so far.
    QStringList reportFolders() const {
        return QDir(reports.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // Sorted by name, which lets tests compare the complete list; a leftover intermediate file
    // makes the comparison fail.
    QStringList filesIn(const QString& folder) const {
        return QDir(reports.filePath(folder)).entryList(QDir::Files, QDir::Name);
    }

    // GoogleTest builds a new fixture object for each test, so this directory starts empty and is
    // deleted with the fixture. That is why tests can expect exact folder counts.
    QTemporaryDir reports;
    std::unique_ptr<ZRQVFactorySettingInspector> dialog;
};

TEST_F(Inspector, ACleanControllerGetsBothClosingLinesAndAReportFolder) {
    dialog->findChild<QLineEdit*>(QStringLiteral("m_pLedtInspector"))
        ->setText(QStringLiteral("王工"));
    MessageBoxAnswerer boxes(MessageBoxAnswerer::pressing(QStringLiteral("确定")));
    click("m_pBtnCheckFactorySetting");
    // One box means the "generate anyway?" question was not asked; it appears only when the check
    // has findings.
    ASSERT_EQ(boxes.count(), 1);  // only the install-mode question
    EXPECT_TRUE(boxes.texts.first().contains(QStringLiteral("{垂直安装}")));

    const QStringList lines = messages();
    ASSERT_GE(lines.size(), 4) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("查验完成"));
    EXPECT_EQ(lines[1], QStringLiteral("未发现参数异常"));
    EXPECT_EQ(lines.last(), QStringLiteral("生成完成"));
    for (const QString& line : logLines()) {
        EXPECT_TRUE(QRegularExpression(
                        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "))
                        .match(line)
                        .hasMatch())
            << line.toStdString();
    }

    const QStringList folders = reportFolders();
    ASSERT_EQ(folders.size(), 1);
    // The folder name is the serial number followed by a four-digit year and five two-digit
    // groups, for example C0126307005SSASS-2026-03-07-10-00-00.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^C0126307005SSASS-\\d{4}(-\\d\\d){5}$"))
                    .match(folders.first())
                    .hasMatch())
        << folders.first().toStdString();
    EXPECT_EQ(filesIn(folders.first()),
              (QStringList{QStringLiteral("config.dat"), QStringLiteral("配置表.pdf")}));
    QFile config(reports.filePath(folders.first() + QStringLiteral("/config.dat")));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_TRUE(config.readAll().startsWith("KELVAROTHZRQV"));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("pic/calibration_data.png")));

    const QString pdf = reports.filePath(folders.first() + QStringLiteral("/配置表.pdf"));
    const QString text = pdfText(pdf);
    // Each text comes from a different source: the record's serial number, the device id in
    // decimal, the name typed into the dialog, the address, the name of sampling interval 15, and
    // the slope of analog range 3.
    for (const QString& expected :
         {QString::fromLatin1(kSerial), QStringLiteral("288358401"), QStringLiteral("王工"),
          QStringLiteral("192.168.0.10"), QStringLiteral("32US"), QStringLiteral("62000")}) {
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString();
    }
    QProcess images;
    images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    ASSERT_TRUE(images.waitForFinished(60000));
    // pdfimages -list prints two header lines and then one line per image, so three line ends mean
    // exactly one picture.
    EXPECT_EQ(QString::fromUtf8(images.readAll()).count(QStringLiteral("\n")), 3)
        << "the header lines and the curve picture";

    // Pages for a person to look at.
    QDir().mkpath(QStringLiteral(APPTEST_SCREENS_DIR));
    // The results of both pdftoppm calls are ignored: a page that cannot be drawn does not fail
    // the test.
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-png"), pdf,
                       QStringLiteral(APPTEST_SCREENS_DIR "/report_page")});
    // The small print of the calibration values, close up.
    QProcess::execute(
        QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-f"), QStringLiteral("2"),
         QStringLiteral("-l"), QStringLiteral("2"), QStringLiteral("-x"), QStringLiteral("150"),
         QStringLiteral("-y"), QStringLiteral("1200"), QStringLiteral("-W"), QStringLiteral("900"),
         QStringLiteral("-H"), QStringLiteral("300"), QStringLiteral("-png"), pdf,
         QStringLiteral(APPTEST_SCREENS_DIR "/report_values")});
}

// Each case changes one field and expects exactly one warning. Pressing 取消 answers both questions:
// the first answer keeps 查验完成 out of the log, the second stops the report.
TEST_F(Inspector, EveryDeviationIsLoggedAsAWarningAndTheRunCanBeStopped) {
    struct Case {
        const char* what;
        std::function<void(zrqvsim::ControllerRecord&)> change;
        const char* warning;
    };
    const Case cases[] = {
        {"light off", [](auto& r) { r.lightSource = 0; }, "光源关闭"},
        {"125 us on CMOS 0", [](auto& r) { r.samplingInterval = 21; }, "采样间隔不为32us"},
        {"NPN trigger", [](auto& r) { r.syncTriggerSource = 2; }, "采集触发源不为内部触发"},
        {"other address",
         [](auto& r) {
             r.ipAddress = {192, 168, 0, 11};
         },
         "IP地址不为192.168.0.10"},
        {"+/-10 V offset",
         [](auto& r) {
             // 40001 is one above the upper bound of 40000, while the slope stays at its factory
             // value, so only the offset is reported.
             r.analogCorrections[3] = {62000, 40001};
         },
         "模拟+/- 10 V修正偏置为:40001,不在有效范围[30000,40000]内"},
    };
    for (const Case& c : cases) {
        setRecord(c.change);
        // One dialog serves all cases and its log keeps growing. Remembering the old length lets
        // the comparison see only the lines of the current click.
        const int before = logLines().size();
        MessageBoxAnswerer boxes(MessageBoxAnswerer::pressing(QStringLiteral("取消")));
        click("m_pBtnCheckFactorySetting");
        const QStringList lines = messages().mid(before);
        EXPECT_EQ(lines, QStringList{QStringLiteral("[warning] ") + QString::fromUtf8(c.warning)})
            << c.what;
        EXPECT_EQ(boxes.count(), 2) << c.what;  // install mode, then "generate anyway?"
        EXPECT_TRUE(dialog->anomalyFound());
    }
    // Checked once after all cases: a folder made by any of the five cancelled runs would still be
    // there.
    EXPECT_TRUE(reportFolders().isEmpty());
}

TEST_F(Inspector, AZeroCalibrationTableIsFound) {
    ZRQV_SensorCalibrationTable zero{};
    ASSERT_EQ(sdkInstance()->UploadCalibrationTable(kDeviceId, ZRQV_INSTALL_VERTICAL, zero),
              ZRQV_SUCCESS);
    MessageBoxAnswerer boxes(MessageBoxAnswerer::pressing(QStringLiteral("取消")));
    click("m_pBtnCheckFactorySetting");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("[warning] 标定表数据为0")});
    session().controller(0).updateRecord([](auto&) {});
    // Puts a usable table back, because the table is not part of factoryState and the zeros would
    // give later tests an extra finding. The values rise from 0 to 511 * 0.002 = 1.022, far above
    // the 1e-5 below which a table counts as zero.
    ZRQV_SensorCalibrationTable plausible{};
    for (int i = 0; i < 512; ++i) {
        plausible.values[i] = i * 0.002;
    }
    ASSERT_EQ(sdkInstance()->UploadCalibrationTable(kDeviceId, ZRQV_INSTALL_VERTICAL, plausible),
              ZRQV_SUCCESS);
}

// The install-mode answer affects only the closing line. It is not a finding, so no second
// question follows; if one did, the same 取消 would stop the report and the folder count would be 0.
TEST_F(Inspector, CancellingTheInstallModeQuestionOfACleanRunStillMakesTheReport) {
    MessageBoxAnswerer boxes(MessageBoxAnswerer::pressing(QStringLiteral("取消")));
    click("m_pBtnCheckFactorySetting");
    const QStringList lines = messages();
    EXPECT_FALSE(lines.contains(QStringLiteral("查验完成")));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("生成完成"));
    EXPECT_EQ(reportFolders().size(), 1);
}

TEST_F(Inspector, AFailedTableDownloadKeepsTheConfigurationFileAndMakesNoReport) {
    zrqvsim::CommandFault refuse;
    refuse.status = 1;
    // Refusing this one command makes the calibration table unreadable while saving the
    // configuration still works. The table is needed twice, so the failure shows first as a
    // finding and then, after 确定, as an error box that ends the report.
    session().controller(0).setFault(0x0C11, refuse);
    MessageBoxAnswerer boxes(MessageBoxAnswerer::pressing(QStringLiteral("确定")));
    click("m_pBtnCheckFactorySetting");
    const QStringList lines = messages();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("[warning] 标定表读取失败")));
    EXPECT_FALSE(lines.contains(QStringLiteral("生成完成")));
    ASSERT_EQ(boxes.count(), 3);  // install mode, "generate anyway?", the download failure
    EXPECT_EQ(boxes.texts.last(), errCodeToString(-1));
    const QStringList folders = reportFolders();
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(filesIn(folders.first()), QStringList{QStringLiteral("config.dat")});
}

TEST_F(Inspector, NoSelectedDeviceShowsAWarningAndLogsNothing) {
    currentDevice()->currentDeviceId = -1;
    MessageBoxAnswerer boxes;
    click("m_pBtnCheckFactorySetting");
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("请先选择设备")});
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(Inspector, AReportFromAFileShowsThatFilesControllerWithoutACurve) {
    // Changes the record directly and not through setRecord, which would read the parameters
    // again. The saved file still has to contain the new serial number and id, as the checks below
    // show.
    session().controller(0).updateRecord([](zrqvsim::ControllerRecord& r) {
        r.setSerialText("P2B25C31999RUTDS");
        r.uniqueId = 0x2B000042;  // 721420354
    });
    const QString file = reports.filePath(QStringLiteral("saved.dat"));
    ASSERT_EQ(sdkInstance()->SaveDeviceConfigToFile(kDeviceId, QFile::encodeName(file).constData()),
              ZRQV_SUCCESS);
    // Returns the controller to its factory serial number, so P2B25C31999RUTDS in the folder name
    // can only come from the file.
    setRecord([](auto&) {});
    // Earlier tests leave this picture in the working directory, where it would still lie while
    // this report is made.
    QFile::remove(QStringLiteral("pic/calibration_data.png"));

    FileDialogAnswerer chooser(file);
    click("m_pBtnReadConfig");
    ASSERT_EQ(chooser.answered, 1);
    EXPECT_EQ(messages().last(), QStringLiteral("生成完成"));
    const QStringList folders = reportFolders();
    ASSERT_EQ(folders.size(), 1);
    EXPECT_TRUE(folders.first().startsWith(QStringLiteral("P2B25C31999RUTDS-")));
    // No config.dat here: a report made from a file does not save the controller's configuration
    // beside it.
    EXPECT_EQ(filesIn(folders.first()), QStringList{QStringLiteral("配置表.pdf")});
    const QString pdf = reports.filePath(folders.first() + QStringLiteral("/配置表.pdf"));
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("721420354")));
    EXPECT_FALSE(text.contains(QStringLiteral("288358401")));
    QProcess images;
    images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    ASSERT_TRUE(images.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(images.readAll()).count(QStringLiteral("\n")), 2) << "no picture";
}

TEST_F(Inspector, AForeignFileIsRefusedWithTheSdkText) {
    const QString file = reports.filePath(QStringLiteral("foreign.dat"));
    QFile foreign(file);
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("NOT A CONFIGURATION FILE AT ALL");
    // Closing writes out the buffered bytes, so the dialog reads the complete file.
    foreign.close();
    FileDialogAnswerer chooser(file);
    MessageBoxAnswerer boxes;
    click("m_pBtnReadConfig");
    EXPECT_EQ(boxes.texts, QStringList{errCodeToString(-19)});
    EXPECT_TRUE(reportFolders().isEmpty());
}

TEST_F(Inspector, CancellingTheFolderDialogKeepsTheFolderAndLogsNothing) {
    // The empty path stands for a cancelled dialog.
    FileDialogAnswerer cancel(QString{});
    click("m_pBtnGetSavePath");
    EXPECT_EQ(cancel.answered, 1);
    EXPECT_EQ(KVFilePathReserve::instance().getPath(dialog->objectName()), reports.path());
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(Inspector, AReportThatCannotBeConvertedSaysSoInsteadOfComplete) {
    // The variable chooses the converter program. It is pointed at a path in a folder that does
    // not exist, so the conversion cannot start.
    const QByteArray old = qgetenv("BREVANTA_SOFFICE");
    qputenv("BREVANTA_SOFFICE",
            QFile::encodeName(reports.filePath(QStringLiteral("none/soffice"))));
    MessageBoxAnswerer boxes(MessageBoxAnswerer::pressing(QStringLiteral("确定")));
    click("m_pBtnCheckFactorySetting");
    // Restored before the first ASSERT, since a failing ASSERT leaves the function and later tests
    // would inherit the missing converter. An empty value counts as not set, as qgetenv returns an
    // empty array for both.
    if (old.isEmpty()) {
        qunsetenv("BREVANTA_SOFFICE");
    } else {
        qputenv("BREVANTA_SOFFICE", old);
    }
    // The failure is shown in a box as well as logged.
    const auto failureBoxes = [&] {
        // Picks the failure boxes by the start of their text, because the list also holds the
        // install-mode question.
        return std::count_if(boxes.texts.begin(), boxes.texts.end(), [](const QString& text) {
            return text.startsWith(QStringLiteral("生成出厂报告失败："));
        });
    };
    // The failure can arrive after the click has returned, so the event loop keeps running for up
    // to 15 seconds until the box is there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return failureBoxes() > 0; }, 15000));
    EXPECT_EQ(failureBoxes(), 1);
    const QStringList lines = messages();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_FALSE(lines.contains(QStringLiteral("生成完成")));
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("[warning] 生成出厂报告失败：")))
        << lines.last().toStdString();
    EXPECT_TRUE(lines.last().contains(QStringLiteral("LibreOffice")));
    const QStringList folders = reportFolders();
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(filesIn(folders.first()),
              QStringList{QStringLiteral("config.dat")});  // no .docx left
    // A failed run has to leave the dialog usable, so the buttons must be enabled again.
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    }
}

TEST_F(Inspector, ASerialNumberNamesOneFolderInsideTheReportRoot) {
    for (const QString& serial :
         {QStringLiteral("../../etc/x"), QStringLiteral("a\\b:c"), QStringLiteral("/abs")}) {
        // cleanPath resolves any ".." still in the result. If "../../etc/x" were joined to the
        // root /tmp/r unchanged, the folder would become /etc/x and its parent would no longer be
        // the root.
        const QString folder = QDir::cleanPath(dialog->reportFolder(serial));
        EXPECT_EQ(QFileInfo(folder).dir().absolutePath(), QDir(reports.path()).absolutePath())
            << folder.toStdString();
    }
}

// Needs no controller and so does not use the fixture. The language is set before each dialog is
// built, and two log lines are written directly so that the screenshot shows a filled log.
TEST(InspectorScreens, InEveryLanguage) {
    for (Language language : AppLanguage::all()) {
        ASSERT_TRUE(AppLanguage::set(language));
        ZRQVFactorySettingInspector dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.findChild<QLineEdit*>(QStringLiteral("m_pLedtInspector"))
            ->setText(QStringLiteral("Wang"));
        dialog.logWarning(QCoreApplication::translate("ZRQVFactorySettingInspector", "光源关闭"));
        emit dialog.sendLog(QCoreApplication::translate("ZRQVFactorySettingInspector", "查验完成"));
        EXPECT_FALSE(
            saveScreenshot(&dialog, "inspector_" + AppLanguage::suffix(language)).isEmpty());
    }
    // Back to Chinese, because the other tests compare Chinese texts.
    AppLanguage::set(Language::Chinese);
}

}  // namespace
