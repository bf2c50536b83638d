#include "KVTimeAxisTicker.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

namespace {

// Until labels are set, room is kept for a time in seconds at six significant digits.
const QString kReferenceLabel = QStringLiteral("0.00000");

// The label step the owner uses for this range and tick count: keys are whole samples.
double labelStep(const QCPRange& range, int tickCount) {
    const double size = std::floor(range.size());
    return tickCount > 0 ? std::floor(size / tickCount) : 0.0;
}

// As the axis measures a label when it makes room for it.
int labelWidth(const QFontMetrics& metrics, const QString& label) {
    return metrics.boundingRect(QRect(), Qt::TextDontClip, label).width();
}

}  // namespace

KVTimeAxisTicker::KVTimeAxisTicker() {
    setTickCount(kDefaultTickCount);
    setTickStepStrategy(QCPAxisTicker::tssReadability);
}

int KVTimeAxisTicker::labelGap() const {
    return 2 * QFontMetrics(m_font).horizontalAdvance(QLatin1Char('0'));
}

int KVTimeAxisTicker::widestLabel(const QCPRange& range) const {
    const QFontMetrics metrics(m_font);
    int widest = 0;
    for (auto it = mTicks.lowerBound(range.lower);
         it != mTicks.constEnd() && it.key() <= range.upper; ++it) {
        widest = std::max(widest, labelWidth(metrics, it.value()));
    }
    return widest > 0 ? widest : labelWidth(metrics, kReferenceLabel);
}

void KVTimeAxisTicker::fitTo(const QCPAxis* axis) {
    const QCustomPlot* plot = axis->parentPlot();
    const QMargins margins = axis->axisRect()->margins();
    const QRect viewport = plot->viewport();
    m_axisLength = axis->orientation() == Qt::Horizontal
                       ? viewport.width() - margins.left() - margins.right()
                       : viewport.height() - margins.top() - margins.bottom();
    m_font = axis->tickLabelFont();
    if (m_axisLength <= 0) {
        return;
    }
    const QCPRange range = axis->range();
    const double size = range.size();
    const int pitch = widestLabel(range) + labelGap();
    // Labels lie one step apart, and a step is the range's size divided by the count, rounded
    // down to whole samples.
    int count = kDefaultTickCount;
    while (count > 1 && size > 0.0 && labelStep(range, count) / size * m_axisLength < pitch) {
        --count;
    }
    setTickCount(count);
}

void KVTimeAxisTicker::generate(const QCPRange& range, const QLocale& locale, QChar formatChar,
                                int precision, QVector<double>& ticks, QVector<double>* subTicks,
                                QVector<QString>* tickLabels) {
    QCPAxisTickerText::generate(range, locale, formatChar, precision, ticks, subTicks, tickLabels);
    const double size = range.size();
    if (m_axisLength <= 0 || !(size > 0.0) || ticks.size() < 2) {
        return;
    }
    const QFontMetrics metrics(m_font);
    const int gap = labelGap();
    const auto pixelOf = [&](double key) { return (key - range.lower) / size * m_axisLength; };
    const auto labelOf = [&](int i) {
        return tickLabels ? tickLabels->at(i) : mTicks.value(ticks.at(i));
    };

    // From the newest label back: each one kept leaves its neighbours half their widths and the
    // gap.
    QVector<double> keptTicks;
    QVector<QString> keptLabels;
    double keptPixel = 0.0;
    int keptHalfWidth = 0;
    for (int i = ticks.size() - 1; i >= 0; --i) {
        const QString label = labelOf(i);
        const int halfWidth = (labelWidth(metrics, label) + 1) / 2;
        const double pixel = pixelOf(ticks.at(i));
        if (!keptTicks.isEmpty() && keptPixel - pixel < keptHalfWidth + halfWidth + gap) {
            continue;
        }
        keptTicks.prepend(ticks.at(i));
        keptLabels.prepend(label);
        keptPixel = pixel;
        keptHalfWidth = halfWidth;
    }
    ticks = keptTicks;
    if (tickLabels) {
        *tickLabels = keptLabels;
    }
}
