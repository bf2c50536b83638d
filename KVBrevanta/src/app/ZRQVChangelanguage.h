#pragma once
// Lets the user choose the interface language. It only stores the choice in "language/type" of
// "cfg/qvsys.ini" and asks for a restart: the start-up applies it at the next run. It opens on
// the language in use and keeps the last choice while the program runs.

#include <QDialog>

#include <memory>

namespace Ui {
class ZRQVChangelanguageClass;
}

class ZRQVChangelanguage : public QDialog {
    Q_OBJECT

  public:
    explicit ZRQVChangelanguage(QWidget* parent = nullptr);
    ~ZRQVChangelanguage() override;

    // The "language/type" value stored for a combo item text: "chinese", "english", "japanese";
    // empty for any other text.
    static QString storedValueOf(const QString& itemText);

  private slots:
    void onConfirm();
    void onCancel();

  private:
    std::unique_ptr<Ui::ZRQVChangelanguageClass> ui;
};
