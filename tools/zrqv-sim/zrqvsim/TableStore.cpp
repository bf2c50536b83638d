/*
 * Hands out controller tables by reference and fills a table with generated default values the
 * first time it is asked for. An empty vector is the mark of a table not yet filled, so a caller
 * that writes through the reference replaces the default for later reads.
 */
#include "zrqvsim/TableStore.h"

namespace zrqvsim {

std::vector<std::int32_t>& TableStore::calibrationTable(std::uint8_t installMode) {
    auto& table = calibration[installMode];
    if (table.empty()) {
        // A plausible factory table: distance rising with the pixel, in micrometres.
        table.resize(kCalibrationValues);
        for (std::size_t i = 0; i < table.size(); ++i) {
            table[i] = static_cast<std::int32_t>(i * 2000 + installMode * 100);
        }
    }
    return table;
}

std::vector<std::uint16_t>& TableStore::darkTable(std::uint8_t index, std::uint8_t selector) {
    auto& table = dark[{index, selector}];
    if (table.empty()) {
        table.resize(kPixelValues);
        for (std::size_t i = 0; i < table.size(); ++i) {
            // The remainder keeps each value between 200 and 222; index 1, selector 0 and pixel 2
            // give 200 + 17 = 217.
            table[i] = static_cast<std::uint16_t>(200 + (i * 7 + index * 3 + selector) % 23);
        }
    }
    return table;
}

std::vector<std::uint16_t>& TableStore::spectrumMultiplierTable(std::uint8_t index) {
    auto& table = spectrumMultiplier[index];
    if (table.empty()) {
        table.assign(kPixelValues, static_cast<std::uint16_t>(4096 + index));
    }
    return table;
}

std::vector<std::int32_t>& TableStore::spectrometerTable() {
    if (spectrometer.empty()) {
        spectrometer.resize(kCalibrationValues);
        for (std::size_t i = 0; i < spectrometer.size(); ++i) {
            // The last of the 512 values is 655500000, which still fits a signed 32-bit integer.
            spectrometer[i] = static_cast<std::int32_t>(400000000 + i * 500000);
        }
    }
    return spectrometer;
}

}  // namespace zrqvsim
