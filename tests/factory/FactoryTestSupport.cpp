/*
 * Drives modal dialogs and reads back generated files so that tests can check both without help
 * from the code that produced them. The two answerers poll on a 20 ms timer: a modal dialog blocks
 * the test in its own event loop, and the timer still fires there, finds the active modal widget
 * and sends it mouse or key events. An answerer therefore has to exist before the action that
 * opens the dialog. The readers report failure through an empty or null result rather than an
 * error.
 */
#include "FactoryTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

MessageBoxAnswerer::MessageBoxAnswerer(std::function<QAbstractButton*(QMessageBox*)> chooser)
    : m_chooser(std::move(chooser)) {
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxAnswerer::poll);
    m_timer.start(20);
}

// The text is captured by value, so the returned chooser may outlive the argument. The match is
// exact, including case and any mnemonic ampersand; without a match it returns null and poll()
// falls back to the box's first button.
std::function<QAbstractButton*(QMessageBox*)> MessageBoxAnswerer::pressing(
    const QString& buttonText) {
    return [buttonText](QMessageBox* box) -> QAbstractButton* {
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == buttonText) {
                return button;
            }
        }
        return nullptr;
    };
}

void MessageBoxAnswerer::poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) {
        return;
    }
    // Title and text are recorded before the click, because the click normally ends the box. A box
    // that stays open is recorded again at the next tick, so count() equals the number of boxes
    // only when each closes at once.
    titles.append(box->windowTitle());
    texts.append(box->text());
    QAbstractButton* button = m_chooser ? m_chooser(box) : nullptr;
    if (button == nullptr && !box->buttons().isEmpty()) {
        button = box->buttons().first();
    }
    if (button != nullptr) {
        QTest::mouseClick(button, Qt::LeftButton);
    }
}

#include <QDomDocument>
#include <QFile>
#include <QProcess>

#include <zip.h>

// Names are compared exactly, folder included. A part that cannot be read to its full size comes
// back empty instead of cut short.
QByteArray readZipPart(const QString& packagePath, const QString& partName) {
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(packagePath).constData(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
        return {};
    }
    QByteArray data;
    zip_stat_t stat;
    if (zip_stat(archive, partName.toUtf8().constData(), 0, &stat) == 0) {
        zip_file_t* file = zip_fopen(archive, partName.toUtf8().constData(), 0);
        if (file != nullptr) {
            data.resize(static_cast<int>(stat.size));
            if (zip_fread(file, data.data(), stat.size) != static_cast<zip_int64_t>(stat.size)) {
                data.clear();
            }
            zip_fclose(file);
        }
    }
    // Discarding closes the archive without writing anything back, which is enough for a read-only
    // open.
    zip_discard(archive);
    return data;
}

QStringList zipPartNames(const QString& packagePath) {
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(packagePath).constData(), ZIP_RDONLY, &error);
    QStringList names;
    if (archive == nullptr) {
        return names;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        names.append(QString::fromUtf8(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0)));
    }
    zip_discard(archive);
    return names;
}

QString bookmarkText(const QDomDocument& document, const QString& name) {
    const QString w =
        QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
    // Copies of a QDomDocument share one tree, so this only gives a non-const handle for the
    // lookup.
    QDomDocument handle = document;
    const QDomNodeList starts = handle.elementsByTagNameNS(w, QStringLiteral("bookmarkStart"));
    for (int i = 0; i < starts.size(); ++i) {
        const QDomElement start = starts.at(i).toElement();
        if (start.attributeNS(w, QStringLiteral("name")) != name) {
            continue;
        }
        const QString id = start.attributeNS(w, QStringLiteral("id"));
        QString text(QLatin1String(""));
        // Only siblings of the start mark are walked, and only their direct children are read. A
        // bookmark whose end lies under another parent yields the text up to the last sibling.
        for (QDomNode n = start.nextSibling(); !n.isNull(); n = n.nextSibling()) {
            const QDomElement e = n.toElement();
            if (e.localName() == QStringLiteral("bookmarkEnd") &&
                e.attributeNS(w, QStringLiteral("id")) == id) {
                break;
            }
            for (QDomNode c = e.firstChild(); !c.isNull(); c = c.nextSibling()) {
                const QDomElement part = c.toElement();
                if (part.localName() == QStringLiteral("t")) {
                    text += part.text();
                } else if (part.localName() == QStringLiteral("br")) {
                    text += u'\n';
                }
            }
        }
        return text;
    }
    return QString();
}

QString pdfText(const QString& pdfPath) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), pdfPath, QStringLiteral("-")});
    // This is also false when pdftotext cannot be started, so a missing program gives the same
    // null result as a failed conversion.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

#include <QFileDialog>
#include <QLineEdit>

FileDialogAnswerer::FileDialogAnswerer(const QString& text) : m_text(text) {
    connect(&m_timer, &QTimer::timeout, this, &FileDialogAnswerer::poll);
    m_timer.start(20);
}

// The timer keeps running, so later dialogs get the same answer while this object lives. The
// counter goes up per tick that finds a visible dialog, before the field is looked up.
void FileDialogAnswerer::poll() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) {
        return;
    }
    ++answered;
    if (m_text.isEmpty()) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        return;
    }
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (edit == nullptr) {
        return;
    }
    edit->setFocus();
    // Selecting everything first makes the typed text replace a suggested name instead of
    // extending it.
    edit->selectAll();
    QTest::keyClicks(edit, m_text);
    QTest::keyClick(edit, Qt::Key_Return);
}
