#pragma once
// A ring of doubles whose held values can always be read as one plain array.
//
// Every value is stored twice, at slot i and at slot i + C (C = capacity), so the run of held
// values starting at the oldest one never wraps: filters and the FFT read it in place. One slot
// always stays free, so a ring of capacity C holds at most C - 1 values.

#include <vector>

class SlidingWindow {
  public:
    // Room for 10 values, empty.
    SlidingWindow();

    // Room for n values (capacity n + 1); always empties the window. A negative n counts as 0.
    void resize(int n);

    // Appends v; once full, the oldest value makes way.
    void push(double v);

    // Appends k values in order and returns the new count. A batch longer than the ring leaves
    // its last capacity - 1 values.
    int pushArray(const double* values, int k);

    bool isFull() const { return count_ == capacity_ - 1; }

    // The oldest held value, followed by the others in order (count() values).
    const double* window() const { return storage_.data() + start_; }

    int capacity() const { return capacity_; }
    int count() const { return count_; }
    int start() const { return start_; }

  private:
    int next(int slot) const { return slot + 1 == capacity_ ? 0 : slot + 1; }

    std::vector<double> storage_;
    int capacity_ = 0;
    int start_ = 0;
    int end_ = 0;
    int count_ = 0;
};
