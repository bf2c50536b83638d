#pragma once
// Polls the SDK for measured values and hands every non-empty batch to a callback on this
// thread: in single-device mode (0) the current device every 25 ms, in multi-device mode (1)
// each listed device in order every 50 ms. The callbacks run here, so they pace the loop: a slow
// callback shortens the sleep, it does not stretch the rhythm.
//
// Owner's duties: set the callbacks before the first start; stop before the port closes (the
// loop calls the SDK); waitUntilStopped() before destroying or before relying on a new mode.

#include <QVector>

#include "ZRQVSampleCallback.h"
#include "ZRQVSamplingThread.h"

class ZRQVSingleDataSampleThrd : public ZRQVSamplingThread {
    Q_OBJECT

  public:
    // Nodes asked for by one read, and the size of the receive buffer: a multiple of every
    // channel count a sample can carry (1 to 16), so a read never cuts a sample short.
    static constexpr int kReadNodes = 720720;
    // Reads of one device in one poll at most: enough to empty a full sample ring of the widest
    // samples, so a device streaming faster than its callback returns cannot hold the loop.
    static constexpr int kMaxReadsPerPoll = 24;
    static constexpr int kSingleDevicePeriodMs = 25;
    static constexpr int kMultiDevicePeriodMs = 50;

    explicit ZRQVSingleDataSampleThrd(QObject* parent = nullptr);
    // Stops the loop and waits for it (processing events meanwhile), so a callback that hands
    // its batch to the GUI thread can finish.
    ~ZRQVSingleDataSampleThrd() override;

    // Read when a run begins; a change while running takes effect at the next start.
    void setSampleMode(int mode);
    void setSampleDeviceIds(const QVector<int>& ids);
    int sampleMode() const { return m_sampleMode; }
    QVector<int> sampleDeviceIds() const { return m_sampleDeviceIds; }

    // Sets the flag and starts the thread. A run that was told to stop but has not ended yet is
    // waited for first (processing events), so the new run takes the current mode and ids.
    void startSampling() { startLoop(); }
    // Clears the flag, sleeps 20 ms and asks the thread to quit; the loop ends after its
    // current cycle and one last read of its devices (what arrived since their last read).
    // Nothing when not sampling.
    void stopSampling() { stopLoop(); }

    ZRQVSampleCallback multiDeviceCallback;   // (device id, data, count), multi-device mode
    ZRQVSampleCallback singleDeviceCallback;  // (device id, data, count), single-device mode

  signals:
    void sigSendData(QVector<ZRQV_DataNode> data);

  protected:
    void run() override;

  private:
    void sampleSingleDevice(QVector<ZRQV_DataNode>& buffer);
    void sampleDevices(QVector<ZRQV_DataNode>& buffer, const QVector<int>& ids);
    // Reads what a device holds, oldest first, one buffer at a time, each non-empty batch
    // handed to the callback.
    void pollDevice(QVector<ZRQV_DataNode>& buffer, int id, const ZRQVSampleCallback& callback,
                    int callbackId);
    void pollDevices(QVector<ZRQV_DataNode>& buffer, const QVector<int>& ids);

    QVector<int> m_sampleDeviceIds;
    int m_sampleMode = 0;
    // The receive buffer (11 MiB), taken at the first run and kept for every later one; only a
    // run's thread touches it. Taken and let go at each run, it was a block the allocator maps
    // and unmaps, and unmapping one that large raises the allocator's own threshold for mapping
    // blocks to its size: from the first stop on, the batches and the recorder's text came from
    // the heaps of the threads and stayed there, freed, as tens of megabytes of resident memory.
    QVector<ZRQV_DataNode> m_readBuffer;
};
