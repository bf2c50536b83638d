#pragma once
// Constants shared by the device SDK, the widget library and the application. Plain C++ so the
// SDK does not depend on Qt; the widget library turns the colours into QColor.

#include <array>
#include <cstdint>
#include <map>
#include <string_view>

// Sampling-interval code -> sampling period in microseconds, codes 8 (shortest) to 30 (longest).
inline const std::map<int, double> ZRQV_SAMPLING_INTERVAL_US = {
    {8, 6.25},  {9, 8},     {10, 10},   {11, 12.5}, {12, 16},   {13, 20},
    {14, 25},   {15, 32},   {16, 40},   {17, 50},   {18, 62.5}, {19, 80},
    {20, 100},  {21, 125},  {22, 160},  {23, 200},  {24, 250},  {25, 320},
    {26, 400},  {27, 500},  {28, 625},  {29, 800},  {30, 1000},
};

// The period of a sampling-interval code; an unknown code reads as one second. Never inserts.
inline double samplingIntervalUs(int code) {
    const auto it = ZRQV_SAMPLING_INTERVAL_US.find(code);
    return it == ZRQV_SAMPLING_INTERVAL_US.end() ? 1000000.0 : it->second;
}

struct KVRgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

// One opaque curve colour per data channel; index i belongs to the channel with bit i of the
// output-data mask.
inline constexpr std::array<KVRgb, 14> KV_CURVE_COLORS = {{
    {17, 138, 178},   // timestamp
    {239, 71, 111},   // sample number
    {204, 100, 53},   // position 1
    {126, 47, 142},   // position 2
    {119, 172, 48},   // thickness
    {5, 187, 138},    // statistic 1
    {204, 100, 153},  // statistic 2
    {217, 83, 25},    // comparator output
    {0, 114, 189},    // peak 1 height
    {114, 236, 89},   // peak 2 height
    {255, 0, 0},      // laser power
    {0, 255, 0},      // exposure time
    {0, 0, 255},      // warning information
    {255, 255, 0},    // temperature
}};

// Ends every value of a text widget-state file; such a file is split on it when read back.
inline constexpr std::string_view KV_WIDGET_STATE_DIVIDER = "\n@-----TheDivider-----@\n";

// The two bytes that open every controller frame in both directions.
inline constexpr std::string_view ZRQV_FRAME_HEAD{"\x3F\xF3", 2};
