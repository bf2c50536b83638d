#pragma once
// Remembered folders of the file dialogs: per purpose key, the folder the operator last chose,
// kept across runs in "cfg/FilePathReserve.wsr". Interface thread only.

#include <QMap>
#include <QString>

class QWidget;

class KVFilePathReserve {
  public:
    // Created and loaded from its file on first use.
    static KVFilePathReserve& instance();

    // Replaces the map by the file's pairs; a missing, unreadable or empty file changes nothing.
    void load();
    // Writes the map (replacing the file only once it is completely written); failures are
    // silent.
    void save();

    // The folder remembered for the key, or the application's folder when none was chosen. An
    // unknown key is added with no folder, so the next save lists it.
    QString getPath(const QString& key);
    // Remembers the folder that holds the chosen file; an empty path stores nothing.
    bool rememberFolder(const QString& key, const QString& chosenFilePath);
    // Where a file or folder dialog for the key opens: the remembered folder while it exists,
    // otherwise the application's folder (not the folder the program happens to run from). Adds
    // no key.
    QString startFolder(const QString& key) const;
    // A folder dialog that starts at startFolder and remembers the chosen folder itself. Empty
    // when cancelled.
    QString chooseFolder(QWidget* parent, const QString& caption, const QString& key);

    // File dialogs that start in startFolder of the key and remember the folder of the choice.
    // Empty when cancelled. The save dialog adds the suffix of the chosen filter to a name typed
    // without one.
    QString chooseOpenFile(QWidget* parent, const QString& caption, const QString& defaultName,
                           const QString& filter, const QString& key);
    QString chooseSaveFile(QWidget* parent, const QString& caption, const QString& defaultName,
                           const QString& filter, const QString& key);
    // A save dialog proposing prefix + the current local time in timeFormat.
    QString chooseSaveFileWithStamp(const QString& key, const QString& prefix,
                                    const QString& timeFormat, const QString& filter);

    // The suffix of a name filter's first pattern ("PNG(*.png)" -> "png"), empty for "*" alone.
    static QString filterSuffix(const QString& nameFilter);

    // Key -> folder; callers may assign entries directly.
    QMap<QString, QString> folders;
    QString filePath = QStringLiteral("cfg/FilePathReserve.wsr");

  private:
    KVFilePathReserve() = default;
};
