// The calibration arithmetic against lines computed by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AnalogLineFit.h"

namespace {

TEST(AnalogLineFit, LeastSquaresLinesMatchHandComputedCoefficients) {
    struct Case {
        const char* what;
        std::vector<double> x;
        std::vector<double> y;
        int order;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"exact line", {0, 1, 2, 5}, {3, 5, 7, 13}, 1, {3, 2}},
        // mean x 1.5, mean y 2.5, Sxy 4, Sxx 5: slope 0.8, intercept 1.3
        {"scattered points", {0, 1, 2, 3}, {1, 3, 2, 4}, 1, {1.3, 0.8}},
        {"exact parabola", {-2, -1, 0, 1, 2}, {9, 2, 1, 6, 17}, 2, {1, 2, 3}},
        {"two points", {1000, 3000}, {500, 4500}, 1, {-1500, 2}},
        // a sweep-sized problem: codes up to 65535 must not lose the slope to rounding
        {"large codes",
         {0, 32768, 65535},
         {300, 300 + 0.95 * 32768, 300 + 0.95 * 65535},
         1,
         {300, 0.95}},
    };
    for (const Case& c : cases) {
        // Coefficients come back in ascending powers: {1, 2, 3} stands for 1 + 2x + 3x², which
        // gives 17 at x = 2.
        const std::vector<double> coefficients = polyFit(c.x, c.y, c.order);
        // The size must match before the loop indexes the result, or a shorter vector would be
        // read past its end.
        ASSERT_EQ(coefficients.size(), c.expected.size()) << c.what;
        for (std::size_t k = 0; k < c.expected.size(); ++k) {
            // The tolerance grows with the expected value: about 1.8e-6 for a slope of 0.8 and
            // 1.5e-3 for an intercept of -1500, because a fixed one would be too strict for large
            // values or too loose for small ones.
            EXPECT_NEAR(coefficients[k], c.expected[k], 1e-6 * (1 + std::abs(c.expected[k])))
                << c.what << " c" << k;
        }
    }
}

TEST(AnalogLineFit, CorrectionWordsEncodeSlopeTimes65535AndOffsetPlus32767) {
    const AnalogCorrectionWords neutral = correctionWordsForLine(0.0, 1.0);
    EXPECT_DOUBLE_EQ(neutral.slope, 65535.0);
    EXPECT_DOUBLE_EQ(neutral.offset, 32767.0);
    // 0.98 x 65535 = 64224.3 and -193.5 + 32767 = 32573.5. The words keep their fraction here, so
    // rounding is left to whoever sends them.
    const AnalogCorrectionWords trimmed = correctionWordsForLine(-193.5, 0.98);
    EXPECT_DOUBLE_EQ(trimmed.slope, 64224.3);
    EXPECT_DOUBLE_EQ(trimmed.offset, 32573.5);
}

TEST(AnalogLineFit, RangeWindowsAndIdealCodes) {
    struct Case {
        int range;
        double low;
        double high;
    };
    // Codes 5 and -1 lie on either side of the named ranges, and both give the widest window, -100
    // to 100.
    const Case windows[] = {{0, 0, 5},  {1, 0, 10},     {2, -5, 5},     {3, -10, 10},
                            {4, 4, 20}, {5, -100, 100}, {-1, -100, 100}};
    for (const Case& c : windows) {
        const AnalogRangeWindow w = analogRangeWindow(c.range);
        EXPECT_EQ(w.low, c.low) << c.range;
        EXPECT_EQ(w.high, c.high) << c.range;
    }
    const AnalogRangeWindow tenVolts{0.0, 10.0};
    // A quarter of the way through 0 to 10 V is a quarter of the 4000 codes between the ends: 1000
    // + 0.25 x 4000 = 2000.
    EXPECT_DOUBLE_EQ(idealCode(2.5, tenVolts, 1000, 5000), 2000);
    EXPECT_DOUBLE_EQ(idealCode(-1.0, tenVolts, 1000, 5000), 1000);  // held at low
    EXPECT_DOUBLE_EQ(idealCode(11.0, tenVolts, 1000, 5000), 5000);  // held at high
    // A window without width has nothing to divide by. It gives the high code, even though 3.0
    // lies below both ends.
    EXPECT_DOUBLE_EQ(idealCode(3.0, AnalogRangeWindow{4.0, 4.0}, 1000, 5000), 5000);
}

TEST(AnalogLineFit, PointsKeptFromFirstAboveLowUpToFirstAboveHigh) {
    const AnalogRangeWindow window{0.0, 10.0};
    const std::vector<AnalogSweepPoint> rising{{0, -0.2}, {1, 0.0},  {2, 3.0},
                                               {3, 9.0},  {4, 10.1}, {5, 10.4}};
    // Both limits are strict. The reading 0.0 at code 1 equals low and is left out, and 10.1 at
    // code 4 ends the selection without being part of it, so codes 2 and 3 remain.
    AnalogPointSelection selection = selectPointsInWindow(rising, window);
    EXPECT_TRUE(selection.windowFound);
    ASSERT_EQ(selection.points.size(), 2u);
    EXPECT_EQ(selection.points.front().code, 2);
    EXPECT_EQ(selection.points.back().code, 3);

    // Never above high: the window is not found and every point is kept.
    const std::vector<AnalogSweepPoint> low{{0, -0.2}, {1, 4.0}, {2, 8.0}};
    // The point at -0.2 V stays in as well, since without an upper crossing nothing is trimmed at
    // either end.
    selection = selectPointsInWindow(low, window);
    EXPECT_FALSE(selection.windowFound);
    EXPECT_EQ(selection.points.size(), 3u);

    // All above high: first and last are the same point, nothing is kept.
    const std::vector<AnalogSweepPoint> high{{0, 11.0}, {1, 12.0}};
    selection = selectPointsInWindow(high, window);
    EXPECT_TRUE(selection.windowFound);
    EXPECT_TRUE(selection.points.empty());
}

TEST(AnalogLineFit, SweepFitRecoversTheLineOfAnOutputWithGainAndOffsetError) {
    // 0~10V over codes 0..65535; the output reads 0.2 V + 1.02 x nominal.
    std::vector<AnalogSweepPoint> points;
    // Codes run from 0 to 64512 in 64 steps. The reading passes 10 V above code 62965, so the
    // points at 63488 and 64512 are cut. Held at the top code instead, they would bend the fitted
    // line.
    for (int code = 0; code < 65535; code += 1024) {
        points.push_back({double(code), 0.2 + 1.02 * 10.0 * code / 65535.0});
    }
    bool windowFound = false;
    // The fit runs from ideal code to the code to send, the inverse of the output's error, so a
    // gain of 1.02 comes back as a slope of 1 / 1.02.
    const auto fit = fitSweep(points, 1, 0, 65535, &windowFound);
    ASSERT_TRUE(fit.has_value());
    EXPECT_TRUE(windowFound);
    // ideal = (0.2 + 1.02 v) / 10 x 65535 = 1310.7 + 1.02 code, so code = ideal / 1.02 - 1285
    EXPECT_NEAR(fit->c1, 1 / 1.02, 1e-9);
    EXPECT_NEAR(fit->c0, -1310.7 / 1.02, 1e-6);
    // The slope word is c1 times 65535, so an error of 1e-9 in c1 grows to about 6.6e-5 here,
    // which is why the tolerance is wider.
    EXPECT_NEAR(fit->words.slope, 65535 / 1.02, 1e-4);
    EXPECT_NEAR(fit->words.offset, 32767 - 1310.7 / 1.02, 1e-4);
}

TEST(AnalogLineFit, NoWordsFromFewerThanTwoPointsOrOneRepeatedReading) {
    const std::vector<std::vector<AnalogSweepPoint>> cases{
        {},
        {{1000, 5.0}},
        {{0, 11.0}, {1024, 11.5}},                // all above high: no point kept
        {{0, -3.0}, {1024, -3.0}, {2048, -3.0}},  // one ideal code for every point
    };
    // The last case has three points, so a count alone would not stop it: their ideal codes have
    // no spread, and the slope would need a division by zero.
    for (const auto& points : cases) {
        EXPECT_FALSE(fitSweep(points, 1, 0, 65535).has_value()) << points.size() << " points";
    }
}

TEST(AnalogLineFit, VerificationCodesApplyWordsOnlyWhenAskedAndStayInsideTheDac) {
    struct Case {
        const char* what;
        double ideal;
        bool apply;
        unsigned slope;
        unsigned offset;
        unsigned expected;
    };
    // The fraction is dropped, not rounded: 16383.75 is sent as 16383. The offset word counts from
    // 32767, so 32967 adds 200 to 65535 and would wrap to 199 in 16 bits, while 32567 takes 200
    // from 100 and would go negative.
    const Case cases[] = {
        {"neutral words send the ideal code", 16383.75, true, 65535, 32767, 16383},
        {"words ignored for a chip that corrects itself", 16383.75, false, 1000, 0, 16383},
        {"slope and offset", 40000, true, 62259, 32867, 38100},  // 40000 x 0.95 + 100
        {"past the top holds at 65535 instead of wrapping", 65535, true, 65535, 32967, 65535},
        {"below zero holds at 0 instead of wrapping", 100, true, 65535, 32567, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(verificationCode(c.ideal, c.apply, c.slope, c.offset), c.expected) << c.what;
    }
}

}  // namespace
