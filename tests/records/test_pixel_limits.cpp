// The largest ROI pixel count by detector model, sampling interval and pixel sub-sampling: the
// one table the ROI setters and the sampling-interval change are held to.

#include <gtest/gtest.h>

#include "ZRQVPixelLimits.h"

namespace {

TEST(PixelLimitTest, TablesByDetectorIntervalAndSubSampling) {
    struct Case {
        int model;
        int interval;
        int subSampling;
        int limit;
    };
    const Case cases[] = {
        {0, 8, 0, 102},  {0, 12, 1, 954}, {0, 13, 1, 1024}, {0, 14, 0, 852},  {0, 15, 0, 1024},
        {0, 0, 0, 1024}, {1, 8, 0, -1},   {1, 11, 1, 876},  {1, 12, 1, 1024}, {1, 20, 0, -1},
        {2, 8, 1, -1},   {2, 15, 1, -1},  {2, 16, 1, 344},  {2, 17, 1, 444},  {4, 18, 1, -1},
        {4, 19, 1, 744}, {2, 20, 1, 944}, {2, 21, 1, 1024}, {2, 21, 0, -1},   {3, 8, 0, 1024},
        {7, 8, 0, 1024}, {0, 8, 2, 1024}, {2, 8, -1, 1024}, {0, 10, 1, 504},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(restrictPixelNum(c.model, c.interval, c.subSampling), c.limit)
            << "model " << c.model << ", interval " << c.interval << ", sub-sampling "
            << c.subSampling;
    }
}

}  // namespace
