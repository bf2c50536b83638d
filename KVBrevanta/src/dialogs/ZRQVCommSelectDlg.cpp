/*
 * Runs the start dialog and decides whether the operator sees it at all. The constructor restores
 * the skip box and the port from the state file before anything reads them, and the destructor
 * saves them. Confirm, Cancel and a skipped first show all end in the accept and reject overrides,
 * which keep the accepted port and the spin box in step.
 */
#include "ZRQVCommSelectDlg.h"

#include <QCheckBox>
#include <QEvent>
#include <QPushButton>
#include <QSpinBox>

#include "ZRQVSearchModeDlg.h"
#include "ui_ZRQVCommSelectDlg.h"

ZRQVCommSelectDlg::ZRQVCommSelectDlg(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ZRQVCommSelectDlgClass>()) {
    ui->setupUi(this);

    stateStore.setFilePath(QStringLiteral("./cfg/commSelectSetting.wsr"));
    stateStore.addWidgets({ui->m_pKbxKeyCurrentSetting, ui->m_pSbxEthernetPort});
    stateStore.restore();
    // Before the first acceptance a Cancel goes back to the port this dialog started with.
    acceptedPort = ui->m_pSbxEthernetPort->value();
    shownState = 0;

    searchModeDialog = new ZRQVSearchModeDlg(this);

    connect(ui->m_pBtnCancel, &QPushButton::clicked, this, &ZRQVCommSelectDlg::onCancel);
    connect(ui->m_pBtnConfirm, &QPushButton::clicked, this, &ZRQVCommSelectDlg::onConfirm);
    connect(ui->m_pBtnOpenSearchModeDlg, &QPushButton::clicked, this,
            [this] { searchModeDialog->show(); });
}

ZRQVCommSelectDlg::~ZRQVCommSelectDlg() {
    stateStore.save();
}

bool ZRQVCommSelectDlg::isKeyCurrentSettingChecked() const {
    return ui->m_pKbxKeyCurrentSetting->isChecked();
}

void ZRQVCommSelectDlg::show() {
    if (shownState == 0) {
        shownState = 1;
        if (ui->m_pKbxKeyCurrentSetting->isChecked()) {
            // Accepting a dialog that was never shown still emits accepted().
            accept();
            return;
        }
        QDialog::show();
        return;
    }
    shownState = 2;
    QDialog::show();
}

void ZRQVCommSelectDlg::onConfirm() {
    accept();
}

void ZRQVCommSelectDlg::onCancel() {
    reject();
}

void ZRQVCommSelectDlg::accept() {
    // Taken before the base call, because receivers of accepted() run inside it and may ask for
    // ethernetPort().
    acceptedPort = ui->m_pSbxEthernetPort->value();
    QDialog::accept();
}

void ZRQVCommSelectDlg::reject() {
    ui->m_pSbxEthernetPort->setValue(acceptedPort);
    QDialog::reject();
}

void ZRQVCommSelectDlg::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        return;
    }
    QDialog::changeEvent(event);
}
