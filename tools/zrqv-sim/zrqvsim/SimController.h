#pragma once
// One simulated controller: a parameter record plus behaviour. Requests are served from the
// command table; replies leave through the controller's transport, from its own address to the
// requester. The measurement stream is produced by the simulator's pump thread.
//
// Thread-safe: the receive thread, the pump thread and a test may call it at once. One lock
// guards the state and is held while frames are sent, so a reply never overtakes or is
// overtaken by stream data that was produced before it (data output off is answered after the
// last data frame).

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zrqvsim/ControllerConfig.h"
#include "zrqvsim/ControllerState.h"
#include "zrqvsim/FaultPlan.h"
#include "zrqvsim/FrameLog.h"
#include "zrqvsim/Reply.h"
#include "zrqvsim/RequestParser.h"
#include "zrqvsim/TimedQueue.h"
#include "zrqvsim/Transport.h"

namespace zrqvsim {

struct StreamStats {
    std::uint64_t samples = 0;
    std::uint64_t frames = 0;
    std::uint64_t datagrams = 0;
};

class SimController {
  public:
    using Clock = std::chrono::steady_clock;

    SimController(int position, const ControllerConfig& config, const ControllerRecord& record);
    SimController(const SimController&) = delete;
    SimController& operator=(const SimController&) = delete;

    // Wiring, done by the simulator before it starts.
    void attach(Transport* transport, TimedQueue* queue);

    // Network side.
    void receive(const char* data, std::size_t size, const Peer& from, Arrival arrival);
    // Streams what is due. syncHost: what the SYNC protocol host wired to this controller sends
    // (none when no controller is a protocol host); a protocol slave taking the host's data uses
    // it as its distance 2 from now on.
    void pump(Clock::time_point now, const std::optional<SyncHostSignal>& syncHost = std::nullopt);
    // What this controller sends over the SYNC port while it is a protocol host; none otherwise.
    std::optional<SyncHostSignal> syncHostSignal() const;
    // Ends a link whose host has been silent for longer than kHostSilenceLimit while the link's
    // heartbeat switch is set (see ControllerSettings::endLinkOnHostSilence). now must be a
    // moment by which every received frame has been served, so a heartbeat that waited in the
    // socket while the simulator was held up still counts. True when it ended the link now.
    bool watchHost(Clock::time_point now);

    // Three heartbeat periods of 800 ms.
    static constexpr std::chrono::milliseconds kHostSilenceLimit{2400};

    // Inspection.
    int deviceId() const;
    ControllerRecord record() const;
    ControllerRecord flashRecord() const;
    int flashStoreCount() const;
    ControllerSettings settings() const;
    bool linkOn() const;
    int heartbeatSwitch() const;
    bool streaming() const;
    TableStore tables() const;
    FirmwareStore firmware() const;
    StreamStats streamStats() const;
    std::uint64_t sendErrors() const;
    // When the last datagram left (for a delayed one, when it was due): a receiver heard from
    // this controller last no earlier than that.
    Clock::time_point lastSentAt() const;

    // The received frames, oldest first.
    std::vector<LoggedFrame> frameLog() const { return m_log.snapshot(); }
    void clearFrameLog() { m_log.clear(); }
    std::size_t countFrames(std::uint16_t code) const;
    // The first logged frame (already there or arriving within timeout) with this code.
    std::optional<LoggedFrame> waitForFrame(
        std::uint16_t code, std::chrono::milliseconds timeout,
        const std::function<bool(const LoggedFrame&)>& match = nullptr) const;

    // Changes.
    void setRecord(const ControllerRecord& record);
    void updateRecord(const std::function<void(ControllerRecord&)>& change);
    void setSettings(const ControllerSettings& settings);
    void setDeviceId(int id);
    // Whether the two trailing bytes of the frames sent from now on carry their CRC
    // (ControllerSettings::trailerCarriesCrc): with restart(), the controller comes back as
    // firmware of the other kind.
    void setSendsCrc(bool sends);

    // Faults. flag FaultPlan::kAnyFlag applies to reads and writes of the code.
    void setFault(std::uint16_t code, const CommandFault& fault, int flag = FaultPlan::kAnyFlag);
    void clearFault(std::uint16_t code, int flag = FaultPlan::kAnyFlag);
    void setStreamFault(const StreamFault& fault);
    // A line that damages one frame in every: from now on each every-th frame sent (reply,
    // heartbeat reply and data frame alike, counted from this call) travels with its last byte
    // changed, so its CRC fails and nothing else about it does. 0: no damage.
    void setLineDamage(std::uint32_t every);
    // A silent controller still logs what it receives but neither acts nor sends anything: no
    // replies (heartbeat included) and no stream.
    void setSilent(bool silent);
    // A power cycle: the controller comes back on its address as it starts up, with no link, its
    // heartbeat switch clear, no stream, its sample numbers and time stamps from 0 and the
    // parameters it last stored in flash. Tables, firmware and the test's faults stay.
    void restart();
    // The next sample streamed carries this number (low 30 bits) and the count goes on from it:
    // a controller that has counted that far, before a run or after restart(). While streaming,
    // the numbers jump there, as a gap or a step back would.
    void setNextSampleNumber(std::uint32_t number);
    void clearFaults();
    // Sends bytes as one datagram from the controller to the last requester (garbage, a frame
    // with a bad length, an oversized datagram...). False when nobody has sent a request yet.
    bool sendRaw(const std::string& bytes);

  private:
    void handle(const Request& request, const Peer& from, Arrival arrival, Clock::time_point now);
    // Returns when the last datagram of the reply leaves (now when nothing is sent).
    Clock::time_point dispatch(const Reply& reply, const std::optional<CommandFault>& fault,
                               const Peer& to, Clock::time_point now);
    void sendLater(int delayMs, Clock::time_point now, const Peer& to, std::string datagram);
    // Hands the stream the MATH setting, the thickness map and the SYNC host's signal as the
    // record holds them now.
    void applyMath();
    // The line's damage (setLineDamage) to the frame that ends out, if it is due.
    void damageIfDue(std::string& out);
    // The frame that ends out travels with its last byte changed: its CRC fails and nothing else
    // about it does.
    static void damageFrame(std::string& out);

    mutable std::mutex m_mutex;
    ControllerState m_state;
    FaultPlan m_faults;
    StreamFault m_streamFault;
    bool m_silent = false;
    RequestParser m_serialParser;
    Peer m_lastRequester;
    std::optional<SyncHostSignal> m_syncHost;
    Transport* m_transport = nullptr;
    TimedQueue* m_queue = nullptr;
    std::uint64_t m_streamDatagrams = 0;
    std::uint32_t m_damageEvery = 0;
    std::uint64_t m_framesSinceDamage = 0;
    Clock::time_point m_lastSentAt{};
    std::string m_scratch;
    FrameLog m_log;

    std::atomic<std::uint64_t> m_samplesSent{0};
    std::atomic<std::uint64_t> m_framesSent{0};
    std::atomic<std::uint64_t> m_datagramsSent{0};
};

}  // namespace zrqvsim
