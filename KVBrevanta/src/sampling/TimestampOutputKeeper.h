#pragma once
// The time stamp in a linked controller's output. The program switches it on when it links a
// controller and keeps it on; a controller that restarts comes back with the outputs it last
// stored, which may lack it, and says nothing. Whoever sees a controller come back (its sample
// numbers start again from 0, or it delivers again after a silence) asks the keeper to look: a
// thread of the keeper's own reads the controller's output selection and, where the time stamp
// is missing, writes it back with the time stamp, so neither the sampling thread nor the GUI
// thread waits for the exchanges. What it found goes to the report function, on that thread.
//
// The keeper owns its thread: the destructor ends and joins it after the check under way.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "ZRQVErrorCode.h"

class ZRQVProtocolImpl;

class TimestampOutputKeeper {
  public:
    struct Result {
        int deviceId = -1;
        // The output lacked the time stamp (code then tells whether writing it back worked).
        bool wasOff = false;
        // The read's failure, else the write's result; ZRQV_SUCCESS when nothing failed.
        ZRQV_ERRCODE code = ZRQV_SUCCESS;
    };
    using Report = std::function<void(const Result&)>;

    // One check on the calling thread: the selection and the sampling interval read (which
    // brings the SDK's cached copies up to date) and, without the time stamp, the selection
    // written with it after 5 ms, as on linking. A controller the SDK does not hold linked is
    // left alone (deviceId -1 in the result).
    static Result check(ZRQVProtocolImpl& sdk, int deviceId);

    explicit TimestampOutputKeeper(Report report);
    ~TimestampOutputKeeper();
    TimestampOutputKeeper(const TimestampOutputKeeper&) = delete;
    TimestampOutputKeeper& operator=(const TimestampOutputKeeper&) = delete;

    // Any thread: the controller is looked at soon; a controller already waiting is not queued
    // twice.
    void request(int deviceId);
    // Drops the checks not begun and waits for the one under way (before the SDK's port
    // closes); later requests are served again.
    void cancelAndWait();

  private:
    void run();

    Report report;
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<int> pending;
    bool busy = false;
    bool ending = false;
    std::thread worker;
};
