/*
 * Runs samples through a recursive filter one at a time. setCoefficients copies the coefficients
 * and zeroes both histories; process then pushes the input, forms two dot products and pushes the
 * result, which feeds later calls. Samples must therefore arrive in order, and one object serves
 * one signal.
 */
#include "IirFilter.h"

void IirFilter::setCoefficients(std::span<const double> denominator, std::span<const int> numerator,
                                double gain, int order) {
    const auto taps = static_cast<std::size_t>(order) + 1;
    a_.assign(denominator.begin(), denominator.begin() + taps);
    b_.resize(taps);
    for (std::size_t k = 0; k < taps; ++k) {
        b_[k] = gain * static_cast<double>(numerator[k]);
    }
    // Set before clearHistories, which sizes both histories by it.
    order_ = order;
    clearHistories();
}

void IirFilter::setCoefficients(std::span<const double> denominator,
                                std::span<const double> numerator, double gain, int order) {
    const auto taps = static_cast<std::size_t>(order) + 1;
    a_.assign(denominator.begin(), denominator.begin() + taps);
    b_.resize(taps);
    for (std::size_t k = 0; k < taps; ++k) {
        b_[k] = gain * numerator[k];
    }
    order_ = order;
    clearHistories();
}

void IirFilter::clearHistories() {
    // Full histories of zeros: every later call sees exactly N + 1 inputs and N outputs.
    outputs_.resize(order_);
    inputs_.resize(order_ + 1);
    while (!outputs_.isFull()) {
        outputs_.push(0.0);
    }
    while (!inputs_.isFull()) {
        inputs_.push(0.0);
    }
}

double IirFilter::process(double x) {
    if (b_.empty()) {
        return x;
    }
    const int n = order_;
    inputs_.push(x);
    // Read after the push, which can move the window's start. w[n] is now x and meets b_[0].
    const double* w = inputs_.window();
    double feedForward = 0.0;
    for (int i = 0; i <= n; ++i) {
        feedForward += w[i] * b_[n - i];
    }
    // y is not pushed yet, so u[n - 1] is the previous output and meets a_[1].
    const double* u = outputs_.window();
    double feedBack = 0.0;
    for (int i = 0; i < n; ++i) {
        feedBack += u[i] * a_[n - i];
    }
    const double y = feedForward - feedBack;
    outputs_.push(y);
    return y;
}
