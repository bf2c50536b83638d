#include "KVFileWriteFailure.h"

#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include "KVMessageSink.h"
#include "KVMessageTitles.h"

namespace {

// Writers that fail for one cause find it at slightly different moments (each at its own next
// write); this long, the first failure waits for the others to join it.
constexpr int kGatherMs = 300;

// The failures of one window: those waiting for their box and the box open with its own.
// A child of the window, so it goes with it.
class FailureGatherer : public QObject {
  public:
    explicit FailureGatherer(QWidget* window) : QObject(window), m_window(window) {}

    static FailureGatherer* of(QWidget* window) {
        for (QObject* child : window->children()) {
            if (auto* gatherer = dynamic_cast<FailureGatherer*>(child)) {
                return gatherer;
            }
        }
        return new FailureGatherer(window);
    }

    void add(const QString& text) {
        // A box the operator has not closed yet takes the failure in.
        if (m_box && m_box->isVisible()) {
            m_shown.append(text);
            m_box->setText(KVFileWriteFailure::boxText(m_shown));
            return;
        }
        m_waiting.append(text);
        if (!m_scheduled) {
            m_scheduled = true;
            QTimer::singleShot(kGatherMs, this, [this] { open(); });
        }
    }

  private:
    void open() {
        m_scheduled = false;
        if (m_box && m_box->isVisible()) {
            m_shown.append(m_waiting);
            m_box->setText(KVFileWriteFailure::boxText(m_shown));
        } else {
            m_shown = m_waiting;
            m_box =
                new QMessageBox(QMessageBox::Warning, KVMessageTitles::warning(),
                                KVFileWriteFailure::boxText(m_shown), QMessageBox::Ok, m_window);
            m_box->setAttribute(Qt::WA_DeleteOnClose);
            m_box->open();
        }
        m_waiting.clear();
    }

    QWidget* m_window;
    QStringList m_waiting;
    QStringList m_shown;
    QPointer<QMessageBox> m_box;
    bool m_scheduled = false;
};

}  // namespace

QString KVFileWriteFailure::text(const QString& path, const QString& reason, qint64 rows) {
    if (rows < 0) {
        return tr("文件%1写入失败：%2").arg(path, reason);
    }
    return tr("文件%1写入失败：%2。文件保留%3行完整数据").arg(path, reason).arg(rows);
}

QString KVFileWriteFailure::recordingText(const QString& path, const QString& reason, qint64 rows) {
    return tr("文件%1写入失败：%2。该文件停止记录，保留%3行完整数据").arg(path, reason).arg(rows);
}

void KVFileWriteFailure::report(QWidget* parent, const QString& text, const QString& tag) {
    KVMessageSink::instance().log(text, KVMessageSink::Level::Warning, tag);
    showBox(parent, text);
}

void KVFileWriteFailure::showBox(QWidget* parent, const QString& text) {
    if (parent == nullptr) {
        // Nothing to gather under: a box of its own.
        auto* box = new QMessageBox(QMessageBox::Warning, KVMessageTitles::warning(), text,
                                    QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    FailureGatherer::of(parent)->add(text);
}

QString KVFileWriteFailure::boxText(const QStringList& failures) {
    if (failures.size() == 1) {
        return failures.first();
    }
    return tr("%1个文件出错：").arg(failures.size()) + QStringLiteral("\n\n") +
           failures.join(QLatin1Char('\n'));
}

QString KVFileWriteFailure::reason(int error) {
    // The system's texts are English whatever the interface language: the reasons an operator
    // meets most are worded in the interface's language, the rare ones stay the system's.
    switch (error) {
        case ENOENT:
            return tr("文件夹不存在");
        case ENOTDIR:
            return tr("路径中有一项不是文件夹");
        case EACCES:
        case EPERM:
            return tr("没有写入权限");
        case ENOSPC:
            return tr("磁盘已满");
        default:
            return QString::fromLocal8Bit(std::strerror(error));
    }
}
