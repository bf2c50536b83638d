/*
 * Checks Butterworth filter design and the recursive filter that runs it. The design routines take
 * cut-offs as fractions of half the sampling rate and return numerator, denominator and gain
 * separately. designButterworthFilter takes a type code and fractions of the full sampling rate,
 * doubles them, and loads the gain-scaled numerator and the denominator into an IirFilter, whose
 * process call then handles one sample at a time. The tests go from listed coefficients through
 * the first output samples to the settled response to constants and sines. A successful design
 * also clears the filter's history, which several tests rely on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ButterworthDesign.h"
#include "IirFilter.h"

namespace {

// The design call takes the type as a plain int, and as constants these values can also serve as
// case labels in Recipe.
constexpr int kTypeLowPass = static_cast<int>(FilterType::LowPass);
constexpr int kTypeHighPass = static_cast<int>(FilterType::HighPass);
constexpr int kTypeBandPass = static_cast<int>(FilterType::BandPass);
constexpr int kTypeBandStop = static_cast<int>(FilterType::BandStop);

// The listed values carry seven significant digits: each computed value must round to its
// listed digits. This is tight enough to tell the designs' pi = 3.1415926 from the true pi.
double halfUnitOfSeventhDigit(double listed) {
    // For 4.824343e-3 the logarithm is about -2.3, its floor -3, and the result 0.5e-9: half a
    // unit of the last listed digit. A listed 1 gives 0.5e-6.
    return 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(listed))) - 6.0);
}

void expectSevenDigits(const std::vector<double>& actual, const std::vector<double>& expected,
                       const std::string& what) {
    // A fatal failure returns from this helper alone, before the loop can index past the shorter
    // vector. The calling test carries on.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], halfUnitOfSeventhDigit(expected[i]))
            << what << " [" << i << "]";
    }
}

void expectSevenDigits(double actual, double expected, const std::string& what) {
    EXPECT_NEAR(actual, expected, halfUnitOfSeventhDigit(expected)) << what;
}

TEST(ButterworthDesign, TypeCodesAreThoseOfTheDialog) {
    EXPECT_EQ(static_cast<int>(FilterType::None), 0);
    EXPECT_EQ(kTypeLowPass, 1);
    EXPECT_EQ(kTypeHighPass, 2);
    EXPECT_EQ(kTypeBandPass, 3);
    EXPECT_EQ(kTypeBandStop, 4);
}

TEST(ButterworthDesign, IntegerNumeratorsOfOrderFour) {
    EXPECT_EQ(lowPassNumerator(4), (std::vector<int>{1, 4, 6, 4, 1}));
    EXPECT_EQ(highPassNumerator(4), (std::vector<int>{1, -4, 6, -4, 1}));
    // This is (1 - z^-2)^4, so each odd power is zero and the order doubles to 8.
    EXPECT_EQ(bandPassNumerator(4), (std::vector<int>{1, 0, -4, 0, 6, 0, -4, 0, 1}));
}

TEST(ButterworthDesign, NumeratorsAreBinomialsForOtherOrders) {
    EXPECT_EQ(lowPassNumerator(1), (std::vector<int>{1, 1}));
    EXPECT_EQ(lowPassNumerator(2), (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(lowPassNumerator(5), (std::vector<int>{1, 5, 10, 10, 5, 1}));
    EXPECT_EQ(lowPassNumerator(6), (std::vector<int>{1, 6, 15, 20, 15, 6, 1}));
    // The signs alternate from +1, so an odd order ends in -1.
    EXPECT_EQ(highPassNumerator(3), (std::vector<int>{1, -3, 3, -1}));
}

// Complex numbers are stored as pairs of real and imaginary part. Products come back from the
// highest power down with the leading 1 left out: x^2 + 1 becomes {0, 0, 1, 0}, which is 0 for x
// and then 1 for the constant.
TEST(ButterworthDesign, ProductsExpandTheirFactors) {
    // (x + 1)(x + 2)(x + 3) = x^3 + 6x^2 + 11x + 6
    const std::vector<double> roots{1, 0, 2, 0, 3, 0};
    EXPECT_EQ(productOfBinomials(3, roots), (std::vector<double>{6, 0, 11, 0, 6, 0}));
    // (x + i)(x - i) = x^2 + 1
    const std::vector<double> conjugate{0, 1, 0, -1};
    EXPECT_EQ(productOfBinomials(2, conjugate), (std::vector<double>{0, 0, 1, 0}));
    // (x^2 + x + 2)(x^2 + 3x + 4) = x^4 + 4x^3 + 9x^2 + 10x + 8
    const std::vector<double> b{1, 0, 3, 0};
    const std::vector<double> c{2, 0, 4, 0};
    EXPECT_EQ(productOfTrinomials(2, b, c), (std::vector<double>{4, 0, 9, 0, 10, 0, 8, 0}));
}

// The argument 0.2 is one tenth of the sampling rate, since the routines count in halves of it.
// The lists can be checked by hand: the low-pass a add up to 0.0771895, and the numerator sum 16
// times 4.824343e-3 gives the same, so a constant passes with gain 1.
TEST(ButterworthDesign, LowAndHighPassAtOneTenthOfTheSamplingRate) {
    const std::vector<double> a{1, -2.369513, 2.313988, -1.054665, 0.1873795};
    expectSevenDigits(lowPassDenominator(4, 0.2), a, "low-pass a");
    expectSevenDigits(highPassDenominator(4, 0.2), a, "high-pass a");
    expectSevenDigits(lowPassScale(4, 0.2), 4.824343e-3, "low-pass gain");
    expectSevenDigits(highPassScale(4, 0.2), 0.4328467, "high-pass gain");
}

TEST(ButterworthDesign, HighPassDenominatorIsTheLowPassOne) {
    for (double f : {0.01, 0.2, 0.5, 0.93}) {
        // Exact equality is intended: at the same cut-off both types share their poles, and they
        // differ just in numerator and gain.
        EXPECT_EQ(highPassDenominator(4, f), lowPassDenominator(4, f)) << f;
        EXPECT_EQ(highPassDenominator(3, f), lowPassDenominator(3, f)) << f;
    }
}

TEST(ButterworthDesign, BandFiltersBetweenOneAndTwoTenths) {
    // The band is 0.2 wide, the same figure as the low-pass cut-off above, so the last coefficient
    // 0.1873795 and the band-pass gain repeat the low-pass values.
    const std::vector<double> a{1,         -3.936576, 8.260395,  -11.21743, 10.78363,
                                -7.391443, 3.576505,  -1.115047, 0.1873795};
    expectSevenDigits(bandPassDenominator(4, 0.2, 0.4), a, "band-pass a");
    expectSevenDigits(bandStopDenominator(4, 0.2, 0.4), a, "band-stop a");
    expectSevenDigits(bandPassScale(4, 0.2, 0.4), 4.824343e-3, "band-pass gain");
    // This value ends in 6 where the high-pass gain ends in 7. The tolerance here is 5e-8, so the
    // two cannot be exchanged.
    expectSevenDigits(bandStopScale(4, 0.2, 0.4), 0.4328466, "band-stop gain");
    // Unlike the other numerators this one depends on the band edges, because its zeros lie inside
    // the band. It is the fourth power of 1 - 1.236068 z^-1 + z^-2, hence 4 * -1.236068 =
    // -4.944272 for the second entry.
    expectSevenDigits(
        bandStopNumerator(4, 0.2, 0.4),
        {1, -4.944272, 13.16718, -22.38699, 26.66874, -22.38699, 13.16718, -4.944272, 1},
        "band-stop numerator");
}

TEST(ButterworthDesign, ZeroLowPassCutOffGivesSilence) {
    // At cut-off zero all four poles meet at z = 1, which gives (1 - z^-1)^4. Such a filter would
    // sum its input without bound, but the gain of 0 makes each b zero, so from rest the output
    // stays exactly 0.
    EXPECT_EQ(lowPassDenominator(4, 0.0), (std::vector<double>{1, -4, 6, -4, 1}));
    EXPECT_EQ(lowPassScale(4, 0.0), 0.0);
    IirFilter filter;
    ASSERT_TRUE(designButterworthFilter(filter, kTypeLowPass, 0.0, 0.3));
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(filter.process(1.0), 0.0);
    }
}

// One filter setting with its expected coefficients. low and high are fractions of the sampling
// rate, and a includes the leading 1, so its size is the order plus one.
struct Recipe {
    int type;
    double low;
    double high;
    std::vector<double> a;
    std::vector<double> b;  // listed values, already multiplied by the gain

    std::vector<double> exactNumerator() const {
        std::vector<double> product;
        // The parameter is generic because the band-stop numerator holds doubles while the other
        // three hold integers.
        auto multiply = [&product](const auto& numerator, double gain) {
            for (auto value : numerator) {
                product.push_back(gain * static_cast<double>(value));
            }
        };
        // Box values count in sampling rates and the routines in halves of it, so 0.1 becomes 0.2.
        const double f1 = 2.0 * low;
        const double f2 = 2.0 * high;
        switch (type) {
            case kTypeLowPass:
                multiply(lowPassNumerator(4), lowPassScale(4, f1));
                break;
            case kTypeHighPass:
                multiply(highPassNumerator(4), highPassScale(4, f2));
                break;
            case kTypeBandPass:
                multiply(bandPassNumerator(4), bandPassScale(4, f1, f2));
                break;
            default:
                multiply(bandStopNumerator(4, f1, f2), bandStopScale(4, f1, f2));
                break;
        }
        return product;
    }
};

// The dialog's recipe: box values are fractions of the sampling rate, a low-pass reads only
// the low box, a high-pass only the high box, band filters recurse over order 8.
std::vector<Recipe> recipes() {
    const double lowGain = 4.824343e-3;
    const double highGain = 0.4328467;
    const std::vector<double> a4{1, -2.369513, 2.313988, -1.054665, 0.1873795};
    const std::vector<double> a8{1,         -3.936576, 8.260395,  -11.21743, 10.78363,
                                 -7.391443, 3.576505,  -1.115047, 0.1873795};
    auto scaled = [](std::vector<double> v, double g) {
        for (double& x : v) {
            x *= g;
        }
        return v;
    };
    // The low-pass and high-pass rows put 0.45 into the box their type ignores. A design that read
    // the wrong box would miss the listed values. StepSettlesAtTheDirectCurrentGain depends on the
    // order of these rows.
    return {
        {kTypeLowPass, 0.1, 0.45, a4, scaled({1, 4, 6, 4, 1}, lowGain)},
        {kTypeHighPass, 0.45, 0.1, a4, scaled({1, -4, 6, -4, 1}, highGain)},
        {kTypeBandPass, 0.1, 0.2, a8, scaled({1, 0, -4, 0, 6, 0, -4, 0, 1}, lowGain)},
        {kTypeBandStop, 0.1, 0.2, a8,
         scaled({1, -4.944272, 13.16718, -22.38699, 26.66874, -22.38699, 13.16718, -4.944272, 1},
                0.4328466)},
    };
}

TEST(IirFilter, RecipeGivesTheListedCoefficientsPerType) {
    for (const Recipe& recipe : recipes()) {
        const std::string what = "type " + std::to_string(recipe.type);
        IirFilter filter;
        ASSERT_TRUE(designButterworthFilter(filter, recipe.type, recipe.low, recipe.high));
        // Five coefficients mean order 4 for low-pass and high-pass, nine mean order 8 for the
        // band filters.
        EXPECT_EQ(filter.order(), static_cast<int>(recipe.a.size()) - 1) << what;
        expectSevenDigits(filter.denominator(), recipe.a, what + " a");
        // The product of two seven-digit values carries about twice their rounding.
        ASSERT_EQ(filter.numerator().size(), recipe.b.size()) << what;
        for (std::size_t k = 0; k < recipe.b.size(); ++k) {
            // The tolerance is relative, so where the band-pass numerator is zero the filter must
            // hold exactly zero.
            EXPECT_NEAR(filter.numerator()[k], recipe.b[k], 2e-6 * std::fabs(recipe.b[k]))
                << what << " b" << k;
        }
        // Exactly gain x numerator of the routines, at twice the box values.
        const std::vector<double> exact = recipe.exactNumerator();
        for (std::size_t k = 0; k < exact.size(); ++k) {
            // Both sides are the same single multiplication of the same doubles, so they must
            // agree to the last bit.
            EXPECT_EQ(filter.numerator()[k], exact[k]) << what << " b" << k;
        }
    }
}

TEST(IirFilter, TypeNoneAndUnknownCodesDesignNothing) {
    IirFilter filter;
    ASSERT_TRUE(designButterworthFilter(filter, kTypeLowPass, 0.1, 0.2));
    const std::vector<double> a = filter.denominator();
    for (int type : {0, 5, -1, 100}) {
        // The cut-offs differ from those of the first design, so a rejected call that still
        // touched the coefficients would show in the comparison below.
        EXPECT_FALSE(designButterworthFilter(filter, type, 0.3, 0.4)) << type;
        EXPECT_EQ(filter.denominator(), a) << type;
    }
}

// The first samples of y[n] = sum b_k x[n-k] - sum a_k y[n-k], written out from the designed
// coefficients, for a unit impulse and a unit step from rest.
TEST(IirFilter, ImpulseAndStepResponsesFollowTheCoefficients) {
    for (const Recipe& recipe : recipes()) {
        const std::string what = "type " + std::to_string(recipe.type);
        IirFilter filter;
        ASSERT_TRUE(designButterworthFilter(filter, recipe.type, recipe.low, recipe.high));
        const std::vector<double> a = filter.denominator();
        const std::vector<double> b = filter.numerator();

        // Each sample is the next b minus the fed-back earlier outputs. For the low-pass, h0 =
        // 0.004824 and h1 = 4 * 0.004824 + 2.369513 * 0.004824, about 0.03073. Five samples bring
        // in every coefficient of an order 4 filter; for order 8 they cover the first five.
        const double h0 = b[0];
        const double h1 = b[1] - a[1] * h0;
        const double h2 = b[2] - a[1] * h1 - a[2] * h0;
        const double h3 = b[3] - a[1] * h2 - a[2] * h1 - a[3] * h0;
        const double h4 = b[4] - a[1] * h3 - a[2] * h2 - a[3] * h1 - a[4] * h0;
        const double impulse[] = {h0, h1, h2, h3, h4};
        for (int n = 0; n < 5; ++n) {
            const double y = filter.process(n == 0 ? 1.0 : 0.0);
            EXPECT_NEAR(y, impulse[n], 1e-12 * (1.0 + std::fabs(impulse[n]))) << what << " h" << n;
        }

        // Designing again clears the impulse from the history. Without it the step would not start
        // from rest and s0 would be off.
        ASSERT_TRUE(designButterworthFilter(filter, recipe.type, recipe.low, recipe.high));
        // A step has fed n + 1 ones by sample n, so the b terms add up while the a terms feed back
        // earlier outputs.
        const double s0 = b[0];
        const double s1 = b[0] + b[1] - a[1] * s0;
        const double s2 = b[0] + b[1] + b[2] - a[1] * s1 - a[2] * s0;
        const double s3 = b[0] + b[1] + b[2] + b[3] - a[1] * s2 - a[2] * s1 - a[3] * s0;
        const double step[] = {s0, s1, s2, s3};
        for (int n = 0; n < 4; ++n) {
            EXPECT_NEAR(filter.process(1.0), step[n], 1e-12 * (1.0 + std::fabs(step[n])))
                << what << " s" << n;
        }
    }
}

TEST(IirFilter, FirstOutputAfterADesignIsB0TimesTheInput) {
    for (const Recipe& recipe : recipes()) {
        IirFilter filter;
        ASSERT_TRUE(designButterworthFilter(filter, recipe.type, recipe.low, recipe.high));
        for (int i = 0; i < 100; ++i) {
            filter.process(std::sin(i));
        }
        // A redesign restarts from rest, whatever the filter saw before.
        ASSERT_TRUE(designButterworthFilter(filter, recipe.type, recipe.low, recipe.high));
        // Any remembered input or output would add further terms, so exact equality shows that the
        // history is empty.
        EXPECT_EQ(filter.process(3.5), filter.numerator()[0] * 3.5) << recipe.type;
    }
}

TEST(IirFilter, StepSettlesAtTheDirectCurrentGain) {
    // Low-pass and band-stop pass a constant; high-pass and band-pass block it.
    const double settled[] = {1.0, 0.0, 0.0, 1.0};
    const std::vector<Recipe> all = recipes();
    for (std::size_t i = 0; i < all.size(); ++i) {
        IirFilter filter;
        ASSERT_TRUE(designButterworthFilter(filter, all[i].type, all[i].low, all[i].high));
        double y = 0.0;
        // 5000 samples let the transient die away. The tolerance of 2.5e-7 is one ten-millionth of
        // the input 2.5.
        for (int n = 0; n < 5000; ++n) {
            y = filter.process(2.5);
        }
        EXPECT_NEAR(y, 2.5 * settled[i], 2.5e-7) << all[i].type;
    }
}

TEST(IirFilter, BatchesFilterAsOneContinuousSignal) {
    IirFilter whole;
    IirFilter inBatches;
    ASSERT_TRUE(designButterworthFilter(whole, kTypeBandPass, 0.05, 0.3));
    ASSERT_TRUE(designButterworthFilter(inBatches, kTypeBandPass, 0.05, 0.3));
    for (int batch = 0; batch < 20; ++batch) {
        for (int i = 0; i < 37; ++i) {
            // The index batch * 37 + i runs on across batches, so the input has no jump at a batch
            // border. No design call comes between batches, since that would clear the history.
            const double x = std::sin(0.3 * (batch * 37 + i)) + 0.1 * (i % 3);
            EXPECT_EQ(inBatches.process(x), whole.process(x));
        }
    }
}

// With no coefficients there is nothing to scale or feed back, so process must return its input
// unchanged.
TEST(IirFilter, UndesignedFilterPassesItsInputThrough) {
    IirFilter filter;
    EXPECT_EQ(filter.order(), 0);
    EXPECT_TRUE(filter.denominator().empty());
    EXPECT_EQ(filter.process(1.25), 1.25);
    EXPECT_EQ(filter.process(-7.0), -7.0);
}

// Amplitude of the output after the transient, from its mean square over a whole number of
// periods of every test frequency.
double gainAt(int type, double low, double high, double frequency) {
    IirFilter filter;
    if (!designButterworthFilter(filter, type, low, high)) {
        // NAN compares false with everything, so a failed design makes the caller's EXPECT_NEAR
        // fail.
        return NAN;
    }
    const double twoPi = 2.0 * std::acos(-1.0);
    // n keeps counting from the warm-up into the measurement, so the sine continues without a jump
    // that would start a new transient.
    int n = 0;
    for (; n < 5000; ++n) {
        filter.process(std::sin(twoPi * frequency * n));
    }
    double sumOfSquares = 0.0;
    // 1000 samples hold whole periods of each frequency used: 10 at 0.01, 20 at 0.02, 150 at 0.15
    // and 400 at 0.4. A partial period would bias the mean square.
    const int measured = 1000;
    for (int i = 0; i < measured; ++i, ++n) {
        const double y = filter.process(std::sin(twoPi * frequency * n));
        sumOfSquares += y * y;
    }
    // A sine of amplitude A has the mean square A * A / 2. A sum of 500 over 1000 samples
    // therefore gives the square root of 2 * 0.5, which is 1.
    return std::sqrt(2.0 * sumOfSquares / measured);
}

TEST(IirFilter, SinesInsideThePassBandKeepTheirAmplitudeAndOutsideVanish) {
    struct Case {
        int type;
        double low;
        double high;
        double frequency;  // fraction of the sampling rate
        double gain;
        double tolerance;
    };
    // Band filters are probed below, inside and above the band from 0.1 to 0.2, the other two once
    // on each side of the cut-off.
    const Case cases[] = {
        {kTypeLowPass, 0.1, 0.45, 0.01, 1.0, 1e-3}, {kTypeLowPass, 0.1, 0.45, 0.4, 0.0, 1e-3},
        {kTypeHighPass, 0.45, 0.1, 0.4, 1.0, 1e-3}, {kTypeHighPass, 0.45, 0.1, 0.01, 0.0, 1e-3},
        {kTypeBandPass, 0.1, 0.2, 0.15, 1.0, 1e-3}, {kTypeBandPass, 0.1, 0.2, 0.02, 0.0, 1e-3},
        {kTypeBandPass, 0.1, 0.2, 0.4, 0.0, 1e-3},  {kTypeBandStop, 0.1, 0.2, 0.15, 0.0, 1e-3},
        {kTypeBandStop, 0.1, 0.2, 0.02, 1.0, 1e-3}, {kTypeBandStop, 0.1, 0.2, 0.4, 1.0, 1e-3},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(gainAt(c.type, c.low, c.high, c.frequency), c.gain, c.tolerance)
            << "type " << c.type << " at " << c.frequency << " fs";
    }
}

}  // namespace
