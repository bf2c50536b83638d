#pragma once
// Polls one spectrum frame (up to 1024 pixels) of the current device every 100 ms and emits it;
// the receiver on the GUI thread gets it queued. After each frame the thread also asks how many
// peaks the controller detects now, so the GUI thread never waits for that answer behind the
// frame request. The SDK's dump switches are off for the duration of both requests, so spectrum
// requests never fill the dump output.

#include <QVector>

#include "ZRQVSampleCallback.h"
#include "ZRQVSamplingThread.h"

class ZRQVFrameSampleThrd : public ZRQVSamplingThread {
    Q_OBJECT

  public:
    static constexpr int kPixels = 1024;
    static constexpr int kPeriodMs = 100;

    explicit ZRQVFrameSampleThrd(QObject* parent = nullptr);
    ~ZRQVFrameSampleThrd() override;

    // Nothing when already sampling; otherwise sets the flag and starts the thread (after the
    // previous run, if it is still ending).
    void startFrameSampling() { startLoop(); }
    // Clears the flag, sleeps 1 ms and asks the thread to quit. Nothing when not sampling.
    void stopFrameSampling() { stopLoop(); }

  signals:
    void sigSendFrame(QVector<ZRQV_PixelNode> frame);
    // After sigSendFrame, when the controller answered the peak-count request.
    void sigPeakCount(int count);

  protected:
    void run() override;
};
