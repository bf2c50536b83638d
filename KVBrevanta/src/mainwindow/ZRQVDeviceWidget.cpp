#include "ZRQVDeviceWidget.h"

#include <QIcon>
#include <QThread>

#include <cstring>

#include "KVMessageSink.h"
#include "OutputSelectionWrites.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVProtocolImpl.h"
#include "ui_ZRQVDeviceWidget.h"

ZRQVDeviceWidget::ZRQVDeviceWidget(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ZRQVDeviceWidgetClass>()) {
    ui->setupUi(this);
    initConnections();
    ui->m_pTbtnState->setChecked(false);
}

ZRQVDeviceWidget::~ZRQVDeviceWidget() = default;

void ZRQVDeviceWidget::initConnections() {
    connect(ui->m_pBtnConnect, SIGNAL(clicked()), this, SLOT(onConnectDevice()));
    connect(ui->m_pTbtnState, &QToolButton::clicked, this,
            [this] { emit deviceChanged(m_deviceID); });
    connect(this, SIGNAL(sigChangeWidgetState(bool)), this, SLOT(onChangeWidgetState(bool)));
}

void ZRQVDeviceWidget::setDeviceID(int id) {
    m_deviceID = id;
    if (id == -1) {
        return;
    }
    ZRQV_SerialNumber serial{};
    QString name;
    if (sdkInstance()->GetDeviceSerialNumber(id, &serial) == ZRQV_SUCCESS) {
        // All 19 bytes may be used, with no terminating zero.
        name = QString::fromUtf8(serial.text,
                                 static_cast<int>(strnlen(serial.text, sizeof serial.text)));
    }
    // A controller whose identity reply could not be read has no serial number: an empty
    // button would name nothing.
    ui->m_pTbtnState->setText(name.isEmpty() ? QString::number(id) : name);
}

void ZRQVDeviceWidget::setConnectedLook(bool connected) {
    if (connected) {
        ui->m_pBtnConnect->setText(tr("断开"));
        ui->m_pBtnConnect->setIcon(QIcon(QStringLiteral(":/Resources/Icon/Disconnect.png")));
    } else {
        ui->m_pBtnConnect->setText(tr("连接"));
        ui->m_pBtnConnect->setIcon(QIcon(QStringLiteral(":/Resources/Icon/Connected.png")));
    }
    m_connected = connected;
}

QToolButton* ZRQVDeviceWidget::stateButton() const {
    return ui->m_pTbtnState;
}

QPushButton* ZRQVDeviceWidget::connectButton() const {
    return ui->m_pBtnConnect;
}

ZRQV_ERRCODE ZRQVDeviceWidget::enableTimestampOutput() {
    // The read refreshes the SDK's cached copy, which the write below starts from.
    const ZRQV_ERRCODE read = sdkInstance()->GetOutputDataSelection(m_deviceID, nullptr);
    if (read != ZRQV_SUCCESS) {
        return read;
    }
    QThread::msleep(5);
    // Written even when the bit is set already, as the link always did.
    return outputSelectionWrites()
        .write(m_deviceID,
               [](std::uint16_t cached) { return static_cast<std::uint16_t>(cached | 0x0001); })
        .code;
}

void ZRQVDeviceWidget::onConnectDevice() {
    ZRQVProtocolImpl* sdk = sdkInstance();
    const QString name = ui->m_pTbtnState->text();
    if (sdk->isConnected(m_deviceID)) {
        if (!m_connected) {
            // The panel shows the link off while the SDK holds it on: "连接" ends connected.
            onChangeWidgetState(true);
            return;
        }
        const ZRQV_ERRCODE result = sdk->SetConnectionOff(m_deviceID);
        if (result != ZRQV_SUCCESS) {
            KVMessageSink::instance().log(tr("%1断开失败：%2").arg(name, errCodeToString(result)));
        }
        // The SDK ends the link whatever the controller answered.
        if (!sdk->isConnected(m_deviceID)) {
            onChangeWidgetState(false);
        }
        return;
    }
    const ZRQV_ERRCODE result = sdk->SetConnectionOn(m_deviceID);
    if (result == FIRMWARE_NOT_SUPPORTED) {
        const ZRQV_VersionDetail version = sdk->GetFirmwareVersion(m_deviceID);
        const QString text = QStringLiteral("%1.%2.%3.%4")
                                 .arg(version.version[0])
                                 .arg(version.version[1])
                                 .arg(version.version[2])
                                 .arg(version.version[3]);
        KVMessageSink::instance().logWithPrefix(tr("固件版本%1不支持").arg(text));
        return;
    }
    if (result != ZRQV_SUCCESS) {
        // A click never ends in silence: the operator learns why the controller stays off.
        KVMessageSink::instance().log(tr("%1连接失败：%2").arg(name, errCodeToString(result)));
        return;
    }
    // Whatever the mask steps return, the device is connected now.
    (void)enableTimestampOutput();
    onChangeWidgetState(true);
}

void ZRQVDeviceWidget::onChangeWidgetState(bool state) {
    setConnectedLook(state);
    ui->m_pTbtnState->setEnabled(state);
    if (!state) {
        ui->m_pTbtnState->setChecked(false);
    }
    emit deviceStateChanged(m_deviceID, state);
}
