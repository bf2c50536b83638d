// The pages the configuration dialog builds but never shows (internal, factory, test) and the
// test dialog, reached through the object tree: each page is put back into the tab widget here so
// it can be driven with real events and looked at. Against a simulated controller: what the
// writes leave in its record, what reads print, what the operator is told.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>

#include <unistd.h>
#include <cstdio>
#include <string>

#include "AppTestSupport.h"
#include "ConfigDialogFixture.h"
#include "KVBetaSerialNumberDlg.h"
#include "KVDoubleSpinBox.h"
#include "SwitchButton.h"
#include "ZRQVAcquisitionSession.h"
#include "ZRQVAnalogCalibDlg.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVCurveBaseDlg.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVTestDlg.h"

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using namespace operatorActions;

// Command codes as they stand in request.code of a logged frame. They are handed to writes(),
// refuseWrites() and setFault() to pick out one command.
constexpr std::uint16_t kVersionInfo = 0x0000;
constexpr std::uint16_t kUniqueId = 0x0002;
constexpr std::uint16_t kSaturation = 0x0D3F;
constexpr std::uint16_t kIOLED = 0x0B3D;
constexpr std::uint16_t kExposure = 0x0D23;
constexpr std::uint16_t kSingleMeasurement = 0x0E01;

// Rows of the model combos: the three controller kinds come first.
constexpr int kRowModel17 = 3;
// Rows do not follow the model numbers one for one: counting on from model 17 in row 3 would put
// 43 in row 29, but it is in row 21.
constexpr int kRowModel43 = 21;

// What the program writes to standard output while it lives.
class StdoutCapture {
  public:
    // Redirects descriptor 1 rather than a stream object, so it catches what is printed by
    // whatever means ends up there. The flush comes first, or text buffered earlier would land in
    // the capture. m_saved keeps the real output for finish().
    StdoutCapture() {
        std::fflush(stdout);
        m_file = std::tmpfile();
        m_saved = dup(STDOUT_FILENO);
        dup2(fileno(m_file), STDOUT_FILENO);
    }
    // Gives standard output back even when a test leaves the block before calling finish().
    ~StdoutCapture() { finish(); }
    // A copy would hold the same descriptor and file, and both objects would restore and close
    // them.
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Ends the capture and returns its text. A second call, such as the one from the destructor,
    // finds m_file null and only returns what was already read.
    std::string finish() {
        if (m_file != nullptr) {
            // Flushed while descriptor 1 still points at the file; after the dup2 the buffered
            // rest would go to the real output instead.
            std::fflush(stdout);
            dup2(m_saved, STDOUT_FILENO);
            close(m_saved);
            // The redirected writes moved the offset that m_file shares, so reading has to start
            // again from the beginning.
            std::rewind(m_file);
            char buffer[4096];
            std::size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0) {
                m_text.append(buffer, n);
            }
            std::fclose(m_file);
            m_file = nullptr;
        }
        return m_text;
    }

  private:
    std::FILE* m_file = nullptr;
    // Duplicate of the original standard output, held from the constructor until finish() puts it
    // back.
    int m_saved = -1;
    std::string m_text;
};

// Tests on the pages taken out of the tab widget. They share one controller whose record is preset
// to recognisable values, so a test that writes to that record has to restore what the others
// read.
class ConfigHidden : public ConfigDialogTest {
  protected:
    static void SetUpTestSuite() {
        startSession(1);
        // These numbers come back as expected texts further down: ROI 40 and 400, edge points 17,
        // filter width 4, hold points 250, and sampling interval 12, which one button prints as
        // 0C.
        session().controller(0).updateRecord([](zrqvsim::ControllerRecord& r) {
            r.hardwareVersion = 9;
            r.softwareVersion = {1, 1, 2, 13};
            r.fpgaVersion = {1, 0, 0, 0x1f};
            r.setSerialText("C112407005S");
            r.saturationThreshold = 3000;
            r.samplingInterval = 12;
            r.rois[0] = {40, 400, 0};
            r.mathSign1 = 0;
            r.mathSign2 = 1;
            r.syncHostMask = 3;
            r.syncHostMeasureType = 2;
            r.syncSlaveChoice = 1;
            r.npnTriggerMode = 1;
            r.npnTriggerLevel = 1;
            r.npnEdgePoints = 17;
            r.npnFilterWidth = 4;
            r.holdPoints = 250;
        });
        // startSession connected before the record was changed. Connecting again makes the SDK
        // read every parameter anew, so that it holds the values just set.
        ASSERT_EQ(connectController(0), ZRQV_SUCCESS);
    }

    // The base class opens the dialog with the controller current; the signal then makes it load
    // the controller's values. That reload also prints a block of debug lines, so the log is
    // cleared last and each test starts with an empty one.
    void SetUp() override {
        ConfigDialogTest::SetUp();
        emit ZRQVGlobalSignalSender::instance()->deviceChanged();
        processEventsFor(10);
        log->clear();
    }

    // Puts a removed page back as the last tab and makes it current.
    QWidget* showHiddenPage(const char* page, const char* title) {
        // Works because a page removed from a tab widget is not deleted: it stays in the dialog's
        // object tree, where findChild still reaches it.
        auto* tabs = find<QTabWidget>("m_pTwConfig");
        auto* widget = dialog->findChild<QWidget*>(QString::fromLatin1(page));
        EXPECT_NE(widget, nullptr) << page;
        // One hidden page at a time, as the dialog's six pages and that one.
        while (tabs->count() > 6 && tabs->widget(tabs->count() - 1) != widget) {
            tabs->removeTab(tabs->count() - 1);
        }
        // The page may still be the last tab from an earlier call in the same test. It is then
        // only made current, not added twice.
        int index = tabs->indexOf(widget);
        if (index < 0) {
            index = tabs->addTab(widget, QCoreApplication::translate("ZRQVConfigDlgClass", title));
        }
        tabs->setCurrentIndex(index);
        // Long texts wrap once the scroll area has settled its width.
        processEventsFor(150);
        return widget;
    }
    QWidget* showInternalPage() { return showHiddenPage("tab_4", "内部设置"); }
    QWidget* showFactoryPage() { return showHiddenPage("tab_7", "出厂设置"); }
    QWidget* showTestPage() { return showHiddenPage("tab_8", "测试"); }

    template <class T>
    T* onPage(QWidget* page, const char* name) {
        // Searches below the page, not the whole dialog, because names repeat: m_pBtnTest is a
        // button of the test page and also one of the test dialog.
        T* widget = page->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Sets the serial number and versions back to the suite's preset values, directly in the
    // simulated record. No command is sent, so nothing appears in the frame log, and the dialog's
    // fields stay as they are.
    void resetSerialAndVersions() {
        controller().updateRecord([](zrqvsim::ControllerRecord& r) {
            r.hardwareVersion = 9;
            r.softwareVersion = {1, 1, 2, 13};
            r.fpgaVersion = {1, 0, 0, 0x1f};
            r.setSerialText("C112407005S");
        });
    }

    // The lines written at debug level, in order, without their seven-character prefix "Debug: ".
    // Lines of other levels are left out.
    QStringList debugLines() const {
        QStringList lines;
        for (const QString& line : log->fileLines()) {
            if (line.startsWith(QLatin1String("Debug: "))) {
                lines.append(line.mid(7));
            }
        }
        return lines;
    }

    // Clicks the test page's button and waits up to ten seconds for the dialog. The result belongs
    // to the configuration dialog's object tree and is null if none was made, so callers assert on
    // it before use.
    ZRQVTestDlg* openTestDialog() {
        QWidget* page = showTestPage();
        click(onPage<QPushButton>(page, "m_pBtnTest"));
        auto* test = dialog->findChild<ZRQVTestDlg*>();
        EXPECT_NE(test, nullptr);
        if (test != nullptr) {
            waitUntil([test] { return test->isVisible(); }, 10000);
        }
        return test;
    }

    // The text the operator sees when the simulator refuses a command. It is taken when the
    // fixture is built, so it is in the language current at that moment; tests that switch
    // language have to return to Chinese.
    const QString refusedText = errCodeToString(PARAM_UNACCEPTED);
};

// ---- factory page ------------------------------------------------------------------------

TEST_F(ConfigHidden, SerialNumberAndUniqueIdAreComposedFromTheirFields) {
    QWidget* page = showFactoryPage();
    auto* sn = onPage<QLineEdit>(page, "m_pLedtSerialNumber");
    chooseRow(onPage<QComboBox>(page, "m_pCbxSensorTypeNameSN"), 0);
    chooseRow(onPage<QComboBox>(page, "m_pCbxSensorModelNameSN"), kRowModel17);
    commit(onPage<QSpinBox>(page, "m_pSbxSensorProductionYearSN"), "24");
    commit(onPage<QSpinBox>(page, "m_pSbxSensorProductionWeekSN"), "7");
    commit(onPage<QSpinBox>(page, "m_pSbxSensorIndexSN"), "5");
    chooseRow(onPage<QComboBox>(page, "m_pCbxSensorFeatureSN"), 0);
    // Letter C, model 17 as hex 11, year 24, week 7 as two digits, index 5 as three digits,
    // feature letter S: C 11 24 07 005 S.
    EXPECT_EQ(sn->text(), QStringLiteral("C112407005S"));
    chooseRow(onPage<QComboBox>(page, "m_pCbxSensorModelNameSN"), kRowModel43);
    // Only the model part changes: 43 is 2b in hex, in lower case.
    EXPECT_EQ(sn->text(), QStringLiteral("C2b2407005S"));
    chooseRow(onPage<QComboBox>(page, "m_pCbxSensorTypeNameSN"), 1);
    chooseRow(onPage<QComboBox>(page, "m_pCbxSensorFeatureSN"), 8);
    EXPECT_EQ(sn->text(), QStringLiteral("P2b2407005F"));

    auto* uniqueId = onPage<QLineEdit>(page, "m_pLedtDeviceID");
    chooseRow(onPage<QComboBox>(page, "m_pCbxSensorModelName"), kRowModel17);
    commit(onPage<QSpinBox>(page, "m_pSbxSensorProductionYear"), "24");
    commit(onPage<QSpinBox>(page, "m_pSbxSensorNumber"), "1");
    // The model sits from bit 24 up and the year from bit 17, with the number below: 17 x 16777216
    // = 285212672, 24 x 131072 = 3145728, and 1 make 288358401.
    EXPECT_EQ(uniqueId->text(), QStringLiteral("288358401"));
    EXPECT_TRUE(answers->seen.isEmpty());
    for (const zrqvsim::LoggedFrame& frame : controller().frameLog()) {
        EXPECT_NE(frame.request.flag, 0x10) << std::hex << frame.request.code;
    }
}

TEST_F(ConfigHidden, DecodingFillsTheComposersAndLeavesTheComposedTextsAlone) {
    QWidget* page = showFactoryPage();
    auto* sn = onPage<QLineEdit>(page, "m_pLedtSerialNumber");
    auto* type = onPage<QComboBox>(page, "m_pCbxSensorTypeNameSN");
    auto* model = onPage<QComboBox>(page, "m_pCbxSensorModelNameSN");
    auto* year = onPage<QSpinBox>(page, "m_pSbxSensorProductionYearSN");
    auto* week = onPage<QSpinBox>(page, "m_pSbxSensorProductionWeekSN");
    auto* index = onPage<QSpinBox>(page, "m_pSbxSensorIndexSN");
    auto* feature = onPage<QComboBox>(page, "m_pCbxSensorFeatureSN");
    struct Case {
        const char* sn;
        QString type;  // empty: no row
        int model;     // 0: no row
        int year, week, index;
        QString feature;
    };
    // Read by position: P, 2b = 43, 23, 52, 999, A. C11240 ends one digit into the week, which
    // then counts as missing and reads 0. In X992412345Z the letters and model hex 99 match no
    // row, yet year 24, week 12 and index 345 are still taken.
    for (const Case& c : {Case{"P2b2352999A", "P", 43, 23, 52, 999, "A"},
                          Case{"C112407005S", "C", 17, 24, 7, 5, "S"},
                          // Too short: the missing numbers read 0, the missing letter no row.
                          Case{"C11240", "C", 17, 24, 0, 0, ""},
                          // Letters and a model the tables do not have.
                          Case{"X992412345Z", "", 0, 24, 12, 345, ""}}) {
        SCOPED_TRACE(c.sn);
        // A marker text. Changing a composer field normally composes the number again, so the
        // marker survives only if decoding fills the fields without setting that off.
        sn->setText(QStringLiteral("unchanged"));
        // The slot is called by name through the meta-object system, so its name and its QString
        // argument must match exactly; a mismatch shows up only as failing checks below.
        QMetaObject::invokeMethod(dialog.get(), "onUpdateSerialNumber2Widget",
                                  Q_ARG(QString, QString::fromLatin1(c.sn)));
        // A combo box without a current row has no data to read, so index -1 is turned into the
        // empty text or the 0 that the cases use for "no row".
        EXPECT_EQ(type->currentIndex() < 0 ? QString() : type->currentData().toString(), c.type);
        EXPECT_EQ(model->currentIndex() < 0 ? 0 : model->currentData().toInt(), c.model);
        EXPECT_EQ(year->value(), c.year);
        EXPECT_EQ(week->value(), c.week);
        EXPECT_EQ(index->value(), c.index);
        EXPECT_EQ(feature->currentIndex() < 0 ? QString() : feature->currentData().toString(),
                  c.feature);
        EXPECT_EQ(sn->text(), QStringLiteral("unchanged"));
    }

    auto* uniqueId = onPage<QLineEdit>(page, "m_pLedtDeviceID");
    struct IdCase {
        int id;
        int model, year, index;
    };
    // The fields are eight bits of model from bit 24, seven bits of year from bit 17 and seventeen
    // bits of number. The last case fills year and number to their limits, 127 and 0x1FFFF =
    // 131071, to show that neither spills into its neighbour.
    for (const IdCase& c :
         {IdCase{288358401, 17, 24, 1},
          IdCase{static_cast<int>((17u << 24) | (100u << 17) | 5u), 17, 100, 5},
          IdCase{static_cast<int>((0x2Bu << 24) | (127u << 17) | 0x1FFFFu), 43, 127, 131071}}) {
        SCOPED_TRACE(c.id);
        uniqueId->setText(QStringLiteral("unchanged"));
        QMetaObject::invokeMethod(dialog.get(), "onUpdateDeviceID2Widget", Q_ARG(int, c.id));
        EXPECT_EQ(onPage<QComboBox>(page, "m_pCbxSensorModelName")->currentData().toInt(), c.model);
        EXPECT_EQ(onPage<QSpinBox>(page, "m_pSbxSensorProductionYear")->value(), c.year);
        EXPECT_EQ(onPage<QSpinBox>(page, "m_pSbxSensorNumber")->value(), c.index);
        EXPECT_EQ(uniqueId->text(), QStringLiteral("unchanged"));
    }
}

TEST_F(ConfigHidden, VersionAndSerialNumberWritesKeepTheVersionsNotEdited) {
    // The setting is there only while this dialog is built and is removed at once, so later
    // dialogs are built without it.
    systemSettings()->setValue(QStringLiteral("window/sn"), 0);
    openDialog();
    systemSettings()->remove(QStringLiteral("window/sn"));
    // SetUp sent this signal to the dialog that openDialog has just replaced; the new one needs
    // its own to load the controller's values.
    emit ZRQVGlobalSignalSender::instance()->deviceChanged();
    QWidget* page = showFactoryPage();
    auto* hardware = onPage<QSpinBox>(page, "m_pSbxHardwareVersion");
    auto* sn = onPage<QLineEdit>(page, "m_pLedtSerialNumber");
    auto* read = onPage<QPushButton>(page, "m_pBtnGetDeviceVersionInfo");
    auto* write = onPage<QPushButton>(page, "m_pBtnSetDeviceVersionInfo");

    // One operator action and all it may leave behind: the number of version writes sent, the
    // message boxes, the log-pane lines and the controller's record. An empty list means that
    // nothing of that kind may appear.
    struct Case {
        const char* what;
        std::function<void()> act;
        std::size_t writes;
        QStringList boxes;
        QStringList pane;
        std::function<void(const zrqvsim::ControllerRecord&)> check;
        bool refused = false;
        int device = 0;  // -1: none selected
    };
    const std::vector<Case> cases{
        {"read",
         [&] { click(read); },
         0,
         {},
         {"读取设备序列号及版本信息成功"},
         [&](const zrqvsim::ControllerRecord&) {
             // The bytes are shown differently: software 13 stays 13, while FPGA 0x1f is printed
             // in hex. Reading also decodes the serial number into the composer fields, so 005
             // arrives there as 5.
             EXPECT_EQ(hardware->value(), 9);
             EXPECT_EQ(onPage<QLineEdit>(page, "m_pLedtSoftwareVersion")->text(), "1.1.2.13");
             EXPECT_EQ(onPage<QLineEdit>(page, "m_pLedtFPGAVersion")->text(), "1.0.0.1f");
             EXPECT_EQ(sn->text(), "C112407005S");
             EXPECT_EQ(onPage<QSpinBox>(page, "m_pSbxSensorIndexSN")->value(), 5);
         }},
        {"hardware version and serial number written, the others kept",
         [&] {
             // Two edits but a single write, because the command carries serial number and
             // versions together. The software and FPGA versions were not edited and have to go
             // out as they were, or the controller would lose them.
             commit(hardware, "12");
             sn->setText(QStringLiteral("P2b2352999A"));
             click(write);
         },
         1,
         {},
         {"设置设备序列号及版本信息成功"},
         [](const zrqvsim::ControllerRecord& r) {
             EXPECT_EQ(r.hardwareVersion, 12);
             EXPECT_EQ(r.serialText(), "P2b2352999A");
             EXPECT_EQ(r.softwareVersion, (std::array<std::uint8_t, 4>{1, 1, 2, 13}));
             EXPECT_EQ(r.fpgaVersion, (std::array<std::uint8_t, 4>{1, 0, 0, 0x1f}));
         }},
        {"a serial number longer than 19 bytes is cut",
         [&] {
             // Of the 26 letters the first 19 arrive, A to S; the write itself still counts as a
             // success.
             sn->setText(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
             click(write);
         },
         1,
         {},
         {"设置设备序列号及版本信息成功"},
         [](const zrqvsim::ControllerRecord& r) {
             EXPECT_EQ(r.serialText(), "ABCDEFGHIJKLMNOPQRS");
         }},
        {"a refused write changes nothing and logs nothing",
         [&] {
             // The request does reach the controller, so one write is counted. The refusal shows
             // as a message box only, with no line in the log pane.
             sn->setText(QStringLiteral("C112407777S"));
             click(write);
         },
         1,
         {refusedText},
         {},
         [](const zrqvsim::ControllerRecord& r) { EXPECT_EQ(r.serialText(), "C112407005S"); },
         true},
        {"no device: nothing sent",
         [&] { click(write); },
         0,
         {"请先选择设备"},
         {},
         [](const zrqvsim::ControllerRecord& r) { EXPECT_EQ(r.serialText(), "C112407005S"); },
         false,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases do not build on each other's record. Faults, current device and the three
        // recorders are set after this reset and before the action, so that only the action's own
        // effects are compared.
        resetSerialAndVersions();
        controller().clearFaults();
        if (c.refused) {
            refuseWrites(kVersionInfo);
        }
        currentDevice()->currentDeviceId = c.device == 0 ? deviceId() : -1;
        controller().clearFrameLog();
        log->clear();
        answers->seen.clear();
        c.act();
        EXPECT_EQ(writes(kVersionInfo), c.writes);
        EXPECT_EQ(answers->boxTexts(), c.boxes);
        EXPECT_EQ(log->paneLines(), c.pane);
        // Compares the simulator's own record rather than the dialog's fields, which would show
        // the typed text even if it had never arrived.
        c.check(controller().record());
    }
    // The last case leaves no device selected, and the record outlives the test, so both are put
    // back.
    controller().clearFaults();
    currentDevice()->currentDeviceId = deviceId();
    resetSerialAndVersions();
}

TEST_F(ConfigHidden, SerialNumberComposerReadsAndWritesTheControllersNumber) {
    resetSerialAndVersions();
    QWidget* page = showFactoryPage();
    click(onPage<QPushButton>(page, "m_pBtnOpenBetaSNDlg"));
    auto* composer = dialog->findChild<KVBetaSerialNumberDlg*>();
    ASSERT_NE(composer, nullptr);
    // The composer is found in the dialog's tree whether or not it is shown, so finding it proves
    // nothing about the click; its visibility does.
    ASSERT_TRUE(waitUntil([composer] { return composer->isVisible(); }, 15000));
    // Only the controller's row is offered.
    EXPECT_FALSE(composer->findChild<QWidget*>("m_pGbxSNController")->isVisibleTo(composer));
    EXPECT_TRUE(composer->findChild<QWidget*>("m_pGbxSNSensor1")->isVisibleTo(composer));
    EXPECT_FALSE(composer->findChild<QWidget*>("m_pGbxSNSensor2")->isVisibleTo(composer));

    auto* line = composer->findChild<QLineEdit*>("m_pLedtSensorSN1");
    click(composer->findChild<QPushButton*>("m_pBtnGetSNSensor1"));
    EXPECT_EQ(line->text(), QStringLiteral("C112407005S"));

    // Longer than the eleven characters the factory page composes, and with an upper-case B: the
    // composer has to pass the text on as typed.
    line->setText(QStringLiteral("P2B2412251RSAFS"));
    click(composer->findChild<QPushButton*>("m_pBtnSetSNSensor1"));
    const zrqvsim::ControllerRecord r = controller().record();
    EXPECT_EQ(r.serialText(), "P2B2412251RSAFS");
    // Writing the serial number alone must carry the three versions along unchanged.
    EXPECT_EQ(r.hardwareVersion, 9);
    EXPECT_EQ(r.softwareVersion, (std::array<std::uint8_t, 4>{1, 1, 2, 13}));
    EXPECT_EQ(r.fpgaVersion, (std::array<std::uint8_t, 4>{1, 0, 0, 0x1f}));
    EXPECT_EQ(answers->boxTexts(), QStringList{"设置序列号成功"});

    // A refused write is reported by the composer as a failure.
    refuseWrites(kVersionInfo);
    // Drops the success message, so the list below holds only the answer to the refused write.
    answers->seen.clear();
    click(composer->findChild<QPushButton*>("m_pBtnSetSNSensor1"));
    EXPECT_EQ(answers->boxTexts(), QStringList{"设置序列号失败"});
    composer->close();
    resetSerialAndVersions();
}

TEST_F(ConfigHidden, FactoryPageUniqueIdIsWrittenAfterConfirmationAndOnlyAsANumber) {
    QWidget* page = showFactoryPage();
    auto* text = onPage<QLineEdit>(page, "m_pLedtDeviceID");
    auto* set = onPage<QPushButton>(page, "m_pBtnSetDeviceUniqueID");
    const std::int32_t before = controller().record().uniqueId;
    // Remembered before the write, since the id the controller is linked under is what the test
    // changes. It is needed for the checks on the ended link and for the way back.
    const int linkedId = deviceId();

    // One letter at the end is enough: the text is turned down as a whole, before the confirmation
    // is asked and before anything is sent, instead of being cut to its digits.
    text->setText(QStringLiteral("28835840x"));
    click(set);
    EXPECT_EQ(answers->boxTexts(), QStringList{"设备唯一识别号须为十进制整数"});
    EXPECT_EQ(writes(kUniqueId), 0u);

    answers->seen.clear();
    // Queued ahead of the click, because the question opens and waits for its answer while the
    // click is being handled.
    answers->queueButton(QStringLiteral("取消"));
    text->setText(QStringLiteral("288358401"));
    click(set);
    EXPECT_EQ(answers->boxTexts(), QStringList{"设置之后，设备ID将发生改变，确定设置"});
    EXPECT_EQ(writes(kUniqueId), 0u);

    answers->seen.clear();
    answers->queueButton(QStringLiteral("确定"));
    // The text is still in the field after the cancelled attempt, so the same number is sent
    // without typing it again.
    click(set);
    EXPECT_EQ(writes(kUniqueId), 1u);
    EXPECT_EQ(controller().record().uniqueId, 288358401);
    EXPECT_EQ(log->paneLines(), QStringList{"设置设备唯一识别号成功"});
    // As the page's note says, the controller is linked no longer, by the operator's own act:
    // the program's session ended the link the SDK had moved to the new id, with a link-off to
    // the controller, and the next command says it is not linked.
    const ZRQVAcquisitionSession& program = links->session();
    EXPECT_FALSE(program.states().isLinked(linkedId));
    EXPECT_EQ(program.links().whyEnded(linkedId), ControllerLinks::EndCause::Operator);
    // Neither id may be connected: not the old one, which the controller gave up, and not the new
    // one, to which the SDK had moved the link before it was ended.
    EXPECT_FALSE(sdkInstance()->isConnected(linkedId));
    EXPECT_FALSE(sdkInstance()->isConnected(288358401));
    EXPECT_FALSE(controller().linkOn());
    EXPECT_FALSE(currentDevice()->deviceIds.contains(linkedId));
    answers->seen.clear();
    // The dialog still works with the old id as current device, which is selected but no longer
    // linked, so the second of the two device warnings is expected.
    click(set);
    EXPECT_EQ(answers->boxTexts(), QStringList{"设备未连接"});

    // Put back as it was and connected again, as the operator would.
    controller().setDeviceId(linkedId);
    controller().updateRecord([before](zrqvsim::ControllerRecord& r) { r.uniqueId = before; });
    // SetUp does not connect anything, so without this the tests that follow would find their
    // controller unlinked.
    ASSERT_EQ(connectController(0), ZRQV_SUCCESS);
}

// ---- internal page -----------------------------------------------------------------------

TEST_F(ConfigHidden, SaturationThresholdIsSentAsShownAndARefusalIsUndone) {
    QWidget* page = showInternalPage();
    auto* threshold = onPage<KVDoubleSpinBox>(page, "m_pSbxSaturateThresh");
    // Comes from the preset record, through the deviceChanged signal in SetUp.
    EXPECT_EQ(threshold->value(), 3000.0);  // loaded
    EXPECT_EQ(threshold->minimum(), 0.0);
    EXPECT_EQ(threshold->maximum(), 3500.0);

    // The upper limit itself is accepted and arrives unscaled: 3500 in the box is 3500 in the
    // record.
    commit(threshold, "3500");
    EXPECT_EQ(controller().record().saturationThreshold, 3500);
    EXPECT_EQ(log->paneLines(), QStringList{"设置过曝阈值设定成功"});
    EXPECT_EQ(log->fileLines().filter("过曝阈值设定为3500").size(), 1);

    refuseWrites(kSaturation);
    log->clear();
    commit(threshold, "1200");
    EXPECT_EQ(answers->boxTexts(), QStringList{refusedText});
    EXPECT_TRUE(log->paneLines().isEmpty());
    // After a refusal the box returns to the last value the controller took, 3500, not to the 3000
    // first loaded. Record and display therefore agree again.
    EXPECT_EQ(threshold->value(), 3500.0);
    EXPECT_EQ(controller().record().saturationThreshold, 3500);
    controller().clearFaults();

    // Without a device nothing is sent; the box keeps the operator's value.
    currentDevice()->currentDeviceId = -1;
    answers->seen.clear();
    controller().clearFrameLog();
    commit(threshold, "2000");
    EXPECT_EQ(answers->boxTexts(), QStringList{"请先选择设备"});
    EXPECT_EQ(writes(kSaturation), 0u);
    EXPECT_EQ(threshold->value(), 2000.0);
    // Restored because the record is shared: the test dialog's threshold button is expected to
    // print 3000.
    controller().updateRecord([](zrqvsim::ControllerRecord& r) { r.saturationThreshold = 3000; });
}

TEST_F(ConfigHidden, ManualOutputTestSendsTheWholeRecordOnEveryChange) {
    QWidget* page = showInternalPage();
    auto* manual = onPage<SwitchButton>(page, "m_pSbtnIOLEDManualSwitch");
    auto* red = onPage<SwitchButton>(page, "m_pSbtnRedLED");
    auto* green = onPage<SwitchButton>(page, "m_pSbtnGreenLED");
    auto* out1 = onPage<QComboBox>(page, "m_pCbxNPNOutManualValue1");
    auto* out2 = onPage<QComboBox>(page, "m_pCbxNPNOutManualValue2");
    using Bytes = std::array<std::uint8_t, 3>;  // manual, LED bits, NPN bits
    // A step in one running sequence: each starts from the switches and the record the previous
    // one left, so their order cannot be changed.
    struct Case {
        const char* what;
        std::function<void()> act;
        Bytes record;
        QStringList pane;
        bool refused = false;
    };
    // Red is bit 0 and green bit 1 of the second byte; output 1 is bit 0 and output 2 bit 1 of the
    // third. Red alone with output 2 gives 1, 2. Adding green and output 1 gives 1 + 2 = 3 in both
    // bytes.
    const std::vector<Case> cases{
        {"manual on, everything off",
         [&] { toggle(manual); },
         {1, 0, 0},
         {"设置NPN及LED手动控制成功"}},
        {"output 2 conducting",
         [&] { chooseRow(out2, 1); },
         {1, 0, 2},
         {"设置NPN及LED手动控制成功"}},
        {"red on", [&] { toggle(red); }, {1, 1, 2}, {"设置NPN及LED手动控制成功"}},
        {"green and output 1 too",
         [&] {
             // Two changes, hence two writes and two success lines in the pane.
             toggle(green);
             chooseRow(out1, 1);
         },
         {1, 3, 3},
         {"设置NPN及LED手动控制成功", "设置NPN及LED手动控制成功"}},
        {"a refusal goes to the log pane and the switch stays",
         [&] { toggle(red); },
         {1, 3, 3},
         {refusedText},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller().clearFaults();
        if (c.refused) {
            refuseWrites(kIOLED);
        }
        log->clear();
        answers->seen.clear();
        c.act();
        // All three bytes are compared after each step, so a write that carried only the changed
        // control and zeroed the others would show.
        EXPECT_EQ(controller().record().ioLedManual, c.record);
        EXPECT_EQ(log->paneLines(), c.pane);
        EXPECT_TRUE(answers->seen.isEmpty());
    }
    // Unlike the saturation threshold, a refused switch is not put back: red reads off here
    // although its bit is still set in the controller's record.
    EXPECT_FALSE(red->isChecked());
    controller().clearFaults();
}

TEST_F(ConfigHidden, TableAndCalibrationButtonsOpenTheirDialogs) {
    QWidget* page = showInternalPage();
    // The table dialog and the calibration dialog below are in the tree before their buttons are
    // clicked, so the pointers can be fetched first and the clicks only have to show them.
    auto* curves = dialog->findChild<ZRQVCurveBaseDlg*>();
    ASSERT_NE(curves, nullptr);
    auto* type = curves->findChild<QComboBox*>("m_pCbxCurveType");
    click(onPage<QPushButton>(page, "m_pBtnUploadCalibrationTable"));
    ASSERT_TRUE(waitUntil([curves] { return curves->isVisible(); }, 15000));
    // The first button opens the table dialog with row 0 chosen. The second button reuses the open
    // dialog and moves the same combo box to row 1.
    EXPECT_EQ(type->currentIndex(), 0);
    // The open dialog switches to the dark table.
    click(onPage<QPushButton>(page, "m_pBtnDownloadDarkReferenceTable"));
    EXPECT_TRUE(curves->isVisible());
    EXPECT_EQ(type->currentIndex(), 1);
    curves->close();

    auto* calibration = dialog->findChild<ZRQVAnalogCalibDlg*>();
    ASSERT_NE(calibration, nullptr);
    click(onPage<QPushButton>(page, "m_pBtnOpenAnalogCalibDlg"));
    EXPECT_TRUE(waitUntil([calibration] { return calibration->isVisible(); }, 15000));
    calibration->close();
    EXPECT_TRUE(answers->seen.isEmpty());
}

// ---- test page and test dialog -----------------------------------------------------------

TEST_F(ConfigHidden, TestButtonMakesOneTestDialog) {
    ZRQVTestDlg* first = openTestDialog();
    ASSERT_NE(first, nullptr);
    first->close();
    // showTestPage finds the page already in the tabs and only makes it current. The second click
    // must then show the first dialog again, which the count of one and the unchanged pointer
    // confirm.
    click(onPage<QPushButton>(showTestPage(), "m_pBtnTest"));
    EXPECT_EQ(dialog->findChildren<ZRQVTestDlg*>().size(), 1);
    EXPECT_TRUE(first->isVisible());
    first->close();
}

TEST_F(ConfigHidden, SingleMeasurementShowsEveryChannelByName) {
    QWidget* page = showTestPage();
    auto* line = onPage<QLineEdit>(page, "m_pLedtSingleMeasureData");
    auto* read = onPage<QPushButton>(page, "m_pBtnGetSingleMeasureData");
    // Sets three bits of the output selection, one for each of the three entries expected in the
    // line. The call goes straight to the SDK, so a timeout on a busy machine is retried instead
    // of failing the test.
    ASSERT_EQ(
        retryOnTimeout([&] { return sdkInstance()->SetOutputDataSelection(deviceId(), 0x0007); }),
        ZRQV_SUCCESS);

    // Splits the line, written as name:value;name:value, and returns the names in order. On the
    // way it checks that each value is a number.
    const auto entries = [&] {
        QStringList names;
        for (const QString& entry : line->text().split(QLatin1Char(';'))) {
            const int colon = entry.indexOf(QLatin1Char(':'));
            bool isNumber = false;
            entry.mid(colon + 1).toDouble(&isNumber);
            EXPECT_TRUE(isNumber) << entry.toStdString();
            // Six significant digits with sign, point and exponent need twelve characters at most,
            // as in -1.23457e-05.
            EXPECT_LE(entry.mid(colon + 1).size(), 12) << entry.toStdString();  // 6 digits
            names.append(entry.left(colon));
        }
        return names;
    };
    click(read);
    EXPECT_TRUE(answers->seen.isEmpty());
    EXPECT_EQ(entries(), (QStringList{"时间戳", "采样编号", "位置1"}));

    // The names follow the interface language.
    ASSERT_TRUE(AppLanguage::set(Language::English));
    // The line is not translated in place; the new names come with the next read.
    click(read);
    EXPECT_EQ(entries(), outputDataFieldNames().mid(0, 3));
    EXPECT_NE(entries().value(0), QStringLiteral("时间戳"));
    ASSERT_TRUE(AppLanguage::set(Language::Chinese));

    // A failed read keeps the last line.
    const QString last = line->text();
    zrqvsim::CommandFault refusal;
    refusal.refuse = true;
    // Set directly rather than with refuseWrites, which would restrict the fault to write
    // requests, while this command reads.
    controller().setFault(kSingleMeasurement, refusal);
    click(read);
    EXPECT_EQ(answers->boxTexts(), QStringList{refusedText});
    EXPECT_EQ(line->text(), last);
    controller().clearFaults();

    // An id that is selected but not linked. The earlier result has to stay in the line here as
    // well.
    currentDevice()->currentDeviceId = deviceId() + 60;
    answers->seen.clear();
    click(read);
    EXPECT_EQ(answers->boxTexts(), QStringList{"设备未连接"});
    EXPECT_EQ(line->text(), last);
    // The selection is held by the shared controller, not by the dialog, so 0x0007 would otherwise
    // carry over into the next test.
    ASSERT_EQ(
        retryOnTimeout([&] { return sdkInstance()->SetOutputDataSelection(deviceId(), 0x0006); }),
        ZRQV_SUCCESS);
}

TEST_F(ConfigHidden, TestDialogButtonsPrintTheControllersSettings) {
    ZRQVTestDlg* test = openTestDialog();
    ASSERT_NE(test, nullptr);
    // Looks inside the test dialog only, since the configuration dialog has a button of the same
    // name on its test page.
    const auto button = [test](const char* name) {
        return test->findChild<QPushButton*>(QString::fromLatin1(name));
    };
    struct Case {
        const char* button;
        QStringList lines;
    };
    // Most of the distinctive values are the suite's preset: math signs 0 and 1 print as + and -,
    // host mask 3 as data type 3, and interval 12 as hex 0C. The last two texts of the thickness
    // case carry a line break of their own at the end.
    for (const Case& c : {
             Case{"m_pBtnGetNPNTriggerSetting",
                  {"触发模式:1", "触发极性:1", "边沿触发单次触发点数:17", "输入滤波宽度:4"}},
             Case{"m_pBtnGetAnalogOutputSetting",
                  {"输出使能:0", "输出范围:1", "数据源选择:0", "映射起点:-650.000000",
                   "映射终点:650.000000", "无效数据输出值:0"}},
             Case{"m_pBtnGetROISetting", {"像素起点: 40, 像素数目：400"}},
             Case{"m_pBtnGetSamplingInterval", {"采样间隔: 0C"}},
             Case{"m_pBtnGetFilterSetting",
                  {"频域滤波器: 0", "截止频率: 0", "中值滤波宽度: 0", "滑动平均窗宽: 3"}},
             Case{"m_pBtnGetInvalidDataHoldPoints", {"保持点数: 250", "无效数据掩码: 5"}},
             Case{"m_pBtnGetDistMapSetting", {"修正斜率: 1.000000", "修正偏置: 0.000000"}},
             Case{"m_pBtnGetThickMapSetting", {"修正斜率: 1.000000", "修正偏置: 0.000000"}},
             Case{"m_pBtnGetStatisticSetting",
                  {"第0个通道", "统计数据源: 0", "统计数据类型: 0", "第1个通道", "统计数据源: 0",
                   "统计数据类型: 0"}},
             Case{"m_pBtnGetTimeDomainSampleSetting", {"抽样系数: 1", "抽样方式: 0"}},
             Case{"m_pBtnGetStatisticSoftwareEnableReset", {"统计复位: 0", "统计使能: 0"}},
             Case{"m_pBtnGetPixelOutDataType", {"图像输出类型: 0"}},
             Case{"m_pBtnGetSyncThicknessCfg",
                  {"同步数据类型: 3", "同步测量数据类型: 厚度", "MATH1 符号: +,MATH 2符号： -\n",
                   "从机距离2来源选择： 主机数据\n"}},
         }) {
        SCOPED_TRACE(c.button);
        log->clear();
        click(button(c.button));
        // The whole list is compared, so a button that printed a line too many, or another
        // button's settings, would fail as well.
        EXPECT_EQ(debugLines(), c.lines);
        EXPECT_TRUE(answers->seen.isEmpty());
    }

    // The saturation threshold goes to standard output, not to the log.
    log->clear();
    {
        StdoutCapture out;
        click(button("m_pBtnGetSatureThresh"));
        // finish() gives standard output back before the comparison is made, so a failure message
        // from the test framework is not swallowed by the capture.
        EXPECT_EQ(out.finish(), "SaturateThresh: 3000\n");
    }
    EXPECT_TRUE(debugLines().isEmpty());

    // Without a device: the threshold is asked for anyway and the SDK's answer shown; the
    // buttons with device checks say why they stop.
    currentDevice()->currentDeviceId = -1;
    std::uint16_t ignored = 0;
    // The expected text is asked from the SDK with the same id -1, so the test checks that its
    // answer is passed on, whatever the wording.
    const QString noDevice = errCodeToString(sdkInstance()->GetSaturateThresh(-1, &ignored));
    answers->seen.clear();
    click(button("m_pBtnGetSatureThresh"));
    click(button("m_pBtnGetROISetting"));
    // One box from each click, in click order: the threshold button shows the SDK's error, the ROI
    // button stops at its own device check.
    EXPECT_EQ(answers->boxTexts(), (QStringList{noDevice, "请先选择设备"}));
    EXPECT_TRUE(debugLines().isEmpty());
    test->close();
}

TEST_F(ConfigHidden, TestSequenceStopsAtTheFirstFailedRead) {
    ZRQVTestDlg* test = openTestDialog();
    ASSERT_NE(test, nullptr);
    // The button inside the test dialog, of the same name as the one on the test page that opened
    // it.
    auto* run = test->findChild<QPushButton*>("m_pBtnTest");
    log->clear();
    click(run);
    EXPECT_TRUE(answers->seen.isEmpty());
    const QStringList all = debugLines();
    const QStringList expectedStart{
        "图像起始像素：40", "像素数目：400",           "像素抽样：0",
        "光源开关：1",      "目标曝光强度：80.000000", "曝光控制方式：1"};
    EXPECT_EQ(all.mid(0, expectedStart.size()), expectedStart);
    EXPECT_TRUE(all.contains("采样间隔：12"));
    EXPECT_EQ(all.last(), QStringLiteral("抽样方式：0"));
    // The exact count catches a read that went missing or was repeated between the first six lines
    // and the last.
    EXPECT_EQ(all.size(), 31) << all.join('|').toStdString();

    zrqvsim::CommandFault refusal;
    refusal.refuse = true;
    // Refuses the exposure command for requests with flag 0x00 only, in the way refuseWrites
    // limits its fault to writes.
    controller().setFault(kExposure, refusal, 0x00);
    log->clear();
    click(run);
    EXPECT_EQ(answers->boxTexts(), QStringList{refusedText});
    // The first five lines come from reads made before the refused one. The sixth, the exposure
    // control mode, and everything after it must be absent, with a single message box for the
    // whole run.
    EXPECT_EQ(debugLines(), expectedStart.mid(0, 5));
    controller().clearFaults();

    // Every configuration change prints the cached values, shown or not.
    test->close();
    // Cleared after the dialog is closed, so what follows stems from the signal alone and shows
    // that a closed test dialog still prints.
    log->clear();
    emit ZRQVGlobalSignalSender::instance()->deviceChanged();
    const QStringList cached = debugLines();
    // Asserted because entries up to index 11 are read below; three of the thirteen lines are
    // spot-checked.
    ASSERT_EQ(cached.size(), 13);
    EXPECT_EQ(cached[0], QStringLiteral("波特率: 4"));
    EXPECT_EQ(cached[3], QStringLiteral("NPN触发模式:1"));
    EXPECT_EQ(cached[11], QStringLiteral("模拟映射终点:650.000000"));
}

// ---- screens -----------------------------------------------------------------------------

TEST_F(ConfigHidden, ScreensOfTheHiddenPagesAndTheTestDialog) {
    for (Language language : AppLanguage::all()) {
        ASSERT_TRUE(AppLanguage::set(language));
        const QString suffix = AppLanguage::suffix(language);
        for (int snMode : {1, 0}) {
            // Stored before openDialog, so that the factory page is pictured as built under each
            // of the two values.
            systemSettings()->setValue(QStringLiteral("window/sn"), snMode);
            openDialog();
            // A newly built dialog has not yet seen this signal; without it the pictures would not
            // show the controller's values as loaded by a configuration change.
            emit ZRQVGlobalSignalSender::instance()->deviceChanged();
            QWidget* factory = showFactoryPage();
            EXPECT_FALSE(
                saveScreenshot(dialog.get(),
                               QStringLiteral("config_factory_sn%1_%2").arg(snMode).arg(suffix))
                    .isEmpty());
            // The page is taller than its view, so a second picture is taken with the scroll bar
            // at its end.
            if (auto* area = factory->findChild<QScrollArea*>()) {
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
                processEventsFor(20);
                EXPECT_FALSE(
                    saveScreenshot(
                        dialog.get(),
                        QStringLiteral("config_factory_sn%1_%2_lower").arg(snMode).arg(suffix))
                        .isEmpty());
            }
        }
        // The dialog built in the last pass, with the value 0, stays open and serves for the
        // remaining pictures of this language.
        systemSettings()->remove(QStringLiteral("window/sn"));
        // Showing this page takes the factory page out of the tabs again, so each picture has the
        // six regular tabs and one extra.
        showInternalPage();
        EXPECT_FALSE(saveScreenshot(dialog.get(), QStringLiteral("config_internal_%1").arg(suffix))
                         .isEmpty());
        showTestPage();
        EXPECT_FALSE(saveScreenshot(dialog.get(), QStringLiteral("config_testpage_%1").arg(suffix))
                         .isEmpty());
        ZRQVTestDlg* test = openTestDialog();
        ASSERT_NE(test, nullptr);
        processEventsFor(20);
        EXPECT_FALSE(saveScreenshot(test, QStringLiteral("test_dialog_%1").arg(suffix)).isEmpty());
        // Closed before the next language begins, where openDialog destroys it together with the
        // configuration dialog it belongs to.
        test->close();
    }
    // Ends in the language whose texts the other tests compare with.
    ASSERT_TRUE(AppLanguage::set(Language::Chinese));
}

}  // namespace
