#pragma once
// What both sampling threads share: a loop that runs while its flag is set, started, told to stop
// and waited for the same way. The loop checks the flag once per cycle, so a stop takes effect
// after the current cycle; the subclass's run() is that loop.
//
// A subclass's destructor calls stopAndWait() itself: its run() uses its members, which are gone
// by the time this class's destructor would wait.

#include <QThread>

#include <atomic>

class ZRQVSamplingThread : public QThread {
    Q_OBJECT

  public:
    // Both sampling threads' stops pause before asking the loop to quit: stopPauseMs.
    explicit ZRQVSamplingThread(int stopPauseMs, QObject* parent = nullptr);

    bool isSampling() const { return running.load(); }
    // Waits until the thread has ended, processing the calling thread's events when it is the
    // GUI thread. False when timeoutMs passed first.
    bool waitUntilStopped(int timeoutMs);

  protected:
    // Sets the flag and starts the thread. Nothing while a run goes on; a run that was told to
    // stop but has not ended yet is waited for first (processing events), so the new run reads
    // the settings made since.
    void startLoop();
    // Clears the flag, pauses and asks the thread to quit. Nothing when not sampling.
    void stopLoop();
    // Clears the flag and waits for the loop however long it takes.
    void stopAndWait();
    bool loopGoesOn() const { return running.load(); }

  private:
    // Waits for the thread's end, then takes in what its loop did.
    bool waitForLoopEnd(int timeoutMs);

    const int stopPauseMs;
    std::atomic<bool> running{false};
    // Published on the thread each time its loop has returned and read after every wait for its
    // end, for the ordering only: QThread's own wait synchronises inside Qt, unseen by
    // ThreadSanitizer, so without this pair the loop's last reads of this object look unordered
    // with its destruction.
    std::atomic<bool> loopEnded{true};
};
