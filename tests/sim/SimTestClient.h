#pragma once
// A raw UDP client for the simulator tests: builds request frames, sends them from
// 127.0.K.1 to a controller or the broadcast listener, and splits what comes back into reply
// frames. It stands where the SDK would, without using the SDK.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simtest {

struct ReplyFrame {
    std::string source;  // "a.b.c.d"
    int lengthField = 0;
    std::int32_t deviceId = 0;
    std::uint16_t code = 0;
    std::uint8_t status = 0;
    std::string payload;
    std::uint16_t trailer = 0;
};

struct Datagram {
    std::string source;
    std::string bytes;
};

class SimTestClient {
  public:
    // Binds localAddress on an ephemeral port.
    explicit SimTestClient(const std::string& localAddress);
    ~SimTestClient();
    SimTestClient(const SimTestClient&) = delete;
    SimTestClient& operator=(const SimTestClient&) = delete;

    static std::string request(std::int32_t id, std::uint16_t code, std::uint8_t flag,
                               const std::string& payload = {});

    void sendRaw(const std::string& address, const std::string& bytes, int port = 8001);
    void send(const std::string& address, std::int32_t id, std::uint16_t code, std::uint8_t flag,
              const std::string& payload = {});

    std::optional<Datagram> receive(std::chrono::milliseconds timeout);
    // Every datagram arriving within the window.
    std::vector<Datagram> receiveFor(std::chrono::milliseconds window);
    // Throws away whatever is queued.
    void drain();

    // Sends a request and returns the first reply frame with the same code (others skipped).
    std::optional<ReplyFrame> exchange(
        const std::string& address, std::int32_t id, std::uint16_t code, std::uint8_t flag,
        const std::string& payload = {},
        std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

    // Complete reply frames of a datagram; bytes before a head and a cut frame are skipped.
    static std::vector<ReplyFrame> parse(const Datagram& datagram);

    int port() const { return m_port; }

  private:
    int m_fd = -1;
    int m_port = 0;
};

std::string hex(const std::string& bytes);
std::string unhex(const std::string& text);  // spaces ignored

}  // namespace simtest
