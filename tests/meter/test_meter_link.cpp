// The multimeter link against the simulated bench meter on a pseudo-terminal.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "MeterLink.h"
#include "zrqvsim/CommandLine.h"
#include "zrqvsim/SimController.h"
#include "zrqvsim/SimMeter.h"
#include "zrqvsim/Simulator.h"

namespace {

using Clock = std::chrono::steady_clock;

// Other tests count up from this number: 212 must have no device behind it, and 216 belongs to the
// meter that the whole simulator starts.
constexpr int kMeterCom = 211;
// The reply window handed to the link. Waits for the meter's thread default to ten times this, 20
// seconds.
constexpr int kWindowMs = 2000;

// Generous: the condition is usually met within milliseconds, but a loaded machine may starve
// the meter's thread for seconds.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10 * kWindowMs) {
    // The deadline is taken from a steady clock, so a change of the system time cannot shorten or
    // stretch the wait.
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so it gets at least one look even when the
    // thread wakes up late.
    while (!condition()) {
        if (Clock::now() > end) {
            return false;
        }
        // Sleeping between looks gives the processor to the meter's thread, which has to run for
        // the condition to come true.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A reading that must succeed: on a machine that starves the meter's thread for longer than the
// window, the reading is taken again (at most three times). Missing readings are tested alone.
double reading(MeterLink& link) {
    double value = link.readMeterValue(kWindowMs, nullptr);
    // Counting starts at 1 because one reading was already taken. After three silent windows,
    // about 6 seconds, kNoReading goes back to the caller, whose comparison with the expected
    // value then fails.
    for (int attempt = 1; attempt < 3 && value == MeterLink::kNoReading; ++attempt) {
        value = link.readMeterValue(kWindowMs, nullptr);
    }
    return value;
}

long long elapsedMs(Clock::time_point since) {
    // The cast cuts off the fraction: 1999.9 ms counts as 1999, so a result of 2000 means the full
    // window has really passed.
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// A controller whose analog output 0~10V (or 4~20 mA) is held by hand at one code, and a meter
// without errors or noise wired to it, so a reading is known exactly.
class MeterLinkTest : public ::testing::Test {
  protected:
    MeterLinkTest()
        : controller(0, zrqvsim::ControllerConfig{}, zrqvsim::ControllerConfig{}.makeRecord(0, 0)),
          meter(exactMeter(), &controller) {}

    // Static, because the constructor calls it in the initializer list before the meter exists.
    static zrqvsim::SimMeterOptions exactMeter() {
        zrqvsim::SimMeterOptions options;
        options.comNumber = kMeterCom;
        options.overrange = 0.0;
        options.gainError = 0.0;
        options.offsetError = 0.0;
        options.noise = 0.0;
        return options;
    }

    void SetUp() override {
        controller.updateRecord([](zrqvsim::ControllerRecord& record) {
            record.analogOutput.enable = 1;
            record.analogOutput.rangeByte = 1;  // 0~10V
            record.analogManual.enable = 1;
            // 13107 / 65535 is exactly 0.2, which gives 2 V on 0~10V and 4 + 0.2 x 16 = 7.2 mA on
            // 4~20 mA.
            record.analogManual.code = 13107;  // a fifth: 2 V
        });
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so no test talks to a meter
        // that did not start.
        ASSERT_TRUE(meter.start(&error)) << error;
    }

    // The order of these members matters: the meter is given the controller's address, so the
    // controller must be built before it and destroyed after it. The link goes first of the three.
    zrqvsim::SimController controller;
    zrqvsim::SimMeter meter;
    MeterLink link;
};

TEST_F(MeterLinkTest, OpensSwitchesFunctionsAndReadsTheOutput) {
    ASSERT_TRUE(link.open(kMeterCom, 9600));
    EXPECT_TRUE(link.isOpen());

    link.setMeterMode(MeterLink::kVoltageDc);
    EXPECT_DOUBLE_EQ(reading(link), 2.0);

    // Current function on the 4-20 mA range.
    controller.updateRecord([](zrqvsim::ControllerRecord& r) { r.analogOutput.rangeByte = 10; });
    link.setMeterMode(MeterLink::kCurrentDc);
    // The link's own mode shows only what was asked for. The meter takes the command on its own
    // thread, so the test waits until the meter itself reports the new function.
    EXPECT_TRUE(waitFor([&] { return meter.mode() == zrqvsim::SimMeter::kCurrentDc; }));
    EXPECT_EQ(link.meterMode(), MeterLink::kCurrentDc);
    EXPECT_DOUBLE_EQ(reading(link), 7.2);

    link.setMeterMode(MeterLink::kResistance);
    EXPECT_TRUE(waitFor([&] { return meter.mode() == zrqvsim::SimMeter::kResistance; }));
    // Only the size of the resistance reading is fixed. A missing reply, which reads -100, would
    // fail here too.
    EXPECT_GT(reading(link), 1e9);

    // Unknown functions change nothing.
    link.setMeterMode(3);
    link.setMeterMode(-1);
    EXPECT_EQ(link.meterMode(), MeterLink::kResistance);

    link.stop();
    EXPECT_FALSE(link.isOpen());
    link.stop();  // harmless when closed
    // The port is free again at once, and the mode survives closing.
    ASSERT_TRUE(link.open(kMeterCom, 115200));
    EXPECT_EQ(link.meterMode(), MeterLink::kResistance);
}

TEST_F(MeterLinkTest, ModeIsKeptOnAClosedPortAndAPortThatCannotOpenStartsNothing) {
    link.setMeterMode(MeterLink::kCurrentDc);
    EXPECT_EQ(link.meterMode(), MeterLink::kCurrentDc);
    EXPECT_FALSE(link.open(kMeterCom + 1, 9600));  // no device behind that number
    EXPECT_FALSE(link.isOpen());
    // The same object opens a good port after the failed attempt, so the failure leaves nothing
    // behind that blocks it.
    ASSERT_TRUE(link.open(kMeterCom, 9600));
    // The temporary link is refused while the fixture's link still holds the port, and it is gone
    // again at the end of the statement.
    EXPECT_FALSE(MeterLink().open(kMeterCom, 9600)) << "the port is held exclusively";
}

TEST_F(MeterLinkTest, MissingReplyGivesMinus100AfterTheWholeWindow) {
    struct Case {
        const char* what;
        bool open;
        bool silent;
        int meterMode;  // what the meter's dial is set to
    };
    const Case cases[] = {
        {"closed port", false, false, zrqvsim::SimMeter::kVoltageDc},
        {"meter does not answer", true, true, zrqvsim::SimMeter::kVoltageDc},
        {"reply carries another function's unit", true, false, zrqvsim::SimMeter::kResistance},
    };
    for (const Case& c : cases) {
        if (c.open) {
            // The function command must have arrived before the dial is turned below.
            meter.setMode(zrqvsim::SimMeter::kCurrentDc);
            ASSERT_TRUE(link.open(kMeterCom, 9600)) << c.what;
            link.setMeterMode(MeterLink::kVoltageDc);
            // The dial stood on current, so seeing voltage proves that the link's command has
            // arrived. A command still on its way could otherwise turn the dial back after setMode
            // below and spoil the case.
            ASSERT_TRUE(waitFor([&] { return meter.mode() == zrqvsim::SimMeter::kVoltageDc; }));
        }
        meter.setSilent(c.silent);
        // In the last case the link asks for voltage while the meter answers in its resistance
        // unit, so a reply does arrive but must not be taken for a reading.
        meter.setMode(c.meterMode);
        const auto start = Clock::now();
        // Called directly and not through reading(), whose repeats would hide a missing reply and
        // stretch the measured time to three windows.
        EXPECT_EQ(link.readMeterValue(kWindowMs, nullptr), MeterLink::kNoReading) << c.what;
        const long long took = elapsedMs(start);
        EXPECT_GE(took, kWindowMs) << c.what;
        // The upper limit of 6 seconds leaves room for a loaded machine and still catches a wait
        // that restarts again and again.
        EXPECT_LT(took, 3 * kWindowMs) << c.what;
        // The port is held exclusively and the link lives through the whole loop, so it is closed
        // before the next case opens it.
        link.stop();
        meter.setSilent(false);
    }
}

TEST_F(MeterLinkTest, RepliesWithWhiteSpaceAndJunkAroundTheNumber) {
    struct Case {
        const char* before;
        const char* between;
        double expected;
    };
    const Case cases[] = {
        {"", " ", 2.0},         {"  \t", " ", 2.0}, {"", "", 2.0}, {" ", "  V,auto range; ", 2.0},
        {"", " VDC 9.5 ", 2.0},  // the first keyword counts
        {"=>", " ", 0.0},        // text in front of the number reads 0
        {"MEAS? ", " ", 0.0},    // an echoed command likewise
    };
    ASSERT_TRUE(link.open(kMeterCom, 9600));
    link.setMeterMode(MeterLink::kVoltageDc);
    for (const Case& c : cases) {
        // The first text goes in front of the number and the second between the number and its
        // unit. Text after the number does no harm, but text before it leaves no leading number to
        // read.
        meter.setDecoration(c.before, c.between);
        // A reading of 0 is a valid result and differs from kNoReading, so reading() does not
        // repeat it.
        EXPECT_DOUBLE_EQ(reading(link), c.expected) << "reply \"" << meter.replyText() << "\"";
    }
}

TEST_F(MeterLinkTest, HoldPredicateKeepsTheWaitOpenButTheReplyIsStillParsed) {
    ASSERT_TRUE(link.open(kMeterCom, 9600));
    link.setMeterMode(MeterLink::kVoltageDc);
    const auto start = Clock::now();
    // The predicate stays true, so the wait runs to the end of the window although the reply came
    // early. That reply must still give 2.0 and not the -100 of a missing one.
    EXPECT_DOUBLE_EQ(link.readMeterValue(kWindowMs, [] { return true; }), 2.0);
    EXPECT_GE(elapsedMs(start), kWindowMs);
}

TEST(SimulatorMeter, MeterOfTheSimulatorReadsItsControllersOutput) {
    zrqvsim::SimulatorOptions options;
    options.network = zrqvsim::Simulator::kAutoNetwork;
    options.controllers = 2;
    zrqvsim::SimMeterOptions meterOptions;
    meterOptions.comNumber = kMeterCom + 5;
    // The index counts from zero, so this is the second of the two controllers, the one whose
    // record is set below.
    meterOptions.controller = 1;
    meterOptions.overrange = 0.0;
    meterOptions.gainError = 0.01;
    meterOptions.offsetError = 0.0;
    meterOptions.noise = 0.0;
    options.meters.push_back(meterOptions);
    zrqvsim::Simulator simulator(options);
    std::string error;
    ASSERT_TRUE(simulator.start(&error)) << error;
    ASSERT_EQ(simulator.meterCount(), 1u);
    simulator.controller(1).updateRecord([](zrqvsim::ControllerRecord& r) {
        r.analogOutput.enable = 1;
        r.analogOutput.rangeByte = 0;  // 0~5V
        r.analogManual.enable = 1;
        // Full scale on 0~5V is 5 V. The gain error is a fraction, so the meter shows 5 x 1.01 =
        // 5.05.
        r.analogManual.code = 65535;
    });
    MeterLink link;
    ASSERT_TRUE(link.open(meterOptions.comNumber, 9600));
    link.setMeterMode(MeterLink::kVoltageDc);
    EXPECT_DOUBLE_EQ(reading(link), 5.05);  // 1 % gain error
    link.stop();
    simulator.stop();
    // Stopping the simulator must also withdraw the COM number, or later tests could open a port
    // with nothing behind it.
    EXPECT_FALSE(MeterLink().open(meterOptions.comNumber, 9600)) << "still registered";
}

TEST(SimulatorMeter, ProgramFlagNamesTheComNumberAndTheController) {
    struct Case {
        std::vector<const char*> arguments;
        bool valid;
        int com;
        std::size_t controller;
    };
    // The number after the colon names a device, not an index: 41:3 among three devices gives
    // index 2, and 42:9 finds the controller of --serial 7:9, which stands behind the one from
    // --devices at index 1. Without a colon index 0 is used. An unknown device, COM number 0 or a
    // suffix that is not a number is refused.
    const Case cases[] = {
        {{"--meter", "40"}, true, 40, 0},
        {{"--devices", "3", "--meter", "41:3"}, true, 41, 2},
        {{"--devices", "1", "--serial", "7:9", "--meter", "42:9"}, true, 42, 1},
        {{"--devices", "2", "--meter", "43:5"}, false, 0, 0},
        {{"--meter", "0"}, false, 0, 0},
        {{"--meter", "40:x"}, false, 0, 0},
    };
    for (const Case& c : cases) {
        // The parser takes arguments as main gets them, with the program's name first. The casts
        // only fit that signature: these are string literals, and writing to them would be
        // undefined.
        std::vector<char*> argv{const_cast<char*>("zrqv-sim")};
        for (const char* argument : c.arguments) {
            argv.push_back(const_cast<char*>(argument));
        }
        zrqvsim::CommandLine commandLine;
        const bool parsed = commandLine.parse(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(parsed, c.valid) << c.arguments.back() << ": " << commandLine.error();
        if (parsed && c.valid) {
            ASSERT_EQ(commandLine.options().meters.size(), 1u);
            EXPECT_EQ(commandLine.options().meters[0].comNumber, c.com);
            EXPECT_EQ(commandLine.options().meters[0].controller, c.controller);
        }
    }
}

TEST(MeterLinkParse, LeadingNumberReadsAsAtofInTheCLocale) {
    // The longest valid start of the text counts. "1e" stops before an exponent without digits and
    // "1,5" at the comma, both giving 1. A second sign or a space after the sign leaves no number,
    // which reads 0, the same as a real zero.
    const std::pair<const char*, double> cases[] = {
        {"1.5", 1.5},   {"  -2.25e1 ", -22.5}, {"+1.20000E+01 m", 12.0},
        {"\t.5x", 0.5}, {"3.", 3.0},           {"1e", 1.0},
        {"1,5", 1.0},   {"abc", 0.0},          {"", 0.0},
        {"+-1", 0.0},   {"- 1", 0.0},          {"7E-3", 0.007},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_DOUBLE_EQ(MeterLink::leadingNumber(text), expected) << '"' << text << '"';
    }
}

}  // namespace
