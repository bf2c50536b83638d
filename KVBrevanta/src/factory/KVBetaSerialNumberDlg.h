#pragma once
// Serial-number composer: composes a 16-character number from its fields, copies it into one of
// five target rows (the controller and probes 1 to 4) and writes, reads or decodes a row's
// number. The dialog knows no device: each row reads and writes through the callables its
// owner installs.

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "KVBetaSerialNumberInfo.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace Ui {
class KVBetaSerialNumberDlgClass;
}

// How a target row reaches its target. setter: writes the text, true when the target took it;
// getter: the target's present number, empty when it could not be read.
struct SerialNumberAccessor {
    std::function<bool(QString)> setter;
    std::function<QString()> getter;
};

class KVBetaSerialNumberDlg : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kTargetCount = 5;

    explicit KVBetaSerialNumberDlg(QWidget* parent = nullptr);
    ~KVBetaSerialNumberDlg();

    // Shows or hides a row's group box and copy button; an index outside 0..4 is ignored.
    void setTargetVisible(int index, bool visible);
    // Replaces both callables of a row; an index outside 0..4 is ignored.
    void setTargetAccessor(int index, SerialNumberAccessor accessor);
    // Names row 0 (copy button and group box title).
    void setControllerTargetName(const QString& name);
    // With the check on, row 0 refuses to overwrite a number that counts as written, unless the
    // file "snnotcheck.txt" exists in the working directory.
    void setOverwriteCheckEnabled(bool enabled);

  private slots:
    void onGenerateSerialNumber();
    void onDecodeSerialNumber();
    void onIndentifyNumberChanged(int index);
    void onCopyToLineEdit(int index, QString sn);

  private:
    void writeTargetSerialNumber(int index);
    void readTargetSerialNumber(int index);
    void decodeIntoFields(const QString& sn);
    static void fillOptionCombo(QComboBox* combo,
                                const QList<KVBetaSerialNumberInfo::OptionRow>& rows);

    void showFailureWarning(const QString& what);
    void showSuccessInfo(const QString& what, unsigned operation);
    void showWarning(const QString& text);

    std::unique_ptr<Ui::KVBetaSerialNumberDlgClass> ui;
    bool m_overwriteCheck = false;
    std::vector<std::unique_ptr<KVBetaSerialNumberInfo>> m_providers;
    std::array<SerialNumberAccessor, kTargetCount> m_accessors;
    QList<QLineEdit*> m_lineEdits;
    QList<QPair<QPushButton*, QGroupBox*>> m_copyTargets;
    struct RowButtons {
        QPushButton* set;
        QPushButton* read;
        QPushButton* decode;
    };
    QList<RowButtons> m_rowButtons;
};
