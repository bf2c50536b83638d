#include <gtest/gtest.h>

#include "KVSharedConstants.h"

TEST(SharedConstants, SamplingIntervalTable) {
    EXPECT_EQ(ZRQV_SAMPLING_INTERVAL_US.size(), 23u);
    EXPECT_EQ(ZRQV_SAMPLING_INTERVAL_US.begin()->first, 8);
    EXPECT_EQ(ZRQV_SAMPLING_INTERVAL_US.rbegin()->first, 30);
    EXPECT_DOUBLE_EQ(samplingIntervalUs(8), 6.25);
    EXPECT_DOUBLE_EQ(samplingIntervalUs(18), 62.5);
    EXPECT_DOUBLE_EQ(samplingIntervalUs(30), 1000);
    for (int unknown : {7, 31, 0, -1}) {
        EXPECT_DOUBLE_EQ(samplingIntervalUs(unknown), 1000000) << unknown;
    }
    EXPECT_EQ(ZRQV_SAMPLING_INTERVAL_US.size(), 23u);  // lookups never insert
    double previous = 0;
    for (const auto& [code, period] : ZRQV_SAMPLING_INTERVAL_US) {
        EXPECT_GT(period, previous) << code;
        previous = period;
    }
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
