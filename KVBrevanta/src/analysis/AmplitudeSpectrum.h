#pragma once
// Single-sided amplitude spectrum of N real samples by FFT (FFTW 3, double precision).
//
// A sinusoid of amplitude A that completes a whole number k of periods in the window, with
// 0 < k < N/2, shows as A at bin k; bin 0 holds the magnitude of the mean.

#include <complex>
#include <vector>

class AmplitudeSpectrum {
  public:
    // Sizes the object for windows of n samples: floor(n/2) + 1 amplitudes (kept entries keep
    // their values, new ones are 0) and fresh zero bins. A negative n counts as 0.
    void prepare(int n);

    // Overwrites every amplitude with the spectrum of input[0 .. n-1]; input is not changed.
    // The plan is made afresh on every call. Does nothing unless prepare was last called with
    // the same n >= 1, since the transform would otherwise write past the bins.
    void compute(const double* input, int n);

    // Bin 0 (DC) first. The display may zero the DC entry; the next compute restores it.
    const std::vector<double>& amplitudes() const { return amplitudes_; }
    std::vector<double>& amplitudes() { return amplitudes_; }

    // The transform length the object is prepared for, derived from the bin count.
    int transformLength() const;

  private:
    std::vector<double> amplitudes_;
    std::vector<std::complex<double>> bins_;
    bool oddLength_ = false;
};
