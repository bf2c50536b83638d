/*
 * Checks the amplitude spectrum of a real signal against inputs whose spectrum is known
 * beforehand. prepare(n) fixes the length and sizes the bins to n / 2 + 1, compute then reads n
 * samples and fills them, and amplitudes() exposes the result. Bin 0 holds the magnitude of the
 * mean, and bin k the amplitude of a sine with k periods in the window. A compute call with a null
 * pointer or a length other than the prepared one must change nothing. The last test repeats the
 * work on four threads and compares them with a reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "AmplitudeSpectrum.h"

namespace {

const double kTwoPi = 2.0 * std::acos(-1.0);

TEST(AmplitudeSpectrum, DefaultObjectIsEmpty) {
    AmplitudeSpectrum spectrum;
    EXPECT_TRUE(spectrum.amplitudes().empty());
    EXPECT_EQ(spectrum.transformLength(), 0);
}

TEST(AmplitudeSpectrum, PrepareSizesBinsForEvenAndOddLengths) {
    struct Case {
        int n;
        std::size_t bins;
    };
    // Integer division gives the bin count: 256 / 2 + 1 = 129, and for odd lengths 5 / 2 + 1 = 3
    // and 255 / 2 + 1 = 128. Length 1 leaves just bin 0.
    for (const Case c :
         {Case{256, 129}, Case{65536, 32769}, Case{5, 3}, Case{1, 1}, Case{255, 128}}) {
        AmplitudeSpectrum spectrum;
        spectrum.prepare(c.n);
        EXPECT_EQ(spectrum.amplitudes().size(), c.bins) << c.n;
        EXPECT_EQ(spectrum.transformLength(), c.n) << c.n;
    }
}

TEST(AmplitudeSpectrum, PrepareKeepsEntriesThatRemain) {
    AmplitudeSpectrum spectrum;
    spectrum.prepare(8);
    std::vector<double> ones(8, 1.0);
    spectrum.compute(ones.data(), 8);
    // Growing from length 8 to 16 takes the bins from 5 to 9. Bin 0 keeps the 1.0 computed from
    // the ones, and the added bins start at zero.
    spectrum.prepare(16);
    ASSERT_EQ(spectrum.amplitudes().size(), 9u);
    EXPECT_DOUBLE_EQ(spectrum.amplitudes()[0], 1.0);
    EXPECT_EQ(spectrum.amplitudes()[8], 0.0);
}

TEST(AmplitudeSpectrum, ConstantInputShowsOnlyItsMagnitudeAtDirectCurrent) {
    for (int n : {256, 65536, 5, 1, 255}) {
        for (double c : {3.25, -0.75}) {
            AmplitudeSpectrum spectrum;
            spectrum.prepare(n);
            const std::vector<double> input(static_cast<std::size_t>(n), c);
            spectrum.compute(input.data(), n);
            const std::vector<double>& a = spectrum.amplitudes();
            // The sign is lost: an input of -0.75 shows as 0.75.
            EXPECT_NEAR(a[0], std::fabs(c), 1e-12) << n << " " << c;
            for (std::size_t k = 1; k < a.size(); ++k) {
                ASSERT_NEAR(a[k], 0.0, 1e-12) << n << " bin " << k;
            }
        }
    }
}

// A sine of amplitude 2 that completes exactly ten periods in the window shows as 2 at bin 10
// and nothing elsewhere, for powers of two and an odd length alike.
TEST(AmplitudeSpectrum, SineOnBinTenShowsItsAmplitudeThere) {
    for (int n : {256, 65536, 255}) {
        std::vector<double> input(static_cast<std::size_t>(n));
        for (int j = 0; j < n; ++j) {
            // The phase of 0.3 spreads the sine over the real and the imaginary part of its bin,
            // so 2 comes out only if both parts are combined.
            input[j] = 2.0 * std::sin(kTwoPi * 10.0 * j / n + 0.3);
        }
        const std::vector<double> copy = input;
        AmplitudeSpectrum spectrum;
        spectrum.prepare(n);
        spectrum.compute(input.data(), n);
        const std::vector<double>& a = spectrum.amplitudes();
        ASSERT_EQ(a.size(), static_cast<std::size_t>(n / 2 + 1));
        EXPECT_NEAR(a[10], 2.0, 1e-9) << n;
        for (std::size_t k = 0; k < a.size(); ++k) {
            if (k != 10) {
                ASSERT_NEAR(a[k], 0.0, 1e-9) << n << " bin " << k;
            }
        }
        EXPECT_EQ(input, copy) << "the window is read in place and must not change";
    }
}

TEST(AmplitudeSpectrum, ComputeRestoresAZeroedDirectCurrentEntry) {
    const int n = 256;
    std::vector<double> input(n);
    for (int j = 0; j < n; ++j) {
        input[j] = 1.5 + std::cos(kTwoPi * 3.0 * j / n);
    }
    AmplitudeSpectrum spectrum;
    spectrum.prepare(n);
    spectrum.compute(input.data(), n);
    // amplitudes() is writable, so a caller can blank bin 0. The next compute must write that bin
    // again instead of leaving the zero.
    spectrum.amplitudes()[0] = 0.0;
    spectrum.compute(input.data(), n);
    EXPECT_NEAR(spectrum.amplitudes()[0], 1.5, 1e-12);
    EXPECT_NEAR(spectrum.amplitudes()[3], 1.0, 1e-12);
}

// The transform writes floor(n/2) + 1 bins: a length other than the prepared one would write
// past them, so such a call leaves the spectrum as it was.
TEST(AmplitudeSpectrum, LengthOtherThanPreparedChangesNothing) {
    AmplitudeSpectrum spectrum;
    std::vector<double> input(1024, 1.0);
    // Before prepare the length is 0, so 256 does not match and no bins appear.
    spectrum.compute(input.data(), 256);
    EXPECT_TRUE(spectrum.amplitudes().empty());
    spectrum.prepare(256);
    spectrum.compute(input.data(), 1024);
    // 255 samples need 128 bins and would fit into the 129, yet the call must be refused: lengths
    // have to be equal, not merely small enough.
    spectrum.compute(input.data(), 255);
    spectrum.compute(input.data(), 0);
    spectrum.compute(nullptr, 256);
    ASSERT_EQ(spectrum.amplitudes().size(), 129u);
    for (double a : spectrum.amplitudes()) {
        EXPECT_EQ(a, 0.0);
    }
    spectrum.compute(input.data(), 256);
    EXPECT_NEAR(spectrum.amplitudes()[0], 1.0, 1e-12);
}

// Each spectrum belongs to one thread, but plans are made on several threads at once.
TEST(AmplitudeSpectrum, SpectraOnSeveralThreadsAgree) {
    const int n = 4096;
    std::vector<double> input(n);
    for (int j = 0; j < n; ++j) {
        input[j] = std::sin(kTwoPi * 40.0 * j / n) + 0.25 * std::cos(kTwoPi * 7.0 * j / n);
    }
    AmplitudeSpectrum reference;
    reference.prepare(n);
    reference.compute(input.data(), n);

    std::vector<std::vector<double>> results(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t) {
        threads.emplace_back([&, t] {
            AmplitudeSpectrum spectrum;
            for (int round = 0; round < 20; ++round) {
                // Odd rounds use 1000 + t, a different length on each thread, while even rounds
                // share 4096. Every round therefore changes the length and prepares again.
                const int size = round % 2 == 0 ? n : 1000 + static_cast<int>(t);
                spectrum.prepare(size);
                spectrum.compute(input.data(), size);
            }
            spectrum.prepare(n);
            spectrum.compute(input.data(), n);
            // Each thread writes its own element of a vector that no longer changes size, so no
            // lock is needed. The joins below come before the first read.
            results[t] = spectrum.amplitudes();
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::vector<double>& result : results) {
        ASSERT_EQ(result.size(), reference.amplitudes().size());
        for (std::size_t k = 0; k < result.size(); ++k) {
            ASSERT_NEAR(result[k], reference.amplitudes()[k], 1e-12) << "bin " << k;
        }
    }
}

}  // namespace
