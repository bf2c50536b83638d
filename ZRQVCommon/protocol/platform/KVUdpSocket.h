#pragma once
// One UDP endpoint of the SDK: bound to a local port, broadcast permitted, sending to one fixed
// remote port. IPv4 addresses are 32-bit values in network byte order as they lie in memory
// (first octet in the lowest byte), which is also the address key of a controller.
//
// One thread reads while any number of threads send. The owner stops a reader blocked in
// receiveFrom with shutdown() from another thread, joins it, and only then calls close(), so
// the descriptor number cannot be reused under a reader that is still inside recvfrom. Senders
// need no such care: close() waits for the sends in progress, and a send after it gets -1.

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class KVUdpSocket {
  public:
    // Largest datagram a reader takes: any a UDP socket can deliver (65,507 bytes of payload over
    // IPv4). A controller's datagrams hold at most 2,048 bytes, but stray bytes in front of a
    // full frame make it longer, and the frame inside must not be lost with it.
    static constexpr int kMaxDatagram = 65536;
    // Receive buffer asked of the kernel. It is what carries the stream while the listener waits
    // for a core on a busy PC: the kernel charges a datagram about twice its bytes, so 4 MiB held
    // only about 100 ms of eight controllers at the shortest interval, and a listener held longer
    // lost datagrams. 32 MiB carries most of a second; it is memory only while a backlog lasts.
    static constexpr int kWantedReceiveBuffer = 32 * 1024 * 1024;

    KVUdpSocket();
    ~KVUdpSocket();
    KVUdpSocket(const KVUdpSocket&) = delete;
    KVUdpSocket& operator=(const KVUdpSocket&) = delete;

    // Creates the socket, binds it to the local IPv4 and port, and leaves it non-blocking.
    // False (and closed) when it is already open or any step fails.
    bool open(int localPort);
    // False when not open.
    bool close();
    bool isOpen() const;
    // Wakes a reader blocked in receive/receiveFrom (it gets 0) and makes later reads return at
    // once; the descriptor stays allocated until close(). False when not open.
    bool shutdown();

    // 1024..65535 only; otherwise false and the stored port stays.
    bool setLocalPort(int port);
    int localPort() const;
    bool setRemotePort(int port);

    // No validation: an invalid text yields the all-ones address, which is stored and returned.
    std::uint32_t setLocalIp(const char* dottedText);
    std::uint32_t localIp() const;
    // False (nothing stored) when the text is not an IPv4 address.
    bool setRemoteIp(const char* dottedText);
    std::uint32_t remoteIp() const;

    // False when not open.
    bool setNonBlocking(bool nonBlocking);

    // Datagrams taken by one receiveBatch call.
    class Batch {
      public:
        static constexpr int kCapacity = 64;
        Batch();
        int count() const { return m_count; }
        const char* data(int i) const { return m_storage.get() + i * kMaxDatagram; }
        int length(int i) const { return static_cast<int>(m_messages[i].msg_len); }
        // The sender's IPv4 in network byte order as it lies in memory (an address key).
        int sender(int i) const { return static_cast<int>(m_senders[i].sin_addr.s_addr); }

      private:
        friend class KVUdpSocket;
        // 4 MiB reserved, not zeroed: a page costs memory once a datagram was written into it,
        // and datagrams of a few KiB touch only the first pages of their slot.
        std::unique_ptr<char[]> m_storage;
        std::array<mmsghdr, kCapacity> m_messages{};
        std::array<iovec, kCapacity> m_buffers{};
        std::array<sockaddr_in, kCapacity> m_senders{};
        int m_count = 0;
    };
    // Waits for one datagram (up to the receive time-out; not at all when wait is false), then
    // takes whatever else is queued without waiting, up to the batch's capacity, in one system
    // call. Datagrams longer than kMaxDatagram are dropped (and counted). The number kept; 0 when
    // nothing came, the socket was shut down or the wait timed out.
    int receiveBatch(Batch& batch, bool wait = true);
    // How long a receive waits for a first datagram: 0 waits until one comes. False when not
    // open.
    bool setReceiveTimeout(int milliseconds);

    // One datagram. A datagram longer than size is dropped and the result is -1.
    int receive(char* buffer, int size);
    // As receive; *sender := the sender's IPv4 when the result is positive, else -1.
    int receiveFrom(char* buffer, int size, int* sender);
    // To the stored remote IPv4 and remote port; -1 when no remote address was set.
    int send(const char* data, int length);
    // To ipv4 at the stored remote port; the result of sendto.
    int sendTo(const char* data, int length, std::uint32_t ipv4);

    // Receive buffer the kernel granted at the last open (bytes of payload room), 0 before.
    int receiveBufferSize() const;
    // Datagrams dropped because they were longer than the reader's buffer.
    std::uint64_t oversizeDrops() const;

  private:
    std::atomic<int> m_socket{-1};
    // Held by each sendto and by close(): a descriptor closed under a send could be reused by
    // the next open (of this socket or of anything else) and get the datagram.
    std::mutex m_closeMutex;
    int m_localPort = 0;
    std::uint16_t m_remotePortNet = 0;
    std::uint32_t m_remoteIp = 0;
    bool m_hasRemoteIp = false;
    std::uint32_t m_localIp = 0;
    int m_receiveBufferSize = 0;
    std::atomic<std::uint64_t> m_oversizeDrops{0};
};
