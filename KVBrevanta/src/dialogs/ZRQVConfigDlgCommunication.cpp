// Communication page: Ethernet address, mask and gateway, Modbus slave address, RS-485 baud rate
// and termination.

#include <QDebug>
#include <QMessageBox>
#include <QStringList>

#include "KVIPAddrWidget.h"
#include "KVMessageSink.h"
#include "KVMessageTitles.h"
#include "SwitchButton.h"
#include "ZRQVAPI.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVConfigDlg.h"
#include "ZRQVDeviceGuard.h"
#include "ZRQVProtocolImpl.h"
#include "ui_ZRQVConfigDlg.h"

namespace {

// Made before any translator is installed, so it stays the source text: the log line of the
// (hidden) read button reads the same in every language.
const QString DEVICE_NETWORK_PARAM_TEXT = ZRQVConfigDlg::tr("设备网络参数");

// Every octet field holds a decimal number from 0 to 255: an empty field is not an address.
bool isCompleteAddress(const KVIPAddrWidget* widget) {
    // Keeping empty parts lets an address with a gap still split into four: "192.168..5" passes
    // the count below and is then rejected for its empty third part.
    const QStringList parts = widget->text().split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 4) {
        return false;
    }
    for (const QString& part : parts) {
        if (part.isEmpty()) {
            return false;
        }
    }
    // The range check is left to the widget: it returns an optional, and an empty one means that
    // the text does not form an address.
    return widget->networkOrderAddress().has_value();
}

QString octetsText(const ZRQV_IPAddr& address) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address.octets[0])
        .arg(address.octets[1])
        .arg(address.octets[2])
        .arg(address.octets[3]);
}

}  // namespace

// Writes address, mask and gateway in one call, so all three fields must be complete before
// anything is sent. On a refusal the fields keep what the operator typed.
void ZRQVConfigDlg::onSetEthernetParam() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    for (const KVIPAddrWidget* widget :
         {ui->m_pIPWdgtAddress, ui->m_pIPWdgtSubnetMask, ui->m_pIPWdgtGateway}) {
        if (!isCompleteAddress(widget)) {
            showWarning(this, tr("IP地址、子网掩码和网关的每一段都须填写0到255之间的数字"));
            return;
        }
    }
    ZRQV_EthernetParam param{};
    param.address = parseIPv4(ui->m_pIPWdgtAddress->text());
    param.subnetMask = parseIPv4(ui->m_pIPWdgtSubnetMask->text());
    param.gateway = parseIPv4(ui->m_pIPWdgtGateway->text());
    const int result = ZRQVAPI_SetEthernetParam(sdkInstance(), id, param);
    if (result != 0) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    // The operator is told that success here is not yet the working address: the parameters must
    // still be written to Flash and the controller power-cycled.
    const QString text =
        tr("设置%1成功，写入所有参数到Flash后，断电重启生效").arg(tr("设备网络参数"));
    qInfo().noquote() << text;
    QMessageBox::information(this, KVMessageTitles::information(), text, QMessageBox::Ok);
    // The log line puts the gateway before the mask, so the arguments follow the placeholders and
    // not the order of the fields on the page.
    qInfo().noquote() << tr("IP地址:%1,网关:%2,子网掩码:%3")
                             .arg(octetsText(param.address), octetsText(param.gateway),
                                  octetsText(param.subnetMask));
}

// Asks the device through the SDK and fills the three fields only after the call succeeds, so a
// failed read leaves their text alone.
void ZRQVConfigDlg::onGetEthernetParam() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    ZRQV_EthernetParam param{};
    const int result = sdkInstance()->GetEthernetParam(id, &param);
    if (result != 0) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    ui->m_pIPWdgtAddress->setText(formatIPv4(param.address));
    ui->m_pIPWdgtSubnetMask->setText(formatIPv4(param.subnetMask));
    ui->m_pIPWdgtGateway->setText(formatIPv4(param.gateway));
    KVMessageSink::instance().reportOperationResult(DEVICE_NETWORK_PARAM_TEXT, 0);
}

void ZRQVConfigDlg::onSetModbusSlaveAddr() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    // Only the low byte is sent: 247 stays 247, while 256 would become 0. The log line below
    // reports this masked value, not the raw spin box value.
    const auto address = static_cast<std::uint8_t>(ui->m_pSbxModbusAddr->value() & 0xFF);
    const int result = sdkInstance()->SetModbusSlaveAddr(id, address);
    if (result != 0) {
        // sender() is the widget whose signal started this slot, so it is meaningful only when the
        // slot runs through a connection. The edit is undone before the refusal is reported.
        undoWidgetEdit(sender());
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    KVMessageSink::instance().logWithPrefix(tr("设置Modbus从机地址成功"));
    logParameterInfo(tr("Modbus从机地址为%1").arg(static_cast<int>(address)));
}

void ZRQVConfigDlg::onSetSerialBaudRate() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    // The row number itself is the code sent to the controller, so the combo's rows must stay in
    // the order of ZRQV_BAUD_RATE.
    const int code = ui->m_pCbxBaudRate->currentIndex();
    const int result = sdkInstance()->SetSerialBaudRate(id, static_cast<ZRQV_BAUD_RATE>(code));
    if (result != 0) {
        undoWidgetEdit(sender());
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    // Indexed by the same row number and used only for the log: row 2 reads "38400", row 4
    // "115200". A code outside the list, such as -1 for no selection, gives "UNKNOWN". A new rate
    // must be added here at its row.
    static const QStringList rates{QStringLiteral("9600"), QStringLiteral("19200"),
                                   QStringLiteral("38400"), QStringLiteral("57600"),
                                   QStringLiteral("115200")};
    KVMessageSink::instance().logWithPrefix(tr("设置波特率成功"));
    logParameterInfo(tr("波特率为%1").arg(rates.value(code, QStringLiteral("UNKNOWN"))));
}

void ZRQVConfigDlg::onRS485ResistanceEnableStateChanged() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    // The switch has already changed when this slot reads it, so the state sent is the one the
    // operator wants, and a refusal has to undo it.
    const int state = ui->m_pSbtnRS485ResistanceEnable->isChecked() ? 1 : 0;
    const int result = sdkInstance()->SetRS485ResistanceEnable(id, static_cast<ZRQV_STATE>(state));
    if (result != 0) {
        undoWidgetEdit(sender());
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    // The log pane is part of the interface, so the state follows the language; each state is one
    // whole sentence, as the state word's place differs between languages.
    KVMessageSink::instance().logWithPrefix(state == 1 ? tr("设置RS485终结电阻使能状态为开启成功")
                                                       : tr("设置RS485终结电阻使能状态为关闭成功"));
}
