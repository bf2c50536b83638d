#include "ZRQVSingleDataSampleThrd.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "ZRQVAppGlobals.h"
#include "ZRQVProtocolImpl.h"

namespace {
using Clock = std::chrono::steady_clock;

constexpr bool dividesByEveryChannelCount(int nodes) {
    for (int channels = 1; channels <= 16; ++channels) {
        if (nodes % channels != 0) {
            return false;
        }
    }
    return true;
}
static_assert(dividesByEveryChannelCount(ZRQVSingleDataSampleThrd::kReadNodes));

}  // namespace

ZRQVSingleDataSampleThrd::ZRQVSingleDataSampleThrd(QObject* parent)
    : ZRQVSamplingThread(20, parent) {
    qRegisterMetaType<QVector<ZRQV_DataNode>>("QVector<ZRQV_DataNode>");
}

ZRQVSingleDataSampleThrd::~ZRQVSingleDataSampleThrd() {
    stopAndWait();
    multiDeviceCallback = nullptr;
    singleDeviceCallback = nullptr;
    m_sampleDeviceIds.clear();
}

void ZRQVSingleDataSampleThrd::setSampleMode(int mode) {
    m_sampleMode = mode;
}

void ZRQVSingleDataSampleThrd::setSampleDeviceIds(const QVector<int>& ids) {
    m_sampleDeviceIds = ids;
}

void ZRQVSingleDataSampleThrd::run() {
    // Mode and ids are fixed for the whole run; the owner changes them between runs only.
    const int mode = m_sampleMode;
    const QVector<int> ids = m_sampleDeviceIds;
    if (m_readBuffer.size() != kReadNodes) {
        m_readBuffer = QVector<ZRQV_DataNode>(kReadNodes, ZRQV_DataNode{0, 0.0});
    }
    if (mode == 1) {
        sampleDevices(m_readBuffer, ids);
    } else {
        sampleSingleDevice(m_readBuffer);
    }
}

// The owner switches the controllers' outputs off before it stops the loop, so samples that
// arrived after a device's last read of the loop are the tail of the stream. They are read once
// more when the loop ends: the SDK clears its ring at the next output-on, and a recording would
// lose them.

void ZRQVSingleDataSampleThrd::sampleSingleDevice(QVector<ZRQV_DataNode>& buffer) {
    int id = -1;
    while (loopGoesOn()) {
        const Clock::time_point cycleStart = Clock::now();
        id = currentDevice()->currentDeviceId.load();
        pollDevice(buffer, id, singleDeviceCallback, id);
        std::this_thread::sleep_until(cycleStart +
                                      std::chrono::milliseconds(kSingleDevicePeriodMs));
    }
    // The device the loop read last: the owner may have made another one current meanwhile.
    pollDevice(buffer, id, singleDeviceCallback, id);
    std::printf("sampleSingleData tid is %d", static_cast<int>(::gettid()));
    std::fflush(stdout);
}

// A read that takes every stored sample drops what does not fit its buffer. The callbacks record
// each batch and may wait a moment for the GUI thread to take its display, so on a busy machine a
// device can go unread for longer than one buffer's worth of its stream; the oldest samples are
// therefore read a buffer at a time, and read again while a read came back full.
void ZRQVSingleDataSampleThrd::pollDevice(QVector<ZRQV_DataNode>& buffer, int id,
                                          const ZRQVSampleCallback& callback, int callbackId) {
    ZRQVProtocolImpl* sdk = sdkInstance();
    for (int read = 0; read < kMaxReadsPerPoll; ++read) {
        int count = 0;
        sdk->TransferDataNode(id, buffer.data(), kReadNodes, &count);
        if (count > 0 && callback) {
            callback(callbackId, buffer, count);
        }
        if (count < kReadNodes) {
            return;
        }
    }
}

void ZRQVSingleDataSampleThrd::sampleDevices(QVector<ZRQV_DataNode>& buffer,
                                             const QVector<int>& ids) {
    while (loopGoesOn()) {
        const Clock::time_point cycleStart = Clock::now();
        pollDevices(buffer, ids);
        std::this_thread::sleep_until(cycleStart + std::chrono::milliseconds(kMultiDevicePeriodMs));
    }
    pollDevices(buffer, ids);
}

void ZRQVSingleDataSampleThrd::pollDevices(QVector<ZRQV_DataNode>& buffer,
                                           const QVector<int>& ids) {
    for (const int id : ids) {
        pollDevice(buffer, id, multiDeviceCallback, id);
    }
}
