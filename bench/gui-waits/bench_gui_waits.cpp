// How long the GUI thread goes without polling its event loop while the operator's actions run:
// the real main window, offscreen, clicked as the operator clicks it, against three simulated
// controllers in this process on a loopback network of the simulator's own (127.0.K.0/24, K
// claimed free).
//
// Each row is one action, repeated --rounds times (5), each time from the same state:
//   search            the device strip's search button (its discovery window of about 1 s is the
//                     program's own wait on the GUI thread)
//   start, stop       the device page's sampling button, every controller answering
//   stop, silent      the same stop with the current controller silent; the measure page's
//                     all-devices switch stopping a run of three with one silent and with all
//                     silent
//   unlink            a silent controller's link button
//   MATH start        the MATH page's start, the pair measuring in sync as the pairing dialog set
//                     it up, both probes answering and probe 2 silent
//   close, port       a fresh window whose controller restarted: the run after the restart has
//                     the recovery checking the controller's settings, the controller falls silent
//                     in the middle of the check, and the window is closed, or the
//                     communication-select dialog gives it another local port (after which the
//                     window searches on the new port, its 1 s window included)
// Figures of a row: the longest gap between two ticks of a 1 ms precise timer on the GUI thread
// from just before the click until 250 ms after its effect showed (median and max over the
// rounds), and the time from the click until the effect showed (median and max): panels listed,
// values live, the run over, the link ended, the recovery's check settled, the window gone, the
// port changed. Nothing is asserted: it is a measurement, not a test.
//
// The heartbeat is off, so a silent controller keeps its link for as long as a row needs it.
//
//   bench_gui_waits [--rounds N]
// Run it from a Release build, pinned away from other loads (taskset) on a shared machine.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "AppSimulatorSession.h"
#include "AppTestSupport.h"
#include "KVFontAlias.h"
#include "LoopbackAddress.h"
#include "MessageBoxCatcher.h"
#include "OperatorWindow.h"
#include "ProcessFigures.h"
#include "TickGapProbe.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVStartup.h"

namespace {

constexpr int kControllers = 3;
const std::vector<int> kDeviceIds = {1, 2, 3};
// The whole-configuration read that a check of the recovery starts with.
constexpr std::uint16_t kCmdAllParameters = 0x0010;
// Generous, for a machine busy with other work: a row whose effect takes longer says so.
constexpr int kEffectWaitMs = 30000;
constexpr int kSetUpWaitMs = 30000;
// Before the probe starts, what the set-up left for the event loop is done; the probe ticks a
// little before the click, and on after the effect showed, so a stall right after it counts.
constexpr int kSettleMs = 100;
constexpr int kLeadMs = 20;
constexpr int kTailMs = 250;

struct Timing {
    double longestGapMs = 0.0;
    double effectMs = -1.0;  // < 0: the effect did not show within kEffectWaitMs
};

// One operator action and the state it starts from. prepare brings the window there (false when
// it could not: the round is left out); act is the click, timed with what follows until effect
// holds; restore undoes what prepare did to the controllers.
struct Row {
    const char* action;
    std::function<bool()> prepare;
    std::function<void()> act;
    std::function<bool()> effect;
    std::function<void()> restore;
};

// Runs the GUI thread's own event loop for milliseconds.
void runEventLoop(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

Timing timeAction(TickGapProbe& probe, const Row& row) {
    runEventLoop(kSettleMs);
    probe.start();
    runEventLoop(kLeadMs);
    Timing timing;
    QElapsedTimer clock;
    clock.start();
    row.act();
    // The effect is looked for once a millisecond by the loop itself: a wait that slept between
    // looks would add its sleeps to the gaps.
    QEventLoop loop;
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    look.setInterval(1);
    const auto check = [&] {
        if (timing.effectMs < 0.0 && row.effect()) {
            timing.effectMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            look.stop();
            QTimer::singleShot(kTailMs, &loop, &QEventLoop::quit);
        } else if (timing.effectMs < 0.0 && clock.elapsed() > kEffectWaitMs) {
            look.stop();
            loop.quit();
        }
    };
    QObject::connect(&look, &QTimer::timeout, &loop, check);
    check();
    if (timing.effectMs < 0.0) {
        look.start();
    }
    loop.exec();
    probe.stop();
    timing.longestGapMs = probe.longestGapMs();
    return timing;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// One line of the table: the action, its longest gaps and the times until its effect showed.
std::string rowLine(const char* action, const std::vector<Timing>& timings, int rounds) {
    char text[320];
    if (timings.empty()) {
        std::snprintf(text, sizeof text, "[gui-waits] %-44s not reached in %d rounds", action,
                      rounds);
        return text;
    }
    std::vector<double> gaps;
    std::vector<double> effects;
    for (const Timing& timing : timings) {
        gaps.push_back(timing.longestGapMs);
        if (timing.effectMs >= 0.0) {
            effects.push_back(timing.effectMs);
        }
    }
    std::string line;
    std::snprintf(text, sizeof text, "[gui-waits] %-44s gap median %7.1f max %7.1f | ", action,
                  median(gaps), *std::max_element(gaps.begin(), gaps.end()));
    line += text;
    if (effects.empty()) {
        line += "effect never shown        ";
    } else {
        std::snprintf(text, sizeof text, "effect median %7.1f max %7.1f", median(effects),
                      *std::max_element(effects.begin(), effects.end()));
        line += text;
        if (effects.size() < timings.size()) {
            std::snprintf(text, sizeof text, " (not shown in %zu)",
                          timings.size() - effects.size());
            line += text;
        }
    }
    std::snprintf(text, sizeof text, " | %zu/%d rounds", timings.size(), rounds);
    return line + text;
}

// The window the rows work in, and the controllers behind it.
class Bench {
  public:
    explicit Bench(AppSimulatorSession& session) : session(session) {}

    std::vector<Row> rows();

  private:
    zrqvsim::SimController& controller(int deviceId) {
        return session.controller(static_cast<std::size_t>(deviceId - 1));
    }
    void silence(std::initializer_list<int> deviceIds) {
        for (const int id : deviceIds) {
            controller(id).setSilent(true);
        }
    }
    void allAnswer() {
        for (const int id : kDeviceIds) {
            controller(id).setSilent(false);
        }
    }

    // The window of the rows before the close: built once, every controller linked.
    bool sharedWindow();
    // A run of the device page (of the current controller) or of all devices, its values live.
    bool deviceRunLive(int deviceId);
    bool allDevicesRunLive();
    bool onMathPage();
    // A fresh window linked to controller 1, which restarted: the run after the restart has the
    // recovery checking it, held in its first read; then the controller falls silent.
    bool checkUnderWay();
    void endFreshWindow();

    AppSimulatorSession& session;
    std::unique_ptr<OperatorWindow> window;
    bool windowShared = false;
    int settledBefore = 0;
    int otherPort = 0;
};

bool Bench::sharedWindow() {
    if (!window || !windowShared) {
        window = std::make_unique<OperatorWindow>();
        windowShared = true;
        if (!window->link(kDeviceIds)) {
            return false;
        }
    }
    for (const int id : kDeviceIds) {
        if (!window->isLinked(id) && !window->relink(id)) {
            return false;
        }
    }
    return true;
}

bool Bench::deviceRunLive(int deviceId) {
    window->showDevicePage();
    if (!window->isRunning()) {
        window->clickSample();
    }
    return waitUntil([&] { return window->isLive(deviceId); }, kSetUpWaitMs);
}

bool Bench::allDevicesRunLive() {
    if (!sharedWindow()) {
        return false;
    }
    window->showMeasurePage();
    if (!window->isRunning()) {
        window->clickAcquire();
    }
    return waitUntil(
        [&] {
            return std::all_of(kDeviceIds.begin(), kDeviceIds.end(),
                               [&](int id) { return window->isLive(id); });
        },
        kSetUpWaitMs);
}

bool Bench::onMathPage() {
    if (!sharedWindow()) {
        return false;
    }
    if (!window->isMathPageShown() && !window->enterSyncMathPage(1, 2)) {
        return false;
    }
    if (!window->stopRun()) {
        return false;
    }
    settledBefore = window->checksSettled();
    return true;
}

bool Bench::checkUnderWay() {
    window.reset();
    window = std::make_unique<OperatorWindow>();
    windowShared = false;
    if (!window->link({1})) {
        return false;
    }
    // A first run leaves the sample count that the restart is told from.
    if (!deviceRunLive(1) || !window->stopRun()) {
        return false;
    }
    zrqvsim::SimController& restarted = controller(1);
    restarted.restart();
    // The check's first read gets no answer, so the check is still under way when the
    // controller falls silent, however quick the simulator is.
    zrqvsim::CommandFault unanswered;
    unanswered.ignore = true;
    restarted.setFault(kCmdAllParameters, unanswered);
    restarted.clearFrameLog();
    window->clickSample();
    const bool underWay = waitUntil(
        [&] { return restarted.countFrames(kCmdAllParameters) > 0 && window->isSettingUp(1); },
        kSetUpWaitMs);
    silence({1});
    return underWay;
}

void Bench::endFreshWindow() {
    window.reset();
    controller(1).clearFaults();
    allAnswer();
}

std::vector<Row> Bench::rows() {
    const auto stopped = [this] { return sharedWindow() && window->stopRun(); };
    const auto runOver = [this] { return window->runOver(); };
    const auto answer = [this] { allAnswer(); };
    const auto nothing = [] {};
    return {
        {"search for controllers",
         [this, stopped] {
             if (!stopped()) {
                 return false;
             }
             window->showDevicePage();
             return window->panelsListed(kDeviceIds);
         },
         [this] { window->clickSearch(); }, [this] { return window->panelsListed(kDeviceIds); },
         nothing},
        {"start, device page",
         [this, stopped] {
             if (!stopped()) {
                 return false;
             }
             window->showDevicePage();
             return true;
         },
         [this] { window->clickSample(); }, [this] { return window->isLive(1); }, nothing},
        {"stop, device page", [this] { return sharedWindow() && deviceRunLive(1); },
         [this] { window->clickSample(); }, runOver, nothing},
        {"stop, device page, its controller silent",
         [this] {
             const bool live = sharedWindow() && deviceRunLive(1);
             silence({1});
             return live;
         },
         [this] { window->clickSample(); }, runOver, answer},
        {"stop, all devices, 1 of 3 silent",
         [this] {
             const bool live = allDevicesRunLive();
             silence({2});
             return live;
         },
         [this] { window->clickAcquire(); }, runOver, answer},
        {"stop, all devices, 3 of 3 silent",
         [this] {
             const bool live = allDevicesRunLive();
             silence({1, 2, 3});
             return live;
         },
         [this] { window->clickAcquire(); }, runOver, answer},
        {"unlink a silent controller",
         [this, stopped] {
             if (!stopped()) {
                 return false;
             }
             window->showDevicePage();
             silence({3});
             return window->isLinked(3);
         },
         [this] { window->clickLink(3); }, [this] { return !window->isLinked(3); },
         [this] {
             allAnswer();
             window->relink(3);
         }},
        {"MATH start (sync pair), both answering", [this] { return onMathPage(); },
         [this] { window->clickSample(); },
         [this] { return window->checksSettled() > settledBefore && window->isLive(1); },
         [this] { window->stopRun(); }},
        {"MATH start (sync pair), probe 2 silent",
         [this] {
             const bool ready = onMathPage();
             silence({2});
             return ready;
         },
         [this] { window->clickSample(); },
         [this] { return window->checksSettled() > settledBefore; },
         [this] {
             window->stopRun();
             allAnswer();
         }},
        {"close, check under way, controller silent", [this] { return checkUnderWay(); },
         [this] { window->close(); }, [this] { return !window->isShown(); },
         [this] { endFreshWindow(); }},
        {"port change, check under way, ctrl. silent",
         [this] {
             otherPort = loopback::freeUdpPort(session.simulator().localAddress());
             return otherPort > 1024 && checkUnderWay();
         },
         [this] { window->changePort(otherPort); },
         [this] { return sdkInstance()->GetEthernetPort() == otherPort && !window->isLinked(1); },
         [this] { endFreshWindow(); }},
    };
}

bool parseRounds(int argc, char** argv, int& rounds) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
            if (rounds < 1) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    if (!parseRounds(argc, argv, rounds)) {
        std::fprintf(stderr, "usage: bench_gui_waits [--rounds N]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    KVFontAlias::installNextToExecutable();
    // The program reads and writes cfg/, log/ and data/ in its working folder.
    QTemporaryDir workFolder(QDir::tempPath() + QStringLiteral("/brevanta-waits-XXXXXX"));
    if (!workFolder.isValid() || !QDir::setCurrent(workFolder.path())) {
        std::fprintf(stderr, "no temporary working folder\n");
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    {
        QApplication application(argc, argv);
        applyApplicationLook();
        resetProgramFiles(Heartbeat::Off);

        AppSessionOptions options;
        options.controllers = kControllers;
        // Streaming at 1 ms: the rows measure the actions, not a data load.
        for (int i = 0; i < kControllers; ++i) {
            zrqvsim::ControllerConfig config;
            config.outputMask = 0x0007;  // time stamp, sample number, position 1
            config.samplingInterval = 30;
            options.configs.push_back(config);
        }
        AppSimulatorSession& session = AppSimulatorSession::startShared(options);
        if (!session.running()) {
            return 1;
        }
        const std::string header = "cpus " + ProcessFigures::cpusAllowed() + ", load average " +
                                   ProcessFigures::loadAverage() + ", " +
                                   std::to_string(kControllers) + " controllers on " +
                                   session.simulator().localAddress() + "/24, " +
                                   std::to_string(rounds) + " rounds";
        {
            MessageBoxCatcher boxes(50);
            TickGapProbe probe;
            Bench bench(session);
            std::vector<std::string> lines;
            for (const Row& row : bench.rows()) {
                std::vector<Timing> timings;
                for (int round = 0; round < rounds; ++round) {
                    if (row.prepare()) {
                        timings.push_back(timeAction(probe, row));
                    }
                    row.restore();
                }
                lines.push_back(rowLine(row.action, timings, rounds));
            }
            // The table comes in one piece at the end: the program prints to the same output
            // while the rows run.
            std::printf("\n[gui-waits] %s\n", header.c_str());
            std::printf(
                "[gui-waits] ms; gap: the longest time between two polls of the GUI thread's "
                "event loop (1 ms timer), from the click to %d ms after its effect; effect: from "
                "the click until the effect showed\n",
                kTailMs);
            for (const std::string& line : lines) {
                std::printf("%s\n", line.c_str());
            }
            for (const QString& text : boxes.take()) {
                std::printf("[gui-waits] message box: %s\n", qPrintable(text));
            }
        }
        session.stop();
        systemSettings()->sync();
    }
    return 0;
}
