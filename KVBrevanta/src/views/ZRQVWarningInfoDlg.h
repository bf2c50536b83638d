#pragma once
// The controller's warning word (data channel 12) as ten lamps: red while a condition's bit is
// set, green while it is clear, grey until a word arrives after acquisition started. Talks to no
// device; the main window feeds it.

#include <QDialog>
#include <QString>

#include <array>
#include <memory>
#include <utility>

namespace Ui {
class ZRQVWarningInfoDlgClass;
}

class ZRQVWarningInfoDlg : public QDialog {
    Q_OBJECT

  public:
    explicit ZRQVWarningInfoDlg(QWidget* parent = nullptr);
    ~ZRQVWarningInfoDlg() override;

    // Every lamp red or green after its bit of the word; bits 3..7 and 15 have no lamp.
    void updateWarningIndicators(quint16 word);
    // Every lamp grey: nothing evaluated yet.
    void resetWarningIndicators();

    void setIndicatorState(QWidget* lamp, bool on, int size);
    void setIndicatorIdle(QWidget* lamp, int size);
    // The disc geometry of a lamp of the given size (its border radius is half the size).
    QString indicatorStyleSheet(int size) const;

  private:
    // The lamps with the bit of the warning word each one shows.
    std::array<std::pair<int, QWidget*>, 10> lampsByBit() const;

    std::unique_ptr<Ui::ZRQVWarningInfoDlgClass> ui;
};
