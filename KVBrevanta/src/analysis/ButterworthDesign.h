#pragma once
// Digital Butterworth filters by the bilinear transform.
//
// Frequencies are normalised to the Nyquist frequency (1.0 = half the sampling rate); the
// frequency-domain dialog's cut-off boxes hold fractions of the sampling rate, so a box value
// is doubled before it reaches these routines. n is the Butterworth order.
//
// A complex value is two doubles, real part first; an array of k complex values is 2k doubles.
// A denominator is a_0 .. a_m with a_0 = 1 (m = n for low- and high-pass, 2n for the band
// filters). A numerator is multiplied by its scale factor to give the b coefficients.

#include <span>
#include <vector>

class IirFilter;

// Filter type codes shared with the frequency-domain dialog.
enum class FilterType : int {
    None = 0,
    LowPass = 1,
    HighPass = 2,
    BandPass = 3,
    BandStop = 4,
};

// The order of every filter the dialog designs; band filters recurse over twice as many taps.
constexpr int kButterworthOrder = 4;

// The coefficients of prod(x + p_k) after the leading 1: n complex values from n complex p_k.
std::vector<double> productOfBinomials(int n, std::span<const double> p);

// The coefficients of x^(2n-1) .. x^0 of prod(x^2 + b_k x + c_k), the leading 1 omitted:
// 2n complex values.
std::vector<double> productOfTrinomials(int n, std::span<const double> b,
                                        std::span<const double> c);

// a_0 .. a_n. The high-pass denominator is the low-pass one.
std::vector<double> lowPassDenominator(int n, double f);
std::vector<double> highPassDenominator(int n, double f);

// a_0 .. a_2n for the band from f1 (lower edge) to f2 (upper edge).
std::vector<double> bandPassDenominator(int n, double f1, double f2);
std::vector<double> bandStopDenominator(int n, double f1, double f2);

// Binomial coefficients C(n, i); high-pass alternates their signs; band-pass spreads the
// high-pass numerator over the even taps of 2n + 1.
std::vector<int> lowPassNumerator(int n);
std::vector<int> highPassNumerator(int n);
std::vector<int> bandPassNumerator(int n);

// The 2n + 1 coefficients of (1 + alpha z^-1 + z^-2)^n, which put the zeros on the band centre.
std::vector<double> bandStopNumerator(int n, double f1, double f2);

// Gains that bring the pass band to unity.
double lowPassScale(int n, double f);
double highPassScale(int n, double f);
double bandPassScale(int n, double f1, double f2);
double bandStopScale(int n, double f1, double f2);

// Designs filter as the frequency-domain dialog does for a type code: lowCutOff and highCutOff
// are the dialog's box values in fractions of the sampling rate. A low-pass takes only the low
// box, a high-pass only the high box. Returns false, leaving filter untouched, for type 0 and
// any code it does not know.
bool designButterworthFilter(IirFilter& filter, int type, double lowCutOff, double highCutOff);
