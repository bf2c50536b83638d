#include "SdkSimulatorSession.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// A UDP port nobody uses on this address right now: the kernel picks one for a probe socket.
// The address is private to this simulator network, so nobody else takes the port meanwhile.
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

}  // namespace

SdkSimulatorSession::~SdkSimulatorSession() {
    stop();
}

bool SdkSimulatorSession::start(const SdkSessionOptions& options, std::string* error) {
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
    const std::string local = m_simulator->localAddress();
    m_localPort = freeUdpPort(local);
    if (m_localPort < 1024) {
        if (error != nullptr) {
            *error = "no free UDP port on " + local;
        }
        stop();
        return false;
    }
    m_sdk = std::make_unique<ZRQVProtocolImpl>();
    m_sdk->printCommands = options.dumps;
    m_sdk->SetHeartCheckSwitch(options.heartbeat);
    m_sdk->BindLocalAddress(parseAddress(local));
    if (m_sdk->OpenConnectionEthernet(m_localPort) != ZRQV_SUCCESS) {
        if (error != nullptr) {
            *error = "the SDK could not open " + local + ":" + std::to_string(m_localPort);
        }
        stop();
        return false;
    }
    return true;
}

void SdkSimulatorSession::stop() {
    if (m_sdk) {
        m_sdk->CloseConnectionPort();
        m_sdk.reset();
    }
    if (m_simulator) {
        m_simulator->stop();
        m_simulator.reset();
    }
}

ZRQV_IPAddr SdkSimulatorSession::parseAddress(const std::string& dotted) {
    ZRQV_IPAddr address{};
    unsigned octets[4] = {0, 0, 0, 0};
    std::sscanf(dotted.c_str(), "%u.%u.%u.%u", &octets[0], &octets[1], &octets[2], &octets[3]);
    for (int i = 0; i < 4; ++i) {
        address.octets[i] = static_cast<std::uint8_t>(octets[i]);
    }
    return address;
}

int SdkSimulatorSession::addressKeyOf(const ZRQV_IPAddr& address) {
    return static_cast<int>(
        std::uint32_t{address.octets[0]} | (std::uint32_t{address.octets[1]} << 8) |
        (std::uint32_t{address.octets[2]} << 16) | (std::uint32_t{address.octets[3]} << 24));
}

ZRQV_IPAddr SdkSimulatorSession::controllerAddress(std::size_t index) const {
    return parseAddress(m_simulator->controllerAddress(index));
}

int SdkSimulatorSession::addressKey(std::size_t index) const {
    return addressKeyOf(controllerAddress(index));
}

std::vector<int> SdkSimulatorSession::search() {
    std::vector<int> ids(controllerCount() + 8, -1);
    int count = 0;
    m_sdk->SearchForDevice(ids.data(), static_cast<int>(ids.size()), &count);
    ids.resize(static_cast<std::size_t>(count));
    return ids;
}

ZRQV_ERRCODE SdkSimulatorSession::connect(std::size_t index) {
    const ZRQV_IPAddr address = controllerAddress(index);
    int id = -1;
    m_sdk->QueryIDFromDevice(&address, 1, &id);
    if (id == -1) {
        return DEVICE_NOT_EXIST;
    }
    m_sdk->printData(id) = m_options.dumps;
    return m_sdk->SetConnectionOn(id);
}

bool SdkSimulatorSession::waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
