#pragma once
// List entry that ignores the wheel and the arrow keys and can take back a choice made with the
// mouse.

#include <QComboBox>

class KVComboBox : public QComboBox {
    Q_OBJECT

  public:
    explicit KVComboBox(QWidget* parent = nullptr);

    // Back to the index shown when the list was last opened with the mouse, without any signal.
    void resetLastValue();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    int m_lastIndex = 0;
};
