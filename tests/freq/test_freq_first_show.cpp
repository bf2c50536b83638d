// The frequency-domain dialog's first show on a real screen size, in every language: each of its
// three plots gets at least kPlotMinimumHeight with its value labels apart, the dialog lies on
// the screen, and nothing in it moves when the first data arrive (the value labels of the first
// batches are wider than the empty axes' ones).
//
// A recording and a start its folder refuses are shown on the same screens.
//
// The offscreen platform of Qt 5 has one 800 x 600 screen, so this program brings its own X
// server: Xvfb with the screen size given by --screen=WIDTHxHEIGHT (1920x1080 by default), found
// free by Xvfb itself (-displayfd), ended with the program.

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QToolButton>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FreqTestSupport.h"
#include "KVDataFileRecordWidget.h"
#include "KVDoubleSpinBox.h"
#include "KVFilePathReserve.h"
#include "KVFileWriteFailure.h"
#include "KVFontAlias.h"
#include "MessageBoxCatcher.h"
#include "PerLanguageTest.h"
#include "XvfbScreen.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVStartup.h"
#include "qcustomplot.h"

using namespace freqtest;

namespace {

constexpr int kPlotMinimumHeight = 180;

const char* const kPlots[] = {"m_pCpltOriginData", "m_pCpltFilterData", "m_pCpltSpectrum"};

// Where each plot and its axis rectangle lie in the dialog.
QVector<QRect> plotPlaces(ZRQVFreqDataDlg& dialog) {
    QVector<QRect> places;
    for (const char* name : kPlots) {
        auto* plot = widgetOf<QCustomPlot>(&dialog, name);
        const QPoint origin = plot->mapTo(&dialog, QPoint(0, 0));
        places << QRect(origin, plot->size()) << plot->axisRect()->rect().translated(origin);
    }
    return places;
}

class FreqFirstShow : public PerLanguageTest {
  protected:
    void SetUp() override {
        PerLanguageTest::SetUp();
        // The dialog's own settings as on a new machine too.
        QFile::remove(QStringLiteral("cfg/freqDataSetting.wsr"));
    }
};

TEST_P(FreqFirstShow, ThePlotsAreReadableAndStayInPlaceWhenDataArrive) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(QGuiApplication::primaryScreen()->size(), privateScreenSize());
    ZRQVFreqDataDlg dialog;
    dialog.setSampleInterval(0.001);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 10000));
    // The X server's answers to the window's configuration come after the exposure.
    processEventsFor(500);

    EXPECT_TRUE(available.contains(dialog.frameGeometry()))
        << dialog.frameGeometry().width() << "x" << dialog.frameGeometry().height();
    for (const char* name : kPlots) {
        auto* plot = widgetOf<QCustomPlot>(&dialog, name);
        EXPECT_GE(plot->height(), kPlotMinimumHeight) << name;
    }
    const QVector<QRect> before = plotPlaces(dialog);
    EXPECT_FALSE(saveScreenshot(&dialog, QStringLiteral("freq_empty_") +
                                             screenAndLanguage(privateScreenSize()))
                     .isEmpty());

    QTest::mouseClick(widgetOf<QToolButton>(&dialog, "m_pTbtnRefreshSpectrum"), Qt::LeftButton);
    ASSERT_TRUE(dialog.isRefreshing());
    ToneSignal signal(1000.0, 1.2, {{39.0625, 0.4}, {78.125, 0.15}, {390.625, 0.2}});
    ASSERT_TRUE(feed(dialog, signal, 20, 100));
    processEventsFor(300);

    const QVector<QRect> after = plotPlaces(dialog);
    for (int i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i], before[i]) << kPlots[i / 2] << (i % 2 == 0 ? " plot" : " axis rect");
    }
    // With data on them the value labels stand apart.
    for (const char* name : kPlots) {
        auto* plot = widgetOf<QCustomPlot>(&dialog, name);
        const QCPAxis* axis = plot->yAxis;
        const int labelHeight = QFontMetrics(axis->tickLabelFont()).height();
        EXPECT_GE(axis->axisRect()->height(), axis->tickVector().size() * labelHeight) << name;
    }
    // Every wrapping text whole.
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->isVisible() && label->wordWrap() && !label->text().isEmpty()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << label->objectName().toStdString();
        }
    }
    // The note without spaces breaks only between its clauses, never inside a word.
    auto* note = widgetOf<QLabel>(&dialog, "label_6");
    // A label lays out its line ends as line separators.
    QString text = note->text();
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, note->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(note->contentsRect().width());
        const int end = line.textStart() + line.textLength();
        const QChar before = end > 0 ? text.at(end - 1) : QChar();
        EXPECT_TRUE(end == text.size() || before == QChar(0xFF0C) ||
                    before == QChar::LineSeparator || before == QLatin1Char(' '))
            << text.left(end).toStdString() << " | " << text.mid(end).toStdString();
    }
    layout.endLayout();

    EXPECT_FALSE(saveScreenshot(&dialog, QStringLiteral("freq_first_show_") +
                                             screenAndLanguage(privateScreenSize()))
                     .isEmpty());
    QTest::mouseClick(widgetOf<QToolButton>(&dialog, "m_pTbtnRefreshSpectrum"), Qt::LeftButton);
}

// A low-pass filter, then none, as the operator sees them: the filtered curve and value of the
// filter, then the same filtered curve and value while the raw ones go on without a filter.
TEST_P(FreqFirstShow, AFilterAndThenNoneLeaveTheLastFilteredValue) {
    const QString size = screenAndLanguage(privateScreenSize());
    ZRQVFreqDataDlg dialog;
    dialog.setSampleInterval(0.001);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 10000));
    processEventsFor(500);
    auto* type = widgetOf<QComboBox>(&dialog, "m_pCbxFilterType");
    auto* refresh = widgetOf<QToolButton>(&dialog, "m_pTbtnRefreshSpectrum");
    auto* raw = widgetOf<KVDoubleSpinBox>(&dialog, "m_pDsbxOriginData");
    auto* filtered = widgetOf<KVDoubleSpinBox>(&dialog, "m_pDsbxFilterData");
    chooseItem(type, 1);
    typeValue(widgetOf<KVDoubleSpinBox>(&dialog, "m_pDsbxLowFreq"), QStringLiteral("0.1"));
    QTest::mouseClick(refresh, Qt::LeftButton);
    ASSERT_TRUE(dialog.isRefreshing());
    ToneSignal signal(1000.0, 1.2, {{39.0625, 0.4}, {78.125, 0.15}, {390.625, 0.2}});
    ASSERT_TRUE(feed(dialog, signal, 20, 100));
    processEventsFor(300);
    const QString lastFiltered = filtered->text();
    EXPECT_NE(lastFiltered, QStringLiteral("NoData"));
    EXPECT_FALSE(saveScreenshot(&dialog, QStringLiteral("freq_filtered_") + size).isEmpty());
    QTest::mouseClick(refresh, Qt::LeftButton);

    chooseItem(type, 0);
    QTest::mouseClick(refresh, Qt::LeftButton);
    ASSERT_TRUE(dialog.isRefreshing());
    const QString lastRaw = raw->text();
    ASSERT_TRUE(feed(dialog, signal, 5, 100));
    processEventsFor(300);
    EXPECT_NE(raw->text(), lastRaw);
    EXPECT_EQ(filtered->text(), lastFiltered);
    EXPECT_FALSE(
        saveScreenshot(&dialog, QStringLiteral("freq_filter_then_none_") + size).isEmpty());
    QTest::mouseClick(refresh, Qt::LeftButton);
}

// A recording of the dialog and a start that the record folder refuses (a regular file took its
// place), as the operator sees them: the panel while it records, the warning box and the panel
// after it. The box gives the reason in the interface language, the counter is back at 0.
TEST_P(FreqFirstShow, ARecordingAndARefusedStartReadInTheInterfaceLanguage) {
    resetDeviceGroup();
    currentDevice()->names.push_back(DeviceName{2, QStringLiteral("ZRE-C4-0023")});
    currentDevice()->currentDeviceId.store(2);
    const QString folder = QDir::current().absoluteFilePath(QStringLiteral("freq-records"));
    QDir(folder).removeRecursively();
    QFile::remove(folder);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString size = screenAndLanguage(privateScreenSize());

    ZRQVFreqDataDlg dialog;
    dialog.setSampleInterval(0.001);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 10000));
    processEventsFor(500);
    auto* panel = widgetOf<KVDataFileRecordWidget>(&dialog, "m_recordWidget");
    KVFilePathReserve::instance().folders[panel->objectName()] = folder;
    auto* record = widgetOf<QToolButton>(panel, "m_pBtnRecord");
    auto* counter = widgetOf<QSpinBox>(panel, "m_pSbxCounter");

    QTest::mouseClick(widgetOf<QToolButton>(&dialog, "m_pTbtnRefreshSpectrum"), Qt::LeftButton);
    QTest::mouseClick(record, Qt::LeftButton);
    ASSERT_TRUE(panel->isRecording());
    ToneSignal signal(1000.0, 1.2, {{39.0625, 0.4}, {78.125, 0.15}, {390.625, 0.2}});
    ASSERT_TRUE(feed(dialog, signal, 23, 99));
    panel->refreshRecordCount(0);
    ASSERT_TRUE(waitUntil([&] { return counter->value() == 2277; }, 5000));
    EXPECT_FALSE(saveScreenshot(&dialog, QStringLiteral("freq_recording_") + size).isEmpty());
    QTest::mouseClick(record, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !panel->isStopping(); }, 15000));
    QTest::mouseClick(widgetOf<QToolButton>(&dialog, "m_pTbtnRefreshSpectrum"), Qt::LeftButton);

    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MessageBoxCatcher boxes;
    boxes.setInspector([&](QMessageBox* box) {
        saveScreenshot(box, QStringLiteral("freq_record_refusal_box_") + size);
    });
    QTest::mouseClick(record, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !boxes.boxes().isEmpty() && !panel->isStopping(); }, 15000));
    EXPECT_FALSE(panel->isRecording());
    EXPECT_EQ(counter->value(), 0);
    EXPECT_FALSE(saveScreenshot(&dialog, QStringLiteral("freq_record_refused_") + size).isEmpty());

    const QString text = boxes.boxes().first().text;
    EXPECT_TRUE(text.endsWith(KVFileWriteFailure::reason(ENOTDIR))) << text.toStdString();
    if (GetParam() != Language::English) {
        EXPECT_FALSE(text.contains(QString::fromLocal8Bit(std::strerror(ENOTDIR))))
            << text.toStdString();
    }
    if (GetParam() == Language::English) {
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))))
            << text.toStdString();
    }
    if (GetParam() != Language::Chinese) {
        EXPECT_NE(record->text(), QStringLiteral("开始记录"));
        EXPECT_FALSE(text.contains(QStringLiteral("打开文件"))) << text.toStdString();
    }
    resetDeviceGroup();
}

INSTANTIATE_TEST_SUITE_P(Languages, FreqFirstShow, ::testing::ValuesIn(AppLanguage::all()),
                         languageTestName);

}  // namespace
