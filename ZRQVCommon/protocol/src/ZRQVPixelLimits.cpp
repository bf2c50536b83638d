/*
 * Looks up the highest pixel count for a sensor model, sampling-interval code and sub-sampling
 * switch, and supplies the defaults for the last two. Each default interval code lies past its
 * model's table, so together with the default sub-sampling it yields 1024.
 */
#include "ZRQVPixelLimits.h"

namespace {

constexpr int kNoLimit = 1024;
constexpr int kNotAllowed = -1;

// One row per sampling-interval code from 8 up; codes past the table read like the last row.
struct PixelRow {
    int withoutSubSampling;
    int withSubSampling;
};

constexpr PixelRow kModel0[] = {{102, 204}, {172, 344},  {252, 504}, {352, 704},
                                {477, 954}, {652, 1024}, {852, 1024}};
constexpr PixelRow kModel1[] = {{-1, 376}, {-1, 516}, {-1, 676}, {-1, 876}};
// Covers codes 8 to 20. Allowed codes are not contiguous: with sub-sampling, 17 gives 444, 18
// gives -1 and 19 gives 744.
constexpr PixelRow kModel2And4[] = {{-1, -1}, {-1, -1},  {-1, -1}, {-1, -1},  {-1, -1},
                                    {-1, -1}, {-1, -1},  {-1, -1}, {-1, 344}, {-1, 444},
                                    {-1, -1}, {-1, 744}, {-1, 944}};

template <int N>
int lookUp(const PixelRow (&table)[N], PixelRow beyond, int code, int subSampling) {
    constexpr int kFirstCode = 8;  // 6.25 µs
    const int row = code - kFirstCode;
    // Codes below 8 give a negative row and also take beyond, not the nearest row: model 1 with
    // sub-sampling gives 876 for code 11 but 1024 for code 12.
    const PixelRow& entry = row >= 0 && row < N ? table[row] : beyond;
    return subSampling == 0 ? entry.withoutSubSampling : entry.withSubSampling;
}

}  // namespace

int restrictPixelNum(int cmosModel, int samplingIntervalCode, int subSampling) {
    if (subSampling != 0 && subSampling != 1) {
        return kNoLimit;
    }
    switch (cmosModel) {
        case 0:
            return lookUp(kModel0, {kNoLimit, kNoLimit}, samplingIntervalCode, subSampling);
        case 1:
            return lookUp(kModel1, {kNotAllowed, kNoLimit}, samplingIntervalCode, subSampling);
        case 2:
        case 4:
            return lookUp(kModel2And4, {kNotAllowed, kNoLimit}, samplingIntervalCode, subSampling);
        default:
            return kNoLimit;
    }
}

int defaultSamplingInterval(int cmosModel) {
    return cmosModel == 2 || cmosModel == 4 ? 21 : 15;  // 125 µs, else 32 µs
}

// Models 1, 2 and 4 start with sub-sampling on because without it every code gives -1.
int defaultPixelSubSampling(int cmosModel) {
    return cmosModel == 1 || cmosModel == 2 || cmosModel == 4 ? 1 : 0;
}
