#include "KVAxisLengthTicker.h"

#include <algorithm>
#include <cmath>

namespace {

// The default tick count of the axes, kept while the axis has room for it.
constexpr int kDefaultTickCount = 5;

}  // namespace

KVAxisLengthTicker::KVAxisLengthTicker() {
    setTickCount(kDefaultTickCount);
    setTickStepStrategy(QCPAxisTicker::tssReadability);
}

void KVAxisLengthTicker::setRoom(int axisLength, int labelLength) {
    // n labels take n label lengths with half a label's gap between neighbours.
    const int line = std::max(1, labelLength);
    const int pitch = line + line / 2;
    m_maximumTicks = std::max(1, (axisLength - line) / pitch + 1);
    setTickCount(std::clamp(m_maximumTicks - 1, 1, kDefaultTickCount));
}

double KVAxisLengthTicker::getTickStep(const QCPRange& range) {
    double step = QCPAxisTicker::getTickStep(range);
    const double size = range.size();
    if (!(step > 0.0) || !std::isfinite(step) || !(size > 0.0)) {
        return step;
    }
    // The readable step may round down to more ticks than the count asked for: up by the next
    // readable step until the ticks fit.
    for (int guard = 0; guard < 64 && std::floor(size / step) + 1 > m_maximumTicks; ++guard) {
        step = cleanMantissa(step * 2.0);
    }
    // A step past the whole range may leave no tick inside it: with room for two, the range's
    // size as the step keeps one or two.
    if (step > size && m_maximumTicks >= 2) {
        step = size;
    }
    // With room for one, the roundest step that still has a multiple inside the range (1, 2 or 5
    // times a power of ten, at most the range's size); the tick kept is chosen below.
    if (step > size && m_maximumTicks == 1) {
        const double magnitude = std::pow(10.0, std::floor(std::log10(size)));
        const double mantissa = size / magnitude;
        step = magnitude * (mantissa >= 5.0 ? 5.0 : mantissa >= 2.0 ? 2.0 : 1.0);
    }
    return step;
}

QVector<double> KVAxisLengthTicker::createTickVector(double tickStep, const QCPRange& range) {
    QVector<double> ticks = QCPAxisTicker::createTickVector(tickStep, range);
    if (m_maximumTicks > 1) {
        return ticks;
    }
    // One label: the tick inside the range nearest its middle.
    const double middle = range.center();
    const double* nearest = nullptr;
    for (const double& tick : qAsConst(ticks)) {
        if (range.contains(tick) &&
            (nearest == nullptr || std::abs(tick - middle) < std::abs(*nearest - middle))) {
            nearest = &tick;
        }
    }
    return nearest != nullptr ? QVector<double>{*nearest} : ticks;
}
