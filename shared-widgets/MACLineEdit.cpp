/*
 * Splits a MAC address over six line edits and joins them again. All writes to the fields end in
 * showDigits, and getMacAddress reads back through text, so the fields themselves are the only
 * store of the address.
 */
#include "MACLineEdit.h"

#include "ui_MACLineEdit.h"

#include <QRegularExpressionValidator>

#include <QRandomGenerator>

namespace {
constexpr int kBytes = 6;
constexpr int kDigits = 2 * kBytes;
// Upper-case A-F counts as non-hex here, matching what the field validator accepts.
const QRegularExpression& nonHexDigit() {
    static const QRegularExpression pattern(QStringLiteral("[^0-9a-f]"));
    return pattern;
}
}  // namespace

MACLineEdit::MACLineEdit(QWidget* parent)
    : QWidget(parent),
      m_ui(std::make_unique<Ui::MACLineEditClass>()),
      m_digitPair(QStringLiteral("[0-9a-f][0-9a-f]")) {
    m_ui->setupUi(this);
    m_fields = {m_ui->MAC_1, m_ui->MAC_2, m_ui->MAC_3, m_ui->MAC_4, m_ui->MAC_5, m_ui->MAC_6};
    // A single digit passes as unfinished input while typing, so a field may be half filled when
    // it is read.
    m_validator = new QRegularExpressionValidator(m_digitPair, this);
    for (QLineEdit* field : m_fields) {
        field->setValidator(m_validator);
        field->setAlignment(Qt::AlignHCenter);
    }
}

// Defined here because the header only declares the Ui class, and unique_ptr needs the full type
// to delete it.
MACLineEdit::~MACLineEdit() = default;

int MACLineEdit::getMacAddress(unsigned char* buffer, int length) const {
    const QString digits = text();
    if (digits.size() != kDigits || length != kBytes || buffer == nullptr) {
        return -1;
    }
    // Digits 2i and 2i+1 make byte i: "0a1b..." gives 0x0a, then 0x1b.
    for (int i = 0; i < kBytes; ++i) {
        buffer[i] = static_cast<unsigned char>(digits.mid(2 * i, 2).toUInt(nullptr, 16));
    }
    return 0;
}

int MACLineEdit::setMacAddress(const unsigned char* bytes, int length) {
    if (length != kBytes || bytes == nullptr) {
        return -1;
    }
    QString digits;
    for (int i = 0; i < kBytes; ++i) {
        // Padding to two digits keeps the bytes aligned: 0x0a becomes "0a", not "a".
        digits += QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0'));
    }
    if (digits.size() == kDigits && !digits.contains(nonHexDigit())) {
        showDigits(digits);
    }
    return 0;
}

int MACLineEdit::setText(const QString& text) {
    if (text.size() != kDigits) {
        return -1;
    }
    // Checked here because QLineEdit's validator restrains typing, not text set from code.
    if (text.contains(nonHexDigit())) {
        return -2;
    }
    showDigits(text);
    return 0;
}

QString MACLineEdit::text() const {
    QString digits;
    for (const QLineEdit* field : m_fields) {
        digits += field->text();
    }
    return digits;
}

void MACLineEdit::setRandomMac() {
    // Drawn from a seeded generator: an unseeded one would propose the same addresses in every
    // run, and two controllers configured in two sessions would end up with one MAC.
    unsigned char bytes[kBytes] = {0x00, 0x00};
    // Starting at 2 leaves the first two bytes zero.
    for (int i = 2; i < kBytes; ++i) {
        bytes[i] = static_cast<unsigned char>(QRandomGenerator::global()->bounded(256));
    }
    setMacAddress(bytes, kBytes);
}

void MACLineEdit::showDigits(const QString& digits) {
    for (int i = 0; i < kBytes; ++i) {
        m_fields[i]->setText(digits.mid(2 * i, 2));
    }
}
