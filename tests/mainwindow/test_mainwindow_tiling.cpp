// The window stays on the screen as the operator fills it: eight data sub-windows made and laid
// out by "默认布局" on the measure page leave the window's frame inside the screen, on that page
// and back on the device page, and at the next run; each tiled sub-window's plot keeps room for
// readable axes; a new sub-window opens readable; the device strip with eight controllers keeps
// its search button in sight. On a real screen size, in every language: the program brings its
// own X server (--screen=WIDTHxHEIGHT, 1920x1080 by default), with no window manager.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "AppTestSupport.h"
#include "KVFontAlias.h"
#include "MainWindowTestSupport.h"
#include "XvfbScreen.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDataSubWindow.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVStartup.h"
#include "qcustomplot.h"

namespace {

constexpr int kSubWindowPlotMinimumHeight = 120;

QString screenName(const char* what, int count, const QString& suffix) {
    return QStringLiteral("%1%2_%3x%4_%5")
        .arg(QString::fromLatin1(what))
        .arg(count > 0 ? QString::number(count) : QString())
        .arg(privateScreenSize().width())
        .arg(privateScreenSize().height())
        .arg(suffix);
}

// The window and, under it, the whole screen: what lies off it shows only in the second.
void saveScreens(QWidget* window, const QString& name) {
    EXPECT_FALSE(saveScreenshotTo(window, QStringLiteral(APPTEST_SCREENS_DIR), name).isEmpty());
    const QString path = QDir(QStringLiteral(APPTEST_SCREENS_DIR))
                             .absoluteFilePath(QStringLiteral("screen_") + name + ".png");
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(path, "PNG"));
}

// Labels of an axis apart from each other: the y labels each a line of text, the x labels each
// as wide as its text; and at least three y labels, so the scale can be read.
void expectAxesReadable(QCustomPlot* plot, const std::string& where) {
    plot->replot();
    const QCPAxisRect* rect = plot->axisRect();
    const QCPAxis* y = plot->yAxis;
    const int lineHeight = QFontMetrics(y->tickLabelFont()).height();
    EXPECT_GE(rect->height(), y->tickVector().size() * lineHeight)
        << where << ": " << y->tickVector().size() << " y labels in " << rect->height() << " px";
    EXPECT_GE(y->tickVector().size(), 3)
        << where << ": " << y->tickVector().size() << " y labels in " << rect->height() << " px";
    const QCPAxis* x = plot->xAxis;
    const QFontMetrics xMetrics(x->tickLabelFont());
    int labelsWidth = 0;
    for (const QString& label : x->tickVectorLabels()) {
        labelsWidth += xMetrics.horizontalAdvance(label) + xMetrics.averageCharWidth();
    }
    EXPECT_GE(rect->width(), labelsWidth)
        << where << ": x labels " << labelsWidth << " px in " << rect->width() << " px";
}

// Each sub-window fed as a controller at 1 ms feeds it in 50 ms reads, over two display counts of
// samples and from an hour into the run (seconds with four digits before the point); its time
// labels then stand apart.
void feedAndExpectTimeLabelsApart(const QList<ZRQVDataSubWindow*>& windows,
                                  const std::string& where) {
    constexpr int kBatch = 50;
    constexpr double kPeriod = 0.001;
    for (int w = 0; w < windows.size(); ++w) {
        ZRQVDataSubWindow* data = windows[w];
        const quint64 first = 3600000;
        const quint64 end = first + 2 * static_cast<quint64>(data->displayCount());
        for (quint64 key = first; key < end; key += kBatch) {
            QVector<double> values(kBatch);
            for (int i = 0; i < kBatch; ++i) {
                values[i] = 1.5 + 0.01 * w + 0.002 * std::sin(static_cast<double>(key + i) / 300.0);
            }
            DataInfoNode node;
            node.startIndex = key;
            node.lastTime = static_cast<double>(key) * kPeriod;
            node.samplePeriod = kPeriod;
            data->onReceiveData(values, node);
        }
        QCustomPlot* plot = widgetOf<QCustomPlot>(data, "m_pCpltData");
        plot->replot();
        const QString touching = touchingTickLabels(plot->xAxis);
        EXPECT_TRUE(touching.isEmpty())
            << where << ", sub-window " << w + 1 << ": " << touching.toStdString() << " in "
            << plot->axisRect()->width() << " px";
    }
    processEventsFor(200);
}

// Whether count sub-windows of at least the size least fit side by side in room, in some grid.
bool fitInSomeGrid(int count, QSize least, QSize room) {
    for (int columns = 1; columns <= count; ++columns) {
        const int rows = (count + columns - 1) / columns;
        if (room.width() / columns >= least.width() && room.height() / rows >= least.height()) {
            return true;
        }
    }
    return false;
}

// Where the area's sub-windows fit at their minimum size, all of them are on the screen at once;
// where not, the area's scroll bars bring each one whole into view, as the operator would move
// them, and none is cut by the viewport's edge at either end of the scroll.
void expectEverySubWindowWithinReach(QMdiArea* area, const std::string& where) {
    QScrollBar* vertical = area->verticalScrollBar();
    QScrollBar* horizontal = area->horizontalScrollBar();
    const QList<QMdiSubWindow*> frames = area->subWindowList(QMdiArea::CreationOrder);
    QSize least(0, 0);
    for (QMdiSubWindow* frame : frames) {
        least = least.expandedTo(frame->minimumSizeHint()).expandedTo(frame->minimumSize());
    }
    const QRect viewport = area->viewport()->rect();
    const QSize room(viewport.width() + (vertical->isVisible() ? vertical->width() : 0),
                     viewport.height() + (horizontal->isVisible() ? horizontal->height() : 0));
    const auto shownWhole = [&](QMdiSubWindow* frame) {
        return viewport.contains(frame->geometry());
    };
    // Cut by an edge: partly in the viewport by more than a pixel's rounding.
    const auto cut = [&](QMdiSubWindow* frame) {
        const QRect seen = viewport.intersected(frame->geometry());
        return !shownWhole(frame) && seen.height() > 1 && seen.width() > 1;
    };
    if (fitInSomeGrid(static_cast<int>(frames.size()), least, room)) {
        EXPECT_FALSE(vertical->isVisible())
            << where << ": " << least.width() << "x" << least.height() << " each fit in "
            << room.width() << "x" << room.height();
        EXPECT_FALSE(horizontal->isVisible()) << where;
        for (int i = 0; i < frames.size(); ++i) {
            EXPECT_TRUE(shownWhole(frames[i])) << where << ", sub-window " << i + 1;
        }
        return;
    }
    ASSERT_TRUE(vertical->isVisible() || horizontal->isVisible())
        << where << ": sub-windows out of sight and no scroll bar";
    for (const int end : {0, 1}) {
        vertical->setValue(end == 0 ? vertical->minimum() : vertical->maximum());
        horizontal->setValue(end == 0 ? horizontal->minimum() : horizontal->maximum());
        processEventsFor(50);
        // Nothing of the viewport left empty: the scroll reaches no further than the tiles.
        QRect covered;
        for (QMdiSubWindow* frame : frames) {
            covered |= frame->geometry();
        }
        EXPECT_TRUE(covered.contains(viewport))
            << where << ", scrolled to the " << (end == 0 ? "start" : "end") << ": tiles over "
            << covered.y() << ".." << covered.bottom() << " in " << viewport.height();
        for (int i = 0; i < frames.size(); ++i) {
            EXPECT_FALSE(cut(frames[i]))
                << where << ", scrolled to the " << (end == 0 ? "start" : "end") << ": sub-window "
                << i + 1 << " cut at " << frames[i]->y() << " height " << frames[i]->height()
                << " in " << viewport.height();
        }
    }
    for (int i = 0; i < frames.size(); ++i) {
        const QRect place = frames[i]->geometry();
        if (vertical->isVisible()) {
            vertical->setValue(vertical->value() + place.top());
        }
        if (horizontal->isVisible()) {
            horizontal->setValue(horizontal->value() + place.left());
        }
        processEventsFor(50);
        EXPECT_TRUE(shownWhole(frames[i]))
            << where << ", sub-window " << i + 1 << " scrolled to " << frames[i]->x() << ","
            << frames[i]->y() << " " << frames[i]->width() << "x" << frames[i]->height() << " in "
            << viewport.width() << "x" << viewport.height();
    }
    vertical->setValue(vertical->minimum());
    horizontal->setValue(horizontal->minimum());
    processEventsFor(50);
}

// Where the area scrolls, every notch of the wheel over it and every click on the bar's arrows
// leaves whole rows in view, the first at the viewport's top; and the columns are as many as the
// sub-windows' least width allows beside the bar: never one where two would fit.
void expectWholeRowsAsTheOperatorScrolls(QMdiArea* area, const std::string& where) {
    QScrollBar* bar = area->verticalScrollBar();
    const QList<QMdiSubWindow*> frames = area->subWindowList(QMdiArea::CreationOrder);
    QSize least(0, 0);
    QSet<int> columns;
    for (QMdiSubWindow* frame : frames) {
        least = least.expandedTo(frame->minimumSizeHint()).expandedTo(frame->minimumSize());
        columns.insert(frame->x());
    }
    if (!bar->isVisible()) {
        return;
    }
    const int besideBar = area->viewport()->width();
    if (besideBar >= 2 * least.width()) {
        EXPECT_GE(columns.size(), 2) << where << ": " << least.width() << " px each in "
                                     << besideBar << " px beside the bar";
    }
    const QRect viewport = area->viewport()->rect();
    const auto expectWholeRows = [&](const std::string& after) {
        int top = viewport.bottom();
        int bottom = viewport.top();
        for (QMdiSubWindow* frame : frames) {
            const QRect place = frame->geometry();
            if (place.intersects(viewport)) {
                top = std::min(top, place.top());
                bottom = std::max(bottom, place.bottom());
            }
        }
        EXPECT_EQ(top, viewport.top()) << where << ", " << after << ": the first row in view";
        EXPECT_EQ(bottom, viewport.bottom()) << where << ", " << after << ": the last row";
    };
    const QPoint at = viewport.center();
    for (int notch = 1; notch <= static_cast<int>(frames.size()) && bar->value() < bar->maximum();
         ++notch) {
        QWheelEvent turn(QPointF(at), QPointF(area->viewport()->mapToGlobal(at)), QPoint(),
                         QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area->viewport(), &turn);
        processEventsFor(20);
        expectWholeRows("wheel notch " + std::to_string(notch));
    }
    EXPECT_EQ(bar->value(), bar->maximum()) << where << ": the wheel reaches the last row";
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = Qt::Vertical;
    const QRect upArrow = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                       QStyle::SC_ScrollBarSubLine, bar);
    ASSERT_FALSE(upArrow.isEmpty()) << where;
    for (int click = 1; bar->value() > bar->minimum(); ++click) {
        ASSERT_LE(click, frames.size()) << where << ": the up arrow does not reach the top";
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, upArrow.center());
        processEventsFor(20);
        expectWholeRows("up arrow " + std::to_string(click));
    }
}

class Tiling : public ::testing::Test {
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

    void showPage(const char* name) {
        auto* stack = widgetOf<QStackedWidget>(window.get(), "m_pStkWdMain");
        stack->setCurrentWidget(widgetOf<QWidget>(window.get(), name));
        processEventsFor(300);
    }

    void click(const char* name) {
        QTest::mouseClick(widgetOf<QToolButton>(window.get(), name), Qt::LeftButton);
        processEventsFor(200);
    }

    QList<ZRQVDataSubWindow*> subWindows() const {
        QList<ZRQVDataSubWindow*> windows;
        for (QMdiSubWindow* frame :
             widgetOf<QMdiArea>(window.get(), "m_pMdiAreaMeasure")->subWindowList()) {
            if (auto* data = qobject_cast<ZRQVDataSubWindow*>(frame->widget())) {
                windows.append(data);
            }
        }
        return windows;
    }

    void expectFrameOnScreen(const std::string& where) {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(available.contains(frame))
            << where << ": frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
            << frame.height() << " on " << available.width() << "x" << available.height();
    }

    std::unique_ptr<ZRQVMainWindow> window;
};

TEST_F(Tiling, EightTiledSubWindowsLeaveTheWindowOnTheScreenInEveryLanguage) {
    for (const Language language : AppLanguage::all()) {
        ASSERT_TRUE(AppLanguage::set(language));
        const QString suffix = AppLanguage::suffix(language);
        SCOPED_TRACE(suffix.toStdString());
        resetProgramFiles();
        showNewWindow();
        expectFrameOnScreen("first show");
        showPage("m_pStkWdMeasurePage");
        QMdiArea* area = widgetOf<QMdiArea>(window.get(), "m_pMdiAreaMeasure");

        for (int count = 1; count <= 8; ++count) {
            click("m_pTbtnNewSubWindow");
            ASSERT_EQ(subWindows().size(), count);
            const std::string made = "new sub-window " + std::to_string(count);
            expectFrameOnScreen(made);
            if (count == 1) {
                // A new sub-window opens readable and inside the area.
                ZRQVDataSubWindow* first = subWindows().front();
                QCustomPlot* plot = widgetOf<QCustomPlot>(first, "m_pCpltData");
                EXPECT_GE(plot->height(), kSubWindowPlotMinimumHeight);
                EXPECT_TRUE(
                    area->viewport()->rect().contains(area->subWindowList().front()->geometry()));
                expectAxesReadable(plot, made);
                saveScreens(window.get(), screenName("measure_new", 1, suffix));
            }
            if (count == 6 || count == 8) {
                click("m_pTbtnDefaultLayout");
                const std::string tiled = std::to_string(count) + " tiled";
                expectFrameOnScreen(tiled);
                // Side by side, none over another; past the viewport only where the area
                // scrolls.
                const QRect viewport = area->viewport()->rect();
                const QList<QMdiSubWindow*> frames = area->subWindowList();
                for (QMdiSubWindow* frame : frames) {
                    for (QMdiSubWindow* other : frames) {
                        EXPECT_TRUE(frame == other ||
                                    !frame->geometry().intersects(other->geometry()))
                            << tiled;
                    }
                    const QRect place = frame->geometry();
                    EXPECT_TRUE(
                        (place.left() >= viewport.left() && place.right() <= viewport.right()) ||
                        area->horizontalScrollBar()->isVisible())
                        << tiled;
                    EXPECT_TRUE(
                        (place.top() >= viewport.top() && place.bottom() <= viewport.bottom()) ||
                        area->verticalScrollBar()->isVisible())
                        << tiled;
                    auto* data = qobject_cast<ZRQVDataSubWindow*>(frame->widget());
                    QCustomPlot* plot = widgetOf<QCustomPlot>(data, "m_pCpltData");
                    if (count == 6 && privateScreenSize().height() >= 1080) {
                        EXPECT_GE(plot->height(), kSubWindowPlotMinimumHeight) << tiled;
                    }
                    expectAxesReadable(plot, tiled);
                }
                // Over the whole area: nothing of it left empty.
                QRect covered;
                for (QMdiSubWindow* frame : frames) {
                    covered |= frame->geometry();
                }
                EXPECT_TRUE(covered.contains(viewport))
                    << tiled << ": " << covered.x() << "," << covered.y() << " " << covered.width()
                    << "x" << covered.height() << " over " << viewport.width() << "x"
                    << viewport.height();
                saveScreens(window.get(), screenName("measure_tiled", count, suffix));
                expectEverySubWindowWithinReach(area, tiled);
                expectWholeRowsAsTheOperatorScrolls(area, tiled);
                if (count == 8) {
                    QList<ZRQVDataSubWindow*> windows = subWindows();
                    feedAndExpectTimeLabelsApart(windows, tiled);
                    saveScreens(window.get(), screenName("measure_tiled_filled", count, suffix));
                    if (area->verticalScrollBar()->isVisible()) {
                        // One notch of the wheel down: the next row at the top, whole.
                        const QPoint at = area->viewport()->rect().center();
                        QWheelEvent turn(QPointF(at), QPointF(area->viewport()->mapToGlobal(at)),
                                         QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                                         Qt::NoScrollPhase, false);
                        QApplication::sendEvent(area->viewport(), &turn);
                        processEventsFor(200);
                        saveScreens(window.get(),
                                    screenName("measure_tiled_filled_scrolled", count, suffix));
                    }
                    // The operator scrolled down, then asks for the layout again.
                    QScrollBar* bar = area->verticalScrollBar();
                    if (bar->isVisible()) {
                        bar->setValue(bar->maximum());
                        processEventsFor(100);
                        click("m_pTbtnDefaultLayout");
                        expectEverySubWindowWithinReach(area, tiled + " again, scrolled");
                    }
                }
            }
        }
        showPage("m_pStkWdSpectrumPage");
        expectFrameOnScreen("back on the device page");
        const QWidget* about = widgetOf<QWidget>(window.get(), "m_AAbout");
        EXPECT_TRUE(window->rect().contains(
            QRect(about->mapTo(window.get(), QPoint(0, 0)), about->size())));
        saveScreens(window.get(), screenName("device_after_tiling", 0, suffix));

        // The size the window had is the one the next run restores.
        window->close();
        window.reset();
        showNewWindow();
        expectFrameOnScreen("next run");
        window.reset();
    }
}

// The window over the whole screen, as an operator with eight sub-windows has it (maximised by a
// window manager; this X server has none): "默认布局" puts all eight on the screen wherever they
// fit there at their minimum size, and reaches each otherwise.
TEST_F(Tiling, EightSubWindowsOfAWindowOverTheWholeScreenAreAllWithinReach) {
    for (const Language language : AppLanguage::all()) {
        ASSERT_TRUE(AppLanguage::set(language));
        const QString suffix = AppLanguage::suffix(language);
        SCOPED_TRACE(suffix.toStdString());
        resetProgramFiles();
        showNewWindow();
        window->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        processEventsFor(300);
        showPage("m_pStkWdMeasurePage");
        for (int count = 1; count <= 8; ++count) {
            click("m_pTbtnNewSubWindow");
        }
        ASSERT_EQ(subWindows().size(), 8);
        click("m_pTbtnDefaultLayout");
        expectFrameOnScreen("whole screen, 8 tiled");
        expectEverySubWindowWithinReach(widgetOf<QMdiArea>(window.get(), "m_pMdiAreaMeasure"),
                                        "whole screen, 8 tiled");
        expectWholeRowsAsTheOperatorScrolls(widgetOf<QMdiArea>(window.get(), "m_pMdiAreaMeasure"),
                                            "whole screen, 8 tiled");
        saveScreens(window.get(), screenName("measure_whole_screen_tiled", 8, suffix));
        window.reset();
    }
}

TEST_F(Tiling, AStoredSizeLargerThanTheScreenIsNotRestoredAsSuch) {
    showNewWindow();
    window->showNormal();
    processEventsFor(200);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    window->setGeometry(
        QRect(available.topLeft() + QPoint(144, 40), available.size() + QSize(300, 200)));
    processEventsFor(300);
    window->close();
    window.reset();
    showNewWindow();
    expectFrameOnScreen("restored");
}

TEST_F(Tiling, TheDeviceStripWithEightControllersKeepsItsSearchButtonInSight) {
    for (const Language language : AppLanguage::all()) {
        ASSERT_TRUE(AppLanguage::set(language));
        const QString suffix = AppLanguage::suffix(language);
        SCOPED_TRACE(suffix.toStdString());
        resetProgramFiles();
        showNewWindow();
        if (privateScreenSize().width() >= 1920) {
            window->showMaximized();
            processEventsFor(300);
        }
        // Eight panels as a search shows them: serial numbers as names, one width for all.
        int widest = 0;
        for (int i = 1; i <= 8; ++i) {
            auto* panel = widgetOf<ZRQVDeviceWidget>(
                window.get(), QStringLiteral("m_deviceWidget%1").arg(i).toLatin1());
            panel->stateButton()->setText(QStringLiteral("ZRQV2024120%1").arg(i));
            panel->show();
            widest = std::max(widest, panel->sizeHint().width());
        }
        for (int i = 1; i <= 8; ++i) {
            widgetOf<ZRQVDeviceWidget>(window.get(),
                                       QStringLiteral("m_deviceWidget%1").arg(i).toLatin1())
                ->setMinimumWidth(widest);
        }
        processEventsFor(300);
        expectFrameOnScreen("eight panels");
        auto* strip = widgetOf<QScrollArea>(window.get(), "m_pScrollDeviceInfo");
        QScrollBar* bar = strip->horizontalScrollBar();
        if (privateScreenSize().width() >= 1920) {
            EXPECT_FALSE(bar->isVisible()) << "the eight panels fit";
        }
        bar->setValue(bar->maximum());
        processEventsFor(100);
        QWidget* search = widgetOf<QWidget>(window.get(), "m_pBtnRefreshDevice");
        EXPECT_TRUE(window->rect().contains(
            QRect(search->mapTo(window.get(), QPoint(0, 0)), search->size())));
        EXPECT_FALSE(search->visibleRegion().isEmpty()) << "search button scrolled away";
        saveScreens(window.get(), screenName("device_strip", 8, suffix));
        window.reset();
    }
}

}  // namespace
