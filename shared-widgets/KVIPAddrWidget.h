#pragma once
// IPv4 entry: four octet fields separated by dots, with the focus hopping between them as the
// user types.

#include <QList>
#include <QString>
#include <QVector>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

class KVIPAddrWidget : public QWidget {
    Q_OBJECT

  public:
    explicit KVIPAddrWidget(QWidget* parent = nullptr);

    // The four field texts joined with "."; an empty field gives an empty part.
    QString text() const;
    // Fills the fields from the parts between dots, at most four, without validation. Unlike
    // typing, it never moves the keyboard focus.
    void setText(const QString& text);
    // The octet fields `m_pLedtAddr1` to `m_pLedtAddr4`, in address order.
    QVector<QWidget*> editWidgets() const;
    // The address with the four octets in memory in address order (network byte order); an empty
    // field reads as 0. None when a field holds anything but a decimal number from 0 to 255, so
    // an octet set from code such as "300" is refused rather than wrapped into a wrong address.
    std::optional<quint32> networkOrderAddress() const;

  signals:
    void textChanged(const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private slots:
    void onTextChanged(const QString& text);

  private:
    QList<QLineEdit*> m_edits;
    QList<QLabel*> m_dots;
    bool m_settingText = false;
};
