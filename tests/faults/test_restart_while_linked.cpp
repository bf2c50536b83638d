// A controller that restarts while linked comes back without its link, yet it answers the
// heartbeat, so the SDK still counts it as linked, and it streams again on the next output-on.
// Without a link its own host-silence watch never arms: unless the SDK tells it at close, it
// streams for ever to a port nobody reads. Closing the port switches off every stream the SDK
// switched on, with the heartbeat on or off, and a controller that does not answer at all keeps
// neither the others nor the close from ending.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "SdkSimulatorTest.h"

namespace {

constexpr std::uint16_t kCmdDataOutputOff = 0x0E03;
constexpr int kWaitMs = 15000;
// What the operator is promised: nothing reaches the closed port this long after the close.
constexpr int kQuietAfterCloseMs = 3000;

// A socket on the address and port the SDK had open, to see what still arrives there.
class ClosedPortListener {
  public:
    ClosedPortListener(const std::string& address, int port) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
        m_bound =
            m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    }
    ~ClosedPortListener() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    ClosedPortListener(const ClosedPortListener&) = delete;
    ClosedPortListener& operator=(const ClosedPortListener&) = delete;

    bool bound() const { return m_bound; }
    // Whether a datagram arrives within timeoutMs.
    bool somethingArrives(int timeoutMs) const {
        pollfd entry{m_fd, POLLIN, 0};
        return ::poll(&entry, 1, timeoutMs) > 0;
    }

  private:
    int m_fd = -1;
    bool m_bound = false;
};

class RestartWhileLinked : public SdkSimulatorTest {
  protected:
    // Output on, and the SDK holds samples of the stream.
    void startStream(std::size_t index) {
        const int id = deviceId(index);
        ASSERT_EQ(sdk().SetDataOutputOn(id), ZRQV_SUCCESS);
        ASSERT_TRUE(SdkSimulatorSession::waitUntil(
            [&] {
                int size = 0;
                sdk().RingBufferDataSize(id, &size);
                return size > 0;
            },
            kWaitMs));
    }

    // The controller restarts while linked and streaming; the operator's Stop and Start switch
    // its output on again, which it obeys without a link.
    void restartAndStartAgain(std::size_t index) {
        const int id = deviceId(index);
        controller(index).restart();
        ASSERT_FALSE(controller(index).linkOn());
        ASSERT_EQ(sdk().SetDataOutputOff(id), ZRQV_SUCCESS);
        ASSERT_EQ(sdk().SetDataOutputOn(id), ZRQV_SUCCESS);
        ASSERT_TRUE(
            SdkSimulatorSession::waitUntil([&] { return controller(index).streaming(); }, kWaitMs));
        ASSERT_FALSE(controller(index).linkOn());
        // The heartbeat still gets its answers: the SDK sees no reason to act.
        ASSERT_TRUE(sdk().isConnected(id));
    }
};

TEST_F(RestartWhileLinked, ClosingThePortEndsEveryStreamItStarted) {
    const struct {
        const char* what;
        bool heartbeat;
        bool restarted;
    } cases[] = {
        {"restarted, heartbeat on", true, true},
        {"restarted, heartbeat off", false, true},
        {"linked as usual, heartbeat on", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SdkSessionOptions options;
        options.heartbeat = c.heartbeat;
        ASSERT_NO_FATAL_FAILURE(startSession(1, options));
        ASSERT_NO_FATAL_FAILURE(connectDevice(0));
        ASSERT_NO_FATAL_FAILURE(startStream(0));
        if (c.restarted) {
            ASSERT_NO_FATAL_FAILURE(restartAndStartAgain(0));
        }
        controller(0).clearFrameLog();

        session.closePort();
        // Told before the close returned, while the SDK could still hear the answer.
        EXPECT_EQ(controller(0).countFrames(kCmdDataOutputOff), 1u);
        EXPECT_TRUE(
            SdkSimulatorSession::waitUntil([&] { return !controller(0).streaming(); }, kWaitMs));
        ClosedPortListener listener(session.bindAddressText(), session.localPort());
        ASSERT_TRUE(listener.bound());
        EXPECT_FALSE(listener.somethingArrives(kQuietAfterCloseMs));
        session.stop();
    }
}

// One controller restarted and streaming, one that has gone quiet (it hears but answers
// nothing): the close still ends the first one's stream and returns.
TEST_F(RestartWhileLinked, AControllerThatDoesNotAnswerKeepsNoOtherStreamAlive) {
    ASSERT_NO_FATAL_FAILURE(startSession(2));
    for (std::size_t index : {0u, 1u}) {
        ASSERT_NO_FATAL_FAILURE(connectDevice(index));
        ASSERT_NO_FATAL_FAILURE(startStream(index));
    }
    ASSERT_NO_FATAL_FAILURE(restartAndStartAgain(0));
    controller(1).setSilent(true);
    controller(0).clearFrameLog();
    controller(1).clearFrameLog();

    session.closePort();
    EXPECT_EQ(controller(0).countFrames(kCmdDataOutputOff), 1u);
    // The quiet one was tried again, as a lost datagram would deserve.
    EXPECT_EQ(controller(1).countFrames(kCmdDataOutputOff), 2u);
    EXPECT_TRUE(
        SdkSimulatorSession::waitUntil([&] { return !controller(0).streaming(); }, kWaitMs));
    EXPECT_FALSE(sdk().isConnected(deviceId(0)));
}

}  // namespace
