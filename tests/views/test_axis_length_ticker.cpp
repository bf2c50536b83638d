// The value axis labels of a data sub-window: at every axis length a window can be given and for
// every kind of curve (flat, a tiny swing, a large offset, sample numbers, the invalid reading),
// at least three labels, a line of text apart, each different from its neighbours and reading
// the value at its tick. A single label ("1.8962") tells nothing about the scale.

#include <gtest/gtest.h>

#include <QLocale>
#include <QSet>
#include <QString>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <string>

#include "KVAxisLengthTicker.h"

namespace {

struct Labels {
    QVector<double> ticks;
    QVector<QString> texts;
};

Labels generate(KVAxisLengthTicker& ticker, const QCPRange& range) {
    Labels labels;
    ticker.generate(range, QLocale::c(), QLatin1Char('g'), 6, labels.ticks, nullptr, &labels.texts);
    return labels;
}

// What a sub-window's automatic y range makes of a curve from low to high.
QCPRange automaticRange(double low, double high) {
    const double margin = high == low ? 0.1 : high - low;
    return QCPRange(low - margin, high + margin);
}

struct Curve {
    const char* what;
    QCPRange range;
};

const Curve kCurves[] = {
    {"flat at 1.8962", automaticRange(1.8962, 1.8962)},
    {"a tiny swing", automaticRange(1.89620, 1.89626)},
    {"a large offset", automaticRange(12345.6781, 12345.6784)},
    {"a large offset, flat", automaticRange(99999.5, 99999.5)},
    {"sample numbers an hour in at 6.25 us", automaticRange(576000000, 576010000)},
    {"sample numbers past 2^32", automaticRange(4294967000.0, 4294977000.0)},
    {"the invalid reading", automaticRange(-2147.483647, -2147.483647)},
    {"a wide swing", automaticRange(-1000, 3000)},
    {"a range the operator zoomed to", QCPRange(0.0013, 0.0041)},
};

std::string describe(const Labels& labels) {
    QStringList texts;
    for (const QString& text : labels.texts) {
        texts << text;
    }
    return "[" + texts.join(QStringLiteral(" ")).toStdString() + "]";
}

TEST(AxisLengthTicker, AtLeastThreeDistinctLabelsALineApartAtEveryLength) {
    for (const int line : {13, 17, 22}) {
        const int least = KVAxisLengthTicker::leastAxisLength(line);
        for (const int length :
             {least, least + 1, least + 7, least + 19, 100, 150, 250, 400, 700, 1000}) {
            if (length < least) {
                continue;
            }
            for (const Curve& curve : kCurves) {
                SCOPED_TRACE(std::string(curve.what) + ", " + std::to_string(length) + " px, " +
                             std::to_string(line) + " px a line");
                KVAxisLengthTicker ticker;
                ticker.setRoom(length, line);
                const Labels labels = generate(ticker, curve.range);
                ASSERT_GE(labels.ticks.size(), KVAxisLengthTicker::kLeastTicks) << describe(labels);
                // A handful, not a ruler, each with a line of the axis.
                EXPECT_LE(labels.ticks.size(), 7) << describe(labels);
                EXPECT_LE(labels.ticks.size() * line, length) << describe(labels);
                const double pixelsPerUnit = length / curve.range.size();
                QSet<QString> distinct;
                for (int i = 0; i < labels.ticks.size(); ++i) {
                    EXPECT_TRUE(curve.range.contains(labels.ticks[i]));
                    if (i > 0) {
                        EXPECT_GE((labels.ticks[i] - labels.ticks[i - 1]) * pixelsPerUnit,
                                  line - 1e-6)
                            << describe(labels);
                    }
                    distinct.insert(labels.texts[i]);
                    // Each label reads its tick to within half the distance to the next.
                    bool number = false;
                    const double read = QLocale::c().toDouble(labels.texts[i], &number);
                    ASSERT_TRUE(number) << labels.texts[i].toStdString();
                    const double step = labels.ticks.size() > 1 ? labels.ticks[1] - labels.ticks[0]
                                                                : curve.range.size();
                    EXPECT_LE(std::abs(read - labels.ticks[i]), step / 2) << describe(labels);
                }
                EXPECT_EQ(distinct.size(), labels.texts.size()) << describe(labels);
            }
        }
    }
}

// Shorter than the least length (a plot squeezed below its minimum by a layout), the labels still
// never touch nor take more than the axis, and one stays.
TEST(AxisLengthTicker, AnAxisTooShortForThreeKeepsItsLabelsApart) {
    const int line = 17;
    for (const int length : {line, line + line / 2, 2 * line, 3 * line}) {
        for (const Curve& curve : kCurves) {
            SCOPED_TRACE(std::string(curve.what) + ", " + std::to_string(length) + " px");
            KVAxisLengthTicker ticker;
            ticker.setRoom(length, line);
            const Labels labels = generate(ticker, curve.range);
            ASSERT_GE(labels.ticks.size(), 1);
            EXPECT_LE(labels.ticks.size() * line, length) << describe(labels);
            const double pixelsPerUnit = length / curve.range.size();
            for (int i = 1; i < labels.ticks.size(); ++i) {
                EXPECT_GE((labels.ticks[i] - labels.ticks[i - 1]) * pixelsPerUnit, line - 1e-6)
                    << describe(labels);
            }
        }
    }
}

// Round steps wherever the room allows: 1, 2 or 5 times a power of ten on a roomy axis, written
// with the step's decimals and no sign on zero.
TEST(AxisLengthTicker, ARoomyAxisTakesRoundStepsAndWritesTheirDecimals) {
    const struct {
        QCPRange range;
        QVector<QString> texts;
    } cases[] = {
        {QCPRange(1.7962, 1.9962), {"1.80", "1.85", "1.90", "1.95"}},
        {QCPRange(-0.25, 0.25), {"-0.2", "-0.1", "0.0", "0.1", "0.2"}},
        {QCPRange(576000000, 576030000),
         {"576000000", "576005000", "576010000", "576015000", "576020000", "576025000",
          "576030000"}},
    };
    for (const auto& c : cases) {
        KVAxisLengthTicker ticker;
        ticker.setRoom(400, 17);
        const Labels labels = generate(ticker, c.range);
        EXPECT_EQ(labels.texts, c.texts) << describe(labels);
    }
}

}  // namespace
