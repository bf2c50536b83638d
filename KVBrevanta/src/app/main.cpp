// Start-up of the desktop program: crash report, look, language, log file, single-instance
// guard, then the main window behind the communication-select dialog.

#include <QApplication>
#include <QDateTime>
#include <QTranslator>

#include <memory>

#include "FileLogger.h"
#include "KVFontAlias.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVCrashReport.h"
#include "ZRQVProgramGuard.h"
#include "ZRQVStartup.h"

int main(int argc, char* argv[]) {
    fixAllocatorMapThreshold();
    installCrashReport();
    setHighDpiAttributes();
    // The forms' fonts "黑体" and "等线" render with a CJK font; fontconfig reads its
    // configuration once, before the first font is looked up.
    KVFontAlias::installNextToExecutable();
    auto application = std::make_unique<QApplication>(argc, argv);
    applyApplicationLook();

    auto translator = std::make_unique<QTranslator>();
    installLanguageTranslator(translator.get(), systemSettings());
    // Standard buttons and file dialogs come from Qt's catalogue, in the same language.
    auto qtTranslator = std::make_unique<QTranslator>();
    installQtTranslator(qtTranslator.get(), systemSettings());

    const QString logFile = logFileNameAt(QDateTime::currentDateTime());
    FileLogger* logger = FileLogger::instance();
    logger->setMinLevel(0);
    if (!logFile.isEmpty()) {
        logger->setFilePath(logFile);
        ensureFileDir(logFile);
    }
    qInstallMessageHandler(messageHandler);

    if (!checkProgramUniqueness(QStringLiteral("Kelvaroth-Brevanta"),
                                QObject::tr("已有相同软件被打开,是否继续打开？"))) {
        return 0;
    }

    const int exitCode = runMainWindow();
    qtTranslator.reset();
    translator.reset();
    application.reset();
    return exitCode;
}
