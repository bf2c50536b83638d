/*
 * Reads and writes the MAC address of the current controller and the source it comes from. The
 * mode combo decides whether the address fields and the random button are usable, and its row
 * doubles as the source value exchanged with the SDK. Applying first sends the address, in manual
 * mode, and then the source, stopping at the first refusal.
 */
#include "ZRQVMACSettingDlg.h"

#include "ui_ZRQVMACSettingDlg.h"

#include <QEvent>
#include <QMessageBox>
#include <QtDebug>

#include <cstring>

#include "KVMessageTitles.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDeviceGuard.h"
#include "ZRQVProtocolImpl.h"

namespace {

// The combo row and the SDK value are the same number, so the rows must stay in enum order.
constexpr int kManualRow = 2;  // ZRQV_MAC_FROM_SETTING
constexpr int kMacDigits = 12;

}  // namespace

ZRQVMACSettingDlg::ZRQVMACSettingDlg(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ZRQVMACSettingDlgClass>()) {
    ui->setupUi(this);
    connect(ui->m_pCbxMACMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ZRQVMACSettingDlg::onChangeMacMode);
    connect(ui->m_pBtnMACProduce, &QPushButton::clicked, ui->m_MACLine, &MACLineEdit::setRandomMac);
    connect(ui->m_pBtnMACSet, &QPushButton::clicked, this, &ZRQVMACSettingDlg::onSetMacSettiing);
    // The combo was filled before the signal was connected, so the initial row needs this call to
    // set the enabled states.
    onChangeMacMode();
}

void ZRQVMACSettingDlg::onChangeMacMode() {
    const int row = ui->m_pCbxMACMode->currentIndex();
    // No row is selected, so the widgets keep their state.
    if (row < 0) {
        return;
    }
    const bool manual = row == kManualRow;
    ui->m_MACLine->setEnabled(manual);
    ui->m_pBtnMACProduce->setEnabled(manual);
}

void ZRQVMACSettingDlg::readMacSetting() {
    ZRQVProtocolImpl* sdk = sdkInstance();
    const int id = currentDevice()->currentDeviceId;

    ZRQV_MAC_ADDR_SOURCE source =
        static_cast<ZRQV_MAC_ADDR_SOURCE>(ui->m_pCbxMACMode->currentIndex());
    if (sdk->GetMacAddressSource(id, &source) == ZRQV_SUCCESS) {
        // When this changes the row, the connected signal runs onChangeMacMode, which updates the
        // address fields as well.
        ui->m_pCbxMACMode->setCurrentIndex(static_cast<int>(source));
    }

    ZRQV_MACAddress address;
    // The result of GetMacAddress is not checked, so the bytes must hold defined values before the
    // call.
    std::memset(address.bytes, 0, sizeof address.bytes);
    sdk->GetMacAddress(id, &address);
    ui->m_MACLine->setMacAddress(address.bytes, sizeof address.bytes);
}

void ZRQVMACSettingDlg::onSetMacSettiing() {
    ZRQV_MACAddress address;
    std::memset(address.bytes, 0, sizeof address.bytes);
    ui->m_MACLine->getMacAddress(address.bytes, sizeof address.bytes);
    const int mode = ui->m_pCbxMACMode->currentIndex();
    ZRQVProtocolImpl* sdk = sdkInstance();
    const int id = currentDevice()->currentDeviceId;

    // The address goes first so that a refused one returns before the source is switched to
    // manual. If the source is refused instead, the address has already been written. Other modes
    // skip the address, whatever the fields contain.
    if (mode == kManualRow) {
        // An incomplete address is not sent; the fields show what is missing.
        if (ui->m_MACLine->text().size() != kMacDigits) {
            return;
        }
        const ZRQV_ERRCODE result = sdk->SetMacAddress(id, address);
        if (result != ZRQV_SUCCESS) {
            ZRQVDeviceGuard::showRefusal(result);
            return;
        }
    }

    const ZRQV_ERRCODE result =
        sdk->SetMacAddressSource(id, static_cast<ZRQV_MAC_ADDR_SOURCE>(mode));
    if (result != ZRQV_SUCCESS) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    const QString text = tr("设置MAC地址成功，设备重启后生效");
    qInfo().noquote() << text;
    QMessageBox::information(this, KVMessageTitles::information(), text, QMessageBox::Ok);
}

void ZRQVMACSettingDlg::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
    }
    QDialog::changeEvent(event);
}

ZRQVMACSettingDlg::~ZRQVMACSettingDlg() = default;
