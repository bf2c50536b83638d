#pragma once
// How the main window looks for controllers: broadcast or one query per listed address, the
// addresses to query, and the local address the SDK binds before it searches. Owned by the
// communication-select dialog; the main window reads the three getters at every device refresh.
// The values are kept across runs in "cfg/searchMode.wsr"; Cancel rolls the dialog back to what
// it held when it was last shown. The dialog itself searches nothing.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

#include "KVWidgetSnapShotBinary.h"

namespace Ui {
class ZRQVSearchModeDlgClass;
}

class ZRQVSearchModeDlg : public QDialog {
    Q_OBJECT

  public:
    explicit ZRQVSearchModeDlg(QWidget* parent = nullptr);
    // Writes the seven values to the state file, confirmed or not.
    ~ZRQVSearchModeDlg() override;

    // Takes the snapshot that Cancel goes back to, then shows the dialog (modeless).
    void show();

    // 0 broadcast, 1 point-to-point.
    int searchMode() const;
    // The address box split at every line end; empty lines are kept (a trailing line end gives a
    // last empty string), the caller parses each line.
    QStringList searchAddressLines() const;
    // The fixed local address when one is chosen, otherwise "0.0.0.0".
    QString localBindAddress() const;

  public slots:
    void reject() override;

  private slots:
    void onSearchModeChanged(int index);
    void onLocalAddrBindTypeChanged(int index);

  private:
    std::unique_ptr<Ui::ZRQVSearchModeDlgClass> ui;
    // Widgets in file order: the four octet edits, the search mode, the address box, the bind
    // type. The snapshot holds the same seven values.
    KVWidgetSnapShotBinary stateStore;
};
