/*
 * Quotes Qt texts in GoogleTest failure messages, so empty strings and stray spaces show up.
 */
#pragma once
// Readable GoogleTest messages for Qt texts.

#include <QByteArray>
#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.toStdString() << '"';
}
