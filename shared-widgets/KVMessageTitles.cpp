/*
 * Looks up the box titles on each call, following the installed translator.
 */
#include "KVMessageTitles.h"

#include <QCoreApplication>

QString KVMessageTitles::warning() {
    return QCoreApplication::translate("KVMessageTitles", "警告");
}

QString KVMessageTitles::information() {
    return QCoreApplication::translate("KVMessageTitles", "提示");
}
