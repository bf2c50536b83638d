#pragma once
// A controller on a serial line: the master side of a pseudo-terminal. The slave side is put in
// raw mode at once (no echo, no line editing, no CR/LF or XON/XOFF handling), before the SDK
// opens it, so no byte of a frame is changed or echoed back. The simulator keeps one slave
// descriptor open itself, so the master never sees a hang-up while the SDK has the port closed.

#include <string>

#include "zrqvsim/Transport.h"

namespace zrqvsim {

class PtyTransport final : public Transport {
  public:
    PtyTransport() = default;
    ~PtyTransport() override;
    PtyTransport(const PtyTransport&) = delete;
    PtyTransport& operator=(const PtyTransport&) = delete;

    bool open(std::string* error);
    void send(const Peer& peer, const std::vector<std::string>& datagrams) override;

    int masterFd() const { return m_master; }
    const std::string& slavePath() const { return m_slavePath; }
    std::uint64_t droppedBytes() const { return m_droppedBytes.load(std::memory_order_relaxed); }

  private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
    std::atomic<std::uint64_t> m_droppedBytes{0};
};

}  // namespace zrqvsim
