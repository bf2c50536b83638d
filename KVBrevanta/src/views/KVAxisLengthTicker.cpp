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
    // A label and a gap of half a label between neighbours.
    const int pitch = std::max(1, labelLength + labelLength / 2);
    m_maximumTicks = std::max(2, axisLength / pitch + 1);
    setTickCount(std::clamp(m_maximumTicks - 1, 1, kDefaultTickCount));
}

double KVAxisLengthTicker::getTickStep(const QCPRange& range) {
    double step = QCPAxisTicker::getTickStep(range);
    if (!(step > 0.0) || !std::isfinite(step)) {
        return step;
    }
    // The readable step may round down to more ticks than the count asked for: up by the next
    // readable step until the ticks fit.
    const double size = range.size();
    for (int guard = 0; guard < 64 && std::floor(size / step) + 1 > m_maximumTicks; ++guard) {
        step = cleanMantissa(step * 2.0);
    }
    return step;
}
