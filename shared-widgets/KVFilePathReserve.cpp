/*
 * Keeps one folder per key, opens file dialogs there and stores the folder of an accepted choice.
 * The first call of instance() fills the map from a flat list of alternating keys and folders. The
 * choosers read the map through startFolder and update it through rememberFolder or directly. They
 * change memory only, so a choice outlives the program only if save() runs afterwards.
 */
#include "KVFilePathReserve.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QObject>
#include <QRegularExpression>
#include <QSaveFile>

#include "KVFileHelpers.h"

KVFilePathReserve& KVFilePathReserve::instance() {
    // The lambda runs once, as part of initialising the static, so no caller gets the object
    // before load() has run. It is never deleted and so stays usable while other statics are
    // destroyed.
    static KVFilePathReserve* reserve = [] {
        auto* created = new KVFilePathReserve;
        created->load();
        return created;
    }();
    return *reserve;
}

void KVFilePathReserve::load() {
    // The empty header switches the header check off, because the first string here is already a
    // key.
    const QStringList strings = readStringList(filePath, QString());
    if (strings.isEmpty()) {
        return;
    }
    folders.clear();
    // Strings pair up as key, folder: "a", "/x", "b" gives a -> "/x" and b -> "". When a key
    // occurs twice, the later pair wins.
    for (int i = 0; i < strings.size(); i += 2) {
        folders.insert(strings[i], i + 1 < strings.size() ? strings[i + 1] : QString(""));
    }
}

void KVFilePathReserve::save() {
    ensureParentDir(filePath);
    // The old file stays until the new one is complete, so a crash mid-save loses nothing.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    QDataStream out(&file);
    // Key before folder is the order load() relies on; a change here must be made there too.
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
        out << it.key() << it.value();
    }
    file.commit();
}

QString KVFilePathReserve::getPath(const QString& key) {
    auto it = folders.find(key);
    if (it == folders.end()) {
        it = folders.insert(key, QString());
    }
    // Unlike startFolder, this does not test whether the remembered folder still exists.
    return it->isEmpty() ? QCoreApplication::applicationDirPath() : *it;
}

bool KVFilePathReserve::rememberFolder(const QString& key, const QString& chosenFilePath) {
    if (chosenFilePath.isEmpty()) {
        return false;
    }
    // Drops the last path component: "/data/run/a.csv" stores "/data/run".
    folders[key] = QFileInfo(chosenFilePath).absolutePath();
    return true;
}

QString KVFilePathReserve::startFolder(const QString& key) const {
    // value() leaves the map alone on an unknown key, where operator[] would add an entry.
    const QString folder = folders.value(key);
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        return folder;
    }
    return QCoreApplication::applicationDirPath();
}

QString KVFilePathReserve::chooseFolder(QWidget* parent, const QString& caption,
                                        const QString& key) {
    const QString folder = QFileDialog::getExistingDirectory(parent, caption, startFolder(key),
                                                             QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty()) {
        // Stored directly, since rememberFolder would strip the last component and keep the parent
        // of the chosen folder.
        folders[key] = folder;
    }
    return folder;
}

QString KVFilePathReserve::chooseOpenFile(QWidget* parent, const QString& caption,
                                          const QString& defaultName, const QString& filter,
                                          const QString& key) {
    const QString path = QFileDialog::getOpenFileName(
        parent, caption, QDir(startFolder(key)).filePath(defaultName), filter);
    // A cancelled dialog gives an empty path, which leaves the earlier folder of this key in
    // place.
    rememberFolder(key, path);
    return path;
}

QString KVFilePathReserve::chooseSaveFile(QWidget* parent, const QString& caption,
                                          const QString& defaultName, const QString& filter,
                                          const QString& key) {
    QFileDialog dialog(parent, caption, QDir(startFolder(key)).filePath(defaultName), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Qt's own dialog (Linux without a platform theme) takes a name typed without a suffix as
    // it is, unlike the native dialogs of other systems; the suffix of the chosen type is added
    // before the overwrite question, so that asks about the file that will be written.
    const auto followFilter = [&dialog](const QString& chosen) {
        dialog.setDefaultSuffix(filterSuffix(chosen));
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, followFilter);
    // filterSelected reports only later changes by the user, so the filter selected at the start
    // has to be applied by hand.
    followFilter(dialog.selectedNameFilter());
    QString path;
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        path = dialog.selectedFiles().constFirst();
    }
    rememberFolder(key, path);
    return path;
}

QString KVFilePathReserve::filterSuffix(const QString& nameFilter) {
    // Takes the first "*." followed by word characters: "Images(*.png *.jpg)" gives "png", while
    // "All(*.*)" does not match and gives no suffix.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(nameFilter);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString KVFilePathReserve::chooseSaveFileWithStamp(const QString& key, const QString& prefix,
                                                   const QString& timeFormat,
                                                   const QString& filter) {
    // Both values are filled in with one arg() call, so a "%2" inside the prefix stays literal.
    // Prefix "run_" with format "yyyyMMdd" proposes a name such as "run_20240131".
    const QString defaultName =
        QStringLiteral("%1%2").arg(prefix, QDateTime::currentDateTime().toString(timeFormat));
    return chooseSaveFile(nullptr, QObject::tr("获取文件路径"), defaultName, filter, key);
}
