#pragma once
// While it exists, every message box that opens (also a modal one: its own event loop runs the
// catcher's timer) is recorded and closed as an operator who read it would: with its OK button,
// or, on a box without one, as if it had been answered OK.
//
//   MessageBoxCatcher boxes;
//   QTest::mouseClick(button, Qt::LeftButton);
//   ASSERT_TRUE(waitUntil([&] { return !boxes.boxes().isEmpty(); }, 15000));
//   EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("...")});

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class QMessageBox;
class QTimer;

class MessageBoxCatcher {
  public:
    struct Box {
        QString title;
        QString text;
        // The box had a parent widget (it stays over its window).
        bool parented = false;
    };

    // Every pollMs the catcher walks the top-level widgets; a load bench, which counts the
    // program's CPU, looks less often.
    explicit MessageBoxCatcher(int pollMs = 10);
    // Boxes still open are recorded and closed.
    ~MessageBoxCatcher();
    MessageBoxCatcher(const MessageBoxCatcher&) = delete;
    MessageBoxCatcher& operator=(const MessageBoxCatcher&) = delete;

    // Oldest first.
    const QVector<Box>& boxes() const { return m_boxes; }
    QStringList texts() const;
    // The texts so far; the record starts empty again.
    QStringList take();
    void clear() { m_boxes.clear(); }
    // Called with each box, shown and laid out, before it is closed (a screenshot, say).
    void setInspector(std::function<void(QMessageBox*)> inspector) {
        m_inspector = std::move(inspector);
    }

  private:
    void closeBoxes();

    std::unique_ptr<QTimer> m_timer;
    QVector<Box> m_boxes;
    std::function<void(QMessageBox*)> m_inspector;
};
