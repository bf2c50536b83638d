/*
 * Brings up simulated controllers and an SDK object linked to them, over UDP on a loopback network
 * or over serial COM numbers, and takes both down again. start() settles the kind of link in
 * m_comNumbers and m_localPort, and openPort() reads the same two, so the port can be closed and
 * reopened unchanged. Calls by controller index ask the simulator for the address, and query() and
 * connect() pass that address, or the id it yields, to the SDK. Calls that reach the SDK or the
 * simulator need a successful start() first; stop() does not.
 */
#include "SdkSimulatorSession.h"

#include <cstdint>

#include "LoopbackAddress.h"
#include "WaitUntil.h"

SdkSimulatorSession::~SdkSimulatorSession() {
    stop();
}

bool SdkSimulatorSession::start(const SdkSessionOptions& options, std::string* error) {
    stop();
    m_options = options;
    zrqvsim::SimulatorOptions simulatorOptions;
    simulatorOptions.network = zrqvsim::Simulator::kAutoNetwork;
    // stop() leaves the old numbers in place, and an empty list is what selects UDP from here on,
    // so a UDP start after a serial one depends on this.
    m_comNumbers.clear();
    if (options.firstComNumber > 0) {
        // Serial controllers are listed one by one in the serial options, so the count of network
        // ones is zero. With firstComNumber 5 and 3 controllers the numbers are 5, 6 and 7.
        simulatorOptions.controllers = 0;
        simulatorOptions.broadcastListener = false;
        for (int i = 0; i < options.controllers; ++i) {
            const auto index = static_cast<std::size_t>(i);
            m_comNumbers.push_back(options.firstComNumber + i);
            simulatorOptions.serial.push_back(
                {m_comNumbers.back(), index < options.configs.size()
                                          ? options.configs[index]
                                          : zrqvsim::ControllerConfig{}});
        }
    } else {
        simulatorOptions.controllers = options.controllers;
        simulatorOptions.configs = options.configs;
    }
    m_simulator = std::make_unique<zrqvsim::Simulator>(simulatorOptions);
    if (!m_simulator->start(error)) {
        m_simulator.reset();
        return false;
    }
    const std::string local = m_simulator->localAddress();
    m_localPort = m_comNumbers.empty() ? loopback::freeUdpPort(local) : 0;
    // A port below 1024 counts as none found. Serial sessions hold 0 here and skip the test.
    if (m_comNumbers.empty() && m_localPort < 1024) {
        if (error != nullptr) {
            *error = "no free UDP port on " + local;
        }
        stop();
        return false;
    }
    // m_own stays empty for a caller's object, so stop() closes that object's port but does not
    // destroy it.
    if (m_external != nullptr) {
        m_sdk = m_external;
    } else {
        m_own = std::make_unique<ZRQVProtocolImpl>();
        m_sdk = m_own.get();
    }
    m_sdk->printCommands = options.dumps;
    m_sdk->SetHeartCheckSwitch(options.heartbeat);
    if (openPort() != ZRQV_SUCCESS) {
        if (error != nullptr) {
            *error = m_comNumbers.empty()
                         ? "the SDK could not open " + local + ":" + std::to_string(m_localPort)
                         : "the SDK could not open COM" + std::to_string(m_comNumbers.front());
        }
        stop();
        return false;
    }
    return true;
}

void SdkSimulatorSession::stop() {
    // start() can fail before m_sdk is set, for instance without a free port; then only the
    // simulator is left to stop. Clearing m_sdk also makes a second stop() harmless.
    if (m_sdk != nullptr) {
        closePort();
        m_own.reset();
        m_sdk = nullptr;
    }
    if (m_simulator) {
        m_simulator->stop();
        m_simulator.reset();
    }
}

void SdkSimulatorSession::closePort() {
    m_sdk->CloseConnectionPort();
}

ZRQV_ERRCODE SdkSimulatorSession::openPort() {
    if (!m_comNumbers.empty()) {
        // The SDK gets a pointer to a copy, so m_comNumbers keeps its values for a later
        // reopening.
        std::vector<int> ports = m_comNumbers;
        // A pseudo-terminal takes any rate; this is one a controller's line runs at.
        return m_sdk->OpenConnectionUSB(ports.data(), static_cast<int>(ports.size()), 115200);
    }
    // start() picked m_localPort as free on this very address, so the bind address is set before
    // the port opens.
    m_sdk->BindLocalAddress(bindAddress());
    return m_sdk->OpenConnectionEthernet(m_localPort);
}

ZRQV_IPAddr SdkSimulatorSession::parseAddress(const std::string& dotted) {
    return loopback::parseAddress(dotted);
}

int SdkSimulatorSession::addressKeyOf(const ZRQV_IPAddr& address) {
    return loopback::addressKeyOf(address);
}

ZRQV_IPAddr SdkSimulatorSession::controllerAddress(std::size_t index) const {
    if (m_simulator->isSerial(index)) {
        // The number is the address key: the first octet in its lowest byte.
        const auto key = static_cast<std::uint32_t>(m_simulator->comNumber(index));
        ZRQV_IPAddr address{};
        // COM 300 is 256 + 44, which gives the octets 44, 1, 0, 0.
        for (int i = 0; i < 4; ++i) {
            address.octets[i] = static_cast<std::uint8_t>(key >> (8 * i));
        }
        return address;
    }
    return parseAddress(m_simulator->controllerAddress(index));
}

// With serial and network controllers mixed, positions in this list need not match controller
// indexes.
std::vector<ZRQV_IPAddr> SdkSimulatorSession::controllerAddresses() const {
    std::vector<ZRQV_IPAddr> addresses;
    for (std::size_t i = 0; i < m_simulator->controllerCount(); ++i) {
        if (!m_simulator->isSerial(i)) {
            addresses.push_back(controllerAddress(i));
        }
    }
    return addresses;
}

ZRQV_IPAddr SdkSimulatorSession::bindAddress() const {
    return parseAddress(bindAddressText());
}

std::string SdkSimulatorSession::bindAddressText() const {
    return m_simulator->localAddress();
}

int SdkSimulatorSession::addressKey(std::size_t index) const {
    return addressKeyOf(controllerAddress(index));
}

std::vector<int> SdkSimulatorSession::search() {
    // Eight slots more than there are controllers. The list is then cut to the count the SDK
    // reports, which drops the unused -1 entries.
    std::vector<int> ids(controllerCount() + 8, -1);
    int count = 0;
    m_sdk->SearchForDevice(ids.data(), static_cast<int>(ids.size()), &count);
    ids.resize(static_cast<std::size_t>(count));
    return ids;
}

int SdkSimulatorSession::query(std::size_t index) {
    const ZRQV_IPAddr address = controllerAddress(index);
    int id = -1;
    m_sdk->QueryIDFromDevice(&address, 1, &id);
    // The dump switch is kept per device id, so it can be set only once the id is known.
    if (id != -1) {
        m_sdk->printData(id) = m_options.dumps;
    }
    return id;
}

ZRQV_ERRCODE SdkSimulatorSession::connect(std::size_t index) {
    // Asking the device first means the link is switched on for the id it answers with now, even
    // if a test has changed it.
    const int id = query(index);
    if (id == -1) {
        return DEVICE_NOT_EXIST;
    }
    return m_sdk->SetConnectionOn(id);
}

bool SdkSimulatorSession::waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    return testwait::waitUntil(condition, timeoutMs);
}
