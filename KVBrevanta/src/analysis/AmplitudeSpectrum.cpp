#include "AmplitudeSpectrum.h"

#include <fftw3.h>

#include <cmath>
#include <mutex>

namespace {

// FFTW's planner keeps global state: creating or destroying plans on two threads at once
// corrupts it. Executing a plan is safe, so only planning and destruction are serialised.
std::mutex& plannerMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

void AmplitudeSpectrum::prepare(int n) {
    if (n < 0) {
        n = 0;
    }
    oddLength_ = n % 2 == 1;
    const auto bins = static_cast<std::size_t>(n / 2) + 1;
    amplitudes_.resize(bins, 0.0);
    bins_.assign(bins, std::complex<double>(0.0, 0.0));
}

int AmplitudeSpectrum::transformLength() const {
    if (bins_.empty()) {
        return 0;
    }
    return 2 * static_cast<int>(bins_.size()) + (oddLength_ ? 1 : 0) - 2;
}

void AmplitudeSpectrum::compute(const double* input, int n) {
    const int length = transformLength();
    if (input == nullptr || n < 1 || n != length) {
        return;
    }
    // std::complex<double> has the layout of fftw_complex. An out-of-place real-to-complex plan
    // preserves its input, and FFTW_ESTIMATE does not touch the arrays while planning.
    auto* out = reinterpret_cast<fftw_complex*>(bins_.data());
    fftw_plan plan = nullptr;
    {
        std::lock_guard lock(plannerMutex());
        plan = fftw_plan_dft_r2c_1d(n, const_cast<double*>(input), out, FFTW_ESTIMATE);
    }
    if (plan == nullptr) {
        return;
    }
    fftw_execute(plan);
    {
        std::lock_guard lock(plannerMutex());
        fftw_destroy_plan(plan);
    }

    const double d = static_cast<double>(length);
    for (std::size_t k = 0; k < bins_.size(); ++k) {
        const double re = bins_[k].real();
        const double im = bins_[k].imag();
        amplitudes_[k] = (std::sqrt(re * re + im * im) / d) * 2.0;
    }
    // Single-sided doubling does not apply to DC: this leaves |X_0| / N, the mean's magnitude.
    amplitudes_[0] = amplitudes_[0] * 0.5;
}
