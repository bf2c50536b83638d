#include "ZRQVDeviceReceiver.h"

#include <pthread.h>
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>

#include "KVClock.h"
#include "ZRQVLogger.h"
#include "ZRQVPayload.h"

namespace {

constexpr int kChannelTimestamp = 0;
constexpr int kChannelSampleNumber = 1;
constexpr int kChannelLaserPower = 10;
constexpr int kChannelExposure = 11;
constexpr int kChannelTemperature = 13;
constexpr std::uint32_t kSampleNumberMask = 0x3FFFFFFF;
constexpr int kMaxRepeatLines = 10;
constexpr auto kReplySpin = std::chrono::microseconds(20);

std::chrono::steady_clock::time_point steadyPoint(std::int64_t milliseconds) {
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(milliseconds));
}

std::int64_t steadyMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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
    if (number != previous) {
        std::printf("%p %s %d %d\n", thread, when, static_cast<int>(previous),
                    static_cast<int>(number));
        watch.repeats = 0;
    } else {
        std::printf("%p %s %d %d same num\n", thread, when, static_cast<int>(previous),
                    static_cast<int>(number));
        std::printf("\n");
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

ZRQVDeviceReceiver::ZRQVDeviceReceiver() {
    const std::int64_t now = steadyMilliseconds();
    m_lastSendMs.store(now);
    m_lastReceiveMs.store(now);
    // Long ago: the first frame after creation always finds a timed callback due.
    m_lastCallbackUs = std::numeric_limits<std::int64_t>::min() / 2;
    m_framePayload.reserve(2048);
    std::printf("A Device Object Created\n");
    m_worker = std::thread(&ZRQVDeviceReceiver::workerLoop, this);
}

ZRQVDeviceReceiver::~ZRQVDeviceReceiver() {
    m_running.store(false);
    {
        std::lock_guard lock(m_ringMutex);
        m_ringCondition.notify_all();
    }
    if (m_worker.joinable()) {
        m_worker.join();
    }
    std::printf("A Device Object Released\n");
}

bool ZRQVDeviceReceiver::pushBytes(const void* data, std::size_t length) {
    if (!m_bytes.push(data, length)) {
        std::printf("overlapped\n");
        return false;
    }
    // Signalled under the mutex the worker tests emptiness under, so a wake-up is never lost.
    std::lock_guard lock(m_ringMutex);
    if (!m_workerHasData) {
        m_ringCondition.notify_one();
    }
    return true;
}

void ZRQVDeviceReceiver::workerLoop() {
    std::uint8_t chunk[kChunkSize];
    while (m_running.load(std::memory_order_relaxed)) {
        if (m_bytes.empty()) {
            std::unique_lock lock(m_ringMutex);
            m_workerHasData = false;
            m_ringCondition.wait(lock, [this] { return !m_running.load() || !m_bytes.empty(); });
            m_workerHasData = true;
            continue;
        }
        const std::size_t length = m_bytes.pop(chunk, sizeof chunk);
        if (length == 0) {
            continue;
        }
        if (isPrinting()) {
            dumpChunk(chunk, length);
        }
        m_lastReceiveMs.store(steadyMilliseconds(), std::memory_order_relaxed);
        parseFrames(chunk, length);
    }
}

void ZRQVDeviceReceiver::dumpChunk(const std::uint8_t* chunk, std::size_t length) const {
    // A chunk that starts with a heartbeat reply is not dumped: it would fill the output every
    // 800 ms per device.
    if (length >= 10 && chunk[8] == 0x0A && chunk[9] == 0x04) {
        return;
    }
    ZRQVLogger& logger = ZRQVLogger::instance();
    SpinLockGuard guard(printLock);
    logger.print("Command return from %d is: ", deviceId());
    for (std::size_t i = 0; i < length; ++i) {
        logger.print("%02X ", chunk[i]);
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
// Frame parser

void ZRQVDeviceReceiver::resetFrame() {
    m_framePayload.clear();
    if (m_framePayload.capacity() < 2048) {
        m_framePayload.reserve(2048);
    }
    m_frameLength = 0;
    m_frameDeviceId = 0;
    m_frameCmd = 0;
    m_frameStatus = 0;
    m_frameReserved = 0;
    m_idCounter = 1;
    m_cmdCounter = 1;
    m_remaining = 0;
}

void ZRQVDeviceReceiver::parseFrames(const std::uint8_t* bytes, std::size_t length) {
    std::size_t i = 0;
    while (i < length) {
        const std::uint8_t b = bytes[i];
        switch (m_state) {
            case 0:
                resetFrame();
                if (b == 0x3F) {
                    m_state = 1;
                } else {
                    ZRQVLogger::instance().print("%02X ", b);
                    ZRQVLogger::instance().print("FRAME HEAD1 ERROR !\n");
                }
                ++i;
                break;
            case 1:
                if (b == 0xF3) {
                    m_state = 2;
                } else {
                    ZRQVLogger::instance().print("%02X ", b);
                    ZRQVLogger::instance().print("FRAME HEAD2 ERROR !\n");
                    m_state = 0;
                }
                ++i;
                break;
            case 2:
                m_frameLength = b << 8;
                m_state = 3;
                ++i;
                break;
            case 3:
                m_frameLength += b;
                ++i;
                // A length below 9 leaves no room for id, command, status and the trailing
                // bytes: no frame can have it, so it is dropped rather than followed.
                if (m_frameLength < zrqv::kReplyLengthExtra) {
                    m_state = 0;
                } else {
                    m_remaining = m_frameLength;
                    m_state = 4;
                }
                break;
            case 4:
                --m_remaining;
                m_frameDeviceId =
                    static_cast<std::int32_t>(static_cast<std::uint32_t>(m_frameDeviceId) |
                                              (std::uint32_t{b} << (8 * (4 - m_idCounter))));
                if (m_idCounter == 4) {
                    m_idCounter = 1;
                    m_state = 5;
                } else {
                    ++m_idCounter;
                }
                ++i;
                break;
            case 5:
                --m_remaining;
                if (m_cmdCounter == 1) {
                    m_frameCmd = static_cast<std::uint16_t>(b << 8);
                    m_cmdCounter = 2;
                } else {
                    m_frameCmd = static_cast<std::uint16_t>(m_frameCmd | b);
                    m_cmdCounter = 1;
                    m_state = 6;
                }
                ++i;
                break;
            case 6:
                m_frameStatus = b;
                --m_remaining;
                m_state = m_remaining == 2 ? 8 : 7;
                ++i;
                break;
            case 7: {
                const std::size_t n =
                    std::min(static_cast<std::size_t>(m_remaining - 2), length - i);
                m_framePayload.append(reinterpret_cast<const char*>(bytes + i), n);
                m_remaining -= static_cast<int>(n);
                i += n;
                if (m_remaining == 2) {
                    m_state = 8;
                }
                break;
            }
            case 8:
                m_state = 9;
                ++i;
                break;
            default:
                m_state = 0;
                ++i;
                dispatchFrame();
                break;
        }
    }
}

void ZRQVDeviceReceiver::dispatchFrame() {
    m_deviceId.store(m_frameDeviceId, std::memory_order_release);
    switch (m_frameCmd) {
        case kCmdConnectionRequest: {
            const std::string serial = m_framePayload.substr(0, m_framePayload.find('\0'));
            {
                std::lock_guard lock(m_identityMutex);
                m_serialNumber = serial;
            }
            std::printf("SN:%s\n", serial.c_str());
            publishReply();
            break;
        }
        case kCmdHeartbeat:
            break;
        case kCmdMeasureFrame:
            onMeasureFrame(m_framePayload);
            break;
        case kCmdPixelPacket:
            onPixelPacket(m_framePayload);
            break;
        default:
            publishReply();
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Reply hand-off

void ZRQVDeviceReceiver::publishReply() {
    std::unique_lock lock(m_replyMutex);
    m_pendingReply.length = m_frameLength;
    m_pendingReply.deviceId = m_frameDeviceId;
    m_pendingReply.cmd = m_frameCmd;
    m_pendingReply.flag = m_frameStatus;
    m_pendingReply.payload = std::move(m_framePayload);
    m_pendingReply.reserved = m_frameReserved;
    m_framePayload = std::string();
    m_replyReady = true;
    m_replyPublications.fetch_add(1, std::memory_order_release);
    m_replyCondition.notify_all();
    // Offered for at most 10 ms, and only while a command waits: a reply nobody waits for is
    // withdrawn at once, and a waiter for another code does not hold up the parser for longer.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyHoldMs);
    m_replyCondition.wait_until(lock, deadline,
                                [this] { return !m_replyAwaited || !m_replyReady; });
    m_replyReady = false;
}

void ZRQVDeviceReceiver::markCommandSent() {
    m_lastSendMs.store(steadyMilliseconds());
    std::lock_guard lock(m_replyMutex);
    m_replyAwaited = true;
}

void ZRQVDeviceReceiver::clearWaiting() {
    {
        std::lock_guard lock(m_replyMutex);
        m_replyAwaited = false;
    }
    m_replyCondition.notify_all();
}

bool ZRQVDeviceReceiver::isReplyAwaited() const {
    std::lock_guard lock(m_replyMutex);
    return m_replyAwaited;
}

bool ZRQVDeviceReceiver::takeReply(std::uint16_t cmd, std::int64_t deadlineMs,
                                   zrqv::KVCtrlCmd& reply) {
    // Spin only briefly: a waiter that kept its core could starve the listener and the worker
    // that are to deliver the reply when there are only two cores.
    const std::uint32_t seen = m_replyPublications.load(std::memory_order_acquire);
    const auto spinUntil = std::chrono::steady_clock::now() + kReplySpin;
    while (m_replyPublications.load(std::memory_order_acquire) == seen &&
           std::chrono::steady_clock::now() < spinUntil) {
    }
    const auto deadline = steadyPoint(deadlineMs);
    std::unique_lock lock(m_replyMutex);
    for (;;) {
        if (m_replyReady && m_pendingReply.cmd == cmd) {
            reply = std::move(m_pendingReply);
            m_pendingReply.payload = std::string();
            m_replyReady = false;
            m_replyAwaited = false;
            lock.unlock();
            m_replyCondition.notify_all();
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            m_replyAwaited = false;
            lock.unlock();
            m_replyCondition.notify_all();
            return false;
        }
        m_replyCondition.wait_until(lock, deadline);
    }
}

// ---------------------------------------------------------------------------------------------
// Identity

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

bool ZRQVDeviceReceiver::decodeMeasureFrame(const std::string& payload,
                                            std::vector<ZRQVSampleBatch>& samples) {
    return decodeMeasureFrame(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size(),
                              samples);
}

bool ZRQVDeviceReceiver::decodeMeasureFrame(const std::uint8_t* payload, std::size_t length,
                                            std::vector<ZRQVSampleBatch>& samples) {
    if (length < 4) {
        samples.clear();
        return false;
    }
    const std::size_t count = (std::size_t{payload[0]} << 8) | payload[1];
    const auto mask = static_cast<std::uint16_t>((payload[2] << 8) | payload[3]);
    const int channels = std::popcount(mask);
    if (length < 4 + 4 * count * static_cast<std::size_t>(channels)) {
        samples.clear();
        return false;
    }
    int channelOf[ZRQVSampleBatch::kMaxChannels];
    unsigned bits = mask;
    for (int c = 0; c < channels; ++c) {
        channelOf[c] = std::countr_zero(bits);
        bits &= bits - 1;
    }
    samples.resize(count);
    // The watch lives per thread; taken once per frame rather than once per sample.
    SampleNumberWatch& watch = tSampleNumbers;
    const std::uint8_t* raw = payload + 4;
    for (std::size_t j = 0; j < count; ++j) {
        ZRQVSampleBatch& sample = samples[j];
        sample.setChannels(mask);
        double* values = sample.values();
        for (int c = 0; c < channels; ++c, raw += 4) {
            const int channel = channelOf[c];
            values[c] = convertRaw(static_cast<std::int32_t>(readU32(raw)), channel);
            if (channel == kChannelSampleNumber) {
                watchSampleNumber(watch, static_cast<std::int64_t>(values[c]));
            }
        }
    }
    return true;
}

void ZRQVDeviceReceiver::onMeasureFrame(const std::string& payload) {
    if (!acquiring.load(std::memory_order_relaxed)) {
        return;
    }
    const std::int64_t start = steadyMilliseconds();
    try {
        if (!decodeMeasureFrame(payload, m_decoded)) {
            SpinLockGuard guard(printLock);
            std::printf("data parse out of range\n");
            return;
        }
        std::unique_lock lock(m_callbackMutex);
        if (m_nodeCallback) {
            deliverNodes(m_decoded);
        } else if (m_valueCallback) {
            deliverValues(m_decoded);
        } else {
            lock.unlock();
            pushBatches(m_decoded);
        }
    } catch (const std::exception&) {
        SpinLockGuard guard(printLock);
        std::printf("data parse out of range\n");
        return;
    }
    const std::int64_t elapsed = steadyMilliseconds() - start;
    if (elapsed > kSlowHandOffMs) {
        std::printf("enqueue cost too much time: %d\n", static_cast<int>(elapsed));
    }
}

void ZRQVDeviceReceiver::pushBatches(const std::vector<ZRQVSampleBatch>& samples) {
    if (!m_batchRing.push(samples.data(), static_cast<int>(samples.size()))) {
        std::printf("ring buffer to large, reserve failed\n");
    }
}

bool ZRQVDeviceReceiver::resizeBatchRing(int slots) {
    if (!m_batchRing.resize(slots)) {
        std::printf("ring buffer to large, reserve failed\n");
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
    return steadyMicroseconds() - m_lastCallbackUs > interval;
}

void ZRQVDeviceReceiver::deliverValues(const std::vector<ZRQVSampleBatch>& samples) {
    // Bounded by the buffer actually allocated: the size setting may have grown since install.
    const int capacity = std::min(m_callbackBufferSize.load(std::memory_order_relaxed),
                                  static_cast<int>(m_valueBuffer.size()));
    for (const ZRQVSampleBatch& sample : samples) {
        const int room = std::max(0, capacity - m_gathered);
        m_gathered += sample.copyValues(m_valueBuffer.data() + m_gathered, room);
    }
    if (callbackDue()) {
        m_valueCallback(m_valueBuffer.data(), static_cast<double>(m_gathered));
        m_gathered = 0;
        m_lastCallbackUs = steadyMicroseconds();
    }
}

void ZRQVDeviceReceiver::deliverNodes(const std::vector<ZRQVSampleBatch>& samples) {
    const int capacity = std::min(m_callbackBufferSize.load(std::memory_order_relaxed),
                                  static_cast<int>(m_nodeBuffer.size()));
    for (const ZRQVSampleBatch& sample : samples) {
        const int room = std::max(0, capacity - m_gathered);
        m_gathered += sample.copyNodes(m_nodeBuffer.data() + m_gathered, room);
    }
    if (callbackDue()) {
        m_nodeCallback(m_nodeBuffer.data(), static_cast<double>(m_gathered));
        m_gathered = 0;
        m_lastCallbackUs = steadyMicroseconds();
    }
}

// Values gathered between timed calls live in the buffer of the callback installed then; a
// buffer replaced (or a callback removed, which may hand delivery to the other kind) takes them
// along, so the gathered count restarts: a call must never count more than its own buffer.
int ZRQVDeviceReceiver::installValueCallback(ValueCallback callback) {
    std::lock_guard lock(m_callbackMutex);
    m_gathered = 0;
    m_valueCallback = callback;
    m_valueBuffer.assign(static_cast<std::size_t>(m_callbackBufferSize.load()), 0.0);
    return 0;
}

int ZRQVDeviceReceiver::installNodeCallback(NodeCallback callback) {
    std::lock_guard lock(m_callbackMutex);
    m_gathered = 0;
    m_nodeCallback = callback;
    m_nodeBuffer.assign(static_cast<std::size_t>(m_callbackBufferSize.load()), ZRQV_DataNode{});
    return 0;
}

int ZRQVDeviceReceiver::removeValueCallback() {
    std::lock_guard lock(m_callbackMutex);
    m_gathered = 0;
    m_valueCallback = nullptr;
    std::vector<double>().swap(m_valueBuffer);
    return 0;
}

int ZRQVDeviceReceiver::removeNodeCallback() {
    std::lock_guard lock(m_callbackMutex);
    m_gathered = 0;
    m_nodeCallback = nullptr;
    std::vector<ZRQV_DataNode>().swap(m_nodeBuffer);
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

void ZRQVDeviceReceiver::onPixelPacket(const std::string& payload) {
    const std::uint32_t packet = readBigEndian(payload, 0, 1);
    const std::uint32_t lastPacket = readBigEndian(payload, 1, 1);
    const int start = static_cast<int>(readBigEndian(payload, 2, 2));
    const int step = readBigEndianSigned(payload, 4, 1) + 1;
    const int count = static_cast<int>(readBigEndian(payload, 5, 2));
    const int first = static_cast<int>(readBigEndian(payload, 7, 2));
    const int total = static_cast<int>(readBigEndian(payload, 9, 2));
    {
        std::lock_guard lock(m_pixelMutex);
        if (total != static_cast<int>(m_pixels.size()) && total <= kMaxPixels) {
            m_pixels.assign(static_cast<std::size_t>(total), ZRQV_PixelNode{-1, -1});
        }
        const int size = static_cast<int>(m_pixels.size());
        std::size_t cursor = 11;
        for (int k = 0; k < count; ++k) {
            const int index = first + k;
            if (index >= size) {
                continue;
            }
            const int value = static_cast<int>(readBigEndian(payload, cursor, 2));
            cursor += 2;
            const int position = start + index * step;
            m_pixels[static_cast<std::size_t>(index)] = ZRQV_PixelNode{position, value};
            if (position > kMaxPixels) {
                std::printf("%d,%d,%d\n", first, step, start);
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
