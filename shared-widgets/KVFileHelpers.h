#pragma once
// File helpers shared by the persistence classes: folder creation, shared file handles and
// QDataStream string lists.

#include <QFile>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include "WholeLineFile.h"

// True when the file exists; otherwise creates the missing folder of its absolute path (with all
// parents) and returns false. A failed creation shows up later, when the file cannot be opened.
bool checkFileAndMakeDir(const QString& filePath);

void ensureParentDir(const QString& filePath);

// Null for an empty path or a file that does not open. Opening for writing creates the folder.
QSharedPointer<QFile> openSharedFile(const QString& path, QIODevice::OpenMode mode);

// The strings of a QDataStream file; empty when the file does not open, is empty, or its first
// string is not the given header (a header of "" is not checked and the first string is kept).
QStringList readStringList(const QString& path, const QString& header);

// Writes the text as UTF-8; false once the file has failed (see WholeLineFile).
bool writeUtf8(WholeLineFile& file, const QString& text);
