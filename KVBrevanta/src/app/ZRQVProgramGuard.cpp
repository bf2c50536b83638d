#include "ZRQVProgramGuard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

#include "KVMessageTitles.h"

QString programGuardName(const QString& key) {
    return QStringLiteral("%1-very-long-variable-name-to-avoid-duplicate-anonymous-app-share-mem")
        .arg(key);
}

QString programGuardPath(const QString& key) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    return QDir(folder).absoluteFilePath(programGuardName(key) + QStringLiteral(".lock"));
}

namespace {

// Takes the lock for the rest of the process: the descriptor is never closed. Not inherited by
// programs this one starts, so they cannot keep the lock after it ends.
bool takeProgramLock(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Without a lock file there is nothing to ask about; the program starts.
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return true;
    }
    ::close(fd);
    return false;
}

}  // namespace

bool checkProgramUniqueness(const QString& key, const QString& question) {
    if (QFile::exists(QStringLiteral("program_uniqueness_check_disable.ini"))) {
        return true;
    }
    if (takeProgramLock(programGuardPath(key))) {
        return true;
    }
    QMessageBox box(QMessageBox::Information, KVMessageTitles::information(), question);
    QPushButton* confirm = box.addButton(QObject::tr("确定"), QMessageBox::ActionRole);
    QPushButton* cancel = box.addButton(QObject::tr("取消"), QMessageBox::ActionRole);
    box.setDefaultButton(confirm);
    // Neither button answers Escape or the window's close button: only a click decides.
    box.setEscapeButton(static_cast<QAbstractButton*>(nullptr));
    box.exec();
    // A copy started anyway runs without the lock.
    return box.clickedButton() != cancel;
}
