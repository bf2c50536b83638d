#include "KVPrecisionDlg.h"

#include "ui_KVPrecisionDlg.h"

#include <QEvent>
#include <QShowEvent>

KVPrecisionDlg::KVPrecisionDlg(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::KVPrecisionDlgClass>()) {
    ui->setupUi(this);
    ui->m_pSbxDecimal->setValue(5);
    connect(ui->m_pBtnSure, &QPushButton::clicked, this, &KVPrecisionDlg::onChangedDecimal);
    connect(ui->m_pBtnCancel, &QPushButton::clicked, this, &KVPrecisionDlg::onCancelBtn);
    connect(ui->m_pKbxMutil, &QCheckBox::clicked, this, &KVPrecisionDlg::multiDecEnable);
    connect(ui->m_pKbxStatistics, &QCheckBox::clicked, this, &KVPrecisionDlg::sigstatisticsDisplay);
    m_stateStore.setFilePath(QStringLiteral("./cfg/precisionDlg.wsr"));
    m_stateStore.addWidgets({ui->m_pSbxDecimal, ui->m_pKbxMutil});
    // Restoring sets the box without a click, so nothing is announced until emitCurrentSettings.
    m_stateStore.restore();
}

KVPrecisionDlg::~KVPrecisionDlg() {
    m_stateStore.save();
}

int KVPrecisionDlg::decimals() const {
    return ui->m_pSbxDecimal->value();
}

void KVPrecisionDlg::emitCurrentSettings() {
    emit changedDecimals(decimals());
    emit multiDecEnable(ui->m_pKbxMutil->checkState() == Qt::Checked);
}

void KVPrecisionDlg::show() {
    QDialog::show();
}

void KVPrecisionDlg::onChangedDecimal() {
    emit changedDecimals(ui->m_pSbxDecimal->value());
    accept();
}

void KVPrecisionDlg::onCancelBtn() {
    reject();
}

void KVPrecisionDlg::reject() {
    // Cancel puts back what the dialog showed when it opened. The decimals were never announced;
    // the multi-window box announced itself at its click, so its restored state is announced
    // again to keep the main window in step with the box.
    const bool multiBefore = ui->m_pKbxMutil->isChecked();
    if (!m_stateStore.snapshot.isEmpty()) {
        m_stateStore.applyStates(m_stateStore.snapshot);
    }
    if (ui->m_pKbxMutil->isChecked() != multiBefore) {
        emit multiDecEnable(ui->m_pKbxMutil->isChecked());
    }
    QDialog::reject();
}

void KVPrecisionDlg::showEvent(QShowEvent* event) {
    // The main window runs the dialog with exec, which never passes through show(); taking the
    // snapshot here lets Cancel undo edits however the dialog was opened. A spontaneous show
    // (the window manager restoring it) is no new opening.
    if (!event->spontaneous()) {
        m_stateStore.snapshot = m_stateStore.collectStates();
    }
    QDialog::showEvent(event);
}

void KVPrecisionDlg::onMultiDevDisplay(bool on) {
    emit multiDecEnable(on);
}

void KVPrecisionDlg::onDatastatisticsDisplay(bool on) {
    emit sigstatisticsDisplay(on);
}

void KVPrecisionDlg::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        return;
    }
    QDialog::changeEvent(event);
}
