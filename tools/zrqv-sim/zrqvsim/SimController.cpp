/*
 * Serves one simulated controller along two paths. Received bytes become requests, which are
 * logged, checked for CRC, address and silence, run through the command table and sent back as
 * datagrams shaped by the planned faults. The pump path works out how many samples are due, packs
 * them into frames and sends them as one batch. Both paths share the state, the line damage count
 * and the transport under one mutex, which the private helpers expect their caller to hold. Until
 * attach() supplies a transport, requests are still logged and handled, but nothing is sent.
 */
#include "zrqvsim/SimController.h"

#include <algorithm>
#include <bit>

#include "zrqvsim/CommandTable.h"
#include "zrqvsim/ReplyFrame.h"

namespace zrqvsim {
namespace {

constexpr std::uint16_t kDataFrame = 0x0E02;
// Work per controller per pump tick stays bounded, so one controller catching up after a stall
// cannot starve the others; what is left goes out on the next tick.
constexpr int kMaxDatagramsPerPump = 64;
// Microseconds per sample sent beyond which a sample does not wait to share its datagram.
constexpr double kSlowPaceUs = 1000.0;
constexpr std::uint8_t kSyncPortSlave = 2;
constexpr std::uint8_t kSyncPortHost = 3;
constexpr std::uint8_t kSlaveTakesHostData = 1;
constexpr std::size_t kThicknessMap = 2;

// Cuts a datagram in two at a byte offset: 10 bytes cut at 4 give pieces of 4 and 6. An offset of
// 0, or one at or past the end, leaves it whole, so no empty piece is produced.
std::vector<std::string> splitDatagram(std::string datagram, std::size_t at) {
    if (at == 0 || at >= datagram.size()) {
        return {std::move(datagram)};
    }
    return {datagram.substr(0, at), datagram.substr(at)};
}

}  // namespace

SimController::SimController(int position, const ControllerConfig& config,
                             const ControllerRecord& record)
    : m_state(position, record) {
    m_state.deviceId = config.resolvedDeviceId(position);
    m_state.settings = config.settings;
    m_state.stream.setPositionWave(config.settings.positionWaveHz, config.settings.positionWaveMm);
    m_state.stream.setHeldPosition(config.settings.heldPositionMm);
    // The configured first number applies to construction only; restart() resets the count without
    // consulting the configuration.
    m_state.stream.setNextSampleNumber(config.firstSampleNumber);
}

// With a transport but no queue, sendLater() sends delayed datagrams at once.
void SimController::attach(Transport* transport, TimedQueue* queue) {
    std::lock_guard lock(m_mutex);
    m_transport = transport;
    m_queue = queue;
}

void SimController::receive(const char* data, std::size_t size, const Peer& from, Arrival arrival) {
    // Taken before the lock, so time spent waiting for the pump does not count as later arrival.
    // Every request in this read shares the same moment.
    const auto now = Clock::now();
    std::vector<Request> requests;
    std::lock_guard lock(m_mutex);
    if (arrival == Arrival::Serial) {
        m_serialParser.feed(data, size, requests);
    } else {
        // A fresh parser per datagram, so a frame cut at the end of one cannot join up with the
        // start of the next.
        RequestParser parser;
        parser.feed(data, size, requests);
    }
    for (const Request& request : requests) {
        handle(request, from, arrival, now);
    }
}

void SimController::handle(const Request& request, const Peer& from, Arrival arrival,
                           Clock::time_point now) {
    const CommandRow* row =
        CommandTable::instance().find(request.code, request.flag, request.payload.size());
    LoggedFrame logged;
    logged.time = now;
    logged.arrival = arrival;
    logged.sourceAddress = arrival == Arrival::Serial ? std::string("serial") : from.text();
    logged.request = request;
    logged.addressed = request.deviceId == m_state.deviceId || request.deviceId == -1;
    logged.known = row != nullptr;
    // Logging comes before the checks, so frames with a bad CRC, frames for another device id and
    // frames heard while silent are in the log too.
    m_log.append(std::move(logged));

    // Device id -1 is accepted whatever this controller's own id is.
    if (!request.crcOk || !(request.deviceId == m_state.deviceId || request.deviceId == -1)) {
        return;
    }
    // A silent controller still hears its host.
    m_state.hostHeardAt = std::max(m_state.hostHeardAt, now);
    if (m_silent) {
        return;
    }
    m_lastRequester = from;
    // The plan is asked only after the CRC, address and silence checks, so a frame rejected there
    // never reaches it. The requester is noted first, so sendRaw() has a target even when the
    // fault ignores the request.
    const std::optional<CommandFault> fault = m_faults.take(request.code, request.flag);
    if (fault && fault->ignore) {
        return;
    }
    Reply reply;
    if (row == nullptr || (fault && fault->refuse)) {
        // Unknown code, flag or payload length, or a refusal asked for: nothing changes.
        reply = Reply::refused(request.code);
    } else {
        m_state.requester = from;
        m_state.now = now;
        applyMath();  // a single measurement combines as the stream does
        reply = row->handler(m_state, request);
    }
    // The host's silence is counted from when the last datagram of the reply leaves. With a reply
    // delayed by 3000 ms, the moment stored is now + 3000 ms, and watchHost() keeps the link until
    // more than 2400 ms after that. The maximum keeps a later, quicker reply from moving the
    // moment back.
    m_state.hostHeardAt = std::max(m_state.hostHeardAt, dispatch(reply, fault, from, now));
}

void SimController::sendLater(int delayMs, Clock::time_point now, const Peer& to,
                              std::string datagram) {
    // An undelayed datagram goes out under the caller's lock, which keeps its order relative to
    // stream data.
    if (delayMs <= 0 || m_queue == nullptr) {
        m_lastSentAt = std::max(m_lastSentAt, Clock::now());
        m_transport->send(to, {std::move(datagram)});
        return;
    }
    // The delay runs from the request's arrival, not from this call, so handling time does not add
    // to it.
    const Clock::time_point due = now + std::chrono::milliseconds(delayMs);
    m_lastSentAt = std::max(m_lastSentAt, due);
    m_queue->push(due, m_transport, to, std::move(datagram));
}

// Builds the reply's frames, applies the fault's changes to them, arranges them into datagrams and
// hands each to sendLater(). The order matters: frames are altered first, then copied or merged,
// then garbage goes in front, and the split comes last, so its offset counts the garbage bytes as
// well.
SimController::Clock::time_point SimController::dispatch(const Reply& reply,
                                                         const std::optional<CommandFault>& fault,
                                                         const Peer& to, Clock::time_point now) {
    if (m_transport == nullptr || reply.frames.empty()) {
        return now;
    }
    const CommandFault none;
    const CommandFault& f = fault ? *fault : none;
    if (f.drop) {
        return now;
    }
    std::vector<std::string> frames;
    for (std::size_t i = 0; i < reply.frames.size(); ++i) {
        if (static_cast<int>(i) == f.dropFrameIndex) {
            continue;
        }
        const ReplyFrameSpec& spec = reply.frames[i];
        std::string_view payload = spec.payload;
        // Only the view is shortened; the reply itself stays as it was. A limit at or above the
        // payload size changes nothing.
        if (f.truncateTo && *f.truncateTo < payload.size()) {
            payload = payload.substr(0, *f.truncateTo);
        }
        frames.push_back(ReplyFrame::build(
            f.replyId.value_or(m_state.deviceId), f.replyCode.value_or(spec.code),
            f.status.value_or(spec.status), payload, m_state.settings.trailerCarriesCrc));
        // A frame damaged by its own fault does not advance the line damage count. Either way the
        // damage is done before copying, so duplicates carry the same bytes and count as one
        // frame.
        if (f.damage) {
            damageFrame(frames.back());
        } else {
            damageIfDue(frames.back());
        }
    }
    // Two duplicates make three copies. With a gap of 50 ms they leave 0, 50 and 100 ms after the
    // reply's own delay; when merged, they share one datagram and the gap has no effect.
    const int copies = 1 + std::max(0, f.duplicates);
    const int delay = reply.delayMs + f.delayMs;

    // Datagrams in sending order, each with its extra delay.
    std::vector<std::pair<int, std::string>> datagrams;
    if (f.merge) {
        std::string merged;
        for (int copy = 0; copy < copies; ++copy) {
            for (const std::string& frame : frames) {
                merged += frame;
            }
        }
        datagrams.emplace_back(0, std::move(merged));
    } else {
        for (int copy = 0; copy < copies; ++copy) {
            for (const std::string& frame : frames) {
                datagrams.emplace_back(copy * f.duplicateGapMs, frame);
            }
        }
    }
    if (datagrams.empty()) {
        return now;
    }
    // Garbage and the split affect only the first datagram in sending order.
    datagrams.front().second.insert(0, f.garbage);
    if (f.splitAt > 0) {
        auto pieces = splitDatagram(std::move(datagrams.front().second), f.splitAt);
        const int extra = datagrams.front().first;
        datagrams.erase(datagrams.begin());
        // Each piece is inserted at the front, so walking them backwards leaves the first piece
        // first. Both keep the delay of the datagram they came from.
        for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
            datagrams.insert(datagrams.begin(), {extra, std::move(*it)});
        }
    }
    int lastDelay = 0;
    for (auto& [extra, datagram] : datagrams) {
        lastDelay = std::max(lastDelay, delay + extra);
        sendLater(delay + extra, now, to, std::move(datagram));
    }
    return now + std::chrono::milliseconds(lastDelay);
}

// A silence of exactly 2400 ms keeps the link; anything longer ends it and stops the stream with
// it. If a delayed reply has put hostHeardAt in the future, the difference is negative and the
// link stays. Once the link is off, later calls return false, so each ending is reported once.
bool SimController::watchHost(Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    if (!m_state.linkOn || m_state.heartbeatSwitch == 0 || !m_state.settings.endLinkOnHostSilence ||
        now - m_state.hostHeardAt <= kHostSilenceLimit) {
        return false;
    }
    m_state.linkOn = false;
    m_state.stream.stop();
    return true;
}

// Builds the inputs anew from the record each time, so a changed record takes effect at the next
// pump or handled request without the setters doing anything. Unless the record makes this a slave
// taking host data, the host input keeps its default and an earlier signal does not linger.
void SimController::applyMath() {
    const ControllerRecord& rec = m_state.record;
    MathInputs math;
    if (rec.syncPortMode == kSyncPortSlave && rec.syncSlaveChoice == kSlaveTakesHostData) {
        math.host = m_syncHost;
    }
    math.sign1 = rec.mathSign1;
    math.sign2 = rec.mathSign2;
    math.thicknessSlope = rec.maps[kThicknessMap].slope;
    math.thicknessOffset = rec.maps[kThicknessMap].offset;
    m_state.stream.setMath(math);
}

// Returns a copy made under this controller's lock, so it can be passed to another controller's
// pump() without holding both locks.
std::optional<SyncHostSignal> SimController::syncHostSignal() const {
    std::lock_guard lock(m_mutex);
    if (m_state.record.syncPortMode != kSyncPortHost) {
        return std::nullopt;
    }
    return m_state.stream.hostSignal(m_state.record.syncHostMeasureType);
}

void SimController::pump(Clock::time_point now, const std::optional<SyncHostSignal>& syncHost) {
    std::lock_guard lock(m_mutex);
    // Stored before the early return, so a measurement requested while no stream runs still
    // combines with the current host signal.
    m_syncHost = syncHost;
    if (!m_state.stream.running() || m_transport == nullptr) {
        return;
    }
    applyMath();
    const std::uint16_t mask = m_state.record.outputMask;
    const int channels = std::popcount(mask);
    const int framesPerDatagram = std::max(1, m_streamFault.framesPerDatagram);
    // At least one sample per datagram, or the loop below could not make progress.
    std::uint64_t perDatagram = static_cast<std::uint64_t>(
        std::max(1, StreamGenerator::maxSamplesPerDatagram(channels, framesPerDatagram)));
    // The setting limits a frame, so the datagram's limit scales with its frames: 10 samples per
    // frame and 2 frames allow at most 20. It can only lower the size limit, not raise it.
    if (m_state.settings.samplesPerFrame > 0) {
        perDatagram = std::min<std::uint64_t>(
            perDatagram,
            static_cast<std::uint64_t>(m_state.settings.samplesPerFrame) * framesPerDatagram);
    }
    const ControllerRecord& record = m_state.record;
    std::uint64_t pending =
        m_state.stream.pending(now, record.samplingInterval,
                               SubSampling::of(record.timeDomainMode, record.timeDomainCount));
    // Slower than a sample a millisecond (sub-sampling), each sample leaves when it is due:
    // waiting for company would hold it back whole output periods, seconds at the slowest.
    const auto maxLatency =
        m_state.stream.outputPeriodUs() > kSlowPaceUs
            ? Clock::duration::zero()
            : Clock::duration(std::chrono::milliseconds(m_state.settings.maxLatencyMs));

    std::vector<std::string> datagrams;
    std::uint64_t samples = 0;
    std::uint64_t frames = 0;
    while (pending > 0 && static_cast<int>(datagrams.size()) < kMaxDatagramsPerPump) {
        // Full datagrams leave at once; a partial one waits until its oldest sample reaches the
        // latency limit. With 250 pending and 100 per datagram, two leave now and the last 50
        // wait. A zero limit lets a partial one go as soon as its sample is due.
        if (pending < perDatagram && now - m_state.stream.oldestPendingTime() < maxLatency) {
            break;
        }
        std::string datagram;
        datagram.reserve(2048);
        // Counting starts at 1, so a setting of 3 puts garbage before datagrams 3, 6 and 9. The
        // count is taken before splitting and goes on across stream runs.
        if (m_streamFault.garbageEvery > 0 &&
            (m_streamDatagrams + 1) % m_streamFault.garbageEvery == 0) {
            datagram += m_streamFault.garbage;
        }
        // The datagram's samples, spread evenly over its frames.
        const std::uint64_t batch = std::min(pending, perDatagram);
        // Rounded up, so the batch never needs more frames than asked for: 10 samples over 3
        // frames go as 4, 4 and 2. A small batch may need fewer, as 4 samples over 3 frames go as
        // 2 and 2.
        const std::uint64_t frameSize = (batch + framesPerDatagram - 1) / framesPerDatagram;
        for (std::uint64_t left = batch; left > 0;) {
            const int count = static_cast<int>(std::min(left, frameSize));
            left -= static_cast<std::uint64_t>(count);
            m_scratch.clear();
            m_state.stream.appendSamples(m_scratch, count, mask, m_streamFault);
            ReplyFrame::append(datagram, m_state.deviceId, kDataFrame, 0, m_scratch,
                               m_state.settings.trailerCarriesCrc);
            // Has to follow each append directly: the damage hits the last byte of the datagram so
            // far, which at this point ends the frame just added.
            if (m_streamFault.damage) {
                damageFrame(datagram);
            } else {
                damageIfDue(datagram);
            }
            pending -= static_cast<std::uint64_t>(count);
            samples += static_cast<std::uint64_t>(count);
            ++frames;
        }
        ++m_streamDatagrams;
        for (std::string& piece : splitDatagram(std::move(datagram), m_streamFault.splitAt)) {
            datagrams.push_back(std::move(piece));
        }
    }
    // A silent controller keeps sampling: when it speaks again the sample numbers show the gap.
    if (datagrams.empty() || m_silent) {
        return;
    }
    // Split pieces count as separate datagrams here. Samples produced while silent are not
    // counted, since that case has already returned.
    m_samplesSent.fetch_add(samples, std::memory_order_relaxed);
    m_framesSent.fetch_add(frames, std::memory_order_relaxed);
    m_datagramsSent.fetch_add(datagrams.size(), std::memory_order_relaxed);
    m_lastSentAt = std::max(m_lastSentAt, Clock::now());
    // The stream goes to its own peer, which need not be the last requester.
    m_transport->send(m_state.stream.peer(), datagrams);
}

// May lie in the future while a delayed datagram is still queued.
SimController::Clock::time_point SimController::lastSentAt() const {
    std::lock_guard lock(m_mutex);
    return m_lastSentAt;
}

int SimController::deviceId() const {
    std::lock_guard lock(m_mutex);
    return m_state.deviceId;
}

// This and the similar getters return a copy taken under the lock. Two separate calls may see
// different states.
ControllerRecord SimController::record() const {
    std::lock_guard lock(m_mutex);
    return m_state.record;
}

ControllerRecord SimController::flashRecord() const {
    std::lock_guard lock(m_mutex);
    return m_state.flashRecord;
}

int SimController::flashStoreCount() const {
    std::lock_guard lock(m_mutex);
    return m_state.flashStores;
}

ControllerSettings SimController::settings() const {
    std::lock_guard lock(m_mutex);
    return m_state.settings;
}

bool SimController::linkOn() const {
    std::lock_guard lock(m_mutex);
    return m_state.linkOn;
}

int SimController::heartbeatSwitch() const {
    std::lock_guard lock(m_mutex);
    return m_state.heartbeatSwitch;
}

bool SimController::streaming() const {
    std::lock_guard lock(m_mutex);
    return m_state.stream.running();
}

TableStore SimController::tables() const {
    std::lock_guard lock(m_mutex);
    return m_state.tables;
}

FirmwareStore SimController::firmware() const {
    std::lock_guard lock(m_mutex);
    return m_state.firmware;
}

// Read without the lock, so the three counts may come from slightly different moments while the
// pump runs.
StreamStats SimController::streamStats() const {
    return {m_samplesSent.load(std::memory_order_relaxed),
            m_framesSent.load(std::memory_order_relaxed),
            m_datagramsSent.load(std::memory_order_relaxed)};
}

std::uint64_t SimController::sendErrors() const {
    std::lock_guard lock(m_mutex);
    return m_transport != nullptr ? m_transport->sendErrors() : 0;
}

// Counts what was received, not what was served, so frames refused, ignored or meant for another
// id are included.
std::size_t SimController::countFrames(std::uint16_t code) const {
    const auto frames = m_log.snapshot();
    return static_cast<std::size_t>(std::count_if(
        frames.begin(), frames.end(), [code](const auto& f) { return f.request.code == code; }));
}

// Must not hold m_mutex while waiting: receive() needs it to log the very frame awaited. An empty
// match accepts any frame with the code.
std::optional<LoggedFrame> SimController::waitForFrame(
    std::uint16_t code, std::chrono::milliseconds timeout,
    const std::function<bool(const LoggedFrame&)>& match) const {
    return m_log.waitFor(
        [&](const LoggedFrame& frame) {
            return frame.request.code == code && (!match || match(frame));
        },
        timeout);
}

// Leaves the flash copy alone, so restart() undoes the change.
void SimController::setRecord(const ControllerRecord& record) {
    std::lock_guard lock(m_mutex);
    m_state.record = record;
}

// The callback runs under the lock, making read and change one step. It must not call this
// controller's locking methods, as the mutex is not recursive.
void SimController::updateRecord(const std::function<void(ControllerRecord&)>& change) {
    std::lock_guard lock(m_mutex);
    change(m_state.record);
}

// Replaces the settings as a whole, including the CRC choice made by setSendsCrc(). The wave and
// held position are also handed to the stream, as in the constructor.
void SimController::setSettings(const ControllerSettings& settings) {
    std::lock_guard lock(m_mutex);
    m_state.settings = settings;
    m_state.stream.setPositionWave(settings.positionWaveHz, settings.positionWaveMm);
    m_state.stream.setHeldPosition(settings.heldPositionMm);
}

void SimController::setSendsCrc(bool sends) {
    std::lock_guard lock(m_mutex);
    m_state.settings.trailerCarriesCrc = sends;
}

void SimController::setDeviceId(int id) {
    std::lock_guard lock(m_mutex);
    m_state.deviceId = id;
}

void SimController::setFault(std::uint16_t code, const CommandFault& fault, int flag) {
    std::lock_guard lock(m_mutex);
    m_faults.set(code, flag, fault);
}

void SimController::clearFault(std::uint16_t code, int flag) {
    std::lock_guard lock(m_mutex);
    m_faults.clear(code, flag);
}

void SimController::setStreamFault(const StreamFault& fault) {
    std::lock_guard lock(m_mutex);
    m_streamFault = fault;
}

void SimController::setLineDamage(std::uint32_t every) {
    std::lock_guard lock(m_mutex);
    m_damageEvery = every;
    m_framesSinceDamage = 0;
}

void SimController::damageIfDue(std::string& out) {
    // With damage off the count stands still; with 3, the first two calls only count and the third
    // damages and starts over.
    if (m_damageEvery == 0 || ++m_framesSinceDamage < m_damageEvery) {
        return;
    }
    m_framesSinceDamage = 0;
    damageFrame(out);
}

// Needs a non-empty string. A second flip of the same bit would restore the byte, which is why
// callers apply either the fault's damage or the line's, not both.
void SimController::damageFrame(std::string& out) {
    out.back() = static_cast<char>(out.back() ^ 0x01);
}

void SimController::setSilent(bool silent) {
    std::lock_guard lock(m_mutex);
    m_silent = silent;
}

void SimController::restart() {
    std::lock_guard lock(m_mutex);
    m_state.stream.stop();
    m_state.stream.resetSampleNumber();
    m_state.stream.resetTimestamp();
    m_state.linkOn = false;
    m_state.heartbeatSwitch = 0;
    m_state.record = m_state.flashRecord;
    // Drops a partly received serial frame, so its bytes cannot run into the first request after
    // the restart.
    m_serialParser = RequestParser{};
    m_silent = false;
}

void SimController::setNextSampleNumber(std::uint32_t number) {
    std::lock_guard lock(m_mutex);
    m_state.stream.setNextSampleNumber(number);
}

// Also ends silence, which is not part of the fault plan. The damage count needs no reset here
// because setLineDamage() restarts it.
void SimController::clearFaults() {
    std::lock_guard lock(m_mutex);
    m_faults.clearAll();
    m_streamFault = StreamFault{};
    m_damageEvery = 0;
    m_silent = false;
}

// Bypasses silence, planned faults and line damage: the bytes go out exactly as given.
bool SimController::sendRaw(const std::string& bytes) {
    std::lock_guard lock(m_mutex);
    if (m_transport == nullptr || !m_lastRequester.valid) {
        return false;
    }
    m_lastSentAt = std::max(m_lastSentAt, Clock::now());
    m_transport->send(m_lastRequester, {bytes});
    return true;
}

}  // namespace zrqvsim
