/*
 * Lets the operator choose how controllers are searched for and hands those choices out through
 * three getters. The constructor restores the saved values first and connects the change slots
 * afterwards, so it has to announce the current indexes itself. While the dialog is open the
 * widgets hold the only live copy: the getters read them directly, so an edit counts at once,
 * before any confirm. Cancelling puts back the snapshot that show took.
 */
#include "ZRQVSearchModeDlg.h"

#include <QComboBox>
#include <QPushButton>
#include <QTextEdit>

#include "KVIPAddrWidget.h"
#include "ui_ZRQVSearchModeDlg.h"

ZRQVSearchModeDlg::ZRQVSearchModeDlg(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ZRQVSearchModeDlgClass>()) {
    ui->setupUi(this);

    stateStore.setFilePath(QStringLiteral("cfg/searchMode.wsr"));
    QList<QWidget*> widgets;
    for (QWidget* octet : ui->m_pIpwgtLocalAddr->editWidgets()) {
        widgets.append(octet);
    }
    widgets << ui->m_pCbxSearchMode << ui->m_pTedtIPAddr << ui->m_pCbxLocalAddrBindType;
    stateStore.addWidgets(widgets);
    stateStore.restore();

    connect(ui->m_pBtnConfirm, &QPushButton::clicked, this, &ZRQVSearchModeDlg::accept);
    connect(ui->m_pBtnCancel, &QPushButton::clicked, this, &ZRQVSearchModeDlg::reject);
    connect(ui->m_pCbxSearchMode, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ZRQVSearchModeDlg::onSearchModeChanged);
    connect(ui->m_pCbxLocalAddrBindType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ZRQVSearchModeDlg::onLocalAddrBindTypeChanged);
    // The restored indexes changed before the connections existed: announce them once so the
    // address box and the address entry take the states that belong to them.
    emit ui->m_pCbxSearchMode->currentIndexChanged(ui->m_pCbxSearchMode->currentIndex());
    emit ui->m_pCbxLocalAddrBindType->currentIndexChanged(
        ui->m_pCbxLocalAddrBindType->currentIndex());
}

// The destructor body runs before the members and child widgets go, so the store can still read
// the widgets here.
ZRQVSearchModeDlg::~ZRQVSearchModeDlg() {
    stateStore.save();
}

// QWidget::show is not virtual: a call through a base pointer skips this snapshot, and a later
// cancel would go back to an older state.
void ZRQVSearchModeDlg::show() {
    stateStore.snapshot = stateStore.collectStates();
    QDialog::show();
}

void ZRQVSearchModeDlg::reject() {
    stateStore.applyStates(stateStore.snapshot);
    QDialog::reject();
}

// Disabling keeps the text, so searchAddressLines still returns the listed addresses in broadcast
// mode.
void ZRQVSearchModeDlg::onSearchModeChanged(int index) {
    ui->m_pTedtIPAddr->setEnabled(index == 1);
}

void ZRQVSearchModeDlg::onLocalAddrBindTypeChanged(int index) {
    ui->m_pIpwgtLocalAddr->setVisible(index == 1);
}

int ZRQVSearchModeDlg::searchMode() const {
    return ui->m_pCbxSearchMode->currentIndex();
}

QStringList ZRQVSearchModeDlg::searchAddressLines() const {
    return ui->m_pTedtIPAddr->toPlainText().split(QLatin1Char('\n'));
}

QString ZRQVSearchModeDlg::localBindAddress() const {
    if (ui->m_pCbxLocalAddrBindType->currentIndex() == 1) {
        return ui->m_pIpwgtLocalAddr->text();
    }
    return QStringLiteral("0.0.0.0");
}
