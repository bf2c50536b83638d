/*
 * Keeps the newest values in a doubled buffer, moving the start and end slots so that the held run
 * stays contiguous.
 */
#include "SlidingWindow.h"

namespace {
constexpr int kDefaultRoom = 10;
}

SlidingWindow::SlidingWindow() {
    resize(kDefaultRoom);
}

void SlidingWindow::resize(int n) {
    // A capacity below 1 would leave no slot to write and no modulus to wrap by.
    const int capacity = (n < 0 ? 0 : n) + 1;
    if (capacity != capacity_) {
        storage_.assign(2 * static_cast<std::size_t>(capacity), 0.0);
        capacity_ = capacity;
    }
    start_ = 0;
    end_ = 0;
    count_ = 0;
}

void SlidingWindow::push(double v) {
    storage_[end_ + capacity_] = v;
    storage_[end_] = v;
    end_ = next(end_);
    // end_ is now the free slot, and the oldest value follows it. With capacity 4, pushing 1 to 5
    // gives end_ = 1 and start_ = 2; slots 2 to 4 read 3, 4, 5.
    if (isFull()) {
        start_ = next(end_);
    } else {
        ++count_;
    }
}

int SlidingWindow::pushArray(const double* values, int k) {
    if (k < 0) {
        k = 0;
    }
    for (int i = 0; i < k; ++i) {
        storage_[end_ + capacity_] = values[i];
        storage_[end_] = values[i];
        end_ = next(end_);
    }
    if (capacity_ - count_ - 1 > k) {
        count_ += k;
    } else {
        start_ = next(end_);
        count_ = capacity_ - 1;
    }
    return count_;
}
