#pragma once
// MAC address entry: six two-digit lower-case hexadecimal fields.

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QWidget>

#include <memory>

class QLineEdit;
class QRegularExpressionValidator;

namespace Ui {
class MACLineEditClass;
}

class MACLineEdit : public QWidget {
    Q_OBJECT

  public:
    explicit MACLineEdit(QWidget* parent = nullptr);
    ~MACLineEdit() override;

    // 0 and the six bytes, first byte first, when the fields hold twelve digits, length is 6 and
    // a buffer is given; otherwise -1 and the buffer is left alone.
    int getMacAddress(unsigned char* buffer, int length) const;
    // -1 unless length is 6 and bytes are given; otherwise shows them and returns 0.
    int setMacAddress(const unsigned char* bytes, int length);
    // -1 when the text is not 12 characters long, -2 when it holds anything but 0-9 and a-f;
    // the fields change only when 0 is returned.
    int setText(const QString& text);
    // The twelve digits without separators.
    QString text() const;

  public slots:
    // 00 00 followed by four bytes of the C library's generator, which is never seeded: every
    // run proposes the same sequence of addresses.
    void setRandomMac();

  private:
    void showDigits(const QString& digits);

    std::unique_ptr<Ui::MACLineEditClass> m_ui;
    QList<QLineEdit*> m_fields;
    QRegularExpression m_digitPair;
    QRegularExpressionValidator* m_validator = nullptr;  // child of this widget
};
