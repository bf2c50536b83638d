// The main window's first show on a real screen size: on a full-HD screen it opens at least at the
// form's size, on a 1366 x 768 screen maximised, and either way every plot of the device page (the
// spectrum and the live data, and the three of the MATH page) gets room for readable axes, no
// parameter page scrolls sideways and no wrapped text is cut, in every language; so also in the
// 1366 x 698 that a window maximised on a 1366 x 768 screen keeps under its title bar beside a
// 40 px taskbar.
// Once the operator has sized and placed it, the next run opens it there.
//
// The offscreen platform of Qt 5 has one 800 x 600 screen, so this program brings its own X
// server: Xvfb with the screen size given by --screen=WIDTHxHEIGHT (1920x1080 by default), found
// free by Xvfb itself (-displayfd), ended with the program.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AppTestSupport.h"
#include "KVFontAlias.h"
#include "KVTimeAxisTicker.h"
#include "MainWindowTestSupport.h"
#include "XvfbScreen.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVStartup.h"
#include "qcustomplot.h"

namespace {

constexpr int kPlotMinimumHeight = 180;

QCustomPlot* plot(ZRQVMainWindow* window, const char* name) {
    return widgetOf<QCustomPlot>(window, name);
}

class FirstShow : public ::testing::Test {
  protected:
    void SetUp() override { resetProgramFiles(); }
    void TearDown() override {
        window.reset();
        AppLanguage::set(Language::Chinese);
        resetProgramFiles();
    }

    void showNewWindow() {
        window = std::make_unique<ZRQVMainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 10000));
        // The X server's answers to the window's configuration come after the exposure.
        processEventsFor(500);
    }

    // Each plot at least kPlotMinimumHeight tall with the left axis's labels apart from each
    // other; every shown label that wraps its text tall enough for all its lines.
    void expectReadablePlotsAndWholeTexts(std::initializer_list<const char*> plots) {
        for (const char* name : plots) {
            QCustomPlot* shown = plot(window.get(), name);
            EXPECT_GE(shown->height(), kPlotMinimumHeight) << name;
            EXPECT_TRUE(window->rect().contains(
                QRect(shown->mapTo(window.get(), QPoint(0, 0)), shown->size())))
                << name;
            const QCPAxis* axis = shown->yAxis;
            const int labelHeight = QFontMetrics(axis->tickLabelFont()).height();
            const int ticks = axis->tickVector().size();
            EXPECT_GE(axis->axisRect()->height(), ticks * labelHeight) << name;
        }
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            if (label->isVisible() && label->wordWrap() && !label->text().isEmpty()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << label->objectName().toStdString() << " " << label->text().toStdString();
            }
        }
    }

    std::unique_ptr<ZRQVMainWindow> window;
};

TEST_F(FirstShow, ThePlotsOfTheDevicePageGetRoomForTheirAxesInEveryLanguage) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(screen->size(), privateScreenSize());
    const QRect available = screen->availableGeometry();
    const bool small = privateScreenSize().width() < 1616 + 16;
    for (const Language language : AppLanguage::all()) {
        ASSERT_TRUE(AppLanguage::set(language));
        const QString suffix = AppLanguage::suffix(language);
        SCOPED_TRACE(suffix.toStdString());
        resetProgramFiles();
        showNewWindow();

        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(available.contains(window->geometry()))
            << frame.width() << "x" << frame.height();
        if (small) {
            EXPECT_TRUE(window->isMaximized());
        } else {
            EXPECT_FALSE(window->isMaximized());
            EXPECT_GE(window->width(), 1616);
            EXPECT_GE(window->height(), 755);
        }
        expectReadablePlotsAndWholeTexts({"m_pCpltFrame", "m_pCpltData"});
        // Every parameter page whole, none scrolled sideways.
        for (const char* name : {"m_pTwFrame", "m_pTwMeasure"}) {
            auto* tabs = widgetOf<QTabWidget>(window.get(), name);
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                processEventsFor(50);
                for (QScrollArea* area : tabs->currentWidget()->findChildren<QScrollArea*>()) {
                    EXPECT_FALSE(area->horizontalScrollBar()->isVisible())
                        << name << " " << tabs->tabText(i).toStdString();
                }
            }
            tabs->setCurrentIndex(0);
        }
        EXPECT_FALSE(saveScreenshotTo(window.get(), QStringLiteral(APPTEST_SCREENS_DIR),
                                      QStringLiteral("first_show_%1x%2_%3")
                                          .arg(privateScreenSize().width())
                                          .arg(privateScreenSize().height())
                                          .arg(suffix))
                         .isEmpty());

        // The MATH page in the same room.
        widgetOf<QStackedWidget>(window.get(), "m_pStkWdGraph")->setCurrentIndex(1);
        processEventsFor(200);
        expectReadablePlotsAndWholeTexts(
            {"m_pCpltPrimeData", "m_pCpltMinorData", "m_pCpltMathData"});
        EXPECT_TRUE(available.contains(window->geometry()));
        EXPECT_FALSE(saveScreenshotTo(window.get(), QStringLiteral(APPTEST_SCREENS_DIR),
                                      QStringLiteral("first_show_math_%1x%2_%3")
                                          .arg(privateScreenSize().width())
                                          .arg(privateScreenSize().height())
                                          .arg(suffix))
                         .isEmpty());
        window.reset();
    }
}

// The titles of the real-time table's values: each on one line wherever the room allows (every
// language on a full-HD screen, Chinese and Japanese on a 1366 px one too); where it does not
// (English on 1366 px) a title breaks only before its unit, never inside its name ("Comparator"
// over "1").
TEST_F(FirstShow, TheRealTimeTitlesKeepOneLineOrBreakOnlyBeforeTheirUnits) {
    const char* const titles[] = {"m_pLblTimeStamp",  "m_pLblSampleNum", "m_pLblDist1",
                                  "m_pLblDist2",      "m_pLblThickness", "m_pLblStatistic1",
                                  "m_pLblComparer",   "m_pLblPeak1Area", "m_pLblPeak2Area",
                                  "m_pLblIntensity",  "m_pLblExpTime",   "m_pLblTemp",
                                  "m_pLblStatistic2", "m_pLblWarning"};
    const bool small = privateScreenSize().width() < 1616 + 16;
    for (const Language language : AppLanguage::all()) {
        ASSERT_TRUE(AppLanguage::set(language));
        SCOPED_TRACE(AppLanguage::suffix(language).toStdString());
        resetProgramFiles();
        showNewWindow();
        for (const char* name : titles) {
            auto* title = widgetOf<QLabel>(window.get(), name);
            ASSERT_NE(title, nullptr) << name;
            ASSERT_TRUE(title->isVisible()) << name;
            // The lines as the label lays its text out in its width.
            QTextLayout layout(title->text(), title->font());
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            QStringList lines;
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(title->contentsRect().width());
                lines << title->text().mid(line.textStart(), line.textLength());
            }
            layout.endLayout();
            if (!small || language != Language::English) {
                EXPECT_EQ(lines.size(), 1) << name << ": " << lines.join('|').toStdString();
            }
            for (int i = 1; i < lines.size(); ++i) {
                EXPECT_TRUE(lines[i].startsWith(QLatin1Char('(')) ||
                            lines[i].startsWith(QChar(0xFF08)))
                    << name << ": " << lines.join('|').toStdString();
            }
        }
        window.reset();
    }
}

// The MATH plots' time labels as the live data sets them, batch after batch, while the operator
// picks one display count after another: the results counted on the paired page (past a million
// the labels take an exponent), and the seconds of a controller's timestamps at the slowest and
// the fastest sampling interval. No label reaches into its neighbour, and an axis that two
// batches crossed shows two.
TEST_F(FirstShow, TheTimeLabelsOfTheMathPageStayApartAsTheDataStreams) {
    const struct {
        const char* what;
        quint64 firstKey;
        double firstTime;  // the label of firstKey
        double period;     // label units per sample
        int batch;         // samples a 50 ms read brings
    } sources[] = {
        {"results counted", 990000, 990000.0, 1.0, 50},
        {"seconds at 1 ms", 4317, 4.31706, 0.001, 50},
        {"seconds at 6.25 us", 690000, 4.31706, 6.25e-6, 8000},
    };
    const double displayCounts[] = {10000, 320, 100, 200000, 1000, 10000};

    showNewWindow();
    widgetOf<QStackedWidget>(window.get(), "m_pStkWdGraph")->setCurrentIndex(1);
    processEventsFor(200);
    const QVector<QCustomPlot*> plots = {plot(window.get(), "m_pCpltPrimeData"),
                                         plot(window.get(), "m_pCpltMinorData"),
                                         plot(window.get(), "m_pCpltMathData")};
    for (const auto& source : sources) {
        SCOPED_TRACE(source.what);
        auto ticker = qSharedPointerDynamicCast<QCPAxisTickerText>(plots[0]->xAxis->ticker());
        ASSERT_TRUE(ticker);
        ticker->clear();  // as the display is cleared when a run starts
        quint64 key = source.firstKey;
        for (const double count : displayCounts) {
            SCOPED_TRACE(count);
            const int batch = std::max(source.batch, static_cast<int>(count / 20));
            const quint64 end = key + static_cast<quint64>(2 * count);
            QString touching;
            for (; key < end && touching.isEmpty(); key += static_cast<quint64>(batch)) {
                const double time =
                    source.firstTime + static_cast<double>(key - source.firstKey) * source.period;
                KVTimeAxisTicker::BatchTimes times;
                times.firstKey = key;
                times.rows = static_cast<quint64>(batch);
                times.samplePeriod = source.period;
                times.lastTime = time + static_cast<double>(batch - 1) * source.period;
                for (QCustomPlot* shown : plots) {
                    shown->xAxis->setRange(static_cast<double>(key + batch - 1), count,
                                           Qt::AlignRight);
                    KVTimeAxisTicker::labelBatch(shown->xAxis, times);
                }
                for (QCustomPlot* shown : plots) {
                    shown->replot();
                    touching = touchingTickLabels(shown->xAxis);
                    if (!touching.isEmpty()) {
                        touching += QStringLiteral(" on %1 px of %2")
                                        .arg(shown->axisRect()->width())
                                        .arg(shown->objectName());
                        break;
                    }
                }
            }
            EXPECT_TRUE(touching.isEmpty()) << touching.toStdString();
            // A batch labels one place: two need two batches in the range.
            for (QCustomPlot* shown : 2 * batch <= count ? plots : QVector<QCustomPlot*>{}) {
                EXPECT_GE(shown->xAxis->tickVector().size(), 2)
                    << shown->objectName().toStdString() << " "
                    << shown->xAxis->tickVectorLabels().toList().join(' ').toStdString();
            }
        }
        EXPECT_FALSE(saveScreenshotTo(window.get(), QStringLiteral(APPTEST_SCREENS_DIR),
                                      QStringLiteral("math_labels_%1x%2_%3")
                                          .arg(privateScreenSize().width())
                                          .arg(privateScreenSize().height())
                                          .arg(&source - sources))
                         .isEmpty());
    }
}

TEST_F(FirstShow, TheOperatorsSizeAndPlaceComeBackAtTheNextRun) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    showNewWindow();
    window->showNormal();
    // Smaller than the screen and off its middle, where the window's minimum leaves room (a
    // window without a frame is kept a title bar's height below the top).
    const QSize size = (available.size() - QSize(100, 80)).expandedTo(window->minimumSize());
    const bool room = size.height() + 40 <= available.height();
    const QRect chosen(available.topLeft() + QPoint(available.width() - size.width(),
                                                    available.height() - size.height()),
                       size);
    if (room) {
        window->setGeometry(chosen);
        ASSERT_TRUE(waitUntil([&] { return window->geometry() == chosen; }, 5000));
    }
    window->findChild<QTabWidget*>(QStringLiteral("m_pTwFrame"))->setCurrentIndex(2);
    window->close();
    window.reset();  // the widget states are written at destruction

    showNewWindow();
    if (room) {
        EXPECT_EQ(window->geometry(), chosen);
    }
    EXPECT_FALSE(window->isMaximized());
    // The other widget states of the file still come back at their places.
    EXPECT_EQ(window->findChild<QTabWidget*>(QStringLiteral("m_pTwFrame"))->currentIndex(), 2);

    // Maximised by the operator: maximised at the next run.
    window->showMaximized();
    ASSERT_TRUE(waitUntil([&] { return window->isMaximized(); }, 5000));
    window.reset();
    showNewWindow();
    EXPECT_TRUE(window->isMaximized());
}

TEST_F(FirstShow, AWindowNeverShownLeavesTheNextFirstShowItsChoice) {
    window = std::make_unique<ZRQVMainWindow>();
    window.reset();  // the operator cancelled the communication dialog at start
    showNewWindow();
    // Placed by the first show again: maximised, or in the middle of the screen.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint offset = window->geometry().center() - available.center();
    EXPECT_TRUE(window->isMaximized() || offset.manhattanLength() <= 64)
        << offset.x() << "," << offset.y();
    EXPECT_GE(plot(window.get(), "m_pCpltFrame")->height(), kPlotMinimumHeight);
}

}  // namespace
