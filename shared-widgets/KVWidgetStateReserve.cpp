/*
 * Saves the values of a list of widgets as one UTF-8 text and puts them back. A widget's object
 * name chooses how valueText turns its value into text and how applyState reads it again. Position
 * is the only link between a text and its widget, so widgets must be added in the same order for
 * saving and restoring. What save writes, readStates splits again; collectStates and applyStates
 * make the same round trip in memory.
 */
#include "KVWidgetStateReserve.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSaveFile>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <limits>

#include "KVFileHelpers.h"
#include "KVSharedConstants.h"

namespace {

QString divider() {
    return QString::fromLatin1(KV_WIDGET_STATE_DIVIDER.data(),
                               static_cast<int>(KV_WIDGET_STATE_DIVIDER.size()));
}

QString decimal(double value) {
    return QString::number(value, 'g', 6);
}

// A stored number for an integer box: truncated toward zero, and kept inside int (a text such
// as "1e20" or "nan" must not overflow the conversion).
int truncatedToInt(double value) {
    // Tested first, because NaN fails both comparisons below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    // Only values inside the range of int arrive here: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<int>(value);
}

}  // namespace

void KVWidgetStateReserve::addWidgets(const QList<QWidget*>& widgets) {
    for (QWidget* widget : widgets) {
        m_widgets.append(widget);
    }
}

QList<QWidget*> KVWidgetStateReserve::widgets() const {
    QList<QWidget*> result;
    for (const auto& widget : m_widgets) {
        result.append(widget.data());
    }
    return result;
}

QStringList KVWidgetStateReserve::readStates() {
    const QSharedPointer<QFile> file = openFile(QIODevice::ReadOnly | QIODevice::Text);
    if (!file) {
        return {};
    }
    // Decoded with its size: the byte-array overload stops at the first zero byte.
    const QByteArray bytes = file->readAll();
    // Empty parts are kept because a widget without a value still takes a place; dropping one
    // would shift the later texts to the wrong widgets. Since save ends each value with the
    // divider, three widgets give four parts, the last one empty.
    return QString::fromUtf8(bytes.constData(), bytes.size())
        .split(divider(), Qt::KeepEmptyParts, Qt::CaseSensitive);
}

// The rules are tested in this order and the first whose name test passes decides, even when
// the widget turns out to be of another class.
QString KVWidgetStateReserve::valueText(QWidget* widget) const {
    if (widget == nullptr) {
        return {};
    }
    const QString name = widget->objectName();
    if (name.contains(QLatin1String("m_pLedt"))) {
        auto* edit = qobject_cast<QLineEdit*>(widget);
        return edit ? edit->text() : QString();
    }
    if (name.contains(QLatin1String("m_pTedt"))) {
        auto* edit = qobject_cast<QTextEdit*>(widget);
        return edit ? edit->toPlainText() : QString();
    }
    if (name.contains(QLatin1String("m_pCbx"))) {
        auto* combo = qobject_cast<QComboBox*>(widget);
        // The index is stored, not the entry's text, so reordering the list changes what a stored
        // choice means. No selection is stored as -1, which applyState skips.
        return combo ? QString::number(combo->currentIndex()) : QString();
    }
    if (name.contains(QLatin1String("m_pSbx"))) {
        if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
            return QString::number(spin->value());
        }
        auto* spin = qobject_cast<QDoubleSpinBox*>(widget);
        return spin ? decimal(spin->value()) : QString();
    }
    if (name.contains(QLatin1String("m_pDsbx"))) {
        auto* spin = qobject_cast<QDoubleSpinBox*>(widget);
        return spin ? decimal(spin->value()) : QString();
    }
    if (name.contains(QLatin1String("m_pKbx"))) {
        auto* check = qobject_cast<QCheckBox*>(widget);
        return check ? QString::number(static_cast<int>(check->checkState())) : QString();
    }
    if (name.startsWith(QLatin1String("m_pTw"))) {
        auto* tabs = qobject_cast<QTabWidget*>(widget);
        return tabs ? QString::number(tabs->currentIndex()) : QString();
    }
    if (name.startsWith(QLatin1String("m_pStk"))) {
        auto* stack = qobject_cast<QStackedWidget*>(widget);
        return stack ? QString::number(stack->currentIndex()) : QString();
    }
    if (widget->isWindow()) {
        // A window that was never shown nor placed has only its form's size: storing that would
        // stand in for the place the next run chooses (or for the one restored into it).
        const bool placed = widget->testAttribute(Qt::WA_WState_ExplicitShowHide) ||
                            widget->testAttribute(Qt::WA_Moved);
        // Base64 turns the binary geometry into plain ASCII, which passes unchanged through the
        // text file.
        return placed ? QString::fromLatin1(widget->saveGeometry().toBase64()) : QString();
    }
    return {};
}

QStringList KVWidgetStateReserve::collectStates() const {
    QStringList states;
    for (const auto& widget : m_widgets) {
        states.append(valueText(widget.data()));
    }
    return states;
}

void KVWidgetStateReserve::applyState(QWidget* widget, const QString& text) {
    if (widget == nullptr) {
        return;
    }
    // The tests mirror valueText in name and order, so that a text is read by the rule that wrote
    // it; change both together.
    const QString name = widget->objectName();
    if (name.contains(QLatin1String("m_pLedt"))) {
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            edit->setText(text);
        }
    } else if (name.contains(QLatin1String("m_pTedt"))) {
        if (auto* edit = qobject_cast<QTextEdit*>(widget)) {
            edit->setText(text);
        }
    } else if (name.contains(QLatin1String("m_pCbx"))) {
        // An index the list no longer has (a file from another version, a damaged file) is
        // ignored rather than clearing the choice and firing the change slots with -1.
        auto* combo = qobject_cast<QComboBox*>(widget);
        const int index = text.toInt();
        if (combo && index >= 0 && index < combo->count()) {
            combo->setCurrentIndex(index);
        }
    } else if (name.contains(QLatin1String("m_pSbx"))) {
        if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
            // Parsed as a double so that a stored fraction still gives a number: "2.5" sets 2,
            // where toInt would fail and give 0.
            spin->setValue(truncatedToInt(text.toDouble()));
        } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(widget)) {
            spin->setValue(text.toDouble());
        }
    } else if (name.contains(QLatin1String("m_pDsbx"))) {
        if (auto* spin = qobject_cast<QDoubleSpinBox*>(widget)) {
            spin->setValue(text.toDouble());
        }
    } else if (name.contains(QLatin1String("m_pKbx"))) {
        if (auto* check = qobject_cast<QCheckBox*>(widget)) {
            check->setChecked(text.toInt() != 0);
        }
    } else if (name.startsWith(QLatin1String("m_pTw"))) {
        if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
            tabs->setCurrentIndex(text.toInt());
        }
    } else if (name.startsWith(QLatin1String("m_pStk"))) {
        if (auto* stack = qobject_cast<QStackedWidget*>(widget)) {
            stack->setCurrentIndex(text.toInt());
        }
    } else if (widget->isWindow() && !text.isEmpty()) {
        // Qt keeps a geometry off every screen of this run on one of them.
        widget->restoreGeometry(QByteArray::fromBase64(text.toLatin1()));
    }
}

void KVWidgetStateReserve::applyStates(const QStringList& states) {
    // The shorter list decides. With four parts read for three widgets, the empty last part is not
    // used.
    const int count = std::min(states.size(), m_widgets.size());
    for (int i = 0; i < count; ++i) {
        applyState(m_widgets[i].data(), states[i]);
    }
}

bool KVWidgetStateReserve::restore() {
    const QStringList states = readStates();
    // An opened file gives at least one part, even when it holds nothing, so an empty list means
    // that it could not be opened.
    if (states.isEmpty()) {
        return false;
    }
    applyStates(states);
    return true;
}

QSharedPointer<QFile> KVWidgetStateReserve::openFile(QIODevice::OpenMode mode) const {
    if (m_filePath.isEmpty()) {
        return {};
    }
    // Also true for ReadWrite, which contains the WriteOnly bit. QFile does not create missing
    // folders, so this has to come before the open.
    if (mode & QIODevice::WriteOnly) {
        checkFileAndMakeDir(m_filePath);
    }
    auto file = QSharedPointer<QFile>::create(m_filePath);
    if (!file->open(mode)) {
        return {};
    }
    return file;
}

bool KVWidgetStateReserve::save() {
    // With no widgets, going on would replace an existing file with an empty one.
    if (m_widgets.isEmpty() || m_filePath.isEmpty()) {
        return false;
    }
    checkFileAndMakeDir(m_filePath);
    // The text goes to a temporary file that takes the real name only at commit, so a failed save
    // leaves the earlier file as it was.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        return false;
    }
    QTextStream out(&file);
    out.setCodec("UTF-8");
    const QString end = divider();
    for (const auto& widget : m_widgets) {
        out << valueText(widget.data()) << end;
    }
    // The stream buffers its output; without the flush, commit could finish a file that lacks the
    // end of the text.
    out.flush();
    return file.commit();
}
