#pragma once
// Everything one remote address (an IPv4 address, or a COM number) sends arrives here. A
// listener thread appends raw bytes to the byte ring; the receiver's worker thread takes them
// out, dumps them, and runs the frame parser over them. Complete frames are dispatched by
// command code: measurement frames are decoded into the sample ring or handed to a data
// callback, pixel packets build the spectrum table, heartbeat replies are dropped, and every
// other frame is offered to the command waiting for it.
//
// The receiver also carries what the SDK knows about the controller behind the address: device
// id, serial number, firmware version, connected / acquiring / print flags, send and receive
// times for the heartbeat, and the command lock (one exchange at a time).
//
// Threads: one producer of the byte ring (a listener), the worker (its consumer, and the
// producer of replies, samples and pixels; data callbacks run on it), command threads (reply
// hand-off), readers of samples and pixels, and the heartbeat (times and flags). The worker
// sleeps while the byte ring is empty; the producer wakes it only when it sleeps, after
// appending everything that came in one go.
//
// Time: stamps, the pause rule, report times, reply deadlines and the callback interval are read
// on the receiver's clock (the steady clock unless a test gave it one it moves by hand). The
// worker's short holds for a reader (kReplyHoldMs, kPixelHoldMs) are waits for another thread to
// act, and a slow hand-off (kSlowHandOffMs) is the worker's own time: both stay on the steady
// clock.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "KVCtrlCmd.h"
#include "ZRQVBatchRing.h"
#include "ZRQVByteRing.h"
#include "ZRQVFrameParser.h"
#include "ZRQVSampleBatch.h"
#include "ZRQVTypes.h"

// Data channel of output-data mask bit i, and the conversion of its raw value.
double convertChannelValue(std::int32_t raw, int channel);

class KVClock;
class ZRQVProtocolImplTestAccess;

class ZRQVDeviceReceiver {
  public:
    using ValueCallback = int (*)(double* values, double count);
    using NodeCallback = int (*)(ZRQV_DataNode* nodes, double count);

    static constexpr std::size_t kChunkSize = 4096;
    static constexpr int kPeriodMs = 800;
    static constexpr std::int64_t kReplyHoldMs = 10;
    static constexpr std::int64_t kPixelHoldMs = 5;
    static constexpr int kMaxPixels = 1024;
    static constexpr int kDefaultCallbackBufferSize = 1048576;
    static constexpr int kSlowHandOffMs = 50;
    // How long the byte ring keeps its streaming size after the device stopped streaming.
    static constexpr std::int64_t kKeepStreamRingMs = 10000;
    // A frame whose bytes stopped coming for this long is given up where the next bytes begin:
    // a controller sends a frame in one go, so its missing rest would only be taken out of the
    // next frames. Measured when the bytes arrive, so a worker that runs late does not count.
    static constexpr std::int64_t kStaleFrameMs = 500;

    // clock: the receiver's time instead of the steady clock; it must outlive the receiver.
    explicit ZRQVDeviceReceiver(const KVClock* clock = nullptr);
    ~ZRQVDeviceReceiver();
    ZRQVDeviceReceiver(const ZRQVDeviceReceiver&) = delete;
    ZRQVDeviceReceiver& operator=(const ZRQVDeviceReceiver&) = delete;

    // --- listener side ------------------------------------------------------------------------
    // Appends one datagram (or serial read) whole; a datagram that does not fit is dropped whole,
    // counted, and "overlapped" is printed. Returns whether it was kept. The byte ring is the
    // large one while acquiring and for kKeepStreamRingMs after, a small one otherwise.
    // datagram: the bytes are one whole datagram, whose end the parser may rely on (a frame
    // inside it ends at its end or before the next frame); false for a read of a byte stream
    // (a serial line), whose reads end anywhere.
    bool appendBytes(const void* data, std::size_t length, bool datagram = false);
    // Wakes the worker when it sleeps; call once after the appends of one read.
    void wakeWorker();
    // appendBytes, then wakeWorker.
    bool pushBytes(const void* data, std::size_t length, bool datagram = false);
    std::uint64_t droppedDatagrams() const {
        return m_bytes.droppedDatagrams() + m_pieceDrops.load(std::memory_order_relaxed);
    }
    bool hasByteRing() const { return m_bytes.isAllocated(); }
    std::uint32_t byteRingCapacity() const { return m_bytes.capacity(); }
    std::uint32_t byteRingTouched() const { return m_bytes.touchedBytes(); }

    // --- command exchange ---------------------------------------------------------------------
    // Last-send := now, a reply with command code cmd awaited; a reply still offered from
    // before is stale and goes.
    void markCommandSent(std::uint16_t cmd);
    // Waits until deadlineMs (milliseconds on the receiver's clock) for a reply with command code
    // cmd; the match and the take happen under one lock, so a reply is never half-copied or taken
    // after the worker withdrew it. A reply with the awaited code is kept for the waiter until it
    // takes it, however late the waiter gets a processor after the reply came; only a reply
    // nobody waits for is withdrawn. On success the reply is moved into reply and the wait ends;
    // on time-out the awaited flag is cleared. Either way the worker is released from its hold.
    bool takeReply(std::uint16_t cmd, std::int64_t deadlineMs, zrqv::KVCtrlCmd& reply);
    // Reply no longer awaited (the no-wait modes); a reply kept for the waiter goes.
    void clearWaiting();
    bool isReplyAwaited() const;
    // One exchange with this device at a time; not recursive. Waiters sleep.
    std::mutex& commandMutex() { return m_commandMutex; }

    // --- heartbeat ----------------------------------------------------------------------------
    struct IoTimes {
        std::int64_t lastSendMs;
        std::int64_t lastReceiveMs;
    };
    IoTimes ioTimes() const { return {m_lastSendMs.load(), m_lastReceiveMs.load()}; }
    bool isReceiveTimedOut(std::int64_t nowMs) const {
        return nowMs - m_lastReceiveMs.load() > 3 * m_receivePeriodMs;
    }
    bool isHeartbeatDue(std::int64_t nowMs) const {
        return nowMs - m_lastSendMs.load() > m_sendPeriodMs;
    }
    int receivePeriodMs() const { return m_receivePeriodMs; }
    int sendPeriodMs() const { return m_sendPeriodMs; }

    // --- identity and link --------------------------------------------------------------------
    // The id of the last frame parsed while the link is off; while it is on, the id the link was
    // switched on under (frames carrying other ids from this address do not rename it).
    int deviceId() const { return m_deviceId.load(); }
    // Switches the link flag on and names the receiver id, as one step against the worker.
    void linkAs(int id);
    // Names the receiver id, link or not: the controller took that id on this SDK's request.
    void renameAs(int id);
    // When (milliseconds on the receiver's clock) a reply under this receiver's id was last parsed
    // (any frame but the stream, pixel packets and heartbeat replies); -1 before the first. Any
    // frame names an unlinked receiver, but only a reply says that a controller at this address
    // answers now and calls itself this id.
    std::int64_t answeredMs() const { return m_answeredMs.load(std::memory_order_acquire); }
    // The last reply parsed under another id than the link's while the link was on: a controller
    // that answers from this address now, though the link names another. id -1 and ms -1 before
    // the first.
    struct ForeignAnswer {
        int id = -1;
        std::int64_t ms = -1;
        std::string serialNumber;
    };
    ForeignAnswer foreignAnswer() const;
    // The controller that answered here under id is this address's controller now: the receiver
    // is named after it, with the serial number it answered with. The link must be off.
    void adoptForeign(int id);
    std::string serialNumber() const;
    std::array<std::uint8_t, 4> firmwareVersion() const;
    void setFirmwareVersion(const std::array<std::uint8_t, 4>& version);

    std::atomic<bool> acquiring{false};
    std::atomic<bool> connected{false};
    // The dump switch of received chunks; the SDK hands out a reference to it.
    std::atomic<bool>& printFlag() { return m_print; }
    bool isPrinting() const;
    void setPrinting(bool on);

    // --- samples ------------------------------------------------------------------------------
    ZRQVBatchRing& batchRing() { return m_batchRing; }
    bool resizeBatchRing(int slots);
    // Decodes a measurement payload into samples. False (samples emptied) when the payload is
    // shorter than its header or than the values its header announces.
    static bool decodeMeasureFrame(std::string_view payload, std::vector<ZRQVSampleBatch>& samples);
    static bool decodeMeasureFrame(const std::uint8_t* payload, std::size_t length,
                                   std::vector<ZRQVSampleBatch>& samples);
    // The same into one array: count samples of mask's channels, one sample's values after the
    // other's. False (the outputs then mean nothing) as above.
    static bool decodeMeasureValues(const std::uint8_t* payload, std::size_t length,
                                    std::uint16_t& mask, std::size_t& count,
                                    std::vector<double>& values);
    // Samples of the measurement frames parsed so far: decoded while acquiring (into the ring
    // or to a callback), and announced by frames that came while data output was off (dropped).
    // They tell a lost sample's place: before the SDK, in it, or after its reads.
    std::uint64_t decodedSamples() const {
        return m_decodedSamples.load(std::memory_order_relaxed);
    }
    std::uint64_t samplesWhileOff() const {
        return m_samplesWhileOff.load(std::memory_order_relaxed);
    }
    // --- CRC check -----------------------------------------------------------------------------
    // What the frames from this address showed of their CRC (ZRQVFrameParser), as of the last
    // bytes parsed.
    struct CrcJudgement {
        // A new judgement was asked for and no bytes were parsed since: nothing is known yet.
        bool pending = false;
        // Every frame is checked against its CRC.
        bool checked = false;
        // Checked, but kFailedFramesToFail frames or more in a row failed their check, however
        // far apart in time, with no frame between them whose CRC held (a repeated heartbeat
        // reply included), and the first came kFailingAfterMs ago or more: the controller sends
        // no CRC any more (firmware changed under a link) or the line damages its frames. A
        // damaged frame now and then between frames that hold is not failing. Once that long, the
        // row ends only with kFailedFramesToFail frames in a row whose CRC held: a whole heartbeat
        // reply between damaged data frames does not make a failing controller sound.
        bool failing = false;
        // Frames taken since the judgement began whose trailer was not their CRC.
        std::uint64_t untrustedFrames = 0;
    };
    CrcJudgement crcJudgement() const;
    // Trust starts again as for a new address (a search, a new link: the firmware may have
    // changed since); the worker takes it up before it parses the next bytes, so a request sent
    // after this call has its reply judged afresh. Any thread.
    void judgeCrcAfresh();
    static constexpr int kFailedFramesToFail = ZRQVFrameParser::kFailedFramesToFail;
    // A shorter row is a burst of damage on a fast stream, ended by the next frame that holds;
    // at a frame every 50 ms or slower the third failure comes later than this anyway.
    static constexpr std::int64_t kFailingAfterMs = 100;

    // --- spectrum -----------------------------------------------------------------------------
    // false also empties the pixel table and releases the worker from its hold.
    void setFrameComplete(bool complete);
    bool isFrameComplete() const { return m_frameComplete.load(); }
    std::vector<ZRQV_PixelNode> pixelTable() const;

    // --- data callbacks -----------------------------------------------------------------------
    // Installing sizes the callback's buffer to the callback buffer size; values it gathered for
    // a timed call stay as far as they fit. When the node callback goes while a value callback
    // stays, the values the node callback gathered move on to the value callback.
    int installValueCallback(ValueCallback callback);
    int installNodeCallback(NodeCallback callback);
    int removeValueCallback();
    int removeNodeCallback();
    int setCallbackBufferSize(int size);
    int setCallbackInterval(int microseconds);

    // --- parser -------------------------------------------------------------------------------
    // The worker's entry for each chunk (datagram: the chunk is one whole datagram). Public so a
    // test can drive it without a socket; only one thread at a time may feed it (the worker, or a
    // test while nothing is pushed).
    void parseFrames(const std::uint8_t* bytes, std::size_t length, bool datagram = false);

  private:
    friend class ZRQVProtocolImplTestAccess;

    void workerLoop();
    void dumpChunk(const std::uint8_t* chunk, std::size_t length) const;
    // The diagnostics of a frame parsed while the receiver has no link: a reply is dumped, a
    // frame nobody asked for only counted.
    void printUnlinkedFrame(const ZRQVFrameParser::Frame& frame);
    void dumpFrame(const ZRQVFrameParser::Frame& frame) const;
    void dispatchFrame(const ZRQVFrameParser::Frame& frame);
    void publishReply(const ZRQVFrameParser::Frame& frame);
    // Drops a reply kept for a waiter that no longer waits for it; m_replyMutex held.
    void dropKeptReply();
    void onMeasureFrame(std::string_view payload);
    void onPixelPacket(std::string_view payload);
    void deliverValues(const std::vector<ZRQVSampleBatch>& samples);
    void deliverNodes(const std::vector<ZRQVSampleBatch>& samples);
    bool callbackDue();
    std::int64_t nowMs() const;
    std::int64_t nowUs() const;

    // Identity and link.
    std::atomic<bool> m_print{true};
    std::atomic<int> m_deviceId{-1};
    std::atomic<std::int64_t> m_answeredMs{-1};
    mutable std::mutex m_identityMutex;
    std::string m_serialNumber;
    ForeignAnswer m_foreign;  // guarded by m_identityMutex
    std::atomic<std::uint32_t> m_firmware{0};

    // Parser (worker only), and what it tells others. A judgement is asked for by counting
    // m_judgementAsked up; the worker takes it up (m_judgementTaken) and publishes what the
    // parser found under it in the atomics, then the count it belongs to.
    std::atomic<bool> m_checksCrc{false};
    std::atomic<std::uint64_t> m_untrustedFrames{0};
    std::atomic<int> m_failedInARow{0};
    std::atomic<std::int64_t> m_failingSinceMs{0};
    std::atomic<std::uint32_t> m_judgementAsked{0};
    std::atomic<std::uint32_t> m_judgementPublished{0};
    std::uint32_t m_judgementTaken = 0;
    ZRQVFrameParser m_parser;
    // The chunk being parsed is not dumped whole (no link): its frames get printUnlinkedFrame.
    bool m_printFrames = false;
    std::uint64_t m_parsedBytes = 0;
    std::uint64_t m_pauseHandled = ~std::uint64_t{0};
    // Pauses in the traffic: the producer notes, as a count of bytes kept before it, where the
    // bytes after the latest pause of more than kStaleFrameMs begin.
    std::int64_t m_lastPushMs = 0;    // producer only
    std::uint64_t m_pushedBytes = 0;  // producer only
    std::atomic<std::uint64_t> m_pauseAt{0};

    // Reply hand-off.
    mutable std::mutex m_replyMutex;
    std::condition_variable m_replyCondition;
    zrqv::KVCtrlCmd m_pendingReply;
    bool m_replyReady = false;
    bool m_replyAwaited = false;
    // The code of the last request sent, awaited while m_replyAwaited is set.
    std::uint16_t m_awaitedCmd = 0;
    // The offered reply has the awaited code: it stays until the waiter takes it.
    bool m_replyHandedOver = false;

    // Samples.
    ZRQVBatchRing m_batchRing;
    std::vector<ZRQVSampleBatch> m_decoded;
    std::vector<double> m_frameValues;
    std::atomic<std::uint64_t> m_decodedSamples{0};   // worker only writes
    std::atomic<std::uint64_t> m_samplesWhileOff{0};  // worker only writes

    // Spectrum.
    mutable std::mutex m_pixelMutex;
    std::condition_variable m_pixelCondition;
    std::vector<ZRQV_PixelNode> m_pixels;
    std::atomic<bool> m_frameComplete{false};

    // Heartbeat times.
    std::atomic<std::int64_t> m_lastSendMs;
    std::atomic<std::int64_t> m_lastReceiveMs;
    int m_receivePeriodMs = kPeriodMs;
    int m_sendPeriodMs = kPeriodMs;

    // Byte ring and the worker's sleep on it. The worker announces its sleep in m_sleeping
    // before it tests the ring a last time; the producer tests m_sleeping after its append.
    // Both are sequentially consistent, so at least one of them sees the other.
    ZRQVByteRing m_bytes;
    std::int64_t m_streamSeenMs = 0;  // producer only: the last push while acquiring
    std::atomic<std::int64_t> m_keepStreamRingMs{kKeepStreamRingMs};
    // The appends in the byte ring, in order: the length of each, with kDatagramPiece set for a
    // whole datagram. Single producer and consumer like the byte ring; the producer writes an
    // append's entry after its bytes, so the worker takes bytes only by whole appends and knows
    // where each datagram ends. Reserved on the first append, committed page by page as written.
    static constexpr std::uint32_t kPieceCapacity = 65536;  // divides 2^32
    static constexpr std::uint32_t kDatagramPiece = 0x80000000u;
    std::unique_ptr<std::uint32_t[]> m_pieces;
    std::atomic<std::uint32_t> m_pieceWrite{0};
    std::atomic<std::uint32_t> m_pieceRead{0};
    std::atomic<std::uint64_t> m_pieceDrops{0};  // appends refused for want of an entry
    std::atomic<bool> m_sleeping{false};
    std::mutex m_ringMutex;
    std::condition_variable m_ringCondition;

    std::mutex m_commandMutex;

    // Data callbacks; the mutex keeps a buffer from being resized or released while a delivery
    // writes into it. Each buffer counts what it gathered for the next timed call.
    std::mutex m_callbackMutex;
    ValueCallback m_valueCallback = nullptr;
    NodeCallback m_nodeCallback = nullptr;
    std::vector<double> m_valueBuffer;
    std::vector<ZRQV_DataNode> m_nodeBuffer;
    int m_gatheredValues = 0;
    int m_gatheredNodes = 0;
    std::atomic<int> m_callbackBufferSize{kDefaultCallbackBufferSize};
    std::atomic<int> m_callbackIntervalUs{0};
    std::int64_t m_lastCallbackUs;

    // Null: the steady clock. Placed after the members the data path reads, whose layout it
    // leaves as it was.
    const KVClock* const m_clock;

    // Last: started by the constructor once every other member exists.
    std::atomic<bool> m_running{true};
    std::thread m_worker;
};
