#pragma once
// Floating-point entry that announces only finished edits and can take back an edit the device
// refused.

#include <QDoubleSpinBox>
#include <QString>

class KVDoubleSpinBox : public QDoubleSpinBox {
    Q_OBJECT

  public:
    explicit KVDoubleSpinBox(QWidget* parent = nullptr);

    // Back to the value from focus-in or from the last commit that settled, without any signal.
    void resetLastValue();
    double lastValue() const { return m_lastValue; }

    void setCaption(const QString& caption) { m_caption = caption; }
    QString caption() const { return m_caption; }
    QString rangeText() const;
    QString rangeTip() const { return m_caption + rangeText(); }

  signals:
    // The user finished an edit (Return or Enter, or leaving the field with a changed value).
    void sigValueChanged(double value);
    // Emitted by other code, from any thread, to show a value; never announced as an edit.
    void sigSetValue(double value);

  protected:
    void commitValue();

    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private slots:
    void onSetValue(double value);

  private:
    double m_lastValue = 0;
    double m_committedValue = 0;
    QString m_caption;
};
