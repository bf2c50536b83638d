// Stray bytes that look like a frame head, sent by controller 1 in front of its data datagrams,
// while the main window records two controllers on the measure page: each file holds every
// sample number from its first row to its last, and nearly every sample the controller sent.
// A head taken for what it is not would swallow the frame behind it (3F F3 00 reads as the head
// of a 63-byte frame), and with full frames four more bytes make a datagram longer than 2,048
// bytes, which a reader of fixed size drops whole: the recording would lose that controller.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>
#include <QToolButton>

#include <array>
#include <cstdint>
#include <string>

#include "AppTestSupport.h"
#include "DataTestSupport.h"
#include "KVDataFileRecordWidget.h"
#include "KVFilePathReserve.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVSingleDataSampleThrd.h"

namespace {

// Time stamp, sample number and position 1: the mask the program's recordings are made with.
constexpr std::uint16_t kMask = 0x0007;
// Samples controller 1 sends per case: a few seconds at 1 ms, a dozen datagrams or more even
// with full frames, cheap enough for a sanitizer build on two busy cores.
constexpr std::uint64_t kSamplesPerRun = 4000;

struct StrayCase {
    const char* name;
    std::string stray;
    std::uint32_t every;  // in front of every so many data datagrams
    int samplesPerFrame;  // 0: as many as fill a 2,048-byte frame
};

const StrayCase kCases[] = {
    {"Head00BeforeEachSmallFrame", std::string("\x3F\xF3\x00", 3), 1, 50},
    {"Head0000BeforeEachFullFrame", std::string("\x3F\xF3\x00\x00", 4), 1, 0},
    {"Head0800BeforeEveryThirdFullFrame", std::string("\x3F\xF3\x08\x00", 4), 3, 0},
};

QStringList readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

class MainWindowStrayBytes : public ::testing::TestWithParam<StrayCase> {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(dataSession({controllerConfig(kMask), controllerConfig(kMask)}).running());
    }
    void SetUp() override {
        resetProgramFiles(Heartbeat::Off);
        for (std::size_t index = 0; index < 2; ++index) {
            dataSession().controller(index).clearFaults();
        }
    }
    void TearDown() override {
        for (std::size_t index = 0; index < 2; ++index) {
            zrqvsim::SimController& controller = dataSession().controller(index);
            controller.clearFaults();
            controller.setSettings(m_settings[index]);
            sdkInstance()->SetDataOutputOff(static_cast<int>(index) + 1);
        }
    }

    // Both controllers send frames of samplesPerFrame, and only full ones: a partly filled
    // frame leaving early would make datagrams of other sizes than the case means.
    void setFrames(int samplesPerFrame) {
        for (std::size_t index = 0; index < 2; ++index) {
            zrqvsim::SimController& controller = dataSession().controller(index);
            m_settings[index] = controller.settings();
            zrqvsim::ControllerSettings settings = m_settings[index];
            settings.samplesPerFrame = samplesPerFrame;
            settings.maxLatencyMs = 1000;
            controller.setSettings(settings);
        }
    }

    static std::array<std::uint64_t, 2> samplesSent() {
        return {dataSession().controller(0).streamStats().samples,
                dataSession().controller(1).streamStats().samples};
    }

    std::array<zrqvsim::ControllerSettings, 2> m_settings;
};

TEST_P(MainWindowStrayBytes, EachFileHoldsEverySampleFromItsFirstRowToItsLast) {
    const StrayCase& c = GetParam();
    setFrames(c.samplesPerFrame);
    MainWindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1, 2}));
    ZRQVMainWindow* window = driver.window();

    const QString folder =
        appTestWorkingDirectory() + QStringLiteral("/records/stray-%1").arg(QLatin1String(c.name));
    ASSERT_TRUE(QDir().mkpath(folder));
    KVFilePathReserve::instance().folders[QStringLiteral("m_recordWidgetMulti")] = folder;
    auto* panel = widgetOf<KVDataFileRecordWidget>(window, "m_recordWidgetMulti");
    auto* recordButton = widgetOf<QToolButton>(panel, "m_pBtnRecord");
    auto* acquireButton = widgetOf<QToolButton>(window, "m_pBtnDataAcq");
    auto* sampling = window->findChild<ZRQVSingleDataSampleThrd*>();

    zrqvsim::StreamFault fault;
    fault.garbage = c.stray;
    fault.garbageEvery = c.every;
    dataSession().controller(0).setStreamFault(fault);

    const auto sentBefore = samplesSent();
    QTest::mouseClick(recordButton, Qt::LeftButton);
    ASSERT_TRUE(panel->isRecording());
    QTest::mouseClick(acquireButton, Qt::LeftButton);
    ASSERT_TRUE(sampling->isSampling());
    // Waits for what controller 1 sent, not for what was recorded: a parser that loses the
    // controller's frames would leave its file empty and the wait would never end.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto sent = samplesSent();
            return sent[0] >= sentBefore[0] + kSamplesPerRun &&
                   sent[1] >= sentBefore[1] + kSamplesPerRun;
        },
        60000));
    QTest::mouseClick(acquireButton, Qt::LeftButton);
    ASSERT_TRUE(sampling->waitUntilStopped(15000));
    ASSERT_TRUE(waitUntil(
        [] {
            return !dataSession().controller(0).streaming() &&
                   !dataSession().controller(1).streaming();
        },
        15000));
    processEventsFor(100);
    QTest::mouseClick(recordButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !panel->isStopping(); }, 15000));
    const auto sentAfter = samplesSent();

    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(index + 1);
        const std::uint64_t sent = sentAfter[index] - sentBefore[index];
        const QString path = QString::fromLocal8Bit(panel->recorders[index + 1].path().c_str());
        const QStringList lines = readLines(path);
        ASSERT_FALSE(lines.isEmpty()) << path.toStdString();
        ASSERT_TRUE(lines.first().startsWith(QStringLiteral("时间戳(us),采样编号,")))
            << lines.first().toStdString();
        const auto numberAt = [&](int row) {
            return static_cast<std::int64_t>(lines[row].split(QLatin1Char(','))[1].toDouble());
        };
        for (int row = 2; row < lines.size(); ++row) {
            ASSERT_EQ(numberAt(row), numberAt(row - 1) + 1) << "row " << row;
        }
        // The samples sent before the first read and after the output-off was answered are
        // the only ones a file may lack.
        const auto rows = static_cast<std::uint64_t>(lines.size() - 1);
        EXPECT_GE(rows * 10, sent * 9) << rows << " rows of " << sent << " samples sent";
        EXPECT_LE(rows, sent);
    }
}

INSTANTIATE_TEST_SUITE_P(Patterns, MainWindowStrayBytes, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StrayCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
