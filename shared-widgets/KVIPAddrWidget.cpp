/*
 * Combines four line edits into one IPv4 entry and converts their contents to dotted text or a
 * 32-bit address. Key presses in a field pass through eventFilter, which moves the focus on a dot
 * or Backspace before the field handles the key. Changed text then reaches onTextChanged, which
 * may move the focus on and emits the whole address. setText takes the same signal path but raises
 * m_settingText, so the focus stays put.
 */
#include "KVIPAddrWidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cstring>

namespace {
const QString kBorderColor = QStringLiteral("#A6B5B8");
const QString kBackgroundColor = QStringLiteral("#FFFFFF");
constexpr int kBorderRadius = 1;
constexpr int kOctets = 4;
}  // namespace

KVIPAddrWidget::KVIPAddrWidget(QWidget* parent) : QWidget(parent) {
    for (int i = 0; i < kOctets - 1; ++i) {
        auto* dot = new QLabel(QStringLiteral("."), this);
        dot->setAlignment(Qt::AlignCenter);
        m_dots.append(dot);
    }
    // The alternatives cover 200 to 255 with digits 0 to 5, then 200 to 249, then up to 199
    // through the optional leading 1. So 249 and 255 can be typed, 256 and 300 cannot.
    const QRegularExpression octet(QStringLiteral("(2[0-5]{2}|2[0-4][0-9]|1?[0-9]{1,2})"));
    for (int i = 1; i <= kOctets; ++i) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("m_pLedtAddr%1").arg(i));
        edit->setAlignment(Qt::AlignCenter);
        edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        connect(edit, &QLineEdit::textChanged, this, &KVIPAddrWidget::onTextChanged);
        edit->installEventFilter(this);
        edit->setValidator(new QRegularExpressionValidator(octet, this));
        m_edits.append(edit);
    }

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frameIP"));
    // The selectors depend on the object names set above: the first and last fields get the
    // rounded outer corners. Naming frameIP keeps the border off the dots, since QLabel is itself
    // a QFrame.
    frame->setStyleSheet(
        QStringLiteral(
            "QFrame#frameIP{border:1px solid %1;border-radius:%2px;background-color:%3;}")
            .arg(kBorderColor)
            .arg(kBorderRadius)
            .arg(kBackgroundColor) +
        QStringLiteral("QFrame#frameIP{border:1px solid %1;border-radius:%2px;}")
            .arg(kBorderColor)
            .arg(kBorderRadius) +
        QStringLiteral("QLabel{background-color:%1;}").arg(kBackgroundColor) +
        QStringLiteral("QLineEdit{background-color:%1;border:none;}").arg(kBackgroundColor) +
        QStringLiteral(
            "QLineEdit#m_pLedtAddr1{border-top-left-radius:%1px;border-bottom-left-radius:%1px;}")
            .arg(kBorderRadius) +
        QStringLiteral(
            "QLineEdit#m_pLedtAddr4{border-top-right-radius:%1px;border-bottom-right-radius:%1px;"
            "}")
            .arg(kBorderRadius));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    // Adding the fields and dots to this layout makes the frame their parent in place of this
    // widget.
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < kOctets; ++i) {
        row->addWidget(m_edits[i]);
        if (i < kOctets - 1) {
            row->addWidget(m_dots[i]);
        }
    }

    setMaximumSize(200, 30);
    setText(QStringLiteral("0.0.0.0"));
}

QString KVIPAddrWidget::text() const {
    QStringList parts;
    for (const QLineEdit* edit : m_edits) {
        parts.append(edit->text());
    }
    return parts.join(QLatin1Char('.'));
}

void KVIPAddrWidget::setText(const QString& text) {
    // Keeping empty parts holds the positions: "10..0.1" clears the second field instead of
    // shifting the rest left.
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    m_settingText = true;
    for (int i = 0; i < kOctets && i < parts.size(); ++i) {
        m_edits[i]->setText(parts[i]);
    }
    m_settingText = false;
    update();
}

QVector<QWidget*> KVIPAddrWidget::editWidgets() const {
    QVector<QWidget*> widgets;
    for (QLineEdit* edit : m_edits) {
        widgets.append(edit);
    }
    return widgets;
}

std::optional<quint32> KVIPAddrWidget::networkOrderAddress() const {
    unsigned char octets[kOctets] = {};
    for (int i = 0; i < kOctets; ++i) {
        const QString part = m_edits[i]->text();
        if (part.isEmpty()) {
            continue;
        }
        bool ok = false;
        // Base 10 is fixed, so "010" is ten and not an octal eight.
        const int value = part.toInt(&ok, 10);
        if (!ok || value < 0 || value > 255) {
            return std::nullopt;
        }
        octets[i] = static_cast<unsigned char>(value);
    }
    quint32 address = 0;
    std::memcpy(&address, octets, sizeof address);
    return address;
}

bool KVIPAddrWidget::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && m_edits.contains(qobject_cast<QLineEdit*>(watched))) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto* edit = static_cast<QLineEdit*>(watched);
        // Compares the typed text, not the key code, so the dot of the number pad counts as well.
        if (key->text() == QLatin1String(".")) {
            focusNextChild();
        } else if (key->key() == Qt::Key_Backspace && edit->text().size() <= 1) {
            // The length is tested before the key takes effect: in a field holding "7", Backspace
            // deletes the 7 and also moves back.
            focusPreviousChild();
        }
    }
    // The field still gets the key: the validator refuses the dot, Backspace deletes.
    return QWidget::eventFilter(watched, event);
}

void KVIPAddrWidget::onTextChanged(const QString& text) {
    // Only a field the user is typing in hands the focus on; an address set from code must not
    // pull the focus away from whatever the user is editing.
    const auto* edit = qobject_cast<const QLineEdit*>(sender());
    if (!m_settingText && edit && edit->hasFocus() && text.size() == 3) {
        const int value = text.toInt();
        // "25" stays because a third digit may follow; "192" is complete and moves on.
        if (value >= 100 && value <= 255) {
            focusNextChild();
        }
    }
    emit textChanged(this->text());
}
