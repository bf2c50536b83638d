#pragma once
// List entry that ignores the wheel and the arrow keys and can take back a choice the program
// refused, however the user made it.

#include <QComboBox>

class KVComboBox : public QComboBox {
    Q_OBJECT

  public:
    explicit KVComboBox(QWidget* parent = nullptr);

    // Back to the index shown before the user's last choice, without any signal.
    void resetLastValue();

    // The list hands its choice over right after closing, so closing is the last moment the
    // index shown before that choice can be taken.
    void hidePopup() override;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

  private:
    // Taken before each user action that can change the index: rows loaded from code in between
    // (with signals blocked, so no signal could tell) are what an undo must return to.
    void rememberShownIndex();

    int m_lastIndex = 0;
};
