#pragma once
// Shared support for the desktop program's window tests.
//
// A test program links it and lets it provide main():
//   brevanta_test(NAME test_x SOURCES test_x.cpp
//                 LIBS apptestsupport zrqvapp zrqvsim Qt5::Test LABELS widgets)
// (name zrqvapp in LIBS as well: that links the compiled translations and icons.)
//
// main() (apptest_main.cpp) runs on the offscreen platform with the program's look: the font
// alias for "黑体" and "等线" is installed before the QApplication, then the program's style and
// font ("黑体", 15 px). The working directory is a fresh temporary folder, because the program
// reads and writes cfg/, log/ and data/ relative to it; the folder is removed at exit. A test
// that defines its own main() in its sources keeps its own (the linker takes it first).
//
// Helpers:
//   waitUntil([&] { return panel.isDeviceConnected(); }, 3000);  // processes events meanwhile
//   AppLanguage::set(Language::English);                          // retranslates open windows
//   saveScreenshot(&dialog, "language_dialog_en");  // <build dir of the test>/screens/<name>.png
//   for (Language language : AppLanguage::all()) { ...AppLanguage::suffix(language)... }
//   resetProgramFiles(Heartbeat::Off); resetDeviceGroup();        // a window as on a new machine
//   widgetOf<QComboBox>(window, "m_pCbxInstallMode");
//   chooseRow(widgetOf<QComboBox>(window, "m_pCbxInstallMode"), 1);   // mouse and keys
// The main window driven as an operator drives it: MainWindowDriver.h.
// The simulator with the program's SDK instance: AppSimulatorSession.h; a suite with its
// controllers connected: ConnectedControllersTest.h. Message boxes recorded and closed:
// MessageBoxCatcher.h. Answers to modal dialogs: ModalAnswer.h, ModalAnswerer.h,
// MathPairingAnswer.h. A case run once per language: PerLanguageTest.h. Another thread writing a
// controller's output-data selection while the writer under test is at it: SelectionWriteOnCue.h.

#include <gtest/gtest.h>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <string>

class QCPAxis;
class QCustomPlot;
class QComboBox;
class QWidget;
class ZRQVSearchModeDlg;

// Polls condition, processing the GUI thread's events between polls, until it holds (true) or
// timeoutMs passed (false).
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);

// Processes events for about milliseconds (queued deliveries, timers, repaints).
void processEventsFor(int milliseconds);

// Gives widget the focus as an operator's click into it does: its window active, the focus taken
// anew even when it had it; returns once it holds the focus (10 s at the most).
void focusAsOperator(QWidget* widget);

// Shows widget as an operator would find it: the tab pages and stacked pages that hold it made
// current (a tab by clicking it), and every scroll area around it scrolled to it.
void bringIntoView(QWidget* widget);

// Picks a row of combo as an operator does: brings it into view, opens its list with the mouse
// and steps to the row with the arrow keys (the keys reach any row, also of a list a screen edge
// moved or shortened, and pass over hidden rows as the operator's keys do), then Return. A row
// the keys cannot reach, or a list that does not open, is a test failure. Returns once the list
// has closed and the slots of the choice have run.
void chooseRow(QComboBox* combo, int row);

// The temporary working directory of the test program (absolute path).
QString appTestWorkingDirectory();

// The child of root named name (an object name from the program's forms), or null.
template <typename T = QWidget>
T* widgetOf(QObject* root, const char* name) {
    return root->findChild<T*>(QString::fromLatin1(name));
}

enum class Heartbeat { AsTheProgramDefaults, Off };
// Removes the files the program's windows read at construction (kept geometry and dialog
// settings, the note, the publisher's settings, the icon) and empties "cfg/qvsys.ini", so a
// window starts as on a new machine. Heartbeat::Off writes the heartbeat off: on a starved
// machine a late beat would count a controller as lost in the middle of a case about something
// else.
void resetProgramFiles(Heartbeat heartbeat = Heartbeat::AsTheProgramDefaults);
// Sets a "cfg/qvsys.ini" key, before a window is built.
void setProgramSetting(const QString& key, const QString& value);

// Empties the process-wide device group (current device, listed devices, names, MATH mode): the
// program has one window, the tests one per case, and each starts as a new run of the program.
void resetDeviceGroup();

// Sets the search-mode dialog to bind the local address of the shared simulator session, so a
// search reaches the simulator's loopback network only.
void bindSearchToSimulator(ZRQVSearchModeDlg* dialog);

enum class Language { Chinese, English, Japanese };

// The interface language of the running test program: installs the English or Japanese
// catalogue (":/brevanta_en.qm", ":/brevanta_japanese_jv_Java.qm") or none for Chinese, and Qt's
// own catalogue of the language as the program does at start (none for English); every open
// widget then gets its LanguageChange event. Starts as Chinese.
class AppLanguage {
  public:
    // False when the catalogue could not be loaded (the interface then stays Chinese).
    static bool set(Language language);
    static Language current();
    // "zh", "en", "ja": for screenshot names.
    static QString suffix(Language language);
    static const std::array<Language, 3>& all();
};

// The name of a test run once per language (::testing::ValuesIn(AppLanguage::all())): the
// language's suffix.
std::string languageTestName(const ::testing::TestParamInfo<Language>& info);

// The tick labels of an axis as its last layout placed them, each centred on its tick and
// measured with the axis's tick label font: the first two whose texts reach into each other,
// described, or an empty text when every label stands apart from its neighbours.
QString touchingTickLabels(const QCPAxis* axis);

// Whether the plot shows the main window's note that its data does not come ("无数据" in the
// language shown).
bool saysNoData(QCustomPlot* plot);

// Renders widget (shown and laid out by the caller) into folder/<name>.png, creating the folder.
// Returns the path written, empty on failure.
QString saveScreenshotTo(QWidget* widget, const QString& folder, const QString& name);
// A dialog as it shows over the window behind it (both shown by the caller): the window rendered,
// the dialog drawn over it centred, as the program places its dialogs. Into folder/<name>.png.
QString saveScreenshotOverTo(QWidget* window, QWidget* dialog, const QString& folder,
                             const QString& name);

#ifdef APPTEST_SCREENS_DIR
// Into the screens folder of the calling test's build folder.
inline QString saveScreenshot(QWidget* widget, const QString& name) {
    return saveScreenshotTo(widget, QStringLiteral(APPTEST_SCREENS_DIR), name);
}
inline QString saveScreenshotOver(QWidget* window, QWidget* dialog, const QString& name) {
    return saveScreenshotOverTo(window, dialog, QStringLiteral(APPTEST_SCREENS_DIR), name);
}
#endif
