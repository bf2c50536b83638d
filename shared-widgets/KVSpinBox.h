#pragma once
// Integer entry that announces only finished edits and can take back an edit the device refused.

#include <QSpinBox>
#include <QString>

// An undo that arrives within this time of a commit still returns to the value before it: the
// application's slot calls resetLastValue while the commit's signal is being delivered.
inline constexpr int KV_UNDO_SETTLE_MS = 300;

class KVSpinBox : public QSpinBox {
    Q_OBJECT

  public:
    explicit KVSpinBox(QWidget* parent = nullptr);

    // Back to the value from focus-in or from the last commit that settled, without any signal.
    void resetLastValue();
    int lastValue() const { return m_lastValue; }

    void setCaption(const QString& caption) { m_caption = caption; }
    QString caption() const { return m_caption; }
    QString rangeText() const;
    QString rangeTip() const { return m_caption + rangeText(); }

  signals:
    // The user finished an edit (Return or Enter, or leaving the field with a changed value).
    void sigValueChanged(int value);
    // Emitted by other code, from any thread, to show a value; never announced as an edit.
    void sigSetValue(int value);

  protected:
    void commitValue();

    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private slots:
    void onSetValue(int value);

  private:
    int m_lastValue = 0;
    int m_committedValue = 0;
    QString m_caption;
};
