#pragma once
// How many data types a controller can stream at a sampling-interval code: its own limit, kept
// apart from the SDK's copy so a disagreement shows up in tests.

namespace zrqvsim {

inline int dataTypeLimit(int intervalCode) {
    switch (intervalCode) {
        case 8:
            return 5;
        case 9:
            return 6;
        case 10:
            return 8;
        case 11:
            return 11;
        default:
            return 14;
    }
}

}  // namespace zrqvsim
