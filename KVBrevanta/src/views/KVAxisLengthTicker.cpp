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
    return step;
}
