/*
 * Start-up helpers run one after another: allocator bounds and high-DPI attributes before the
 * application object exists, then font, translators and log. Both translator installers read the
 * same stored language and turn it into a catalogue path, where an empty path means that nothing
 * is installed. Once the message handler is in place Qt's messages go to the file logger, and the
 * last step stays in the event loop until the program ends.
 */
#include "ZRQVStartup.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QSettings>
#include <QStyleFactory>
#include <QTranslator>

#include <malloc.h>

#include "FileLogger.h"
#include "ZRQVCommSelectDlg.h"
#include "ZRQVMainWindow.h"

namespace {

QString storedLanguage(QSettings* settings) {
    return settings->value(QStringLiteral("language/type"), QStringLiteral("chinese")).toString();
}

}  // namespace

void fixAllocatorMapThreshold() {
    mallopt(M_MMAP_THRESHOLD, kAllocatorMapBytes);
    // With the bound at 1 MiB this is 2 MiB of free memory at the heap's top.
    mallopt(M_TRIM_THRESHOLD, 2 * kAllocatorMapBytes);
}

void setHighDpiAttributes() {
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

void applyApplicationLook() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    QFont font = QApplication::font();
    font.setFamily(QStringLiteral("黑体"));
    font.setPixelSize(15);
    QApplication::setFont(font);
}

QString translationFileForLanguage(const QString& languageType) {
    const QString language = languageType.toLower();
    if (language == QLatin1String("english")) {
        return QStringLiteral(":/brevanta_en.qm");
    }
    if (language == QLatin1String("japanese")) {
        return QStringLiteral(":/brevanta_japanese_jv_Java.qm");
    }
    return {};
}

bool installLanguageTranslator(QTranslator* translator, QSettings* settings) {
    const QString file = translationFileForLanguage(storedLanguage(settings));
    if (file.isEmpty()) {
        return false;
    }
    (void)translator->load(file);
    // The application does not take ownership: the caller keeps the translator alive while texts
    // are looked up.
    QCoreApplication::installTranslator(translator);
    return true;
}

QString qtTranslationFileForLanguage(const QString& languageType) {
    const QString language = languageType.toLower();
    if (language == QLatin1String("english")) {
        return {};
    }
    const QString file = language == QLatin1String("japanese") ? QStringLiteral("qtbase_ja.qm")
                                                               : QStringLiteral("qtbase_zh_CN.qm");
    return QDir(QLibraryInfo::location(QLibraryInfo::TranslationsPath)).filePath(file);
}

bool installQtTranslator(QTranslator* translator, QSettings* settings) {
    const QString file = qtTranslationFileForLanguage(storedLanguage(settings));
    // Unlike installLanguageTranslator, a failed load ends here with nothing installed.
    if (file.isEmpty() || !translator->load(file)) {
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

QString logFileNameAt(const QDateTime& time) {
    // The name stops at the hour, so starts at 14:05 and 14:59 of one day share a file.
    return QStringLiteral("./log/ZRE-%1.log").arg(time.toString(QStringLiteral("yyyy-MM-dd-hh")));
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    FileLogger::instance()->write(type, context, message);
}

void ensureFileDir(const QString& filePath) {
    const QFileInfo file(filePath);
    if (file.exists()) {
        return;
    }
    // A relative path is resolved against the working directory.
    const QString folder = file.absolutePath();
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
    }
}

int runMainWindow() {
    // On the stack: the destructor, which writes the window's settings, runs as soon as the loop
    // has ended. The loop ends when the last window closes, and the main window's close hides
    // every other window of the program first.
    ZRQVMainWindow window;
    // The first show may accept the dialog at once, before the event loop has started.
    window.commSelectDlg()->show();
    return QApplication::exec();
}
