/*
 * Fills the bookmarks of a Word template, saves the result and has LibreOffice turn it into a PDF.
 * Filling opens the template, places the entries in order and saves at the end. Conversion runs
 * soffice as a child process with a temporary profile and output folder, waits in a local event
 * loop under a time limit and copies the finished PDF to its target. The combined call joins the
 * two through an intermediate .docx. Filling and converting report failure by returning false,
 * with a message for callers that pass an error string.
 */
#include "WordReportWriter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <memory>

#include <unistd.h>

#include "KVFileHelpers.h"
#include "WordDocument.h"

namespace {

constexpr int kDefaultConversionLimitMs = 120000;

void setError(QString* error, const QString& message) {
    // Logged even when the caller passes no error string, so the reason is not lost.
    qWarning().noquote() << message;
    if (error != nullptr) {
        *error = message;
    }
}

// LibreOffice starts helper processes of its own; in a process group of its own, a run that
// exceeds its limit is ended with all of them.
class ConverterProcess : public QProcess {
  protected:
    // Runs in the child before the program is started. The child becomes leader of a new group
    // whose id equals its pid, which killProcessGroup relies on.
    void setupChildProcess() override { ::setpgid(0, 0); }
};

// pid as it was at the start: a finished QProcess reports 0, and kill(0) would hit our own group.
void killProcessGroup(qint64 pid) {
    // A negative number addresses a whole group. The test also excludes 1, since kill(-1) would
    // signal every process this user may signal.
    if (pid > 1) {
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
    }
}

QString converterProgram() {
    const QString configured = qEnvironmentVariable("BREVANTA_SOFFICE");
    if (!configured.isEmpty()) {
        // A configured path that is not executable gives an empty result; the search path is not
        // tried in its place.
        return QFileInfo(configured).isExecutable() ? configured : QString();
    }
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

int conversionLimitMs() {
    bool ok = false;
    const int limit = qEnvironmentVariableIntValue("BREVANTA_SOFFICE_TIMEOUT_MS", &ok);
    // Unset, unreadable, zero or negative values fall back to 120000 ms, while "30000" gives 30
    // seconds.
    return ok && limit > 0 ? limit : kDefaultConversionLimitMs;
}

}  // namespace

// A null document and an unknown bookmark both give false; an empty text does not.
bool setBookmarkText(WordDocument* document, const QString& bookmark, const QString& text) {
    if (document == nullptr || !document->setBookmarkText(bookmark, text)) {
        return false;
    }
    qDebug().noquote() << "word mark: " << bookmark;
    return true;
}

bool insertBookmarkPicture(WordDocument* document, const QString& bookmark,
                           const QString& picturePath) {
    bool missing = false;
    if (document == nullptr || !document->insertBookmarkPicture(
                                   bookmark, QFileInfo(picturePath).absoluteFilePath(), &missing)) {
        return false;
    }
    // An unreadable picture is logged and still counts as placed, so it does not stop a report. A
    // bookmark that does not exist does.
    if (missing) {
        qDebug().noquote() << "picture not readable, bookmark left empty:" << picturePath;
    }
    return true;
}

bool saveDocumentAs(WordDocument* document, const QString& path, QString* error) {
    if (document == nullptr) {
        return false;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QString message;
    if (!document->saveAs(absolute, &message)) {
        setError(error, message);
        return false;
    }
    return true;
}

bool fillWordTemplate(const QString& templatePath, const QVector<WordBookmarkEntry>& entries,
                      const QString& outputPath, QString* error) {
    ensureParentDir(outputPath);
    // A path starting with ':' names a Qt resource and is passed on as it is; other paths are
    // resolved against the current directory.
    const QString source =
        templatePath.startsWith(u':') ? templatePath : QFileInfo(templatePath).absoluteFilePath();
    QString message;
    const std::unique_ptr<WordDocument> document = WordDocument::open(source, &message);
    if (!document) {
        setError(error, message);
        return false;
    }
    // Each entry replaces what its bookmark holds, so of two texts for the same bookmark the later
    // one remains.
    for (const WordBookmarkEntry& entry : entries) {
        qDebug().noquote() << entry.bookmark;
        const bool placed =
            entry.isPicture != 0
                ? insertBookmarkPicture(document.get(), entry.bookmark, entry.content)
                : setBookmarkText(document.get(), entry.bookmark, entry.content);
        // The first entry without a bookmark ends the run. Saving comes after the loop, so no
        // partly filled document is written.
        if (!placed) {
            setError(error, QCoreApplication::translate("WordReportWriter", "模板%1中没有书签%2")
                                .arg(templatePath, entry.bookmark));
            return false;
        }
    }
    return saveDocumentAs(document.get(), outputPath, error);
}

// The target is touched at the very end, after LibreOffice has ended well and its file was found.
// A missing program, a timeout or a failed conversion leaves an earlier PDF in place.
bool convertWordToPdf(const QString& docxPath, const QString& pdfPath, QString* error) {
    const QFileInfo docx(docxPath);
    if (!docx.exists()) {
        setError(error,
                 QCoreApplication::translate("WordReportWriter", "文档%1不存在").arg(docxPath));
        return false;
    }
    const QString program = converterProgram();
    if (program.isEmpty()) {
        std::printf("word document create failed\n");
        setError(error, QCoreApplication::translate("WordReportWriter",
                                                    "未找到LibreOffice（soffice），无法生成PDF"));
        return false;
    }
    const QString pdf = QFileInfo(pdfPath).absoluteFilePath();
    ensureParentDir(pdf);

    // A profile of its own per run: parallel runs and a first run of a new user never collide.
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/brevanta-pdf-XXXXXX"));
    if (!work.isValid()) {
        setError(error, QCoreApplication::translate("WordReportWriter", "无法创建临时文件夹"));
        return false;
    }
    const QString profile = work.filePath(QStringLiteral("profile"));
    // Both folders are removed with work when the function returns, so the PDF has to be copied
    // out before that.
    const QString outDir = work.filePath(QStringLiteral("out"));
    QDir().mkpath(outDir);

    ConverterProcess process;
    process.setProgram(program);
    // The profile option takes a URL, so the path is encoded; a space in it becomes %20.
    process.setArguments({QStringLiteral("-env:UserInstallation=") +
                              QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded),
                          QStringLiteral("--headless"), QStringLiteral("--norestore"),
                          QStringLiteral("--nologo"), QStringLiteral("--nolockcheck"),
                          QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                          QStringLiteral("--outdir"), outDir, docx.absoluteFilePath()});
    // Joins error output to normal output, so the message for a failed run can quote both.
    process.setProcessChannelMode(QProcess::MergedChannels);

    const int limitMs = conversionLimitMs();
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    // A crash is followed by finished, which ends the loop already. A failed start is not, so it
    // needs its own way out.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            loop.quit();
        }
    });
    process.start();
    // Blocks for up to 10 seconds; the limit for the conversion itself begins afterwards.
    if (!process.waitForStarted(10000)) {
        std::printf("Create PDF File Failed\n");
        setError(error, QCoreApplication::translate("WordReportWriter", "无法启动LibreOffice：%1")
                            .arg(process.errorString()));
        return false;
    }
    // Kept now, because both group kills below happen when the process may already be over.
    const qint64 pid = process.processId();
    limit.start(limitMs);
    // The process may have ended before this point. Its finished signal would then be past, and
    // the loop would sit until the time limit.
    if (process.state() != QProcess::NotRunning) {
        // Repaints go on; input waits, so no second report starts meanwhile.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (timedOut) {
        // The group goes first, helpers included. The wait then lets QProcess collect the ended
        // child before the object is destroyed.
        killProcessGroup(pid);
        process.kill();
        process.waitForFinished(5000);
        std::printf("Create PDF File Failed\n");
        setError(error, QCoreApplication::translate("WordReportWriter",
                                                    "LibreOffice在%1秒内未完成PDF转换，已终止")
                            .arg(limitMs / 1000.0));
        return false;
    }
    // Helpers LibreOffice may have left behind go with the group.
    killProcessGroup(pid);
    // LibreOffice names its result after the input without the last suffix: "report.v2.docx" gives
    // "report.v2.pdf".
    const QString output = QDir(outDir).filePath(docx.completeBaseName() + QStringLiteral(".pdf"));
    // An exit code of 0 is not enough on its own; the PDF must also exist.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
        !QFileInfo::exists(output)) {
        std::printf("Create PDF File Failed\n");
        // The message quotes at most the last 300 characters of the output.
        const QString said = QString::fromLocal8Bit(process.readAll()).trimmed();
        setError(
            error,
            QCoreApplication::translate("WordReportWriter", "LibreOffice未能生成PDF（退出码%1）%2")
                .arg(process.exitCode())
                .arg(said.isEmpty() ? QString() : QStringLiteral("：") + said.right(300)));
        return false;
    }
    // QFile::copy does not overwrite, so an earlier PDF has to be removed first.
    QFile::remove(pdf);
    QFile converted(output);
    if (!converted.copy(pdf)) {
        setError(error, QCoreApplication::translate("WordReportWriter", "无法写入文件%1：%2")
                            .arg(pdf, converted.errorString()));
        return false;
    }
    return true;
}

bool fillWordTemplateToPdf(const QString& templatePath, const QVector<WordBookmarkEntry>& entries,
                           const QString& pdfPath, QString* error) {
    // A relative name, which both steps resolve against the current directory.
    const QString temporary = QStringLiteral("test_word_name_anonymous.docx");
    if (!fillWordTemplate(templatePath, entries, temporary, error)) {
        return false;
    }
    const bool converted = convertWordToPdf(temporary, pdfPath, error);
    // Removed whether or not the conversion worked; its result was stored beforehand.
    QFile::remove(temporary);
    return converted;
}
