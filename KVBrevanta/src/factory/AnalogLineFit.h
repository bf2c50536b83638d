#pragma once
// The arithmetic of the analog-output calibration, free of widgets and devices.
//
// The DAC codes s..e of a sweep stand for the output range's nominal window low..high. A reading
// v therefore has the ideal code s + (v - low) / (high - low) x (e - s). The sweep fits
// DAC code = c0 + c1 x ideal code; the controller keeps the line as a slope word c1 x 65535 and
// an offset word c0 + 32767 (65535 and 32767 are slope 1 and offset 0).

#include <optional>
#include <utility>
#include <vector>

struct AnalogRangeWindow {
    double low = 0.0;
    double high = 0.0;
};

// Nominal window of an output range: 0~5V, 0~10V, ±5V, ±10V, 4~20mA; any other index -100..100.
AnalogRangeWindow analogRangeWindow(int range);

// Least-squares polynomial through (x, y) by the normal equations, (AᵀA)⁻¹Aᵀy with A the
// Vandermonde matrix, inverted by LU decomposition with partial pivoting. Coefficients c0 first
// (ck multiplies x^k). The lists must have the same length.
std::vector<double> polyFit(const std::vector<double>& x, const std::vector<double>& y, int order);

struct AnalogSweepPoint {
    double code = 0.0;
    double reading = 0.0;
};

struct AnalogPointSelection {
    std::vector<AnalogSweepPoint> points;
    // False when no reading rose above low or none above high: all points were kept.
    bool windowFound = false;
};

// The points measured inside the window: from the first reading above low up to, not including,
// the first reading above high (readings rise with the code).
AnalogPointSelection selectPointsInWindow(const std::vector<AnalogSweepPoint>& points,
                                          AnalogRangeWindow window);

// The ideal code of a reading, the reading held inside the window first; e when the window is
// empty.
double idealCode(double reading, AnalogRangeWindow window, double start, double end);

struct AnalogCorrectionWords {
    double slope = 65535.0;
    double offset = 32767.0;
};

// The words for the line DAC code = c0 + c1 x ideal code (not yet rounded or limited).
AnalogCorrectionWords correctionWordsForLine(double c0, double c1);

// The DAC code the verification sends for an ideal code: for a chip that does not correct
// itself (chip model 1) the words are applied here. The fraction is dropped and the result is
// held to 0..65535 (a wrap-around would drive the other end of the range).
unsigned verificationCode(double ideal, bool applyWords, unsigned slopeWord, unsigned offsetWord);

struct AnalogSweepFit {
    AnalogCorrectionWords words;
    double c0 = 0.0;
    double c1 = 0.0;
    bool windowFound = false;
    int pointsUsed = 0;
};

// Selection, ideal codes and line fit of a finished sweep. Empty when fewer than two points
// remain or the line is not finite (no unique line, nothing to propose).
std::optional<AnalogSweepFit> fitSweep(const std::vector<AnalogSweepPoint>& points, int range,
                                       double start, double end, bool* windowFound = nullptr);
