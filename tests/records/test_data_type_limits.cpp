// Data-type limits by sampling interval, at the edges of their tables.

#include <gtest/gtest.h>

#include <climits>

#include "ZRQVDataTypeLimits.h"

namespace {

struct LimitCase {
    int code;
    int outputTypes;
    int syncTypes;
};

TEST(DataTypeLimits, EachCodeAndTheCodesAroundTheTable) {
    // Output types rise from 5 at code 8 to 14 at code 12, sync types from 1 to 3 at code 13.
    // Codes outside 8 to 13, the int extremes included, expect the same 14 and 3 as code 13.
    const LimitCase cases[] = {
        {8, 5, 1},   {9, 6, 1},        {10, 8, 2},       {11, 11, 2}, {12, 14, 2},
        {13, 14, 3}, {30, 14, 3},      {7, 14, 3},       {0, 14, 3},  {31, 14, 3},
        {-1, 14, 3}, {INT_MIN, 14, 3}, {INT_MAX, 14, 3},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(restrictDataTypeNum(c.code), c.outputTypes);
        EXPECT_EQ(restrictSyncDataTypeNum(c.code), c.syncTypes);
    }
}

}  // namespace
