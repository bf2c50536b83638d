#include "KVWidgetStateReserveBinary.h"

#include <QDataStream>
#include <QSaveFile>

#include "KVFileHelpers.h"

QStringList KVWidgetStateReserveBinary::readStates() {
    const QSharedPointer<QFile> file = openFile(QIODevice::ReadOnly);
    if (!file) {
        return {};
    }
    QDataStream in(file.data());
    qint32 signature = 0;
    in >> signature;
    if (in.status() != QDataStream::Ok || signature != kSignature) {
        return {};
    }
    QStringList states;
    while (!in.atEnd()) {
        QString text;
        in >> text;
        states.append(text);
        // A string cut short by the end of the file reads as empty; an odd byte count is refused
        // without being consumed. Either way nothing after it can be read.
        if (in.status() != QDataStream::Ok) {
            break;
        }
    }
    return states;
}

bool KVWidgetStateReserveBinary::save() {
    if (m_widgets.isEmpty() || m_filePath.isEmpty()) {
        return false;
    }
    checkFileAndMakeDir(m_filePath);
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QDataStream out(&file);
    out << kSignature;
    for (const auto& widget : m_widgets) {
        out << valueText(widget.data());
    }
    return out.status() == QDataStream::Ok && file.commit();
}
