// Measured data: starting and stopping a controller's stream, the polling reads of the sample
// ring, data callbacks, and the single measurement and spectrum frame read on demand.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "KVClock.h"
#include "KVCtrlCmd.h"
#include "ZRQVCommandCodes.h"
#include "ZRQVDeviceReceiver.h"
#include "ZRQVLogger.h"
#include "ZRQVProtocolImpl.h"

namespace {

// The pixel frame is polled for this long after its request went out.
constexpr std::int64_t kPixelFrameWindowMs = 299;
// With the 299 ms window and a sleep of at least this long between checks, GetSingleFrameData
// looks at the frame flag no more than about 3,000 times per request.
constexpr auto kPixelFramePoll = std::chrono::microseconds(100);

// The channel count of this thread's last read; a read of fewer channels is noted. Shared by all
// devices read from the thread.
thread_local int tReadChannels = 0;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Stream control

ZRQV_ERRCODE ZRQVProtocolImpl::SetDataOutputOn(int id) {
    // The flag is tested and set within one hold of the command lock, so when two threads start
    // the same device the second gets DATA_COLLECTING and cannot clear the ring under the stream
    // the first has just started.
    return withCommandLock(id, IdCheck::Connected, [&](CommandContext& context) {
        if (context.receiver.acquiring.load()) {
            return DATA_COLLECTING;
        }
        // Samples left from an earlier run would read as part of this one.
        context.receiver.batchRing().clear();
        // Set before the request goes out: the first frames can arrive while exchange is still
        // returning, and the flag must already be true by then.
        context.receiver.acquiring.store(true);
        // Not acknowledged: the controller answers by streaming.
        std::string reply;
        exchange(context, zrqv::kCmdDataOutputOn, zrqv::kFlagRead, {}, reply, NO_WAIT);
        noteOutputOn(id, true);
        return ZRQV_SUCCESS;
    });
}

// Sends the output-on request again for a stream whose acquiring flag is still set. Unlike
// SetDataOutputOn it neither clears the ring nor changes the flag, so samples already stored stay
// readable. A device that is not streaming is no error: the result is ZRQV_SUCCESS with *sent
// false, so only the optional sent tells "nothing to resume" from "request went out".
ZRQV_ERRCODE ZRQVProtocolImpl::resumeDataOutput(int id, bool* sent) {
    if (sent != nullptr) {
        *sent = false;
    }
    // Under the command lock, as output-off clears the flag: the two never cross.
    return withCommandLock(id, IdCheck::Connected, [&](CommandContext& context) {
        if (!context.receiver.acquiring.load()) {
            return ZRQV_SUCCESS;
        }
        // Not acknowledged: the controller answers by streaming. A request that went out without
        // waiting comes back as SHOULD_NOT_RESP.
        std::string reply;
        const ZRQV_ERRCODE result =
            exchange(context, zrqv::kCmdDataOutputOn, zrqv::kFlagRead, {}, reply, NO_WAIT);
        const bool wentOut = result == SHOULD_NOT_RESP || result == ZRQV_SUCCESS;
        if (sent != nullptr) {
            *sent = wentOut;
        }
        return wentOut ? ZRQV_SUCCESS : result;
    });
}

// Only the id check happens here; the stop itself is left to SetDataOutputOffNotCheckID, which a
// caller can use directly when the check must not stand in the way.
ZRQV_ERRCODE ZRQVProtocolImpl::SetDataOutputOff(int id) {
    const ZRQV_ERRCODE valid = checkDeviceIDValid(id);
    if (valid != ZRQV_SUCCESS) {
        return valid;
    }
    return SetDataOutputOffNotCheckID(id);
}

// An id without a route, or a route without a receiver, reads as not acquiring. The answer is a
// snapshot taken without the command lock and may be out of date by the time the caller uses it.
bool ZRQVProtocolImpl::isAcquireData(int id) {
    int key = 0;
    if (!addressKeyOf(id, &key)) {
        return false;
    }
    const ReceiverPtr receiver = findReceiver(key);
    return receiver && receiver->acquiring.load();
}

// Turns the receiver's CRC judgement into one verdict, and the order of the tests matters. A
// pending judgement gives Unknown whatever the other fields say; a settled one gives Failing or
// Checked. Failing that, Unchecked needs at least kFramesToJudgeCheck untrusted frames: one frame
// fewer is still Unknown.
ZRQVProtocolImpl::FrameCheck ZRQVProtocolImpl::frameCheck(int id) {
    int key = 0;
    if (!addressKeyOf(id, &key)) {
        return FrameCheck::Unknown;
    }
    const ReceiverPtr receiver = findReceiver(key);
    if (!receiver) {
        return FrameCheck::Unknown;
    }
    const ZRQVDeviceReceiver::CrcJudgement judgement = receiver->crcJudgement();
    if (judgement.pending) {
        return FrameCheck::Unknown;
    }
    if (judgement.checked) {
        return judgement.failing ? FrameCheck::Failing : FrameCheck::Checked;
    }
    return judgement.untrustedFrames >= static_cast<std::uint64_t>(kFramesToJudgeCheck)
               ? FrameCheck::Unchecked
               : FrameCheck::Unknown;
}

// ---------------------------------------------------------------------------------------------
// Polling reads

ZRQV_ERRCODE ZRQVProtocolImpl::readSamples(int id, ReadMode mode, double* values,
                                           ZRQV_DataNode* nodes, int max, int* count) {
    // Cleared before the first check, so every error return below leaves the caller with a count
    // of 0.
    if (count != nullptr) {
        *count = 0;
    }
    const ZRQV_ERRCODE valid = checkDeviceIDValid(id);
    if (valid != ZRQV_SUCCESS) {
        return valid;
    }
    // Only a negative max is refused; 0 is passed on to the ring as it is.
    if (max < 0) {
        return INVALID_ARG;
    }
    int key = 0;
    if (!addressKeyOf(id, &key)) {
        return DEVICE_NOT_EXIST;
    }
    const ReceiverPtr receiver = receiverOf(key);
    // Values go straight from the ring into the caller's buffer, in one hold of the ring lock.
    const ZRQVBatchRing::ReadMode ringMode =
        mode == ReadMode::Oldest ? ZRQVBatchRing::ReadMode::Oldest
        : mode == ReadMode::All  ? ZRQVBatchRing::ReadMode::All
                                 : ZRQVBatchRing::ReadMode::Newest;
    const ZRQVBatchRing::ReadResult read = receiver->batchRing().read(ringMode, max, values, nodes);
    // A read that stored nothing leaves the remembered channel count alone, so an empty ring is
    // not logged as a shrink. Example: a read of 4 channels followed by one of 2 logs once and
    // remembers 2, and the next read of 2 is quiet. Reading a 4-channel device and then a
    // 2-channel one from the same thread logs too.
    if (read.stored > 0) {
        if (read.newestChannels < tReadChannels) {
            ZRQVLogger::instance().print("data copy shrink\n");
        }
        tReadChannels = read.newestChannels;
    }
    // Emptiness is judged by the samples found, not by the values written: a read that found
    // samples but wrote none still succeeds, with count 0.
    if (read.samples == 0) {
        return NO_DATA_IN_BUFFER;
    }
    if (count != nullptr) {
        *count = read.written;
    }
    return ZRQV_SUCCESS;
}

// The six public polling reads differ only in the read mode and in which of the two buffers they
// pass; the other one is null.
ZRQV_ERRCODE ZRQVProtocolImpl::TransferData(int id, double* values, int max, int* count) {
    return readSamples(id, ReadMode::Oldest, values, nullptr, max, count);
}

ZRQV_ERRCODE ZRQVProtocolImpl::TransferDataNode(int id, ZRQV_DataNode* nodes, int max, int* count) {
    return readSamples(id, ReadMode::Oldest, nullptr, nodes, max, count);
}

ZRQV_ERRCODE ZRQVProtocolImpl::TransferAllData(int id, double* values, int max, int* count) {
    return readSamples(id, ReadMode::All, values, nullptr, max, count);
}

ZRQV_ERRCODE ZRQVProtocolImpl::TransferAllDataNode(int id, ZRQV_DataNode* nodes, int max,
                                                   int* count) {
    return readSamples(id, ReadMode::All, nullptr, nodes, max, count);
}

// Latest is the case left over in the mode mapping of readSamples and becomes the ring's Newest. A
// mode added to ReadMode without its own branch there would be read as Newest too.
ZRQV_ERRCODE ZRQVProtocolImpl::GetLatestData(int id, double* values, int max, int* count) {
    return readSamples(id, ReadMode::Latest, values, nullptr, max, count);
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetLatestDataNode(int id, ZRQV_DataNode* nodes, int max,
                                                 int* count) {
    return readSamples(id, ReadMode::Latest, nullptr, nodes, max, count);
}

// ---------------------------------------------------------------------------------------------
// Ring management and callbacks

ZRQVProtocolImpl::ReceiverPtr ZRQVProtocolImpl::checkedReceiver(int id, ZRQV_ERRCODE* result) {
    *result = checkDeviceIDValid(id);
    // The route is looked up only once the id has passed its check. On a null return the callers
    // touch no receiver and hand back *result, which is why result must not be null.
    int key = 0;
    if (*result != ZRQV_SUCCESS || !addressKeyOf(id, &key)) {
        return nullptr;
    }
    return receiverOf(key);
}

// Allowed while the device streams, unlike ResizeRingBuffer: frames that arrive afterwards simply
// fill the ring again.
ZRQV_ERRCODE ZRQVProtocolImpl::ClearRingBuffer(int id) {
    ZRQV_ERRCODE result = ZRQV_SUCCESS;
    const ReceiverPtr receiver = checkedReceiver(id, &result);
    if (receiver) {
        receiver->batchRing().clear();
    }
    return result;
}

ZRQV_ERRCODE ZRQVProtocolImpl::ResizeRingBuffer(int id, int slots) {
    ZRQV_ERRCODE result = ZRQV_SUCCESS;
    const ReceiverPtr receiver = checkedReceiver(id, &result);
    if (!receiver) {
        return result;
    }
    // Both flags are needed to refuse: an acquiring flag still set on a receiver whose link has
    // gone does not block the resize.
    if (receiver->connected.load() && receiver->acquiring.load()) {
        return DATA_COLLECTING;
    }
    // The ring keeps the resize apart from a frame its writer may still be storing.
    return receiver->resizeBatchRing(slots) ? ZRQV_SUCCESS : FILE_ALLOCATE_BUFF_MEMORY;
}

ZRQV_ERRCODE ZRQVProtocolImpl::RingBufferDataSize(int id, int* size) {
    ZRQV_ERRCODE result = ZRQV_SUCCESS;
    const ReceiverPtr receiver = checkedReceiver(id, &result);
    // On an error *size keeps the caller's value. With a null size the call only checks the id.
    if (receiver && size != nullptr) {
        *size = receiver->batchRing().size();
    }
    return result;
}

// The receiver's own result is cast to ZRQV_ERRCODE here and in the five callback methods below,
// so what those receiver methods return must be values of that enum.
ZRQV_ERRCODE ZRQVProtocolImpl::InstallDataCallback(int id,
                                                   int (*callback)(double* values, double count)) {
    ZRQV_ERRCODE result = ZRQV_SUCCESS;
    const ReceiverPtr receiver = checkedReceiver(id, &result);
    return receiver ? static_cast<ZRQV_ERRCODE>(receiver->installValueCallback(callback)) : result;
}

ZRQV_ERRCODE ZRQVProtocolImpl::InstallDataNodeCallback(int id, int (*callback)(ZRQV_DataNode* nodes,
                                                                               double count)) {
    ZRQV_ERRCODE result = ZRQV_SUCCESS;
    const ReceiverPtr receiver = checkedReceiver(id, &result);
    return receiver ? static_cast<ZRQV_ERRCODE>(receiver->installNodeCallback(callback)) : result;
}

// Removes the value callback only; one installed through InstallDataNodeCallback goes through
// RemoveDataNodeCallback.
ZRQV_ERRCODE ZRQVProtocolImpl::RemoveDataCallback(int id) {
    ZRQV_ERRCODE result = ZRQV_SUCCESS;
    const ReceiverPtr receiver = checkedReceiver(id, &result);
    return receiver ? static_cast<ZRQV_ERRCODE>(receiver->removeValueCallback()) : result;
}

ZRQV_ERRCODE ZRQVProtocolImpl::RemoveDataNodeCallback(int id) {
    ZRQV_ERRCODE result = ZRQV_SUCCESS;
    const ReceiverPtr receiver = checkedReceiver(id, &result);
    return receiver ? static_cast<ZRQV_ERRCODE>(receiver->removeNodeCallback()) : result;
}

// Neither this size nor the interval below is range-checked here: the receiver gets the number as
// given, and its verdict is what the caller sees.
ZRQV_ERRCODE ZRQVProtocolImpl::SetCallBackBuffSize(int id, int size) {
    ZRQV_ERRCODE result = ZRQV_SUCCESS;
    const ReceiverPtr receiver = checkedReceiver(id, &result);
    return receiver ? static_cast<ZRQV_ERRCODE>(receiver->setCallbackBufferSize(size)) : result;
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetCallBackInterval(int id, int microseconds) {
    ZRQV_ERRCODE result = ZRQV_SUCCESS;
    const ReceiverPtr receiver = checkedReceiver(id, &result);
    return receiver ? static_cast<ZRQV_ERRCODE>(receiver->setCallbackInterval(microseconds))
                    : result;
}

// ---------------------------------------------------------------------------------------------
// On-demand reads

ZRQV_ERRCODE ZRQVProtocolImpl::GetSingleMeasureDataNode(int id, ZRQV_DataNode* nodes, int max,
                                                        int* count) {
    const ZRQV_ERRCODE valid = checkDeviceIDValid(id);
    if (valid != ZRQV_SUCCESS) {
        return valid;
    }
    if (max < 0) {
        return INVALID_ARG;
    }
    // The reply is copied out of the command's callback so that it outlives the callback and can
    // be decoded after runCommand has returned.
    std::string payload;
    const ZRQV_ERRCODE result =
        runCommand(id, zrqv::kCmdSingleMeasurement, zrqv::kFlagRead, {},
                   [&](const std::string& reply, ZRQV_DeviceConfig&) { payload = reply; });
    if (result != ZRQV_SUCCESS) {
        return result;
    }
    if (count != nullptr) {
        *count = 0;
    }
    // Decoded here, on the caller's thread (its sample-number watch is this thread's).
    std::vector<ZRQVSampleBatch> samples;
    // The empty test also guards front() below. A frame may decode into several samples, of which
    // only the first is returned.
    if (!ZRQVDeviceReceiver::decodeMeasureFrame(payload, samples) || samples.empty()) {
        return NO_DATA_IN_BUFFER;
    }
    // Without a node buffer the call still succeeds once a sample was decoded, and count stays 0.
    if (nodes != nullptr) {
        const int written = samples.front().copyNodes(nodes, max);
        if (count != nullptr) {
            *count = written;
        }
    }
    return ZRQV_SUCCESS;
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetSingleMeasureData(int id, double* values, int max, int* count) {
    if (count != nullptr) {
        *count = 0;
    }
    // A negative max would turn into a huge size in the cast, so it is raised to 0 here. The
    // original max is still passed on: -1 gives an empty vector, and GetSingleMeasureDataNode then
    // answers INVALID_ARG for a valid id.
    std::vector<ZRQV_DataNode> nodes(static_cast<std::size_t>(std::max(0, max)));
    int written = 0;
    const ZRQV_ERRCODE result = GetSingleMeasureDataNode(id, nodes.data(), max, &written);
    if (result != ZRQV_SUCCESS) {
        return result;
    }
    // With null values the count is still reported, so a caller can learn how many nodes were read
    // within max.
    if (values != nullptr) {
        for (int i = 0; i < written; ++i) {
            values[i] = nodes[static_cast<std::size_t>(i)].value;
        }
    }
    if (count != nullptr) {
        *count = written;
    }
    return ZRQV_SUCCESS;
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetSingleFrameData(int id, ZRQV_PixelNode* pixels, int max,
                                                  int* count) {
    if (count != nullptr) {
        *count = 0;
    }
    // The command lock is held through the whole poll, so another command waiting for it can be
    // delayed by about 300 ms.
    return withCommandLock(id, IdCheck::Connected, [&](CommandContext& context) {
        ZRQVDeviceReceiver& receiver = context.receiver;
        // Lowered before the request goes out; otherwise a frame completed earlier would end the
        // wait at once and be returned as this one.
        receiver.setFrameComplete(false);
        // Answered by pixel packets, not by a reply.
        std::string reply;
        exchange(context, zrqv::kCmdPixelFrame, zrqv::kFlagRead, {}, reply, NO_WAIT);
        const std::int64_t start = steadyMilliseconds();
        while (!receiver.isFrameComplete()) {
            // The comparison is strict: at 299 ms elapsed the loop still polls, and from 300 ms it
            // gives up.
            if (steadyMilliseconds() - start > kPixelFrameWindowMs) {
                return TIMEOUT;
            }
            std::this_thread::sleep_for(kPixelFramePoll);
        }
        // A local table, so the checks and the copy below do not depend on what the receiver does
        // with its own afterwards.
        const std::vector<ZRQV_PixelNode> table = receiver.pixelTable();
        const bool missing = std::any_of(table.begin(), table.end(), [](const ZRQV_PixelNode& p) {
            return p.position == -1 && p.value == -1;
        });
        // A slot with both position and value at -1 counts as never filled. The whole table is
        // searched, so a gap beyond max refuses the frame as well.
        if (missing) {
            return ORIGINAL_IAMGE_INCOMPLETE;
        }
        // Example: a table of 1024 pixels with max 500 copies 500, and a negative max copies none.
        // A null pixels skips the copy but still reports n.
        const int n = std::clamp(static_cast<int>(table.size()), 0, std::max(0, max));
        if (pixels != nullptr) {
            std::copy_n(table.begin(), n, pixels);
        }
        if (count != nullptr) {
            *count = n;
        }
        // Also lets the worker go on from its hold on the completed frame.
        receiver.setFrameComplete(false);
        return ZRQV_SUCCESS;
    });
}
