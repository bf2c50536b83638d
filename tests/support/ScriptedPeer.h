#pragma once
// A scripted controller on a plain UDP socket for the tests of the SDK's core (receiver,
// exchange, port, heartbeat) without the simulator: frame builders, a private loopback network
// per test program, a capture of the SDK's text sink, and a device routed and switched on
// directly.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ByteText.h"
#include "KVClock.h"
#include "KVCtrlCmd.h"
#include "KVUdpSocket.h"
#include "LoopbackAddress.h"
#include "SdkTestAccess.h"
#include "WaitUntil.h"
#include "ZRQVDeviceReceiver.h"
#include "ZRQVLogger.h"
#include "ZRQVProtocolImpl.h"

namespace coretest {

using bytetext::bytes;
using bytetext::hex;

// A controller's frame: length n + 9, the two trailing bytes computed as a request's CRC.
inline std::string replyFrame(int id, std::uint16_t cmd, std::uint8_t status,
                              const std::string& payload) {
    std::string body;
    const auto uid = static_cast<std::uint32_t>(id);
    body.push_back(static_cast<char>(uid >> 24));
    body.push_back(static_cast<char>(uid >> 16));
    body.push_back(static_cast<char>(uid >> 8));
    body.push_back(static_cast<char>(uid));
    body.push_back(static_cast<char>(cmd >> 8));
    body.push_back(static_cast<char>(cmd));
    body.push_back(static_cast<char>(status));
    body += payload;
    const std::uint16_t crc = zrqv::crc16(body.data(), body.size());
    const std::size_t length = payload.size() + 9;
    std::string frame = bytes({0x3F, 0xF3});
    frame.push_back(static_cast<char>(length >> 8));
    frame.push_back(static_cast<char>(length));
    frame += body;
    frame.push_back(static_cast<char>(crc >> 8));
    frame.push_back(static_cast<char>(crc));
    return frame;
}

// Measurement payload: count, mask, then raw values sample-major.
inline std::string measurePayload(std::uint16_t mask,
                                  const std::vector<std::vector<std::int32_t>>& samples) {
    std::string out;
    out.push_back(static_cast<char>(samples.size() >> 8));
    out.push_back(static_cast<char>(samples.size()));
    out.push_back(static_cast<char>(mask >> 8));
    out.push_back(static_cast<char>(mask));
    for (const auto& sample : samples) {
        for (const std::int32_t raw : sample) {
            const auto u = static_cast<std::uint32_t>(raw);
            out.push_back(static_cast<char>(u >> 24));
            out.push_back(static_cast<char>(u >> 16));
            out.push_back(static_cast<char>(u >> 8));
            out.push_back(static_cast<char>(u));
        }
    }
    return out;
}

// One request as a controller sees it.
struct Request {
    std::int32_t id = 0;
    std::uint16_t cmd = 0;
    std::uint8_t flag = 0;
    std::string payload;
    bool crcValid = false;
    std::int64_t atMs = 0;
};

inline std::optional<Request> parseRequest(const std::string& frame) {
    if (frame.size() < 13 || static_cast<unsigned char>(frame[0]) != 0x3F ||
        static_cast<unsigned char>(frame[1]) != 0xF3) {
        return std::nullopt;
    }
    auto u = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(frame[i]));
    };
    const std::size_t length = (u(2) << 8) | u(3);
    if (length < 7 || frame.size() != length + 6) {
        return std::nullopt;
    }
    Request request;
    request.id = static_cast<std::int32_t>((u(4) << 24) | (u(5) << 16) | (u(6) << 8) | u(7));
    request.cmd = static_cast<std::uint16_t>((u(8) << 8) | u(9));
    request.flag = static_cast<std::uint8_t>(u(10));
    request.payload = frame.substr(11, length - 7);
    const std::uint16_t crc = zrqv::crc16(frame.data() + 4, length);
    request.crcValid = ((u(4 + length) << 8) | u(5 + length)) == crc;
    request.atMs = steadyMilliseconds();
    return request;
}

inline std::uint32_t ipv4(const std::string& text) {
    return inet_addr(text.c_str());
}
inline int addressKey(const std::string& text) {
    return static_cast<int>(ipv4(text));
}

// Each test program takes a network 127.0.K.0/24 of its own, so programs run in parallel. K is
// held by binding port 7999 on 127.0.K.1 for the life of the process; a simulator choosing its
// network automatically holds its network the same way (Simulator::kNetworkClaimPort, the same
// number), so neither takes the other's.
inline int privateNetwork() {
    static const int k = [] {
        for (int candidate = 120; candidate < 160; ++candidate) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(7999);
            address.sin_addr.s_addr = ipv4("127.0." + std::to_string(candidate) + ".1");
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                return candidate;  // the descriptor stays open: the network stays ours
            }
            ::close(fd);
        }
        return 119;
    }();
    return k;
}

inline std::string hostIp(int n) {
    return "127.0." + std::to_string(privateNetwork()) + "." + std::to_string(n);
}

// The SDK's local port in this test program: a port free on 127.0.K.1 when first asked, the
// same for the program's life. Never the program's own 8002: a program running on this machine
// holds 0.0.0.0:8002, and no address can be bound on a port held on every address.
inline int sdkPort() {
    static const int port = loopback::freeUdpPort(hostIp(1));
    return port;
}

// A controller stand-in: a UDP socket on 127.0.K.n:8001 whose thread answers each request with
// what the handler returns (frames, each after its delay), and records every request.
class ScriptedPeer {
  public:
    struct Answer {
        std::string frame;
        int delayMs = 0;
    };
    using Handler = std::function<std::vector<Answer>(const Request&)>;

    explicit ScriptedPeer(int hostNumber, Handler handler = {})
        : m_ip(hostIp(hostNumber)), m_handler(std::move(handler)) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(8001);
        address.sin_addr.s_addr = ipv4(m_ip);
        const int one = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        m_sdk.sin_family = AF_INET;
        m_sdk.sin_port = htons(static_cast<std::uint16_t>(sdkPort()));
        m_sdk.sin_addr.s_addr = ipv4(hostIp(1));
        m_thread = std::thread([this] { run(); });
    }
    ~ScriptedPeer() {
        m_stop.store(true);
        m_thread.join();
        ::close(m_fd);
    }

    bool bound() const { return m_bound; }
    int key() const { return addressKey(m_ip); }
    const std::string& ip() const { return m_ip; }

    void setHandler(Handler handler) {
        std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
    }

    // Sends raw bytes to the SDK's endpoint (127.0.K.1, sdkPort()).
    void send(const std::string& data) const {
        ::sendto(m_fd, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&m_sdk),
                 sizeof m_sdk);
    }

    std::vector<Request> requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    std::vector<Request> requestsOf(std::uint16_t cmd) const {
        std::vector<Request> out;
        for (const Request& r : requests()) {
            if (r.cmd == cmd) {
                out.push_back(r);
            }
        }
        return out;
    }
    void clearRequests() {
        std::lock_guard lock(m_mutex);
        m_requests.clear();
    }
    // Waits until a request of cmd has arrived; false after timeoutMs.
    bool waitFor(std::uint16_t cmd, int timeoutMs) const {
        const std::int64_t end = steadyMilliseconds() + timeoutMs;
        while (steadyMilliseconds() < end) {
            if (!requestsOf(cmd).empty()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

  private:
    void run() {
        char buffer[70000];
        while (!m_stop.load()) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n <= 0) {
                continue;
            }
            const std::optional<Request> request = parseRequest(std::string(buffer, n));
            if (!request) {
                continue;
            }
            Handler handler;
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(*request);
                handler = m_handler;
            }
            if (!handler) {
                continue;
            }
            for (const Answer& answer : handler(*request)) {
                const std::int64_t end = steadyMilliseconds() + answer.delayMs;
                while (steadyMilliseconds() < end && !m_stop.load()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                ::sendto(m_fd, answer.frame.data(), answer.frame.size(), 0,
                         reinterpret_cast<sockaddr*>(&from), fromLength);
            }
        }
    }

    std::string m_ip;
    int m_fd = -1;
    bool m_bound = false;
    sockaddr_in m_sdk{};
    mutable std::mutex m_mutex;
    Handler m_handler;
    std::vector<Request> m_requests;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Collects what the SDK prints through its text sink.
class SinkCapture {
  public:
    SinkCapture() {
        ZRQVLogger::useStandardOutputOnce();
        ZRQVLogger::instance().setSink(ZRQVLogger::Sink1, [this](const std::string& text) {
            std::lock_guard lock(m_mutex);
            m_text += text;
        });
    }
    ~SinkCapture() {
        ZRQVLogger::instance().setSink(ZRQVLogger::Sink1, ZRQVLogger::standardOutputSink);
    }
    std::string text() const {
        std::lock_guard lock(m_mutex);
        return m_text;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_text.clear();
    }

  private:
    mutable std::mutex m_mutex;
    std::string m_text;
};

using testwait::waitUntil;

// Routes id to the peer and switches the link on as a connection would, after the peer has
// named itself in a frame (a heartbeat reply), so the receiver knows its device id.
inline bool connect(ZRQVProtocolImpl& sdk, ScriptedPeer& peer, int id) {
    const auto rx = ZRQVProtocolImplTestAccess::receiver(sdk, peer.key());
    peer.send(replyFrame(id, 0x0A04, 0, {}));
    if (!waitUntil([&] { return rx->deviceId() == id; }, 2000)) {
        return false;
    }
    ZRQVProtocolImplTestAccess::route(sdk, id, peer.key());
    rx->connected.store(true);
    return true;
}

}  // namespace coretest
