// The shared library as another program sees it: exactly the C functions of the public header
// (unmangled, so with C linkage), the ZRQVProtocolImpl class and the desktop program's few
// helpers in its dynamic symbol table, the instance handles, the forwarding, and the example
// program streaming from simulated controllers. Links the shared library only; the simulator runs
// as a separate program.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackAddress.h"
#include "SimulatorProcess.h"
#include "ZRQVAPI.h"
#include "ZRQVProtocolImpl.h"

namespace {

struct CommandResult {
    int exitCode = -1;
    std::string output;
};

// Runs a shell command line and collects its standard output.
CommandResult runCommand(const std::string& commandLine) {
    CommandResult result;
    FILE* pipe = ::popen(commandLine.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A UDP port nobody uses on address right now.

// The names of the functions the header declares: each declaration starts with ZRQV_EXPORT and
// names its function right before the opening parenthesis.
std::set<std::string> headerFunctions() {
    std::ifstream header(ZRQVAPI_HEADER);
    std::stringstream text;
    text << header.rdbuf();
    const std::string content = text.str();
    std::set<std::string> names;
    for (std::size_t at = content.find("ZRQV_EXPORT "); at != std::string::npos;
         at = content.find("ZRQV_EXPORT ", at + 1)) {
        const std::size_t parenthesis = content.find('(', at);
        const std::size_t name = content.rfind("ZRQVAPI_", parenthesis);
        if (parenthesis != std::string::npos && name != std::string::npos && name > at) {
            names.insert(content.substr(name, parenthesis - name));
        }
    }
    return names;
}

bool isClassMember(const std::string& symbol) {
    for (const char* prefix : {"_ZN16ZRQVProtocolImpl", "_ZNK16ZRQVProtocolImpl",
                               "_ZTI16ZRQVProtocolImpl", "_ZTS16ZRQVProtocolImpl"}) {
        if (symbol.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

// What the desktop program calls besides the class: the serial port of its multimeter link and
// the public helpers declared in ZRQVUtilities.h, ZRQVDataTypeLimits.h and ZRQVPixelLimits.h.
bool isProgramHelper(const std::string& symbol) {
    if (symbol.rfind("_ZN12KVSerialPort", 0) == 0 || symbol.rfind("_ZNK12KVSerialPort", 0) == 0) {
        return true;
    }
    static const std::set<std::string> helpers = {
        "_Z7sleepMsi",
        "_Z13writeTextFileRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES6_S6_",
        "_Z19restrictDataTypeNumi",
        "_Z23restrictSyncDataTypeNumi",
        "_Z16restrictPixelNumiii",
    };
    return helpers.count(symbol) != 0;
}

TEST(ExportsTest, DynamicSymbolsAreTheHeadersFunctionsTheClassAndTheProgramsHelpers) {
    const std::set<std::string> declared = headerFunctions();
    // 126 forwards, create, release, version, the text sink and the two dump switches
    EXPECT_EQ(declared.size(), 132u);

    const CommandResult nm = runCommand("nm -D --defined-only '" ZRQVSDK_LIBRARY "'");
    ASSERT_EQ(nm.exitCode, 0) << nm.output;
    std::map<std::string, char> exported;  // symbol -> nm type letter
    std::istringstream lines(nm.output);
    std::string address;
    std::string type;
    std::string symbol;
    while (lines >> address >> type >> symbol) {
        exported[symbol] = type.at(0);
    }

    std::set<std::string> plainNames;
    for (const auto& [name, kind] : exported) {
        if (name.rfind("ZRQVAPI_", 0) == 0) {
            plainNames.insert(name);
            EXPECT_EQ(kind, 'T') << name << " is not a function";
        } else {
            EXPECT_TRUE(isClassMember(name) || isProgramHelper(name))
                << "exported but not part of the interface: " << name;
        }
    }
    EXPECT_EQ(plainNames, declared) << "every header function exported under its plain name";
    // The program links this library alone, so each helper it calls must be here.
    for (const char* helper :
         {"_Z7sleepMsi", "_Z19restrictDataTypeNumi", "_Z23restrictSyncDataTypeNumi",
          "_Z16restrictPixelNumiii", "_ZN12KVSerialPort4openEiicii", "_ZN12KVSerialPort4readEPci",
          "_ZN12KVSerialPort5writeEPKci", "_ZN12KVSerialPort5closeEv"}) {
        EXPECT_TRUE(exported.count(helper)) << helper;
    }

    // The class: constructor, destructor, public and private members.
    for (const char* member : {"_ZN16ZRQVProtocolImplC1Ev", "_ZN16ZRQVProtocolImplD1Ev",
                               "_ZN16ZRQVProtocolImpl15GetDeviceConfigEi",
                               "_ZN16ZRQVProtocolImpl14sendAllCommandEiRK17ZRQV_DeviceConfigb"}) {
        EXPECT_TRUE(exported.count(member)) << member;
    }
}

TEST(ExportsTest, VersionNeedsNoInstance) {
    EXPECT_STREQ(ZRQVAPI_GetDllVersion(), "0.1.0.12");
}

TEST(ExportsTest, HandlesAreIndependentAndReleasedOnce) {
    ZRQVAPI_HANDLE first = ZRQVAPI_CreateInstance();
    ZRQVAPI_HANDLE second = ZRQVAPI_CreateInstance();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);

    ZRQVAPI_BindLocalAddress(first, loopback::parseAddress("127.0.0.1"));
    ZRQVAPI_BindLocalAddress(second, loopback::parseAddress("127.0.0.1"));
    const int firstPort = loopback::freeUdpPort("127.0.0.1");
    ASSERT_EQ(ZRQVAPI_OpenConnectionEthernet(first, firstPort), ZRQV_SUCCESS);
    EXPECT_TRUE(ZRQVAPI_isPortOpen(first));
    EXPECT_FALSE(ZRQVAPI_isPortOpen(second)) << "each handle has its own port";

    EXPECT_TRUE(ZRQVAPI_ReleaseInstance(first));  // closes its port
    EXPECT_FALSE(ZRQVAPI_ReleaseInstance(first));

    // The second handle keeps working, and may take the port the first one left.
    EXPECT_EQ(ZRQVAPI_OpenConnectionEthernet(second, firstPort), ZRQV_SUCCESS);
    EXPECT_EQ(ZRQVAPI_GetEthernetPort(second), firstPort);
    EXPECT_EQ(ZRQVAPI_CloseConnectionPort(second), ZRQV_SUCCESS);
    EXPECT_TRUE(ZRQVAPI_ReleaseInstance(second));

    int notAnInstance = 0;
    EXPECT_FALSE(ZRQVAPI_ReleaseInstance(&notAnInstance));
    EXPECT_FALSE(ZRQVAPI_ReleaseInstance(nullptr));
}

class ExportsSimulatorTest : public ::testing::Test {
  protected:
    void startSimulator(const std::vector<std::string>& arguments, int controllers) {
        std::string output;
        ASSERT_TRUE(simulator.start(ZRQV_SIM_PROGRAM, arguments, controllers, 10000, &output))
            << output;
    }
    void TearDown() override { simulator.stop(); }

    SimulatorProcess simulator;
};

TEST_F(ExportsSimulatorTest, ForwardsPassArgumentsAndNullOutputsThrough) {
    ASSERT_NO_FATAL_FAILURE(startSimulator({"--devices", "1", "--interval", "20"}, 1));
    ZRQVAPI_HANDLE sdk = ZRQVAPI_CreateInstance();
    const std::string local = simulator.localAddress();
    ZRQVAPI_BindLocalAddress(sdk, loopback::parseAddress(local));
    ASSERT_EQ(ZRQVAPI_OpenConnectionEthernet(sdk, loopback::freeUdpPort(local)), ZRQV_SUCCESS);

    const ZRQV_IPAddr controller =
        loopback::parseAddress("127.0." + std::to_string(simulator.network()) + ".2");
    int id = -1;
    EXPECT_EQ(ZRQVAPI_QueryIDFromDevice(sdk, &controller, 1, &id), ZRQV_SUCCESS);
    ASSERT_EQ(id, 1);
    ASSERT_EQ(ZRQVAPI_SetConnectionOn(sdk, id), ZRQV_SUCCESS);
    EXPECT_TRUE(ZRQVAPI_isConnected(sdk, id));

    ZRQV_SAMPLING_INTERVAL interval = ZRQV_SAMPLING_INTERVAL_6_25US;
    EXPECT_EQ(ZRQVAPI_GetSamplingInterval(sdk, id, &interval), ZRQV_SUCCESS);
    EXPECT_EQ(interval, ZRQV_SAMPLING_INTERVAL_100US);
    // A null output still sends the read and refreshes the cache, as the method does.
    EXPECT_EQ(ZRQVAPI_SetSamplingInterval(sdk, id, ZRQV_SAMPLING_INTERVAL_50US), ZRQV_SUCCESS);
    auto* object = static_cast<ZRQVProtocolImpl*>(sdk);  // the exported class, same object
    EXPECT_EQ(ZRQVAPI_GetSamplingInterval(sdk, id, nullptr), ZRQV_SUCCESS);
    EXPECT_EQ(object->GetDeviceConfig(id).samplingInterval, ZRQV_SAMPLING_INTERVAL_50US);
    EXPECT_EQ(ZRQVAPI_GetSamplingInterval(sdk, 77, nullptr), DEVICE_NOT_EXIST);

    // A record by value and a record result.
    ZRQV_ROISetting roi{0, 500};
    EXPECT_EQ(ZRQVAPI_SetROISetting(sdk, id, roi), ZRQV_SUCCESS);
    roi = {};
    EXPECT_EQ(ZRQVAPI_GetROISetting(sdk, id, &roi), ZRQV_SUCCESS);
    EXPECT_EQ(roi.pixelCount, 500);
    const ZRQV_VersionDetail version = ZRQVAPI_GetFirmwareVersion(sdk, id);
    const ZRQV_VersionDetail expected = object->GetFirmwareVersion(id);
    EXPECT_EQ(std::memcmp(version.version, expected.version, 4), 0);
    EXPECT_EQ(version.version[3], 13);  // the simulator's 1.1.2.13

    EXPECT_EQ(ZRQVAPI_SetConnectionOff(sdk, id), ZRQV_SUCCESS);
    EXPECT_EQ(ZRQVAPI_CloseConnectionPort(sdk), ZRQV_SUCCESS);
    EXPECT_TRUE(ZRQVAPI_ReleaseInstance(sdk));
}

// A controller whose identity reply carries another command code: found and connected all the
// same, without a serial number (the program then names it by its id).
TEST_F(ExportsSimulatorTest, ControllerWithAnUnreadableIdentityIsFoundWithoutASerialNumber) {
    ASSERT_NO_FATAL_FAILURE(
        startSimulator({"--devices", "4", "--fault", "4:0x0A01:code=0x0A02"}, 4));
    ZRQVAPI_HANDLE sdk = ZRQVAPI_CreateInstance();
    const std::string local = simulator.localAddress();
    ZRQVAPI_BindLocalAddress(sdk, loopback::parseAddress(local));
    ASSERT_EQ(ZRQVAPI_OpenConnectionEthernet(sdk, loopback::freeUdpPort(local)), ZRQV_SUCCESS);

    int ids[8] = {};
    int count = 0;
    // A busy machine may hear a reply only after the search window; the next search lists it.
    for (int attempt = 0; attempt < 5 && count < 4; ++attempt) {
        EXPECT_EQ(ZRQVAPI_SearchForDevice(sdk, ids, 8, &count), ZRQV_SUCCESS);
    }
    ASSERT_EQ(count, 4);
    EXPECT_EQ(std::vector<int>(ids, ids + 4), (std::vector<int>{1, 2, 3, 4}));
    ZRQV_SerialNumber serial{};
    ASSERT_EQ(ZRQVAPI_GetDeviceSerialNumber(sdk, 3, &serial), ZRQV_SUCCESS);
    EXPECT_STRNE(std::string(serial.text, strnlen(serial.text, sizeof serial.text)).c_str(), "");
    serial = {};
    ASSERT_EQ(ZRQVAPI_GetDeviceSerialNumber(sdk, 4, &serial), ZRQV_SUCCESS);
    EXPECT_EQ(strnlen(serial.text, sizeof serial.text), 0u);
    EXPECT_EQ(ZRQVAPI_SetConnectionOn(sdk, 4), ZRQV_SUCCESS);
    EXPECT_TRUE(ZRQVAPI_isConnected(sdk, 4));

    EXPECT_EQ(ZRQVAPI_CloseConnectionPort(sdk), ZRQV_SUCCESS);
    EXPECT_TRUE(ZRQVAPI_ReleaseInstance(sdk));
}

TEST_F(ExportsSimulatorTest, ExampleStreamsFromTheFirstController) {
    ASSERT_NO_FATAL_FAILURE(startSimulator({"--devices", "2"}, 2));
    const std::string local = simulator.localAddress();
    const CommandResult run =
        runCommand(std::string("'") + STREAM_EXAMPLE_PROGRAM + "' " + local + " " +
                   std::to_string(loopback::freeUdpPort(local)) + " 2>&1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.rfind("SDK 0.1.0.12\n", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("found 2 controller(s); connecting id 1\n"), std::string::npos)
        << run.output;

    // The simulator's default output mask 0x0006: data channels 1 and 2, one value of each per
    // sample.
    std::map<int, long> samples;
    std::istringstream lines(run.output);
    for (std::string text; std::getline(lines, text);) {
        int channel = -1;
        long count = 0;
        double mean = 0;
        if (std::sscanf(text.c_str(), "channel %d: %ld samples, mean %lf", &channel, &count,
                        &mean) == 3) {
            samples[channel] = count;
            EXPECT_TRUE(std::isfinite(mean)) << text;
        }
    }
    ASSERT_EQ(samples.size(), 2u) << run.output;
    EXPECT_GT(samples[1], 0);
    EXPECT_EQ(samples[1], samples[2]);
    // The summary and nothing else: no dump, no note of the SDK's own.
    std::istringstream summary(run.output);
    int printed = 0;
    for (std::string text; std::getline(summary, text);) {
        ++printed;
    }
    EXPECT_EQ(printed, 4) << run.output;
}

// What the SDK prints through the C interface's text sink, from whichever of its threads.
std::mutex gSinkMutex;
std::string gSinkText;
void gatherText(const char* text) {
    std::lock_guard lock(gSinkMutex);
    gSinkText += text;
}
std::string gatheredText() {
    std::lock_guard lock(gSinkMutex);
    return gSinkText;
}

// Controllers left streaming to a port by a program that ended without closing it, with the
// heartbeat off: a client that does nothing but open that port learns of them by the second,
// not by the frame, whatever the rate.
TEST_F(ExportsSimulatorTest, ControllersStreamingWithoutALinkCostOutputByTheSecondNotByTheFrame) {
    constexpr int kControllers = 8;
    // 100 KB over 8 s of eight streams.
    constexpr double kBytesPerSecond = 100.0 * 1024 / 8;
    constexpr auto kListen = std::chrono::seconds(3);
    ASSERT_NO_FATAL_FAILURE(startSimulator(
        {"--devices", std::to_string(kControllers), "--interval", "20"}, kControllers));
    const std::string local = simulator.localAddress();
    const int port = loopback::freeUdpPort(local);
    const CommandResult left =
        runCommand(std::string("'") + LEAVE_STREAMING_PROGRAM + "' " + local + " " +
                   std::to_string(port) + " " + std::to_string(kControllers) + " 2>&1");
    ASSERT_EQ(left.exitCode, 0) << left.output;

    {
        std::lock_guard lock(gSinkMutex);
        gSinkText.clear();
    }
    ZRQVAPI_SetTextSink(gatherText);
    ZRQVAPI_HANDLE sdk = ZRQVAPI_CreateInstance();
    ZRQVAPI_BindLocalAddress(sdk, loopback::parseAddress(local));
    const auto opened = std::chrono::steady_clock::now();
    ASSERT_EQ(ZRQVAPI_OpenConnectionEthernet(sdk, port), ZRQV_SUCCESS);
    const auto countedFromEach = [] {
        const std::string text = gatheredText();
        for (int id = 1; id <= kControllers; ++id) {
            const std::string line = "Command return from " + std::to_string(id) + " not asked for";
            if (text.find(line) == std::string::npos) {
                return false;
            }
        }
        return true;
    };
    bool heard = false;
    for (const auto end = opened + std::chrono::seconds(20);
         !(heard = countedFromEach()) && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Listens on for a while, as a client that only opened its port would.
    std::this_thread::sleep_until(opened + kListen);
    EXPECT_EQ(ZRQVAPI_CloseConnectionPort(sdk), ZRQV_SUCCESS);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
    EXPECT_TRUE(ZRQVAPI_ReleaseInstance(sdk));
    ZRQVAPI_SetTextSink(nullptr);

    const std::string text = gatheredText();
    EXPECT_TRUE(heard) << text;
    EXPECT_EQ(text.find(" is: "), std::string::npos) << text.substr(0, 2000);
    EXPECT_LE(static_cast<double>(text.size()), kBytesPerSecond * seconds)
        << text.size() << " bytes in " << seconds << " s";
    // The lines count the frames that came, and name the stream's command code.
    std::uint64_t frames = 0;
    const std::string marker = " not asked for: ";
    for (std::size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + 1)) {
        frames += std::stoull(text.substr(at + marker.size()));
        const std::size_t end = text.find('\n', at);
        EXPECT_NE(text.substr(at, end - at).find(", command 0E02"), std::string::npos)
            << text.substr(at, end - at);
    }
    std::printf("%zu bytes printed in %.1f s while %llu frames came from %d streams\n", text.size(),
                seconds, static_cast<unsigned long long>(frames), kControllers);
    EXPECT_GT(frames, static_cast<std::uint64_t>(kControllers) * 10);
}

TEST(ExportsTest, ExampleRefusesABadAddress) {
    const CommandResult run =
        runCommand(std::string("'") + STREAM_EXAMPLE_PROGRAM + "' 127.0.0.300 2>&1");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("usage:"), std::string::npos);
}

}  // namespace
