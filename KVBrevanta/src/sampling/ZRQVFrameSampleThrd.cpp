#include "ZRQVFrameSampleThrd.h"

#include <chrono>
#include <thread>

#include "ZRQVAppGlobals.h"
#include "ZRQVProtocolImpl.h"

ZRQVFrameSampleThrd::ZRQVFrameSampleThrd(QObject* parent) : ZRQVSamplingThread(1, parent) {
    qRegisterMetaType<QVector<ZRQV_PixelNode>>("QVector<ZRQV_PixelNode>");
}

ZRQVFrameSampleThrd::~ZRQVFrameSampleThrd() {
    stopAndWait();
}

void ZRQVFrameSampleThrd::run() {
    using Clock = std::chrono::steady_clock;
    ZRQVProtocolImpl* sdk = sdkInstance();
    QVector<ZRQV_PixelNode> pixels(kPixels, ZRQV_PixelNode{0, 0});
    QVector<ZRQV_PixelNode> frame;
    while (loopGoesOn()) {
        int count = 0;
        const Clock::time_point cycleStart = Clock::now();
        // One id for the whole cycle: the switches saved for a device go back to that device,
        // even when the current device changes during the request.
        const int id = currentDevice()->currentDeviceId.load();
        // The receive switch is looked up again to restore it: the reference is only valid
        // while the device's receiver exists, and a search may drop it meanwhile.
        const bool printedCommands = sdk->printCommands.exchange(false);
        const bool printedData = sdk->printData(id).exchange(false);
        sdk->GetSingleFrameData(id, pixels.data(), kPixels, &count);
        int peaks = -1;
        const bool peaksRead =
            count > 0 && sdk->GetCurrentDetectedPeakNum(id, &peaks) == ZRQV_SUCCESS;
        sdk->printCommands.store(printedCommands);
        sdk->printData(id).store(printedData);
        if (count > 0) {
            frame.resize(count);
            std::copy(pixels.cbegin(), pixels.cbegin() + count, frame.begin());
            emit sigSendFrame(frame);
        }
        if (peaksRead) {
            emit sigPeakCount(peaks);
        }
        std::this_thread::sleep_until(cycleStart + std::chrono::milliseconds(kPeriodMs));
    }
}
