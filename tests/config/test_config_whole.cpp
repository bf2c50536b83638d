// The device configuration management page: a configuration saved from one simulated controller
// and read into another, factory restore, a write-back that fails part-way, another writer of the
// output-data selection meanwhile, and the unique id.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include "AppTestSupport.h"
#include "ConfigDialogFixture.h"
#include "FileSizeLimit.h"
#include "SelectionWriteOnCue.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVProtocolImpl.h"

namespace {

using namespace operatorActions;

// The codes below name what a test refuses, cues on or counts writes of, through the fixture
// helpers and SelectionWriteOnCue.
constexpr std::uint16_t kNPNOutput = 0x0B64;
constexpr std::uint16_t kOutputDataSelection = 0x0E00;
constexpr std::uint16_t kUniqueId = 0x0002;
// The same value as the request flag that the frame log checks compare against to show that
// nothing was written.
constexpr int kWrite = 0x10;

// Three simulated controllers stand behind the dialog, so a test can save from one and load into
// another. Tests change a controller's record directly, drive the page by clicks, then check the
// boxes shown, the log pane, the reload signal and the record.
class ConfigWhole : public ConfigDialogTest {
  protected:
    // Runs once for the whole suite, so the third controller's awkward serial number has to be
    // chosen here and not inside the test that needs it. The literal's double backslash is one
    // character: the serial holds a slash, two dots and a backslash.
    static void SetUpTestSuite() {
        zrqvsim::ControllerConfig oddSerial;
        oddSerial.serialNumber = "Z21/..\\0000003";
        startSession(3, {{}, {}, oddSerial});
    }

    // The base set-up comes first because showPage works on the dialog. The folder is shared by
    // the tests and may already hold files from an earlier run; mkpath succeeds on an existing
    // folder.
    void SetUp() override {
        ConfigDialogTest::SetUp();
        folder = appTestWorkingDirectory() + QStringLiteral("/configs");
        QDir().mkpath(folder);
        showPage(4);
    }

    // Makes the given controller the one the page acts on. Tests call it before clicking, since
    // the buttons carry no device of their own.
    void useDevice(std::size_t index) {
        currentDevice()->currentDeviceId = deviceId(index);
        dialog->show();
    }

    // Settings of controller 0 that differ from every controller's defaults.
    void giveControllerZeroItsOwnSettings() {
        // The record is changed inside the simulator, not through the SDK, so no write frames or
        // log lines come from this preparation.
        controller(0).updateRecord([](zrqvsim::ControllerRecord& r) {
            r.modbusAddress = 33;
            r.baudRate = 1;
            r.npnInputFunction = 3;
            r.npnTriggerMode = 1;
            r.npnEdgePoints = 12;
            r.npnOutputFunctions = {1, 0};
            r.holdTimes = {5, 6};
            r.comparators[0].upper = 4000000;
            r.comparators[0].lower = -1500000;
            r.comparators[1].enableMode = 3;
            r.analogOutput.mapStart = -2000000;
            r.analogOutput.mapEnd = 9000000;
            r.syncPortMode = 2;
            r.syncTriggerSource = 2;
            r.mathSign2 = 1;
            r.installMode = 1;
            r.saturationThreshold = 2500;
            r.rs485Termination = 1;
        });
    }

    // Decodes a saved file with the SDK's own reader. ASSERT_EQ cannot be used in a function that
    // returns a value, so a failed read is recorded and the test goes on with whatever the zeroed
    // struct holds.
    ZRQV_DeviceConfig fileRecord(const QString& path) {
        ZRQV_DeviceConfig config{};
        EXPECT_EQ(
            sdkInstance()->GetConfigStructFromFile(QFile::encodeName(path).constData(), config),
            ZRQV_SUCCESS);
        return config;
    }

    // The settings a whole-configuration write carries, compared field by field.
    static void expectSameSettings(const ZRQV_DeviceConfig& a, const ZRQV_DeviceConfig& b) {
        // EXPECT rather than ASSERT, so one run lists each field that differs instead of stopping
        // at the first.
        EXPECT_EQ(a.modbusSlaveAddr, b.modbusSlaveAddr);
        EXPECT_EQ(a.baudRate, b.baudRate);
        EXPECT_EQ(a.outputDataSelection, b.outputDataSelection);
        EXPECT_EQ(a.samplingInterval, b.samplingInterval);
        EXPECT_EQ(a.installMode, b.installMode);
        EXPECT_EQ(a.saturateThresh, b.saturateThresh);
        EXPECT_EQ(a.rs485ResistanceEnable, b.rs485ResistanceEnable);
        EXPECT_EQ(a.syncTriggerSource, b.syncTriggerSource);
        EXPECT_EQ(a.syncPortMode, b.syncPortMode);
        EXPECT_EQ(a.npnInputFunc, b.npnInputFunc);
        EXPECT_EQ(a.npnTriggerSetting.mode, b.npnTriggerSetting.mode);
        EXPECT_EQ(a.npnTriggerSetting.edgePoints, b.npnTriggerSetting.edgePoints);
        EXPECT_EQ(a.npnOutputFunc[0], b.npnOutputFunc[0]);
        EXPECT_EQ(a.npnOutputFunc[1], b.npnOutputFunc[1]);
        EXPECT_EQ(a.digitalHoldTime[0], b.digitalHoldTime[0]);
        EXPECT_EQ(a.digitalHoldTime[1], b.digitalHoldTime[1]);
        for (int i = 0; i < 2; ++i) {
            // The index is streamed because the failure text would otherwise read the same for
            // both comparators.
            EXPECT_EQ(a.comparerSetting[i].upperLimit, b.comparerSetting[i].upperLimit) << i;
            EXPECT_EQ(a.comparerSetting[i].lowerLimit, b.comparerSetting[i].lowerLimit) << i;
            EXPECT_EQ(a.comparerEnable[i].enableMode, b.comparerEnable[i].enableMode) << i;
        }
        EXPECT_EQ(a.analogOutputSetting.mapStart, b.analogOutputSetting.mapStart);
        EXPECT_EQ(a.analogOutputSetting.mapEnd, b.analogOutputSetting.mapEnd);
        EXPECT_EQ(a.mathSetting.sign2, b.mathSetting.sign2);
        EXPECT_EQ(a.exposureSetting.mode, b.exposureSetting.mode);
        EXPECT_EQ(a.filterSetting.movingAverageWidth, b.filterSetting.movingAverageWidth);
    }

    QString saveThroughTheDialog(const QString& name) {
        const QString path = folder + QLatin1Char('/') + name;
        // A file left by an earlier run would make a save that wrote nothing look successful.
        QFile::remove(path);
        // The answer has to be queued before the click, since the file dialog asks for it while
        // the click is being handled. The path is returned whether or not the save worked;
        // checking that is left to the caller.
        answers->queueFile(path);
        click(find<QPushButton>("m_pBtnSaveDeviceConfigToFile"));
        return path;
    }

    // Loading asks twice: first whether to go on, then for the file. Both answers are queued up
    // front in that order.
    void readThroughTheDialog(const QString& path) {
        answers->queueButton(QStringLiteral("确定"));
        answers->queueFile(path);
        click(find<QPushButton>("m_pBtnReadDeviceConfigFromFile"));
    }

    QString folder;
};

TEST_F(ConfigWhole, ConfigurationSavedFromOneControllerLoadsIntoAnother) {
    giveControllerZeroItsOwnSettings();
    useDevice(0);
    const QString path = saveThroughTheDialog(QStringLiteral("first.dat"));
    ASSERT_EQ(answers->seen.size(), 1u);
    // The name offered by the dialog comes from the controller's serial number and is independent
    // of the queued answer, first.dat.
    EXPECT_EQ(answers->seen[0].proposed,
              QString::fromStdString(controller(0).record().serialText()) + "-config.dat");
    EXPECT_EQ(log->paneLines(), QStringList{"设置保存配置到" + path + "成功"});
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().startsWith("KELVAROTHZRQV"));

    useDevice(1);
    // Drops what the save left behind, so the checks below see the load alone.
    log->clear();
    answers->seen.clear();
    QSignalSpy reloads(ZRQVGlobalSignalSender::instance(), &ZRQVGlobalSignalSender::deviceChanged);
    // Taken as a baseline because only the difference matters: a load without the flag must add no
    // flash store, one with it exactly one.
    const int flashStores = controller(1).flashStoreCount();
    readThroughTheDialog(path);
    EXPECT_EQ(answers->boxTexts(),
              QStringList{"从文件读取配置后，可能会对当前测量产生影响，确认继续？"});
    EXPECT_EQ(log->paneLines(), QStringList{"设置从文件读取配置到设备成功"});
    EXPECT_EQ(reloads.count(), 1);
    EXPECT_EQ(controller(1).flashStoreCount(), flashStores);

    // Both controllers now hold the same settings.
    ASSERT_EQ(sdkInstance()->SaveDeviceConfigToFile(
                  deviceId(1), QFile::encodeName(folder + "/second.dat").constData()),
              ZRQV_SUCCESS);
    expectSameSettings(fileRecord(path), fileRecord(folder + "/second.dat"));
    // The records are compared as well because both files pass through the same SDK code; a
    // setting lost alike on saving and on reading would go unnoticed between the files.
    const zrqvsim::ControllerRecord a = controller(0).record();
    const zrqvsim::ControllerRecord b = controller(1).record();
    EXPECT_EQ(b.modbusAddress, a.modbusAddress);
    EXPECT_EQ(b.npnEdgePoints, a.npnEdgePoints);
    EXPECT_EQ(b.comparators[0].upper, a.comparators[0].upper);
    EXPECT_EQ(b.analogOutput.mapEnd, a.analogOutput.mapEnd);

    // With the flag the write is stored in flash as well.
    find<QCheckBox>("m_pKbxSolidifyDeviceConfig")->setChecked(true);
    log->clear();
    readThroughTheDialog(path);
    EXPECT_EQ(log->paneLines(), QStringList{"设置从文件读取配置到设备并固化到设备中成功"});
    EXPECT_EQ(controller(1).flashStoreCount(), flashStores + 1);
    // The spy was not reset, so this is the first load plus the second.
    EXPECT_EQ(reloads.count(), 2);
}

TEST_F(ConfigWhole, CancelledQuestionsAndFileDialogsSendNothing) {
    useDevice(1);
    QSignalSpy reloads(ZRQVGlobalSignalSender::instance(), &ZRQVGlobalSignalSender::deviceChanged);
    // Four clicks, each given up at a different point: loading at the question, loading at the
    // file dialog, saving at the file dialog, and restoring at the question. An empty file name
    // stands for a cancelled file dialog.
    answers->queueButton(QStringLiteral("取消"));
    click(find<QPushButton>("m_pBtnReadDeviceConfigFromFile"));
    answers->queueButton(QStringLiteral("确定"));
    answers->queueFile(QString());
    click(find<QPushButton>("m_pBtnReadDeviceConfigFromFile"));
    answers->queueFile(QString());
    click(find<QPushButton>("m_pBtnSaveDeviceConfigToFile"));
    answers->queueButton(QStringLiteral("取消"));
    click(find<QPushButton>("m_pBtnRestoreFactorySetting"));

    QStringList kinds;
    for (const SeenDialog& seen : answers->seen) {
        kinds << seen.kind;
    }
    // The first click gives one box, the second a box and a file dialog, saving a file dialog with
    // no question before it, and restoring one box.
    EXPECT_EQ(kinds, (QStringList{"box", "box", "file", "file", "box"}));
    // Reads may well be in the log; what must be absent is any request carrying the write flag.
    for (const zrqvsim::LoggedFrame& frame : controller(1).frameLog()) {
        EXPECT_NE(frame.request.flag, 0x10) << frame.request.code;
    }
    EXPECT_TRUE(log->paneLines().isEmpty());
    EXPECT_EQ(reloads.count(), 0);
}

// A disk that fills up while the file is written (the file size limit of the process) leaves
// no cut configuration and no success line: one box and one log line say which file and why.
TEST_F(ConfigWhole, AConfigurationFileThatCannotBeWrittenWholeIsReportedNotSaved) {
    useDevice(0);
    QString path;
    {
        // The limit covers the whole process, so it is confined to this block. The wait for the
        // box sits inside as well, so that the limit still holds while the file is being written.
        FileSizeLimit limit(20);
        ASSERT_TRUE(limit.active());
        path = saveThroughTheDialog(QStringLiteral("cut.dat"));
        ASSERT_TRUE(waitUntil([&] { return !answers->boxTexts().isEmpty(); }, 15000));
    }
    // EFBIG is the error the system gives for a write beyond the file size limit, so its text is
    // the reason expected after the path.
    const QString text = QStringLiteral("文件%1写入失败：%2")
                             .arg(path, QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_EQ(answers->boxTexts(), QStringList{text});
    EXPECT_EQ(log->paneLines(), QStringList{text});
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ConfigWhole, LoadFailingPartWayReportsTheFirstFailureAndStillReloads) {
    giveControllerZeroItsOwnSettings();
    const QString path = folder + "/partial.dat";
    // Saved straight through the SDK, which keeps the dialog's answers and log pane free for the
    // load under test.
    ASSERT_EQ(
        sdkInstance()->SaveDeviceConfigToFile(deviceId(0), QFile::encodeName(path).constData()),
        ZRQV_SUCCESS);
    // Starting values that differ from the file's: the comparator limit must move from 0 to
    // 4000000, while the refused output function must stay 0 although the file holds 1.
    controller(2).updateRecord([](zrqvsim::ControllerRecord& r) {
        r.comparators[0].upper = 0;
        r.npnOutputFunctions = {0, 0};
    });
    useDevice(2);
    refuseWrites(kNPNOutput, 2);
    QSignalSpy reloads(ZRQVGlobalSignalSender::instance(), &ZRQVGlobalSignalSender::deviceChanged);
    readThroughTheDialog(path);
    EXPECT_EQ(answers->boxTexts(),
              (QStringList{"从文件读取配置后，可能会对当前测量产生影响，确认继续？",
                           errCodeToString(PARAM_UNACCEPTED)}));
    EXPECT_TRUE(log->paneLines().isEmpty());
    // Some settings did reach the controller, so the page has to be reloaded despite the error.
    EXPECT_EQ(reloads.count(), 1);
    // The write went on past the refused setting.
    EXPECT_EQ(controller(2).record().comparators[0].upper, 4000000);
    EXPECT_EQ(controller(2).record().npnOutputFunctions[0], 0);

    // A file without the signature stops before anything is sent, so nothing needs reloading.
    const QString foreign = folder + "/foreign.dat";
    {
        QFile file(foreign);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(600, 'x'));
    }
    // The partial load above left write frames in the log, which would fail the check below.
    controller(2).clearFrameLog();
    answers->seen.clear();
    readThroughTheDialog(foreign);
    // Entry 0 is the question and entry 1 the error. value() yields an empty string when there is
    // no second box, so the comparison fails instead of the test crashing.
    EXPECT_EQ(answers->boxTexts().value(1), errCodeToString(FILE_FORMAT_INCORRECT));
    EXPECT_EQ(reloads.count(), 1);
    for (const zrqvsim::LoggedFrame& frame : controller(2).frameLog()) {
        EXPECT_NE(frame.request.flag, 0x10) << frame.request.code;
    }
}

TEST_F(ConfigWhole, FactoryRestoreLeavesTimestampAndPositionOneStreaming) {
    useDevice(0);
    // The mask starts with bit 0 clear and bits 1 to 4 set. Ending at 0x0005 therefore needs the
    // time stamp bit switched on and three others switched off, so a restore that merely adds or
    // removes bits is caught.
    controller(0).updateRecord([](zrqvsim::ControllerRecord& r) {
        r.outputMask = 0x001E;
        r.baudRate = 0;
    });
    QSignalSpy reloads(ZRQVGlobalSignalSender::instance(), &ZRQVGlobalSignalSender::deviceChanged);
    const int flashStores = controller(0).flashStoreCount();
    answers->queueButton(QStringLiteral("确定"));
    click(find<QPushButton>("m_pBtnRestoreFactorySetting"));
    EXPECT_EQ(answers->boxTexts(),
              QStringList{"恢复出厂设置后，可能会对当前测量产生影响，确认继续？"});
    EXPECT_EQ(log->paneLines(), QStringList{"设置恢复出厂设置成功"});
    EXPECT_EQ(controller(0).record().outputMask, 0x0005);
    EXPECT_EQ(controller(0).record().baudRate, 4);
    // The SDK's view of the selection has to agree with what the controller really holds.
    EXPECT_EQ(sdkInstance()->GetDeviceConfig(deviceId(0)).outputDataSelection, 0x0005);
    EXPECT_EQ(reloads.count(), 1);
    EXPECT_EQ(controller(0).flashStoreCount(), flashStores);

    find<QCheckBox>("m_pKbxSolidifyDeviceConfig")->setChecked(true);
    log->clear();
    answers->queueButton(QStringLiteral("确定"));
    click(find<QPushButton>("m_pBtnRestoreFactorySetting"));
    EXPECT_EQ(log->paneLines(), QStringList{"设置恢复出厂设置并固化到设备中成功"});
    EXPECT_EQ(controller(0).flashStoreCount(), flashStores + 1);

    // The factory set went in although the output selection was refused: show it.
    refuseWrites(kOutputDataSelection);
    log->clear();
    // The two restores above left two questions in the list; without this, entry 1 would be the
    // second question and not the error.
    answers->seen.clear();
    answers->queueButton(QStringLiteral("确定"));
    click(find<QPushButton>("m_pBtnRestoreFactorySetting"));
    EXPECT_EQ(answers->boxTexts().value(1), errCodeToString(PARAM_UNACCEPTED));
    EXPECT_TRUE(log->paneLines().isEmpty());
    // One reload for each of the three restores, the one ending in an error included.
    EXPECT_EQ(reloads.count(), 3);
}

// Another thread (the recovery's) may change the selection while a whole configuration goes in.
// Made of the selection from before, its write would overwrite the configuration's; here it is
// cued by the configuration's own selection write (answered late), waits for the whole write,
// and adds its channel to what the configuration left.
TEST_F(ConfigWhole, ASelectionWrittenWhileAWholeConfigurationGoesInIsMadeOfIt) {
    constexpr std::uint16_t kInFile = 0x000F;  // time stamp, sample number, positions 1 and 2
    constexpr std::uint16_t kBefore = 0x0003;  // time stamp and sample number
    constexpr std::uint16_t kThickness = 0x0010;
    controller(0).updateRecord([](zrqvsim::ControllerRecord& r) { r.outputMask = kInFile; });
    const QString path = folder + "/selection.dat";
    ASSERT_EQ(retryOnTimeout([&] {
                  return sdkInstance()->SaveDeviceConfigToFile(deviceId(0),
                                                               QFile::encodeName(path).constData());
              }),
              ZRQV_SUCCESS);
    useDevice(1);
    // The expected log lines are those without the flash wording, so the box must be unticked.
    find<QCheckBox>("m_pKbxSolidifyDeviceConfig")->setChecked(false);
    const struct {
        const char* what;
        std::function<void()> write;
        std::uint16_t written;  // the selection the configuration leaves
        const char* done;
    } cases[] = {
        {"a configuration file loaded", [&] { readThroughTheDialog(path); }, kInFile,
         "设置从文件读取配置到设备成功"},
        {"the factory set restored, then time stamp and position 1",
         [&] {
             answers->queueButton(QStringLiteral("确定"));
             click(find<QPushButton>("m_pBtnRestoreFactorySetting"));
         },
         0x0005, "设置恢复出厂设置成功"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew for each case, because the one before leaves its own selection plus the added
        // channel.
        controller(1).updateRecord([](zrqvsim::ControllerRecord& r) { r.outputMask = kBefore; });
        // The record was changed behind the SDK's back, so the selection is read through it before
        // the case starts.
        ASSERT_EQ(retryOnTimeout(
                      [&] { return sdkInstance()->GetOutputDataSelection(deviceId(1), nullptr); }),
                  ZRQV_SUCCESS);
        log->clear();
        {
            // Built before the write so that it is in place when the cue arrives; its result is
            // collected while it still exists.
            SelectionWriteOnCue other(controller(1), kOutputDataSelection, kWrite, deviceId(1),
                                      kThickness);
            c.write();
            EXPECT_EQ(other.result(), ZRQV_SUCCESS);
        }
        EXPECT_EQ(log->paneLines(), QStringList{QString::fromUtf8(c.done)});
        // For the file this is 0x000F | 0x0010 = 0x001F, for the factory set 0x0005 | 0x0010 =
        // 0x0015. A selection made from the one before would give 0x0013 in both cases.
        EXPECT_EQ(controller(1).record().outputMask, c.written | kThickness);
        EXPECT_EQ(sdkInstance()->GetDeviceConfig(deviceId(1)).outputDataSelection,
                  c.written | kThickness);
    }
}

TEST_F(ConfigWhole, UniqueIdMustBeADecimalNumber) {
    // The setting has to be there when the dialog is opened, so a new dialog is opened after it is
    // stored. It is removed at once to keep it out of other tests, and the new dialog needs its
    // page chosen again.
    systemSettings()->setValue(QStringLiteral("window/CouldSetID"), true);
    openDialog();
    systemSettings()->remove(QStringLiteral("window/CouldSetID"));
    showPage(4);
    useDevice(0);
    auto* edit = find<QLineEdit>("m_pLedtDeviceID2");
    auto* apply = find<QPushButton>("m_pBtnSetDeviceUniqueID2");
    const QString question = "设置之后，设备ID将发生改变，确定设置";
    struct Case {
        const char* text;
        const char* answer;
        QStringList boxes;
        std::size_t writes;
        QStringList pane;
    };
    // Text that is no number, empty text and a value beyond 32 bits are turned down before the
    // question is asked. -1 is a decimal number, so it gets as far as the question and is then
    // refused as an argument with no write sent.
    const std::vector<Case> cases{
        {"abc", "确定", {"设备唯一识别号须为十进制整数"}, 0, {}},
        {"", "确定", {"设备唯一识别号须为十进制整数"}, 0, {}},
        {"99999999999", "确定", {"设备唯一识别号须为十进制整数"}, 0, {}},
        {"123456", "取消", {question}, 0, {}},
        {"-1", "确定", {question, errCodeToString(INVALID_ARG)}, 0, {}},
        {"288358401", "确定", {question}, 1, {"设置设备唯一识别号成功"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        controller(0).clearFrameLog();
        answers->seen.clear();
        log->clear();
        edit->setText(QString::fromLatin1(c.text));
        answers->queueButton(QString::fromUtf8(c.answer));
        click(apply);
        EXPECT_EQ(answers->boxTexts(), c.boxes);
        EXPECT_EQ(writes(kUniqueId), c.writes);
        EXPECT_EQ(log->paneLines(), c.pane);
        // The typed text stays in the field whatever the outcome, so a rejected entry can be
        // corrected.
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.text));
    }
    EXPECT_EQ(controller(0).record().uniqueId, 288358401);
}

TEST_F(ConfigWhole, ProposedFileNameStaysOneNameWhateverTheSerialNumberHolds) {
    // The controller whose serial number is Z21/..\0000003. Both separators become underscores
    // while the dots stay, so the proposal cannot be taken for a path.
    useDevice(2);
    // Cancelling is enough here, since the proposed name is recorded when the dialog is shown.
    answers->queueFile(QString());
    click(find<QPushButton>("m_pBtnSaveDeviceConfigToFile"));
    ASSERT_EQ(answers->seen.size(), 1u);
    EXPECT_EQ(answers->seen[0].proposed, QStringLiteral("Z21_.._0000003-config.dat"));
}

}  // namespace
