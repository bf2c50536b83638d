#include <gtest/gtest.h>

#include <limits>

#include "KVSharedConstants.h"

TEST(SharedConstants, SamplingIntervalTable) {
    EXPECT_EQ(ZRQV_SAMPLING_INTERVAL_US.size(), 23u);
    EXPECT_EQ(ZRQV_SAMPLING_INTERVAL_US.begin()->first, 8);
    EXPECT_EQ(ZRQV_SAMPLING_INTERVAL_US.rbegin()->first, 30);
    double previous = 0;
    for (const auto& [code, period] : ZRQV_SAMPLING_INTERVAL_US) {
        EXPECT_GT(period, previous) << code;
        previous = period;
    }
}

// Every code the controllers know, the codes either side of the table and codes no controller
// sends: one period each, a second for every code the table does not hold.
TEST(SharedConstants, ThePeriodOfEveryIntervalCode) {
    const struct {
        int code;
        double periodUs;
    } cases[] = {
        {8, 6.25},
        {9, 8},
        {10, 10},
        {11, 12.5},
        {12, 16},
        {13, 20},
        {14, 25},
        {15, 32},
        {16, 40},
        {17, 50},
        {18, 62.5},
        {19, 80},
        {20, 100},
        {21, 125},
        {22, 160},
        {23, 200},
        {24, 250},
        {25, 320},
        {26, 400},
        {27, 500},
        {28, 625},
        {29, 800},
        {30, 1000},
        // Either side of the table.
        {7, 1000000},
        {31, 1000000},
        // A configuration never read, a byte read as negative, the largest byte, and beyond.
        {0, 1000000},
        {-1, 1000000},
        {255, 1000000},
        {std::numeric_limits<int>::min(), 1000000},
        {std::numeric_limits<int>::max(), 1000000},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(samplingIntervalUs(c.code), c.periodUs) << c.code;
    }
    EXPECT_EQ(ZRQV_SAMPLING_INTERVAL_US.size(), 23u);  // lookups never insert
}

TEST(SharedConstants, ColoursDividerAndFrameHead) {
    ASSERT_EQ(KV_CURVE_COLORS.size(), 14u);
    EXPECT_EQ(KV_CURVE_COLORS[0].red, 17);
    EXPECT_EQ(KV_CURVE_COLORS[0].green, 138);
    EXPECT_EQ(KV_CURVE_COLORS[0].blue, 178);
    EXPECT_EQ(KV_CURVE_COLORS[13].red, 255);
    EXPECT_EQ(KV_CURVE_COLORS[13].green, 255);
    EXPECT_EQ(KV_CURVE_COLORS[13].blue, 0);
    EXPECT_EQ(KV_WIDGET_STATE_DIVIDER.size(), 24u);
    EXPECT_EQ(KV_WIDGET_STATE_DIVIDER.front(), '\n');
    EXPECT_EQ(KV_WIDGET_STATE_DIVIDER.back(), '\n');
    ASSERT_EQ(ZRQV_FRAME_HEAD.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(ZRQV_FRAME_HEAD[0]), 0x3F);
    EXPECT_EQ(static_cast<unsigned char>(ZRQV_FRAME_HEAD[1]), 0xF3);
}
