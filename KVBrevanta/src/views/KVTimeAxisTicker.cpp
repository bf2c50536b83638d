#include "KVTimeAxisTicker.h"

#include <QCoreApplication>
#include <QFontMetrics>

#include <algorithm>
#include <cmath>

#include "KVSharedConstants.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDataBatch.h"
#include "ZRQVProtocolImpl.h"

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

// Labels older than this many axis lengths left of the newest row label nothing any more.
constexpr double kKeptAxisLengths = 3.0;
// Labels are set on the rows of at most this many axis lengths back, as many as the plots keep:
// the older rows of a long batch are dropped before they are shown.
constexpr double kLabelledAxisLengths = 1.5;

// Decimals that tell apart two labels one step apart: a difference of at least 10^-d keeps
// the rounded texts apart.
int decimalsFor(double stepSeconds) {
    if (!(stepSeconds > 0.0) || !std::isfinite(stepSeconds)) {
        return 6;
    }
    return std::clamp(static_cast<int>(std::ceil(-std::log10(stepSeconds) - 1e-9)), 0, 6);
}

// Seconds at that many decimals; a time that rounds to 0 reads "0", not "-0" (the span of a
// batch's stamps, counted back to its first row, may land a hair below 0).
QString secondsText(double seconds, int decimals) {
    const double unit = std::pow(10.0, decimals);
    const double rounded = std::round(seconds * unit) / unit;
    return QString::number(rounded == 0.0 ? 0.0 : rounded, 'f', decimals);
}

}  // namespace

double KVTimeAxisTicker::samplingIntervalSeconds(int code) {
    const auto found = ZRQV_SAMPLING_INTERVAL_US.find(code);
    return found == ZRQV_SAMPLING_INTERVAL_US.end() ? 0.0 : found->second * 1e-6;
}

KVTimeAxisTicker::BatchTimes KVTimeAxisTicker::timesOf(const ZRQVDataBatch& batch) {
    BatchTimes times;
    times.firstKey = batch.node.startIndex;
    times.rows = batch.rowCount();
    times.timestamps = batch.column(0);
    times.sampleNumbers = batch.column(1);
    times.lastTime = batch.node.lastTime;
    times.samplePeriod = batch.node.samplePeriod;
    // The controller's setting is asked only where the batch tells no time of its own.
    const bool timed = times.timestamps.size() == static_cast<int>(times.rows) ||
                       times.lastTime != 0.0 || times.samplePeriod != 0.0;
    ZRQVProtocolImpl* sdk = timed ? nullptr : sdkInstance();
    if (sdk) {
        times.interval =
            samplingIntervalSeconds(sdk->GetDeviceConfig(batch.deviceId).samplingInterval);
    }
    return times;
}

KVTimeAxisTicker::LabelKind KVTimeAxisTicker::labelBatchAndTitle(QCPAxis* axis,
                                                                 const BatchTimes& times,
                                                                 const QString& timeTitle) {
    const LabelKind kind = labelBatch(axis, times);
    const QString title = kind == LabelKind::Time ? timeTitle : sampleNumberTitle();
    if (axis->label() != title) {
        axis->setLabel(title);
    }
    return kind;
}

QString KVTimeAxisTicker::sampleNumberTitle() {
    return QCoreApplication::translate("KVTimeAxisTicker", "采样编号");
}

KVTimeAxisTicker::LabelKind KVTimeAxisTicker::labelBatch(QCPAxis* axis, const BatchTimes& times) {
    const bool stamped = times.timestamps.size() == static_cast<int>(times.rows) && times.rows > 0;
    const bool spanned = times.lastTime != 0.0 || times.samplePeriod != 0.0;
    const bool clocked = times.interval > 0.0;
    // The controller's own count: across a stop and a start, and after a restart, it goes on
    // (or starts again) as its time stamp does, where the keys count every row this window saw.
    const bool numbered =
        clocked && times.sampleNumbers.size() == static_cast<int>(times.rows) && times.rows > 0;
    const LabelKind kind =
        stamped || spanned || clocked ? LabelKind::Time : LabelKind::SampleNumber;
    const auto textTicker = qSharedPointerDynamicCast<QCPAxisTickerText>(axis->ticker());
    const double size = std::floor(axis->range().size());
    const int tickCount = textTicker ? textTicker->tickCount() : 0;
    if (times.rows == 0 || tickCount <= 0 || !(size >= 1.0) || size >= 9.0e15) {
        return kind;
    }
    const quint64 step = std::max<quint64>(1, static_cast<quint64>(size) / tickCount);
    const quint64 lastKey = times.firstKey + times.rows - 1;
    const auto reach = static_cast<quint64>(kLabelledAxisLengths * size);
    const quint64 lowest = std::max(times.firstKey, lastKey >= reach ? lastKey - reach : 0);

    // Seconds of the row `row`, by the best source the batch has.
    const auto secondsOf = [&](quint64 row) {
        if (stamped) {
            return times.timestamps.at(static_cast<int>(row)) * 1e-6;
        }
        if (spanned) {
            return times.lastTime - static_cast<double>(times.rows - 1 - row) * times.samplePeriod;
        }
        if (numbered) {
            return times.sampleNumbers.at(static_cast<int>(row)) * times.interval;
        }
        return static_cast<double>(times.firstKey + row) * times.interval;
    };
    double secondsPerRow = times.interval;
    if (stamped && times.rows >= 2) {
        secondsPerRow =
            (times.timestamps.last() - times.timestamps.first()) * 1e-6 / (times.rows - 1);
    } else if (spanned && times.samplePeriod > 0.0) {
        secondsPerRow = times.samplePeriod;
    }
    const int decimals = decimalsFor(secondsPerRow * static_cast<double>(step));

    QMap<double, QString>& labels = textTicker->ticks();
    for (quint64 key = (lowest + step - 1) / step * step; key <= lastKey; key += step) {
        const quint64 row = key - times.firstKey;
        labels.insert(static_cast<double>(key), kind == LabelKind::Time
                                                    ? secondsText(secondsOf(row), decimals)
                                                    : QString::number(key));
    }
    const double oldest = static_cast<double>(lastKey) - kKeptAxisLengths * size;
    while (!labels.isEmpty() && labels.firstKey() < oldest) {
        labels.erase(labels.begin());
    }
    return kind;
}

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
