#pragma once
// One recursive filter in direct form I with its input and output histories:
//   y[n] = sum(b_k * x[n-k], k = 0..N) - sum(a_k * y[n-k], k = 1..N)
// a_0 is taken as 1 and nothing is divided by it. The histories are SlidingWindows, so both dot
// products read plain arrays, oldest sample first; the fixed summation order makes outputs
// reproducible bit for bit.

#include <span>
#include <vector>

#include "SlidingWindow.h"

class IirFilter {
  public:
    IirFilter() = default;

    // Takes a_0..a_N and b_k = gain * numerator_k (k = 0..N), then clears both histories to
    // zeros, so the output restarts from rest. N >= 0; both arrays must hold at least N + 1
    // values; they are copied, not kept.
    void setCoefficients(std::span<const double> denominator, std::span<const int> numerator,
                         double gain, int order);
    void setCoefficients(std::span<const double> denominator, std::span<const double> numerator,
                         double gain, int order);

    // The next output sample. A filter that was never designed has no coefficients to apply and
    // passes its input through unchanged.
    double process(double x);

    const std::vector<double>& denominator() const { return a_; }
    const std::vector<double>& numerator() const { return b_; }
    int order() const { return order_; }

  private:
    void clearHistories();

    std::vector<double> a_;
    std::vector<double> b_;
    int order_ = 0;
    SlidingWindow outputs_;
    SlidingWindow inputs_;
};
