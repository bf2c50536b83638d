/*
 * Talks to controllers over one UDP socket and turns their answers into frames a test can check.
 * Outgoing requests are packed by the program's own ctrlCmd2Str, while replies are taken apart
 * here byte by byte. Sending and receiving share the one bound socket, so datagrams wait in its
 * queue until receive() takes them, one per call. The waiting calls are built on receive():
 * receiveFor() collects whole datagrams, drain() throws the queue away, and exchange() sends a
 * request and looks for its reply through parse().
 */
#include "SimTestClient.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "KVCtrlCmd.h"

namespace simtest {
namespace {

// Takes only a numeric IPv4 address: inet_pton resolves no host names, so anything else throws.
sockaddr_in makeAddress(const std::string& address, int port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &result.sin_addr) != 1) {
        throw std::runtime_error("bad address " + address);
    }
    return result;
}

// Shifts in one byte at a time, highest first: 01 02 gives 0x0102, or 258. The caller must make
// sure that at + width lies within bytes, and width may be 4 at most.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

}  // namespace

std::string hex(const std::string& bytes) {
    std::string text;
    char buffer[4];
    // Read as unsigned, since a negative char would be widened to an int and print as more than
    // two digits.
    for (unsigned char byte : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X", byte);
        text += buffer;
    }
    return text;
}

std::string unhex(const std::string& text) {
    std::string bytes;
    std::string digits;
    for (char c : text) {
        if (c != ' ' && c != '\n') {
            digits.push_back(c);
        }
    }
    // Works on pairs, so a lone last digit is left out. Text that is not hex makes std::stoi
    // throw.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

SimTestClient::SimTestClient(const std::string& localAddress) {
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // A large queue lets bursts of datagrams wait between two receive() calls; the kernel may
    // grant less than is asked for.
    const int buffer = 8 * 1024 * 1024;
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    sockaddr_in local = makeAddress(localAddress, 0);
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        throw std::runtime_error("cannot bind the test client to " + localAddress);
    }
    // Binding to port 0 let the kernel choose a free port, so the real one has to be read back.
    socklen_t length = sizeof local;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length);
    m_port = ntohs(local.sin_port);
}

SimTestClient::~SimTestClient() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::string SimTestClient::request(std::int32_t id, std::uint16_t code, std::uint8_t flag,
                                   const std::string& payload) {
    zrqv::KVCtrlCmd command;
    command.deviceId = id;
    command.cmd = code;
    command.flag = flag;
    command.payload = payload;
    return zrqv::ctrlCmd2Str(command);
}

// Sends the bytes as given, without framing them, so malformed requests can go out too.
void SimTestClient::sendRaw(const std::string& address, const std::string& bytes, int port) {
    const sockaddr_in to = makeAddress(address, port);
    ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
             sizeof to);
}

void SimTestClient::send(const std::string& address, std::int32_t id, std::uint16_t code,
                         std::uint8_t flag, const std::string& payload) {
    sendRaw(address, request(id, code, flag, payload));
}

// A timeout of 0 only looks at what is already queued, while a negative one would make poll wait
// without end. An error gives nullopt just as a timeout does.
std::optional<Datagram> SimTestClient::receive(std::chrono::milliseconds timeout) {
    pollfd fd{m_fd, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) {
        return std::nullopt;
    }
    // Larger than any UDP payload over IPv4, so no datagram is cut short.
    std::string buffer(65536, '\0');
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = ::recvfrom(m_fd, buffer.data(), buffer.size(), 0,
                                 reinterpret_cast<sockaddr*>(&from), &length);
    // Zero is a valid result: an empty datagram is returned with empty bytes.
    if (n < 0) {
        return std::nullopt;
    }
    buffer.resize(static_cast<std::size_t>(n));
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    return Datagram{text, buffer};
}

std::vector<Datagram> SimTestClient::receiveFor(std::chrono::milliseconds window) {
    std::vector<Datagram> datagrams;
    const auto deadline = std::chrono::steady_clock::now() + window;
    while (true) {
        // Rounded down to whole milliseconds, so the loop may end just under one early, and
        // receive() never gets a negative timeout.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        if (auto datagram = receive(left)) {
            datagrams.push_back(std::move(*datagram));
        }
    }
    return datagrams;
}

void SimTestClient::drain() {
    while (receive(std::chrono::milliseconds(0))) {
    }
}

// Matches a reply by its code alone, not by sender or id, and drops the other frames it reads
// meanwhile. A reply with the same code still queued from before would be taken, so call drain()
// first where that can happen.
std::optional<ReplyFrame> SimTestClient::exchange(const std::string& address, std::int32_t id,
                                                  std::uint16_t code, std::uint8_t flag,
                                                  const std::string& payload,
                                                  std::chrono::milliseconds timeout) {
    send(address, id, code, flag, payload);
    // One deadline covers the whole wait, so unrelated datagrams cannot extend it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        auto datagram = receive(left);
        if (!datagram) {
            return std::nullopt;
        }
        for (ReplyFrame& frame : parse(*datagram)) {
            if (frame.code == code) {
                return frame;
            }
        }
    }
}

// A frame is 3F F3, a two-byte length, then that many bytes: id (4), code (2), status (1), payload
// and trailer (2). One datagram may hold several frames.
std::vector<ReplyFrame> SimTestClient::parse(const Datagram& datagram) {
    std::vector<ReplyFrame> frames;
    const std::string& b = datagram.bytes;
    std::size_t pos = 0;
    while (pos + 4 <= b.size()) {
        if (static_cast<std::uint8_t>(b[pos]) != 0x3F ||
            static_cast<std::uint8_t>(b[pos + 1]) != 0xF3) {
            ++pos;
            continue;
        }
        const std::size_t length = bigEndian(b, pos + 2, 2);
        // Nine is the length with an empty payload: 4 + 2 + 1 + 2. With a length that is too small
        // or runs past the end, the search moves on by one byte only, as a real frame may start
        // inside the supposed one.
        if (length < 9 || pos + 4 + length > b.size()) {
            ++pos;
            continue;
        }
        ReplyFrame frame;
        frame.source = datagram.source;
        frame.lengthField = static_cast<int>(length);
        frame.deviceId = static_cast<std::int32_t>(bigEndian(b, pos + 4, 4));
        frame.code = static_cast<std::uint16_t>(bigEndian(b, pos + 8, 2));
        frame.status = static_cast<std::uint8_t>(b[pos + 10]);
        frame.payload = b.substr(pos + 11, length - 9);
        // The trailer is the last two of the counted bytes: with length 9 the frame takes 13 bytes
        // and the trailer starts at pos + 11. It is stored without being checked.
        frame.trailer = static_cast<std::uint16_t>(bigEndian(b, pos + 2 + length, 2));
        frames.push_back(std::move(frame));
        pos += 4 + length;
    }
    return frames;
}

}  // namespace simtest
