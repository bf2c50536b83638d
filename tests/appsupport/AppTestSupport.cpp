/*
 * Drives Qt widgets, settings and translations for tests that share one process. Waiting is done
 * by pumping the event loop in short slices, and the focus, scrolling and list helpers build on
 * that, so they belong on the GUI thread with a QApplication alive. The reset helpers put the cfg
 * files and the device group back before a window is built, while the installed translators live
 * in one function-local state that each language switch tears down and rebuilds. The remaining
 * functions read a plot's items or axis labels, or render widgets to PNG files.
 */
#include "AppTestSupport.h"

#include "NoDataNote.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QScrollArea>
#include <QSettings>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTranslator>
#include <QWidget>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AppSimulatorSession.h"
#include "KVIPAddrWidget.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVSearchModeDlg.h"
#include "ZRQVStartup.h"
#include "qcustomplot.h"

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds returns true even with a
    // timeout of 0. Neither the condition nor an event handler is interrupted, so a slow one can
    // stretch the wait past the limit.
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

void processEventsFor(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    // The body comes before the time test, so 0 milliseconds still gives one round of event
    // processing.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    } while (clock.elapsed() < milliseconds);
}

void focusAsOperator(QWidget* widget) {
    QWidget* window = widget->window();
    window->activateWindow();
    // activateWindow() is only a request to the window system; this sets the active window inside
    // Qt at once, and a widget gets the keyboard focus only in an active window.
    QApplication::setActiveWindow(window);
    // setFocus() on a widget that already has the focus does nothing and sends no focus-in event,
    // so the focus is dropped first.
    if (widget->hasFocus()) {
        widget->clearFocus();
    }
    widget->setFocus(Qt::MouseFocusReason);
    waitUntil([widget] { return widget->hasFocus(); }, 10000);
}

void bringIntoView(QWidget* widget) {
    // child trails parent by one step, so at each stack it is the page that holds the widget,
    // which is what indexOf() and currentWidget() work with. Nested stacks are switched from the
    // inside out.
    for (QWidget *child = widget, *parent = widget->parentWidget(); parent != nullptr;
         child = parent, parent = parent->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(parent);
        if (stack == nullptr) {
            continue;
        }
        // A QTabWidget keeps its pages in an internal QStackedWidget, so a stack whose parent is a
        // tab widget is switched through the tab bar. A bare stack has no bar to click and is set
        // directly.
        if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) {
            const int index = tabs->indexOf(child);
            if (index >= 0 && tabs->currentIndex() != index) {
                QTabBar* bar = tabs->tabBar();
                QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                                  bar->tabRect(index).center());
                if (tabs->currentIndex() != index) {
                    tabs->setCurrentIndex(index);  // tab scrolled out of the bar
                }
            }
        } else if (stack->currentWidget() != child) {
            stack->setCurrentWidget(child);
        }
    }
    // Scrolling waits until the pages are switched, because a page that was hidden may not have
    // its final layout before it is shown.
    for (QWidget* parent = widget->parentWidget(); parent != nullptr;
         parent = parent->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(parent)) {
            area->ensureWidgetVisible(widget);
        }
    }
    processEventsFor(5);
}

void chooseRow(QComboBox* combo, int row) {
    ASSERT_NE(combo, nullptr);
    const std::string name = combo->objectName().toStdString();
    // Checked before any click. A failed ASSERT returns from this function only, so a caller that
    // must stop as well wraps the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(row >= 0 && row < combo->count()) << name << ": no row " << row;
    bringIntoView(combo);
    // Opened with the mouse (the combo remembers its row from the press), chosen with the keys.
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(waitUntil([view] { return view->isVisible(); }, 15000))
        << name << ": the list did not open";
    processEventsFor(5);
    // The row is read again after each key, so skipped rows do no harm: from row 0 to row 3 it
    // takes three Key_Down presses, or fewer if a row between is hidden. The limit of count() + 1
    // presses ends the loop when the target itself is skipped and the keys would jump back and
    // forth over it.
    for (int step = 0; step <= combo->count() && view->currentIndex().row() != row; ++step) {
        QTest::keyClick(view, view->currentIndex().row() < row ? Qt::Key_Down : Qt::Key_Up);
    }
    ASSERT_EQ(view->currentIndex().row(), row) << name << ": the keys do not reach the row";
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([view] { return !view->isVisible(); }, 15000))
        << name << ": the list did not close";
    processEventsFor(5);
}

void resetProgramFiles(Heartbeat heartbeat) {
    for (const char* name :
         {"cfg/mainwindowWidgetSetting.wsr", "cfg/commSelectSetting.wsr", "cfg/searchMode.wsr",
          "cfg/note.txt", "cfg/publisher.cfg", "cfg/app.ico", "cfg/MathDeviceSelectDlg.wsr",
          "cfg/FilePathReserve.wsr"}) {
        QFile::remove(QString::fromLatin1(name));
    }
    // clear() has to come before the heartbeat is written, or it would wipe that key too. The
    // final sync() brings the file up to date for whoever reads it next.
    systemSettings()->clear();
    if (heartbeat == Heartbeat::Off) {
        systemSettings()->setValue(QStringLiteral("connection/heartbeat"), QStringLiteral("false"));
    }
    systemSettings()->sync();
}

void setProgramSetting(const QString& key, const QString& value) {
    systemSettings()->setValue(key, value);
    // Written out at once, not at some later turn of the event loop, so a window built next finds
    // the value in the file.
    systemSettings()->sync();
}

void resetDeviceGroup() {
    ZRQVDeviceGroup* group = currentDevice();
    group->currentDeviceId.store(-1);
    group->deviceIds.clear();
    group->names.clear();
    group->mathMode = 0;
}

void bindSearchToSimulator(ZRQVSearchModeDlg* dialog) {
    widgetOf<QComboBox>(dialog, "m_pCbxLocalAddrBindType")->setCurrentIndex(1);
    const QStringList octets =
        QString::fromStdString(AppSimulatorSession::shared().bindAddressText())
            .split(QLatin1Char('.'));
    const auto edits = widgetOf<KVIPAddrWidget>(dialog, "m_pIpwgtLocalAddr")->editWidgets();
    for (int i = 0; i < 4 && i < edits.size(); ++i) {
        qobject_cast<QLineEdit*>(edits[i])->setText(octets.value(i));
    }
}

namespace {

// current is Chinese exactly when translator is null. qtTranslator may be null for any language.
struct LanguageState {
    Language current = Language::Chinese;
    std::unique_ptr<QTranslator> translator;
    // Qt's own catalogue for the same language, as the program installs it at start.
    std::unique_ptr<QTranslator> qtTranslator;
};

LanguageState& languageState() {
    // Built on first use and kept until exit, so a language set by one case stays in force for the
    // next.
    static LanguageState state;
    return state;
}

}  // namespace

bool AppLanguage::set(Language language) {
    LanguageState& state = languageState();
    // The old catalogues go first, so a failed load ends in Chinese and not in the previous
    // language: going from English to a Japanese catalogue that does not load returns false with
    // no translator of either kind installed.
    if (state.translator) {
        QCoreApplication::removeTranslator(state.translator.get());
        state.translator.reset();
    }
    if (state.qtTranslator) {
        QCoreApplication::removeTranslator(state.qtTranslator.get());
        state.qtTranslator.reset();
    }
    state.current = Language::Chinese;
    bool loaded = true;
    if (language != Language::Chinese) {
        auto translator = std::make_unique<QTranslator>();
        loaded = translator->load(language == Language::English
                                      ? QStringLiteral(":/brevanta_en.qm")
                                      : QStringLiteral(":/brevanta_japanese_jv_Java.qm"));
        if (loaded) {
            // The application stores only the pointer, so the translator moves into the state,
            // which keeps it alive while it is installed.
            QCoreApplication::installTranslator(translator.get());
            state.translator = std::move(translator);
            state.current = language;
        }
    }
    if (loaded) {
        // Indexed by the enum value, so the order must follow Language: English is 1 and picks
        // "english".
        const char* names[] = {"chinese", "english", "japanese"};
        const QString qtFile =
            qtTranslationFileForLanguage(QLatin1String(names[static_cast<int>(language)]));
        auto qtTranslator = std::make_unique<QTranslator>();
        // A missing Qt catalogue is no failure; the return value speaks for the program's own
        // catalogue alone.
        if (!qtFile.isEmpty() && qtTranslator->load(qtFile)) {
            QCoreApplication::installTranslator(qtTranslator.get());
            state.qtTranslator = std::move(qtTranslator);
        }
    }
    // Installing and removing send LanguageChange to the application, which passes it on to
    // every widget; deliver whatever that posted before the caller looks at the texts.
    QCoreApplication::processEvents();
    return loaded;
}

Language AppLanguage::current() {
    return languageState().current;
}

QString AppLanguage::suffix(Language language) {
    // Chinese leaves the switch for the common return, which also covers a value outside the enum.
    switch (language) {
        case Language::English:
            return QStringLiteral("en");
        case Language::Japanese:
            return QStringLiteral("ja");
        case Language::Chinese:
            break;
    }
    return QStringLiteral("zh");
}

const std::array<Language, 3>& AppLanguage::all() {
    static const std::array<Language, 3> languages{Language::Chinese, Language::English,
                                                   Language::Japanese};
    return languages;
}

// googletest wants parameter names that are unique and made of letters, digits and underscores, so
// a new language needs a suffix that keeps to this.
std::string languageTestName(const ::testing::TestParamInfo<Language>& info) {
    return AppLanguage::suffix(info.param).toStdString();
}

bool saysNoData(QCustomPlot* plot) {
    for (int i = 0; i < plot->itemCount(); ++i) {
        // Items of other kinds give null here and are skipped; a note that exists but is hidden
        // does not count.
        const auto* note = qobject_cast<QCPItemText*>(plot->item(i));
        if (note != nullptr && note->visible() && note->text() == NoDataNote::noteText()) {
            return true;
        }
    }
    return false;
}

QString touchingTickLabels(const QCPAxis* axis) {
    const QVector<double> ticks = axis->tickVector();
    const QVector<QString> labels = axis->tickVectorLabels();
    const QFontMetrics metrics(axis->tickLabelFont());
    const bool horizontal = axis->orientation() == Qt::Horizontal;
    // The far edge of the label before, in the direction the ticks run. The first label has no
    // predecessor and is not compared.
    double previousEnd = 0.0;
    for (int i = 0; i < ticks.size() && i < labels.size(); ++i) {
        const QRect text = metrics.boundingRect(QRect(), Qt::TextDontClip, labels[i]);
        const double extent = horizontal ? text.width() : text.height();
        const double centre = axis->coordToPixel(ticks[i]);
        // Pixels grow to the right and downwards: a vertical axis's ticks run the other way.
        const double start = horizontal ? centre - extent / 2 : centre + extent / 2;
        const double end = horizontal ? centre + extent / 2 : centre - extent / 2;
        // Horizontal: labels 40 px wide centred at 100 and 130 span 80 to 120 and 110 to 150, and
        // 110 < 120, so they touch. Vertical: labels 12 px high centred at 200 and 190 run from
        // 206 to 194 and from 196 to 184, and 196 > 194, so they touch. Edges that just meet pass.
        // This relies on ascending ticks and an axis that is not reversed.
        if (i > 0 && (horizontal ? start < previousEnd : start > previousEnd)) {
            return QStringLiteral("\"%1\" at %2 reaches \"%3\" at %4 (%5 labels)")
                .arg(labels[i - 1])
                .arg(axis->coordToPixel(ticks[i - 1]))
                .arg(labels[i])
                .arg(centre)
                .arg(ticks.size());
        }
        previousEnd = end;
    }
    return {};
}

QString saveScreenshotTo(QWidget* widget, const QString& folder, const QString& name) {
    // mkpath() also succeeds when the folder exists, so several shots can go into one folder.
    if (widget == nullptr || !QDir().mkpath(folder)) {
        return {};
    }
    QCoreApplication::processEvents();
    const QString path = QDir(folder).absoluteFilePath(name + QStringLiteral(".png"));
    return widget->grab().save(path, "PNG") ? path : QString();
}

QString saveScreenshotOverTo(QWidget* window, QWidget* dialog, const QString& folder,
                             const QString& name) {
    if (window == nullptr || dialog == nullptr || !QDir().mkpath(folder)) {
        return {};
    }
    QCoreApplication::processEvents();
    QPixmap screen = window->grab();
    const QPixmap front = dialog->grab();
    {
        // The painter lives in its own block because it must be finished with the pixmap before
        // that is saved.
        QPainter painter(&screen);
        // A 300 by 200 dialog over an 800 by 600 window gets its corner at (250, 200). A dialog
        // larger than the window gets a negative corner and is cut off at the edges.
        const QPoint corner((screen.width() - front.width()) / 2,
                            (screen.height() - front.height()) / 2);
        // The frame a window manager draws round it, so the dialog stands off the window.
        painter.setPen(QPen(Qt::darkGray, 2));
        // Drawn before the dialog and one pixel outside it, so the dialog covers whatever part of
        // the line reaches inwards.
        painter.drawRect(QRect(corner, front.size()).adjusted(-1, -1, 1, 1));
        painter.drawPixmap(corner, front);
    }
    const QString path = QDir(folder).absoluteFilePath(name + QStringLiteral(".png"));
    return screen.save(path, "PNG") ? path : QString();
}
