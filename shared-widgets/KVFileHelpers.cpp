/*
 * Prepares folders, opens files behind shared handles, reads lists of strings and writes UTF-8
 * text. readStringList gets its handle from openSharedFile, which calls checkFileAndMakeDir first
 * when the mode includes writing. Failures reach the caller as a null handle, an empty list or
 * false.
 */
#include "KVFileHelpers.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>

bool checkFileAndMakeDir(const QString& filePath) {
    const QFileInfo info(filePath);
    if (info.exists()) {
        return true;
    }
    const QString folder = info.absolutePath();
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
    }
    return false;
}

void ensureParentDir(const QString& filePath) {
    checkFileAndMakeDir(filePath);
}

QSharedPointer<QFile> openSharedFile(const QString& path, QIODevice::OpenMode mode) {
    if (path.isEmpty()) {
        return {};
    }
    // ReadWrite contains the WriteOnly bit, so it creates the folder too; a plain read leaves the
    // disk as it is.
    if (mode & QIODevice::WriteOnly) {
        checkFileAndMakeDir(path);
    }
    auto file = QSharedPointer<QFile>::create(path);
    if (!file->open(mode)) {
        return {};
    }
    return file;
}

QStringList readStringList(const QString& path, const QString& header) {
    const QSharedPointer<QFile> file = openSharedFile(path, QIODevice::ReadOnly);
    if (!file) {
        return {};
    }
    QDataStream in(file.data());
    if (in.atEnd()) {
        return {};
    }
    if (!header.isEmpty()) {
        QString first;
        in >> first;
        // The header has been consumed by now, so the returned list starts with the string after
        // it.
        if (first != header) {
            return {};
        }
    }
    QStringList strings;
    while (!in.atEnd()) {
        QString text;
        in >> text;
        strings.append(text);
        // A string cut short reads as empty and is kept; after it (or after an odd byte count,
        // which Qt refuses without consuming the text) nothing further can be read reliably.
        if (in.status() != QDataStream::Ok) {
            break;
        }
    }
    return strings;
}

bool writeUtf8(WholeLineFile& file, const QString& text) {
    // The byte count, not the character count, goes to the file: "é" is one character but two
    // bytes.
    const QByteArray bytes = text.toUtf8();
    return file.write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}
