#pragma once
// Chooses the controller and data channel of a data sub-window: the connected controllers as the
// top level of a tree, under each the channels it streams by its cached output-data mask (never
// the timestamp). The owner shows it modal with its current source pre-checked and reads the
// result back on acceptance.

#include <QDialog>
#include <memory>

#include "DataSelectNode.h"

class QTreeWidgetItem;

namespace Ui {
class ZRQVSelectDataSourceDlgClass;
}

class ZRQVSelectDataSourceDlg : public QDialog {
    Q_OBJECT

  public:
    explicit ZRQVSelectDataSourceDlg(QWidget* parent = nullptr);
    ~ZRQVSelectDataSourceDlg() override;

    // The source the next refresh pre-checks; the tree is not touched.
    void setCurrentSource(DataSelectNode source);
    // Rebuilds the tree and shows the dialog; returns at once (the caller makes it modal).
    void refreshAndShow();
    void refreshDataSourceTree();
    // The source of the item clicked last (or pre-selected by the refresh); {-1, -1} for none.
    DataSelectNode selectedDataSource();

  private slots:
    void onConfirm();
    void onCancel();
    void onItemClicked(QTreeWidgetItem* item, int column);

  private:
    std::unique_ptr<Ui::ZRQVSelectDataSourceDlgClass> ui;
    QTreeWidgetItem* clickedItem = nullptr;  // owned by the tree
    DataSelectNode m_source;
};
