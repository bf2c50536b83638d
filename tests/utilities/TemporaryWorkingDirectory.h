/*
 * Switches the process into a new temporary directory on construction and back on destruction, so
 * relative paths in a test resolve there. The destructor body leaves the directory before m_dir is
 * destroyed and removes it.
 */
#pragma once
// Runs a test inside a fresh temporary working directory, where "cfg/" files land.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include "QtTestPrinters.h"

class TemporaryWorkingDirectory {
  public:
    TemporaryWorkingDirectory() : m_previous(QDir::currentPath()) {
        if (m_dir.isValid()) {
            QDir::setCurrent(m_dir.path());
        }
    }
    ~TemporaryWorkingDirectory() { QDir::setCurrent(m_previous); }

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }

    // A file that cannot be opened reads as "<missing>", which keeps it distinct from an empty
    // one.
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    static bool write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

  private:
    QTemporaryDir m_dir;
    QString m_previous;
};
