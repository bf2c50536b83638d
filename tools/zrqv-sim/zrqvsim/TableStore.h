#pragma once
// The tables a controller keeps for its maker: calibration, dark, spectrum multiplier and
// spectrometer tables (transferred in 8 packets), refractive and PAS entries. Uploads are kept
// so they can be read back; a table never uploaded reads as the controller's own default.

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace zrqvsim {

struct RefractiveEntry {
    std::array<std::int32_t, 3> coefficients{};  // x 1e6
    std::array<char, 32> name{};
};

struct TableStore {
    static constexpr std::size_t kCalibrationValues = 512;
    static constexpr std::size_t kPixelValues = 1024;

    // Distance calibration per install mode, values x 1e6.
    std::map<std::uint8_t, std::vector<std::int32_t>> calibration;
    // Dark tables per (index, selector).
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::vector<std::uint16_t>> dark;
    std::map<std::uint8_t, std::vector<std::uint16_t>> spectrumMultiplier;
    std::vector<std::int32_t> spectrometer;  // x 1e6; empty until first used
    std::map<std::uint8_t, RefractiveEntry> refractive;
    std::map<std::uint8_t, std::array<std::int32_t, 3>> pas;

    std::vector<std::int32_t>& calibrationTable(std::uint8_t installMode);
    std::vector<std::uint16_t>& darkTable(std::uint8_t index, std::uint8_t selector);
    std::vector<std::uint16_t>& spectrumMultiplierTable(std::uint8_t index);
    std::vector<std::int32_t>& spectrometerTable();
};

}  // namespace zrqvsim
