/*
 * Turns clicks on the panel's two buttons into signals carrying the id last given to setDevice;
 * the link look changes only through showLinked, not by the click itself.
 */
#include "ZRQVDeviceWidget.h"

#include <QIcon>

#include "ui_ZRQVDeviceWidget.h"

ZRQVDeviceWidget::ZRQVDeviceWidget(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ZRQVDeviceWidgetClass>()) {
    ui->setupUi(this);
    // The id is read at the click, so setDevice needs no reconnect; before its first call the
    // signal carries -1.
    connect(ui->m_pBtnConnect, &QPushButton::clicked, this,
            [this] { emit linkClicked(m_deviceID); });
    connect(ui->m_pTbtnState, &QToolButton::clicked, this,
            [this] { emit deviceChanged(m_deviceID); });
    ui->m_pTbtnState->setChecked(false);
}

// Defaulted here, where the form class is complete, as unique_ptr needs to delete it.
ZRQVDeviceWidget::~ZRQVDeviceWidget() = default;

void ZRQVDeviceWidget::setDevice(int id, const QString& name) {
    m_deviceID = id;
    ui->m_pTbtnState->setText(name);
}

void ZRQVDeviceWidget::showLinked(bool linked) {
    if (linked) {
        ui->m_pBtnConnect->setText(tr("断开"));
        ui->m_pBtnConnect->setIcon(QIcon(QStringLiteral(":/Resources/Icon/Disconnect.png")));
    } else {
        ui->m_pBtnConnect->setText(tr("连接"));
        ui->m_pBtnConnect->setIcon(QIcon(QStringLiteral(":/Resources/Icon/Connected.png")));
        // setChecked does not emit clicked, so unchecking sends no deviceChanged.
        ui->m_pTbtnState->setChecked(false);
    }
    ui->m_pTbtnState->setEnabled(linked);
    m_linkedLook = linked;
}

QToolButton* ZRQVDeviceWidget::stateButton() const {
    return ui->m_pTbtnState;
}

QPushButton* ZRQVDeviceWidget::connectButton() const {
    return ui->m_pBtnConnect;
}
