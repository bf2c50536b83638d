#include "KVFileWriteFailure.h"

#include <QMessageBox>

#include <cstring>

#include "KVMessageSink.h"

QString KVFileWriteFailure::text(const QString& path, const QString& reason, qint64 rows) {
    if (rows < 0) {
        return tr("文件%1写入失败：%2").arg(path, reason);
    }
    return tr("文件%1写入失败：%2。文件保留%3行完整数据").arg(path, reason).arg(rows);
}

QString KVFileWriteFailure::recordingText(const QString& path, const QString& reason, qint64 rows) {
    return tr("文件%1写入失败：%2。该文件停止记录，保留%3行完整数据").arg(path, reason).arg(rows);
}

void KVFileWriteFailure::report(QWidget* parent, const QString& text) {
    KVMessageSink::instance().log(text);
    showBox(parent, text);
}

void KVFileWriteFailure::showBox(QWidget* parent, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("warning"), text,
                                QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

QString KVFileWriteFailure::reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}
