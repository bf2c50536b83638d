/*
 * Looks up the SDK instance's receiver for each device id and reads its counters and ring levels.
 * An id without a receiver is passed over: it adds nothing to a sum and leaves a single device's
 * result at zero. drain() goes another way, taking the nodes out through the SDK's transfer call.
 */
#include "SdkRings.h"

#include "ProcessFigures.h"
#include "SdkTestAccess.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDeviceReceiver.h"
#include "ZRQVProtocolImpl.h"

namespace {

constexpr int kPollRoom = 1048576;

}  // namespace

SdkRings::Drops SdkRings::drops(const std::vector<int>& ids) {
    Drops drops;
    for (const int id : ids) {
        if (const auto receiver = ZRQVProtocolImplTestAccess::deviceReceiver(*sdkInstance(), id)) {
            drops.byteRing += receiver->droppedDatagrams();
            drops.sampleRing += receiver->batchRing().lostSamples();
        }
    }
    // A machine-wide count, so it is read once outside the loop; added per device it would be
    // multiplied.
    drops.kernel = ProcessFigures::udpReceiveBufferErrors();
    return drops;
}

SdkRings::Samples SdkRings::samples(int id) {
    Samples samples;
    if (const auto receiver = ZRQVProtocolImplTestAccess::deviceReceiver(*sdkInstance(), id)) {
        samples.decoded = receiver->decodedSamples();
        samples.whileOff = receiver->samplesWhileOff();
        samples.stored = static_cast<std::uint64_t>(receiver->batchRing().size());
    }
    return samples;
}

double SdkRings::writtenMiB(const std::vector<int>& ids) {
    double bytes = 0.0;
    for (const int id : ids) {
        if (const auto receiver = ZRQVProtocolImplTestAccess::deviceReceiver(*sdkInstance(), id)) {
            bytes += receiver->byteRingTouched();
            const ZRQVBatchRing& ring = receiver->batchRing();
            const auto values = static_cast<double>(ring.valueCapacity());
            // Guards the division below. With 1000 values, 100 slots and 500 values touched, the
            // sum is 4000 bytes of values and 100 bytes of masks.
            if (values > 0.0) {
                // Values of 8 bytes, and the slots' 2-byte masks in proportion.
                const auto touched = static_cast<double>(ring.touchedValues());
                bytes += touched * 8.0 + touched * ring.slotCount() / values * 2.0;
            }
        }
    }
    return bytes / 1048576.0;
}

double SdkRings::byteRingsWrittenMiB(const std::vector<int>& ids) {
    double bytes = 0.0;
    for (const int id : ids) {
        if (const auto receiver = ZRQVProtocolImplTestAccess::deviceReceiver(*sdkInstance(), id)) {
            bytes += receiver->byteRingTouched();
        }
    }
    return bytes / 1048576.0;
}

std::map<int, std::uint64_t> SdkRings::drain(const std::vector<int>& ids) {
    std::map<int, std::uint64_t> left;
    std::vector<ZRQV_DataNode> nodes(kPollRoom);
    for (const int id : ids) {
        std::uint64_t samples = 0;
        int count = 0;
        // One call moves at most kPollRoom nodes, so it repeats until a call yields none. A
        // failing call ends the device's loop too, and what was counted so far stands. While a
        // device keeps delivering, the loop may keep finding nodes.
        while (sdkInstance()->TransferAllDataNode(id, nodes.data(), kPollRoom, &count) ==
                   ZRQV_SUCCESS &&
               count > 0) {
            for (int i = 0; i < count; ++i) {
                // Nodes of other channels are taken out as well but not counted.
                samples += nodes[static_cast<std::size_t>(i)].channel == 1 ? 1 : 0;
            }
        }
        left[id] = samples;
    }
    return left;
}
