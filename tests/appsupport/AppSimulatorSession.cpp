#include "AppSimulatorSession.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

#include "ZRQVAppGlobals.h"
#include "ZRQVProtocolImpl.h"

namespace {

// A UDP port nobody uses on this address right now: the kernel picks one for a probe socket.
// The address is private to this simulator network, so nobody else takes it meanwhile.
int freeUdpPort(const std::string& address) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return 0;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = 0;
    ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    int port = 0;
    socklen_t length = sizeof local;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
        port = ntohs(local.sin_port);
    }
    ::close(fd);
    return port;
}

class SharedSessionEnvironment : public ::testing::Environment {
  public:
    void TearDown() override { AppSimulatorSession::shared().stop(); }
};
[[maybe_unused]] ::testing::Environment* const sharedSessionEnvironment =
    ::testing::AddGlobalTestEnvironment(new SharedSessionEnvironment);

}  // namespace

AppSimulatorSession& AppSimulatorSession::shared() {
    static AppSimulatorSession session;
    return session;
}

AppSimulatorSession& AppSimulatorSession::startShared(const AppSessionOptions& options) {
    AppSimulatorSession& session = shared();
    if (!session.running()) {
        std::string error;
        if (!session.start(options, &error)) {
            ADD_FAILURE() << "simulator: " << error;
        }
    }
    return session;
}

AppSimulatorSession& AppSimulatorSession::startShared(
    const std::vector<zrqvsim::ControllerConfig>& configs, int controllers,
    const zrqvsim::ControllerConfig& filler) {
    AppSessionOptions options;
    options.controllers = std::max<int>(controllers, static_cast<int>(configs.size()));
    options.configs = configs;
    options.configs.resize(static_cast<std::size_t>(options.controllers), filler);
    return startShared(options);
}

AppSimulatorSession::~AppSimulatorSession() {
    stop();
}

bool AppSimulatorSession::start(const AppSessionOptions& options, std::string* error) {
    stop();
    m_options = options;
    zrqvsim::SimulatorOptions simulatorOptions;
    simulatorOptions.network = zrqvsim::Simulator::kAutoNetwork;
    simulatorOptions.controllers = options.controllers;
    simulatorOptions.configs = options.configs;
    m_simulator = std::make_unique<zrqvsim::Simulator>(simulatorOptions);
    if (!m_simulator->start(error)) {
        m_simulator.reset();
        return false;
    }
    m_localPort = freeUdpPort(m_simulator->localAddress());
    if (m_localPort < 1024) {
        if (error != nullptr) {
            *error = "no free UDP port on " + m_simulator->localAddress();
        }
        stop();
        return false;
    }
    ZRQVProtocolImpl* sdk = sdkInstance();
    sdk->printCommands = options.dumps;
    sdk->SetHeartCheckSwitch(options.heartbeat);
    if (openPort() != ZRQV_SUCCESS) {
        if (error != nullptr) {
            *error =
                "the SDK could not open " + bindAddressText() + ":" + std::to_string(m_localPort);
        }
        stop();
        return false;
    }
    return true;
}

void AppSimulatorSession::stop() {
    if (m_simulator) {
        closePort();
        m_simulator->stop();
        m_simulator.reset();
    }
}

void AppSimulatorSession::closePort() {
    sdkInstance()->CloseConnectionPort();
}

ZRQV_ERRCODE AppSimulatorSession::openPort() {
    ZRQVProtocolImpl* sdk = sdkInstance();
    sdk->BindLocalAddress(bindAddress());
    return sdk->OpenConnectionEthernet(m_localPort);
}

ZRQV_IPAddr AppSimulatorSession::parseAddress(const std::string& dotted) {
    ZRQV_IPAddr address{};
    unsigned octets[4] = {0, 0, 0, 0};
    std::sscanf(dotted.c_str(), "%u.%u.%u.%u", &octets[0], &octets[1], &octets[2], &octets[3]);
    for (int i = 0; i < 4; ++i) {
        address.octets[i] = static_cast<std::uint8_t>(octets[i]);
    }
    return address;
}

ZRQV_IPAddr AppSimulatorSession::controllerAddress(std::size_t index) const {
    return parseAddress(m_simulator->controllerAddress(index));
}

std::vector<ZRQV_IPAddr> AppSimulatorSession::controllerAddresses() const {
    std::vector<ZRQV_IPAddr> addresses;
    for (std::size_t i = 0; i < m_simulator->controllerCount(); ++i) {
        if (!m_simulator->isSerial(i)) {
            addresses.push_back(controllerAddress(i));
        }
    }
    return addresses;
}

ZRQV_IPAddr AppSimulatorSession::bindAddress() const {
    return parseAddress(bindAddressText());
}

std::string AppSimulatorSession::bindAddressText() const {
    return m_simulator->localAddress();
}

int AppSimulatorSession::query(std::size_t index) {
    const ZRQV_IPAddr address = controllerAddress(index);
    int id = -1;
    sdkInstance()->QueryIDFromDevice(&address, 1, &id);
    if (id != -1) {
        sdkInstance()->printData(id) = m_options.dumps;
    }
    return id;
}

ZRQV_ERRCODE AppSimulatorSession::connect(std::size_t index) {
    const int id = query(index);
    if (id == -1) {
        return DEVICE_NOT_EXIST;
    }
    return sdkInstance()->SetConnectionOn(id);
}
