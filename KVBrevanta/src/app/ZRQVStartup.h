#pragma once
// The steps of the program's start-up that main() runs in order, kept apart so that tests can
// run them one by one: high-DPI attributes, look, language, log file name, message handler, and
// last the main window with its event loop.

#include <QString>
#include <QtGlobal>

class QDateTime;
class QSettings;
class QTranslator;

// From here on every block of at least kAllocatorMapBytes gets a mapping of its own and gives it
// back when freed; call first, before any thread starts. Left to itself, the allocator raises
// this bound to the size of each mapped block freed (up to 32 MiB), and all later blocks below it
// come from the heaps of the threads that take them: batches taken on a sampling thread and freed
// on others stay there, freed, as memory the process keeps resident. A heap gives the free
// memory at its top back once it exceeds twice the bound, the allocator's own ratio: fixing the
// bound alone would leave that at 128 KiB and give pages back (to take them again) many times a
// second while batches come and go.
void fixAllocatorMapThreshold();
inline constexpr int kAllocatorMapBytes = 1 << 20;

// Fractional scale factors as they are; call before the QApplication exists.
void setHighDpiAttributes();

// Style "fusion" and the application font: the default font, family "黑体", 15 pixels.
void applyApplicationLook();

// The catalogue for a "language/type" value (compared lower-cased): ":/brevanta_en.qm" for
// "english", ":/brevanta_japanese_jv_Java.qm" for "japanese", empty for anything else.
QString translationFileForLanguage(const QString& languageType);

// Reads "language/type" (default "chinese") and, when it names English or Japanese, loads that
// catalogue into translator and installs it (even when loading failed: it then translates
// nothing). Returns whether a translator was installed.
bool installLanguageTranslator(QTranslator* translator, QSettings* settings);

// Qt's own catalogue (standard buttons, file and message dialogs) for a "language/type" value,
// a full path in Qt's translations folder: "qtbase_ja.qm" for Japanese, nothing for English
// (Qt's own language), "qtbase_zh_CN.qm" for Chinese and any other value, the program's source
// language.
QString qtTranslationFileForLanguage(const QString& languageType);

// Reads "language/type" like installLanguageTranslator and installs Qt's own catalogue for it.
// Returns whether one was loaded and installed (false for English, or when the catalogue is not
// there: Qt's dialogs then stay in English).
bool installQtTranslator(QTranslator* translator, QSettings* settings);

// "./log/ZRE-yyyy-MM-dd-hh.log" for the hour of time.
QString logFileNameAt(const QDateTime& time);

// The Qt message handler: every message of every thread goes to FileLogger::instance().
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// Creates the folder of filePath with its missing parents unless the file or the folder exists.
void ensureFileDir(const QString& filePath);

// Builds the main window, shows its communication-select dialog and runs the event loop until the
// program ends. The window is destroyed (its settings written) before the loop's exit code is
// returned.
int runMainWindow();
