/*
 * Turns a sweep of DAC codes and readings into a correction line, and applies such a line to a
 * single code. fitSweep drives the chain: it looks up the range's window, cuts the sweep to it,
 * converts readings to ideal codes and hands those to polyFit as x, with the DAC codes as y. The
 * functions share no state, so each can be called alone.
 */
#include "AnalogLineFit.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

AnalogRangeWindow analogRangeWindow(int range) {
    switch (range) {
        case 0:
            return {0.0, 5.0};
        case 1:
            return {0.0, 10.0};
        case 2:
            return {-5.0, 5.0};
        case 3:
            return {-10.0, 10.0};
        case 4:
            return {4.0, 20.0};
        default:
            return {-100.0, 100.0};
    }
}

std::vector<double> polyFit(const std::vector<double>& x, const std::vector<double>& y, int order) {
    const auto n = static_cast<Eigen::Index>(std::min(x.size(), y.size()));
    // A negative order counts as 0, so the matrix keeps at least its constant column.
    const Eigen::Index terms = std::max(order, 0) + 1;
    Eigen::MatrixXd a(n, terms);
    Eigen::VectorXd b(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        double power = 1.0;
        for (Eigen::Index j = 0; j < terms; ++j) {
            a(i, j) = power;
            power *= x[static_cast<std::size_t>(i)];
        }
        b(i) = y[static_cast<std::size_t>(i)];
    }
    const Eigen::MatrixXd normal = a.transpose() * a;
    // The inverse exists only when x holds at least as many distinct values as there are terms.
    // fitSweep rules out a single distinct x beforehand and tests the coefficients for finiteness
    // afterwards.
    const Eigen::VectorXd coefficients = normal.partialPivLu().inverse() * (a.transpose() * b);
    return {coefficients.data(), coefficients.data() + coefficients.size()};
}

AnalogPointSelection selectPointsInWindow(const std::vector<AnalogSweepPoint>& points,
                                          AnalogRangeWindow window) {
    const auto first = std::find_if(points.begin(), points.end(), [&](const AnalogSweepPoint& p) {
        return p.reading > window.low;
    });
    const auto last = std::find_if(points.begin(), points.end(), [&](const AnalogSweepPoint& p) {
        return p.reading > window.high;
    });
    if (first == points.end() || last == points.end()) {
        return {points, false};
    }
    AnalogPointSelection selection;
    selection.windowFound = true;
    // Both searches start at the first point, so a sweep that begins above high gives first ==
    // last: windowFound is then true with no points.
    if (first < last) {
        selection.points.assign(first, last);
    }
    return selection;
}

// With window 0..10 and codes 0..65535, a reading of 5 gives 32767.5, and 12 is held to 10 and
// gives 65535.
double idealCode(double reading, AnalogRangeWindow window, double start, double end) {
    if (window.low == window.high) {
        return end;
    }
    const double held = std::max(std::min(reading, window.high), window.low);
    return start + (held - window.low) / (window.high - window.low) * (end - start);
}

AnalogCorrectionWords correctionWordsForLine(double c0, double c1) {
    return {c1 * 65535.0, c0 + 32767.0};
}

unsigned verificationCode(double ideal, bool applyWords, unsigned slopeWord, unsigned offsetWord) {
    double code = ideal;
    if (applyWords) {
        // Ideal 30000 with slope word 64000 and offset word 32800 gives 29297.3 + 33, sent as
        // 29330.
        code = ideal * (static_cast<double>(slopeWord) / 65535.0) +
               (static_cast<double>(offsetWord) - 32767.0);
    }
    // std::clamp passes NaN through, and converting NaN to unsigned is undefined, so this test
    // must come first.
    if (!std::isfinite(code)) {
        return 0;
    }
    return static_cast<unsigned>(std::clamp(std::trunc(code), 0.0, 65535.0));
}

std::optional<AnalogSweepFit> fitSweep(const std::vector<AnalogSweepPoint>& points, int range,
                                       double start, double end, bool* windowFound) {
    const AnalogRangeWindow window = analogRangeWindow(range);
    const AnalogPointSelection selection = selectPointsInWindow(points, window);
    // Stored before the early returns, so the caller learns the window result even when no fit
    // comes back.
    if (windowFound != nullptr) {
        *windowFound = selection.windowFound;
    }
    if (selection.points.size() < 2) {
        return std::nullopt;
    }
    std::vector<double> x;
    std::vector<double> y;
    for (const AnalogSweepPoint& point : selection.points) {
        x.push_back(idealCode(point.reading, window, start, end));
        y.push_back(point.code);
    }
    // One distinct ideal code (all readings held at one end of the window) fits no line.
    if (std::all_of(x.begin(), x.end(), [&](double v) { return v == x.front(); })) {
        return std::nullopt;
    }
    const std::vector<double> c = polyFit(x, y, 1);
    if (c.size() != 2 || !std::isfinite(c[0]) || !std::isfinite(c[1])) {
        return std::nullopt;
    }
    AnalogSweepFit fit;
    fit.c0 = c[0];
    fit.c1 = c[1];
    fit.words = correctionWordsForLine(c[0], c[1]);
    fit.windowFound = selection.windowFound;
    fit.pointsUsed = static_cast<int>(selection.points.size());
    return fit;
}
