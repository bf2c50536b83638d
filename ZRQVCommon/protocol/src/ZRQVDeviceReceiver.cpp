#include "ZRQVDeviceReceiver.h"

#include <pthread.h>
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>

#include "KVClock.h"
#include "KVSharedConstants.h"
#include "ZRQVCommandCodes.h"
#include "ZRQVLogger.h"
#include "ZRQVPayloadReader.h"

namespace {

constexpr int kChannelTimestamp = 0;
constexpr int kChannelSampleNumber = 1;
constexpr int kChannelLaserPower = 10;
constexpr int kChannelExposure = 11;
constexpr int kChannelTemperature = 13;
constexpr std::uint32_t kSampleNumberMask = 0x3FFFFFFF;
constexpr int kMaxRepeatLines = 10;

std::uint32_t readU32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// Watches the sample numbers decoded on this thread: the controller counts them by one, so any
// other step means samples were lost (or repeated) on the way.
struct SampleNumberWatch {
    std::int64_t previous = -1;
    int repeats = 0;
};
thread_local SampleNumberWatch tSampleNumbers;

[[gnu::noinline]] void reportSampleNumber(SampleNumberWatch& watch, std::int64_t previous,
                                          std::int64_t number) {
    if (number == previous && watch.repeats >= kMaxRepeatLines) {
        return;
    }
    char when[64];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::snprintf(when, sizeof when, "%d-%02d-%02d-%02d.%02d.%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    void* thread = reinterpret_cast<void*>(pthread_self());
    ZRQVLogger& logger = ZRQVLogger::instance();
    if (number != previous) {
        logger.print("%p %s %d %d\n", thread, when, static_cast<int>(previous),
                     static_cast<int>(number));
        watch.repeats = 0;
    } else {
        logger.print("%p %s %d %d same num\n", thread, when, static_cast<int>(previous),
                     static_cast<int>(number));
        logger.print("\n");
        ++watch.repeats;
    }
}

inline void watchSampleNumber(SampleNumberWatch& watch, std::int64_t number) {
    const std::int64_t previous = watch.previous;
    watch.previous = number;
    if (previous - number != 1 && number - previous != 1) {
        reportSampleNumber(watch, previous, number);
    }
}

inline double convertRaw(std::int32_t raw, int channel) {
    switch (channel) {
        case kChannelTimestamp:
            return static_cast<double>(static_cast<std::uint32_t>(raw));
        case kChannelSampleNumber:
            return static_cast<double>(static_cast<std::uint32_t>(raw) & kSampleNumberMask);
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
            return raw / 1000000.0;  // nanometres to millimetres
        case kChannelLaserPower:
            return raw / 10.0;
        case kChannelExposure:
            return raw / 40.0;
        case kChannelTemperature:
            return raw * 0.0625 - 50.0625;
        default:
            return static_cast<double>(raw);
    }
}

}  // namespace

double convertChannelValue(std::int32_t raw, int channel) {
    const double value = convertRaw(raw, channel);
    if (channel == kChannelSampleNumber) {
        watchSampleNumber(tSampleNumbers, static_cast<std::int64_t>(value));
    }
    return value;
}

std::int64_t ZRQVDeviceReceiver::nowMs() const {
    return KVClock::readMilliseconds(m_clock);
}

std::int64_t ZRQVDeviceReceiver::nowUs() const {
    return KVClock::readMicroseconds(m_clock);
}

ZRQVDeviceReceiver::ZRQVDeviceReceiver(const KVClock* clock) : m_parser(clock), m_clock(clock) {
    const std::int64_t now = nowMs();
    m_lastSendMs.store(now);
    m_lastReceiveMs.store(now);
    // Long ago: the first frame after creation always finds a timed callback due.
    m_lastCallbackUs = std::numeric_limits<std::int64_t>::min() / 2;
    ZRQVLogger::instance().print("A Device Object Created\n");
    m_worker = std::thread(&ZRQVDeviceReceiver::workerLoop, this);
}

ZRQVDeviceReceiver::~ZRQVDeviceReceiver() {
    {
        std::lock_guard lock(m_ringMutex);
        m_running.store(false);
    }
    m_ringCondition.notify_all();
    if (m_worker.joinable()) {
        m_worker.join();
    }
    ZRQVLogger::instance().print("A Device Object Released\n");
}

bool ZRQVDeviceReceiver::appendBytes(const void* data, std::size_t length, bool datagram) {
    // The large byte ring stays for a while after a stream ends: data output is often switched
    // off and on again (around a single measurement, a parameter change), and a fresh ring costs
    // a page fault for every page the stream writes into it.
    const std::int64_t now = nowMs();
    bool large = acquiring.load(std::memory_order_relaxed);
    if (large) {
        m_streamSeenMs = now;
    } else if (m_streamSeenMs != 0) {
        large = now - m_streamSeenMs < m_keepStreamRingMs.load(std::memory_order_relaxed);
    }
    if (now - m_lastPushMs > kStaleFrameMs) {
        // Published with the bytes by the ring's write index.
        m_pauseAt.store(m_pushedBytes, std::memory_order_relaxed);
    }
    m_lastPushMs = now;
    const std::uint32_t piece = m_pieceWrite.load(std::memory_order_relaxed);
    if (piece - m_pieceRead.load(std::memory_order_acquire) >= kPieceCapacity) {
        m_pieceDrops.fetch_add(1, std::memory_order_relaxed);
        ZRQVLogger::instance().print("overlapped\n");
        return false;
    }
    if (!m_pieces) {
        // Not zeroed: only the pages the entries reach cost memory.
        m_pieces = std::make_unique_for_overwrite<std::uint32_t[]>(kPieceCapacity);
    }
    if (!m_bytes.push(data, length, large)) {
        ZRQVLogger::instance().print("overlapped\n");
        return false;
    }
    m_pieces[piece % kPieceCapacity] =
        static_cast<std::uint32_t>(length) | (datagram ? kDatagramPiece : 0u);
    // Sequentially consistent: the worker's last test before it sleeps reads this index.
    m_pieceWrite.store(piece + 1, std::memory_order_seq_cst);
    m_pushedBytes += length;
    return true;
}

void ZRQVDeviceReceiver::wakeWorker() {
    if (m_sleeping.load(std::memory_order_seq_cst)) {
        // Under the mutex the worker tests and waits under, so the wake-up is never lost.
        {
            std::lock_guard lock(m_ringMutex);
            m_sleeping.store(false, std::memory_order_relaxed);
        }
        m_ringCondition.notify_one();
    }
}

bool ZRQVDeviceReceiver::pushBytes(const void* data, std::size_t length, bool datagram) {
    const bool kept = appendBytes(data, length, datagram);
    wakeWorker();
    return kept;
}

void ZRQVDeviceReceiver::workerLoop() {
    // Named for whoever reads a thread list or a profile.
    pthread_setname_np(pthread_self(), "zrqv-receiver");
    // Whole appends, as many as fit a chunk; an append larger than a chunk (a datagram of up to
    // 64 KiB) comes alone, in a chunk grown for it once.
    std::vector<std::uint8_t> chunk(kChunkSize);
    constexpr int kPiecesPerChunk = 256;
    std::uint32_t pieces[kPiecesPerChunk];
    for (;;) {
        // Everything queued is handled before the worker sleeps.
        for (;;) {
            const std::uint32_t read = m_pieceRead.load(std::memory_order_relaxed);
            const std::uint32_t written = m_pieceWrite.load(std::memory_order_acquire);
            if (read == written) {
                break;
            }
            int count = 0;
            std::size_t total = 0;
            for (std::uint32_t at = read; at != written && count < kPiecesPerChunk; ++at) {
                const std::uint32_t piece = m_pieces[at % kPieceCapacity];
                const std::size_t size = piece & ~kDatagramPiece;
                if (count > 0 && total + size > chunk.size()) {
                    break;
                }
                pieces[count++] = piece;
                total += size;
            }
            if (total > chunk.size()) {
                chunk.resize(total);
            }
            const std::size_t length = m_bytes.pop(chunk.data(), total);
            m_pieceRead.store(read + static_cast<std::uint32_t>(count), std::memory_order_release);
            // A linked device's traffic is dumped as it comes. Without a link the output must
            // not grow with the traffic: controllers left streaming to this port (after a crash,
            // or with the heartbeat off) would fill a journal or a disk with dumps nobody can
            // switch off, since nobody knows their ids yet. Their frames are sorted one by one.
            const bool printing = isPrinting();
            const bool linked = connected.load(std::memory_order_relaxed);
            m_printFrames = printing && !linked;
            if (printing && !m_printFrames) {
                dumpChunk(chunk.data(), length);
            }
            m_lastReceiveMs.store(nowMs(), std::memory_order_relaxed);
            // Read after the bytes came: a reply in them was asked for before they were sent.
            int awaited = -1;
            int requested = -1;
            if (linked) {
                std::lock_guard lock(m_replyMutex);
                requested = m_awaitedCmd;
                if (m_replyAwaited) {
                    awaited = m_awaitedCmd;
                }
            }
            m_parser.setLink(linked, m_deviceId.load(std::memory_order_relaxed), awaited,
                             requested);
            std::size_t offset = 0;
            for (int p = 0; p < count && offset < length; ++p) {
                const bool datagram = (pieces[p] & kDatagramPiece) != 0;
                const std::size_t size =
                    std::min<std::size_t>(pieces[p] & ~kDatagramPiece, length - offset);
                const std::uint8_t* bytes = chunk.data() + offset;
                offset += size;
                // The bytes after a pause in the traffic start afresh: a frame the bytes before
                // it began is given up there.
                const std::uint64_t start = m_parsedBytes;
                m_parsedBytes += size;
                const std::uint64_t pause = m_pauseAt.load(std::memory_order_relaxed);
                if (pause != m_pauseHandled && pause >= start && pause < m_parsedBytes) {
                    m_pauseHandled = pause;
                    const auto before = static_cast<std::size_t>(pause - start);
                    parseFrames(bytes, before);
                    m_parser.dropPartialFrame();
                    parseFrames(bytes + before, size - before, datagram);
                } else {
                    parseFrames(bytes, size, datagram);
                }
            }
        }
        // Stray bytes and unasked frames are reported once the traffic pauses, at most once a
        // second; a report not yet due wakes the worker when it is.
        std::int64_t reportAt = -1;
        if (m_parser.hasPendingReport()) {
            const std::int64_t due = m_parser.reportDueMs();
            if (nowMs() >= due) {
                m_parser.reportPending();
            } else {
                reportAt = due;
            }
        }
        std::unique_lock lock(m_ringMutex);
        if (!m_running.load()) {
            return;
        }
        // A streaming worker, too, sleeps until the next push: the listener already lets stream
        // datagrams gather for its linger, and a wait of the worker's own would come on top of
        // that for every sample, callback and spectrum frame.
        m_sleeping.store(true, std::memory_order_seq_cst);
        const auto woken = [this] {
            return !m_running.load() || !m_sleeping.load(std::memory_order_relaxed) ||
                   m_pieceWrite.load(std::memory_order_seq_cst) !=
                       m_pieceRead.load(std::memory_order_relaxed);
        };
        if (reportAt < 0) {
            m_ringCondition.wait(lock, woken);
        } else {
            m_ringCondition.wait_until(lock, KVClock::wakeAt(m_clock, reportAt), woken);
        }
        m_sleeping.store(false, std::memory_order_relaxed);
    }
}

void ZRQVDeviceReceiver::dumpChunk(const std::uint8_t* chunk, std::size_t length) const {
    // A chunk that starts with a heartbeat reply is not dumped: it would fill the output every
    // 800 ms per device.
    if (length >= 10 && chunk[8] == (zrqv::kCmdHeartbeat >> 8) &&
        chunk[9] == (zrqv::kCmdHeartbeat & 0xFF)) {
        return;
    }
    ZRQVLogger& logger = ZRQVLogger::instance();
    std::lock_guard guard(printLock);
    logger.print("Command return from %d is: ", deviceId());
    for (std::size_t i = 0; i < length; ++i) {
        logger.print("%02X ", chunk[i]);
    }
    logger.print("\n");
}

void ZRQVDeviceReceiver::printUnlinkedFrame(const ZRQVFrameParser::Frame& frame) {
    bool asked = false;
    switch (frame.cmd) {
        case zrqv::kCmdHeartbeat:
            return;  // never printed, linked or not: one every 800 ms per device
        case zrqv::kCmdDataOutputOn:
        case zrqv::kCmdPixelFrame:
            break;  // a stream nobody here linked
        case zrqv::kCmdConnectionRequest:
            asked = true;  // the answer to a search, whose waiter watches the broadcast route
            break;
        default:
            asked = isReplyAwaited();
            break;
    }
    if (asked) {
        dumpFrame(frame);
    } else {
        m_parser.countUnaskedFrame(frame.deviceId, frame.cmd);
    }
}

void ZRQVDeviceReceiver::dumpFrame(const ZRQVFrameParser::Frame& frame) const {
    // The frame's bytes as they came, so a lone reply reads as the dump of its datagram.
    const auto length = static_cast<std::uint32_t>(frame.length);
    const auto id = static_cast<std::uint32_t>(frame.deviceId);
    const std::uint8_t head[] = {static_cast<std::uint8_t>(ZRQV_FRAME_HEAD[0]),
                                 static_cast<std::uint8_t>(ZRQV_FRAME_HEAD[1]),
                                 static_cast<std::uint8_t>(length >> 8),
                                 static_cast<std::uint8_t>(length),
                                 static_cast<std::uint8_t>(id >> 24),
                                 static_cast<std::uint8_t>(id >> 16),
                                 static_cast<std::uint8_t>(id >> 8),
                                 static_cast<std::uint8_t>(id),
                                 static_cast<std::uint8_t>(frame.cmd >> 8),
                                 static_cast<std::uint8_t>(frame.cmd),
                                 frame.status};
    ZRQVLogger& logger = ZRQVLogger::instance();
    std::lock_guard guard(printLock);
    logger.print("Command return from %d is: ", deviceId());
    for (const std::uint8_t byte : head) {
        logger.print("%02X ", byte);
    }
    for (const char byte : frame.payload) {
        logger.print("%02X ", static_cast<std::uint8_t>(byte));
    }
    for (const std::uint8_t byte : frame.trailer) {
        logger.print("%02X ", byte);
    }
    logger.print("\n");
}

bool ZRQVDeviceReceiver::isPrinting() const {
    return m_print.load(std::memory_order_relaxed);
}

void ZRQVDeviceReceiver::setPrinting(bool on) {
    m_print.store(on, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// Frames

void ZRQVDeviceReceiver::parseFrames(const std::uint8_t* bytes, std::size_t length, bool datagram) {
    const std::uint32_t judgement = m_judgementAsked.load(std::memory_order_acquire);
    if (judgement != m_judgementTaken) {
        m_judgementTaken = judgement;
        m_parser.judgeAfresh();
    }
    std::size_t offset = 0;
    while (offset < length) {
        offset += m_parser.parse(bytes + offset, length - offset, datagram);
        if (m_parser.frameReady()) {
            if (m_printFrames) {
                printUnlinkedFrame(m_parser.frame());
            }
            dispatchFrame(m_parser.frame());
        }
    }
    m_checksCrc.store(m_parser.checksCrc(), std::memory_order_relaxed);
    m_untrustedFrames.store(m_parser.untrustedFrames(), std::memory_order_relaxed);
    m_failedInARow.store(m_parser.failedInARow(), std::memory_order_relaxed);
    m_failingSinceMs.store(m_parser.failingSinceMs(), std::memory_order_relaxed);
    m_judgementPublished.store(judgement, std::memory_order_release);
}

void ZRQVDeviceReceiver::judgeCrcAfresh() {
    m_judgementAsked.fetch_add(1, std::memory_order_seq_cst);
}

ZRQVDeviceReceiver::CrcJudgement ZRQVDeviceReceiver::crcJudgement() const {
    CrcJudgement judgement;
    // What was published belongs to an older judgement until the worker took up the last one.
    if (m_judgementPublished.load(std::memory_order_acquire) !=
        m_judgementAsked.load(std::memory_order_acquire)) {
        judgement.pending = true;
        return judgement;
    }
    judgement.checked = m_checksCrc.load(std::memory_order_relaxed);
    judgement.untrustedFrames = m_untrustedFrames.load(std::memory_order_relaxed);
    judgement.failing =
        judgement.checked &&
        m_failedInARow.load(std::memory_order_relaxed) >= kFailedFramesToFail &&
        nowMs() - m_failingSinceMs.load(std::memory_order_relaxed) >= kFailingAfterMs;
    return judgement;
}

void ZRQVDeviceReceiver::dispatchFrame(const ZRQVFrameParser::Frame& frame) {
    bool ownFrame = true;
    {
        // Anyone may send from a controller's address; once the link is on, a frame naming
        // another device must not rename this one (its heartbeat would go out under that name
        // and be ignored, and a search would route that name here).
        std::lock_guard lock(m_identityMutex);
        if (!connected.load(std::memory_order_relaxed)) {
            m_deviceId.store(frame.deviceId, std::memory_order_release);
        } else {
            ownFrame = frame.deviceId == m_deviceId.load(std::memory_order_relaxed);
        }
    }
    // A reply, of whatever code (some firmware answers the connection request under another),
    // unlike the stream, pixel packets and heartbeat replies that come without a request.
    const bool reply = frame.cmd != zrqv::kCmdDataOutputOn && frame.cmd != zrqv::kCmdPixelFrame &&
                       frame.cmd != zrqv::kCmdHeartbeat;
    if (ownFrame && reply) {
        m_answeredMs.store(nowMs(), std::memory_order_release);
    } else if (reply) {
        // Kept apart from the link's controller: a search tells from it where a linked
        // controller answers now, without renaming this link.
        std::lock_guard lock(m_identityMutex);
        if (m_foreign.id != frame.deviceId) {
            m_foreign.serialNumber.clear();
        }
        m_foreign.id = frame.deviceId;
        m_foreign.ms = nowMs();
    }
    switch (frame.cmd) {
        case zrqv::kCmdConnectionRequest: {
            const std::string serial{frame.payload.substr(0, frame.payload.find('\0'))};
            {
                std::lock_guard lock(m_identityMutex);
                (ownFrame ? m_serialNumber : m_foreign.serialNumber) = serial;
            }
            ZRQVLogger::instance().print("SN:%s\n", ZRQVLogger::printable(serial).c_str());
            publishReply(frame);
            break;
        }
        case zrqv::kCmdHeartbeat:
            break;
        case zrqv::kCmdDataOutputOn:
            onMeasureFrame(frame.payload);
            break;
        case zrqv::kCmdPixelFrame:
            onPixelPacket(frame.payload);
            break;
        default:
            publishReply(frame);
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Reply hand-off

void ZRQVDeviceReceiver::publishReply(const ZRQVFrameParser::Frame& frame) {
    std::unique_lock lock(m_replyMutex);
    if (m_replyHandedOver) {
        // The waiter's reply is kept for it: a copy of it, or anything else arriving before it
        // was taken, is for nobody.
        return;
    }
    m_pendingReply.length = frame.length;
    m_pendingReply.deviceId = frame.deviceId;
    m_pendingReply.cmd = frame.cmd;
    m_pendingReply.flag = frame.status;
    m_pendingReply.payload.assign(frame.payload);
    m_pendingReply.reserved = 0;
    m_replyReady = true;
    m_replyCondition.notify_all();
    if (m_replyAwaited && m_pendingReply.cmd == m_awaitedCmd) {
        // Handed over. On a busy machine the waiter may get a processor only after a while;
        // withdrawing the reply meanwhile would turn an answered command into a time-out.
        m_replyHandedOver = true;
        return;
    }
    // Offered for at most 10 ms, and only while a command waits: a reply nobody waits for is
    // withdrawn at once, and a waiter for another code does not hold up the parser for longer.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyHoldMs);
    m_replyCondition.wait_until(lock, deadline,
                                [this] { return !m_replyAwaited || !m_replyReady; });
    m_replyReady = false;
}

void ZRQVDeviceReceiver::markCommandSent(std::uint16_t cmd) {
    m_lastSendMs.store(nowMs());
    {
        std::lock_guard lock(m_replyMutex);
        m_replyAwaited = true;
        m_awaitedCmd = cmd;
        dropKeptReply();  // kept for an exchange that ended without taking it
    }
    m_replyCondition.notify_all();
}

void ZRQVDeviceReceiver::clearWaiting() {
    {
        std::lock_guard lock(m_replyMutex);
        m_replyAwaited = false;
        dropKeptReply();
    }
    m_replyCondition.notify_all();
}

void ZRQVDeviceReceiver::dropKeptReply() {
    if (m_replyHandedOver) {
        m_replyHandedOver = false;
        m_replyReady = false;
    }
}

bool ZRQVDeviceReceiver::isReplyAwaited() const {
    std::lock_guard lock(m_replyMutex);
    return m_replyAwaited;
}

bool ZRQVDeviceReceiver::takeReply(std::uint16_t cmd, std::int64_t deadlineMs,
                                   zrqv::KVCtrlCmd& reply) {
    std::unique_lock lock(m_replyMutex);
    for (;;) {
        if (m_replyReady && m_pendingReply.cmd == cmd) {
            reply = std::move(m_pendingReply);
            m_pendingReply.payload = std::string();
            m_replyReady = false;
            m_replyHandedOver = false;
            m_replyAwaited = false;
            lock.unlock();
            m_replyCondition.notify_all();
            return true;
        }
        if (nowMs() >= deadlineMs) {
            m_replyAwaited = false;
            dropKeptReply();
            lock.unlock();
            m_replyCondition.notify_all();
            return false;
        }
        m_replyCondition.wait_until(lock, KVClock::wakeAt(m_clock, deadlineMs));
    }
}

// ---------------------------------------------------------------------------------------------
// Identity

void ZRQVDeviceReceiver::linkAs(int id) {
    std::lock_guard lock(m_identityMutex);
    m_deviceId.store(id, std::memory_order_release);
    connected.store(true);
}

void ZRQVDeviceReceiver::renameAs(int id) {
    std::lock_guard lock(m_identityMutex);
    m_deviceId.store(id, std::memory_order_release);
}

ZRQVDeviceReceiver::ForeignAnswer ZRQVDeviceReceiver::foreignAnswer() const {
    std::lock_guard lock(m_identityMutex);
    return m_foreign;
}

void ZRQVDeviceReceiver::adoptForeign(int id) {
    std::lock_guard lock(m_identityMutex);
    m_deviceId.store(id, std::memory_order_release);
    if (m_foreign.id == id) {
        m_serialNumber = m_foreign.serialNumber;
        m_answeredMs.store(m_foreign.ms, std::memory_order_release);
    }
    m_foreign = ForeignAnswer{};
}

std::string ZRQVDeviceReceiver::serialNumber() const {
    std::lock_guard lock(m_identityMutex);
    return m_serialNumber;
}

std::array<std::uint8_t, 4> ZRQVDeviceReceiver::firmwareVersion() const {
    const std::uint32_t packed = m_firmware.load();
    return {static_cast<std::uint8_t>(packed >> 24), static_cast<std::uint8_t>(packed >> 16),
            static_cast<std::uint8_t>(packed >> 8), static_cast<std::uint8_t>(packed)};
}

void ZRQVDeviceReceiver::setFirmwareVersion(const std::array<std::uint8_t, 4>& version) {
    m_firmware.store((std::uint32_t{version[0]} << 24) | (std::uint32_t{version[1]} << 16) |
                     (std::uint32_t{version[2]} << 8) | std::uint32_t{version[3]});
}

// ---------------------------------------------------------------------------------------------
// Measurement frames

bool ZRQVDeviceReceiver::decodeMeasureFrame(std::string_view payload,
                                            std::vector<ZRQVSampleBatch>& samples) {
    return decodeMeasureFrame(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size(),
                              samples);
}

bool ZRQVDeviceReceiver::decodeMeasureFrame(const std::uint8_t* payload, std::size_t length,
                                            std::vector<ZRQVSampleBatch>& samples) {
    thread_local std::vector<double> values;
    std::uint16_t mask = 0;
    std::size_t count = 0;
    if (!decodeMeasureValues(payload, length, mask, count, values)) {
        samples.clear();
        return false;
    }
    const int channels = channelCount(mask);
    samples.resize(count);
    const double* from = values.data();
    for (ZRQVSampleBatch& sample : samples) {
        sample.setChannels(mask);
        std::copy_n(from, channels, sample.values());
        from += channels;
    }
    return true;
}

namespace {

// One channel of every sample of a frame: the raw values lie stride bytes apart, the converted
// ones go stride / 4 doubles apart. A loop per channel, so the unit's conversion is chosen once
// per frame and not for every value.
template <typename Convert>
void convertColumn(const std::uint8_t* raw, double* out, std::size_t count, int channels,
                   Convert convert) {
    const std::size_t stride = static_cast<std::size_t>(channels);
    for (std::size_t j = 0; j < count; ++j) {
        out[j * stride] = convert(static_cast<std::int32_t>(readU32(raw + 4 * j * stride)));
    }
}

// The watch over one frame's sample numbers (channels doubles apart): the last number stays in a
// register, and only a step other than one leaves the loop.
void watchSampleNumbers(SampleNumberWatch& watch, const double* numbers, std::size_t count,
                        int channels) {
    const std::size_t stride = static_cast<std::size_t>(channels);
    std::int64_t previous = watch.previous;
    for (std::size_t j = 0; j < count; ++j) {
        const auto number = static_cast<std::int64_t>(numbers[j * stride]);
        if (previous - number != 1 && number - previous != 1) {
            watch.previous = number;
            reportSampleNumber(watch, previous, number);
        }
        previous = number;
    }
    watch.previous = previous;
}

// Four doubles side by side: two 16-byte division instructions divide all lanes in about the
// time two divisions take, and each lane is rounded as its own division would be, so the values
// do not change. Not built a second time for wider registers: the run-time choice between builds
// is an indirect function, resolved before ThreadSanitizer's runtime is up, which then crashes
// every program on the SDK at load.
using DoubleQuad = double __attribute__((vector_size(32)));

// A channel whose unit is a division, the slowest conversion by far: four samples at a time.
void divideColumn(const std::uint8_t* raw, double* out, std::size_t count, int channels,
                  double divisor) {
    const std::size_t stride = static_cast<std::size_t>(channels);
    const auto valueAt = [raw, stride](std::size_t j) {
        return static_cast<double>(static_cast<std::int32_t>(readU32(raw + 4 * j * stride)));
    };
    const DoubleQuad by = {divisor, divisor, divisor, divisor};
    std::size_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const DoubleQuad quad = {valueAt(j), valueAt(j + 1), valueAt(j + 2), valueAt(j + 3)};
        const DoubleQuad quotient = quad / by;
        for (std::size_t k = 0; k < 4; ++k) {
            out[(j + k) * stride] = quotient[k];
        }
    }
    for (; j < count; ++j) {
        out[j * stride] = valueAt(j) / divisor;
    }
}

}  // namespace

bool ZRQVDeviceReceiver::decodeMeasureValues(const std::uint8_t* payload, std::size_t length,
                                             std::uint16_t& mask, std::size_t& count,
                                             std::vector<double>& values) {
    if (length < 4) {
        return false;
    }
    count = (std::size_t{payload[0]} << 8) | payload[1];
    mask = static_cast<std::uint16_t>((payload[2] << 8) | payload[3]);
    const int channels = std::popcount(mask);
    const std::size_t used = 4 + 4 * count * static_cast<std::size_t>(channels);
    if (length < used) {
        return false;
    }
    // The columns are read one after the other, each across the whole payload: asking for all
    // of its lines first lets a payload that is not in the cache come in one wait, not in one
    // wait per line of the first column.
    for (std::size_t at = 0; at < used; at += 64) {
        __builtin_prefetch(payload + at);
    }
    values.resize(count * static_cast<std::size_t>(channels));
    const std::uint8_t* raw = payload + 4;
    unsigned bits = mask;
    for (int c = 0; c < channels; ++c, bits &= bits - 1) {
        const int channel = std::countr_zero(bits);
        const std::uint8_t* in = raw + 4 * c;
        double* out = values.data() + c;
        // The same conversions as convertRaw, each written out for its own loop.
        switch (channel) {
            case kChannelTimestamp:
                convertColumn(in, out, count, channels, [](std::int32_t v) {
                    return static_cast<double>(static_cast<std::uint32_t>(v));
                });
                break;
            case kChannelSampleNumber: {
                convertColumn(in, out, count, channels, [](std::int32_t v) {
                    return static_cast<double>(static_cast<std::uint32_t>(v) & kSampleNumberMask);
                });
                // The watch lives per thread; taken once per frame rather than once per sample.
                watchSampleNumbers(tSampleNumbers, out, count, channels);
                break;
            }
            case 2:
            case 3:
            case 4:
            case 5:
            case 6:
                divideColumn(in, out, count, channels, 1000000.0);
                break;
            case kChannelLaserPower:
                divideColumn(in, out, count, channels, 10.0);
                break;
            case kChannelExposure:
                divideColumn(in, out, count, channels, 40.0);
                break;
            case kChannelTemperature:
                convertColumn(in, out, count, channels,
                              [](std::int32_t v) { return v * 0.0625 - 50.0625; });
                break;
            default:
                convertColumn(in, out, count, channels,
                              [](std::int32_t v) { return static_cast<double>(v); });
                break;
        }
    }
    return true;
}

void ZRQVDeviceReceiver::onMeasureFrame(std::string_view payload) {
    if (!acquiring.load(std::memory_order_relaxed)) {
        if (payload.size() >= 2) {
            const auto count =
                static_cast<std::uint64_t>((static_cast<std::uint8_t>(payload[0]) << 8) |
                                           static_cast<std::uint8_t>(payload[1]));
            m_samplesWhileOff.store(m_samplesWhileOff.load(std::memory_order_relaxed) + count,
                                    std::memory_order_relaxed);
        }
        return;
    }
    // The worker's own time, whatever clock the receiver was given.
    const std::int64_t start = steadyMilliseconds();
    try {
        std::uint16_t mask = 0;
        std::size_t count = 0;
        if (!decodeMeasureValues(reinterpret_cast<const std::uint8_t*>(payload.data()),
                                 payload.size(), mask, count, m_frameValues)) {
            std::lock_guard guard(printLock);
            ZRQVLogger::instance().print("data parse out of range\n");
            return;
        }
        m_decodedSamples.store(m_decodedSamples.load(std::memory_order_relaxed) + count,
                               std::memory_order_relaxed);
        std::unique_lock lock(m_callbackMutex);
        if (m_nodeCallback || m_valueCallback) {
            // The callbacks take samples one by one.
            const int channels = channelCount(mask);
            m_decoded.resize(count);
            const double* from = m_frameValues.data();
            for (ZRQVSampleBatch& sample : m_decoded) {
                sample.setChannels(mask);
                std::copy_n(from, channels, sample.values());
                from += channels;
            }
            if (m_nodeCallback) {
                deliverNodes(m_decoded);
            } else {
                deliverValues(m_decoded);
            }
        } else {
            lock.unlock();
            if (!m_batchRing.push(mask, m_frameValues.data(), static_cast<int>(count))) {
                ZRQVLogger::instance().print("ring buffer to large, reserve failed\n");
            }
        }
    } catch (const std::exception&) {
        std::lock_guard guard(printLock);
        ZRQVLogger::instance().print("data parse out of range\n");
        return;
    }
    const std::int64_t elapsed = steadyMilliseconds() - start;
    if (elapsed > kSlowHandOffMs) {
        ZRQVLogger::instance().print("enqueue cost too much time: %d\n", static_cast<int>(elapsed));
    }
}

bool ZRQVDeviceReceiver::resizeBatchRing(int slots) {
    if (!m_batchRing.resize(slots)) {
        ZRQVLogger::instance().print("ring buffer to large, reserve failed\n");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Data callbacks (worker thread, callback mutex held)

bool ZRQVDeviceReceiver::callbackDue() {
    const int interval = m_callbackIntervalUs.load(std::memory_order_relaxed);
    if (interval == 0) {
        return true;
    }
    return nowUs() - m_lastCallbackUs > interval;
}

void ZRQVDeviceReceiver::deliverValues(const std::vector<ZRQVSampleBatch>& samples) {
    // Bounded by the buffer actually allocated: the size setting may have grown since install.
    const int capacity = std::min(m_callbackBufferSize.load(std::memory_order_relaxed),
                                  static_cast<int>(m_valueBuffer.size()));
    for (const ZRQVSampleBatch& sample : samples) {
        const int room = std::max(0, capacity - m_gatheredValues);
        m_gatheredValues += sample.copyValues(m_valueBuffer.data() + m_gatheredValues, room);
    }
    if (callbackDue()) {
        m_valueCallback(m_valueBuffer.data(), static_cast<double>(m_gatheredValues));
        m_gatheredValues = 0;
        m_lastCallbackUs = nowUs();
    }
}

void ZRQVDeviceReceiver::deliverNodes(const std::vector<ZRQVSampleBatch>& samples) {
    const int capacity = std::min(m_callbackBufferSize.load(std::memory_order_relaxed),
                                  static_cast<int>(m_nodeBuffer.size()));
    for (const ZRQVSampleBatch& sample : samples) {
        const int room = std::max(0, capacity - m_gatheredNodes);
        m_gatheredNodes += sample.copyNodes(m_nodeBuffer.data() + m_gatheredNodes, room);
    }
    if (callbackDue()) {
        m_nodeCallback(m_nodeBuffer.data(), static_cast<double>(m_gatheredNodes));
        m_gatheredNodes = 0;
        m_lastCallbackUs = nowUs();
    }
}

// Values gathered between timed calls belong to the buffer they were written into, and a call
// never counts more than its own buffer holds. A re-installed callback's buffer keeps what it
// gathered as far as the new size allows; a removed buffer's values move on to the callback that
// takes over delivery, if any.
int ZRQVDeviceReceiver::installValueCallback(ValueCallback callback) {
    std::lock_guard lock(m_callbackMutex);
    const auto size = static_cast<std::size_t>(m_callbackBufferSize.load());
    m_valueCallback = callback;
    m_valueBuffer.resize(size, 0.0);
    m_gatheredValues = std::min(m_gatheredValues, static_cast<int>(size));
    return 0;
}

int ZRQVDeviceReceiver::installNodeCallback(NodeCallback callback) {
    std::lock_guard lock(m_callbackMutex);
    const auto size = static_cast<std::size_t>(m_callbackBufferSize.load());
    m_nodeCallback = callback;
    m_nodeBuffer.resize(size, ZRQV_DataNode{});
    m_gatheredNodes = std::min(m_gatheredNodes, static_cast<int>(size));
    return 0;
}

int ZRQVDeviceReceiver::removeValueCallback() {
    std::lock_guard lock(m_callbackMutex);
    m_valueCallback = nullptr;
    std::vector<double>().swap(m_valueBuffer);
    m_gatheredValues = 0;
    return 0;
}

int ZRQVDeviceReceiver::removeNodeCallback() {
    std::lock_guard lock(m_callbackMutex);
    if (m_nodeCallback != nullptr && m_valueCallback != nullptr) {
        // The value callback takes over: it gets the gathered values after its own, older ones.
        const int room = std::max(0, static_cast<int>(m_valueBuffer.size()) - m_gatheredValues);
        const int moved = std::min(room, m_gatheredNodes);
        for (int i = 0; i < moved; ++i) {
            m_valueBuffer[static_cast<std::size_t>(m_gatheredValues + i)] =
                m_nodeBuffer[static_cast<std::size_t>(i)].value;
        }
        m_gatheredValues += moved;
    }
    m_nodeCallback = nullptr;
    std::vector<ZRQV_DataNode>().swap(m_nodeBuffer);
    m_gatheredNodes = 0;
    return 0;
}

int ZRQVDeviceReceiver::setCallbackBufferSize(int size) {
    if (size <= 0) {
        return INVALID_ARG;
    }
    m_callbackBufferSize.store(size);
    return 0;
}

int ZRQVDeviceReceiver::setCallbackInterval(int microseconds) {
    if (microseconds < 0) {
        return INVALID_ARG;
    }
    m_callbackIntervalUs.store(microseconds);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Pixel packets

void ZRQVDeviceReceiver::onPixelPacket(std::string_view payload) {
    ZRQVPayloadReader reader(payload);
    const int packet = reader.unsignedByte();
    const int lastPacket = reader.unsignedByte();
    const int start = reader.u16();
    const int step = reader.signedByte() + 1;
    const int count = reader.u16();
    const int first = reader.u16();
    const int total = reader.u16();
    {
        std::lock_guard lock(m_pixelMutex);
        if (total != static_cast<int>(m_pixels.size()) && total <= kMaxPixels) {
            m_pixels.assign(static_cast<std::size_t>(total), ZRQV_PixelNode{-1, -1});
        }
        const int size = static_cast<int>(m_pixels.size());
        for (int k = 0; k < count; ++k) {
            const int index = first + k;
            if (index >= size) {
                continue;  // consumes no pixel value
            }
            const int value = reader.u16();
            const int position = start + index * step;
            m_pixels[static_cast<std::size_t>(index)] = ZRQV_PixelNode{position, value};
            if (position > kMaxPixels) {
                ZRQVLogger::instance().print("%d,%d,%d\n", first, step, start);
            }
        }
    }
    if (packet == lastPacket) {
        std::unique_lock lock(m_pixelMutex);
        m_frameComplete.store(true);
        // Held until the reader has copied the table (it clears the flag) or 5 ms passed.
        m_pixelCondition.wait_for(lock, std::chrono::milliseconds(kPixelHoldMs),
                                  [this] { return !m_frameComplete.load(); });
    }
}

void ZRQVDeviceReceiver::setFrameComplete(bool complete) {
    {
        std::lock_guard lock(m_pixelMutex);
        m_frameComplete.store(complete);
        if (!complete) {
            m_pixels.clear();
        }
    }
    m_pixelCondition.notify_all();
}

std::vector<ZRQV_PixelNode> ZRQVDeviceReceiver::pixelTable() const {
    std::lock_guard lock(m_pixelMutex);
    return m_pixels;
}
