#include "KVDataStatisticWidget.h"

#include <limits>

#include "ui_KVDataStatisticWidget.h"

KVDataStatisticWidget::KVDataStatisticWidget(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::KVDataStatisticWidgetClass>()) {
    ui->setupUi(this);
    connect(ui->m_pCbxStatisticChannel1, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &KVDataStatisticWidget::onStatisticChannelChanged);
    ui->m_pLblInfo->hide();
    ui->m_pCbxStatisticChannel1->hide();
    ui->m_pLblStatisticUnit->hide();
    // Strip, caption and box have their widths; in a window wider than the four groups need (a
    // large display over the whole screen), the room goes after each group, not between them.
    for (QHBoxLayout* group : {ui->horizontalLayout_2, ui->horizontalLayout_3,
                               ui->horizontalLayout_4, ui->horizontalLayout_5}) {
        group->addStretch();
    }
    // A spin box silently clamps what it is given to its range, so a sample number in the
    // millions would read as the limit. These boxes only display, so no value is out of range.
    for (QDoubleSpinBox* box :
         {ui->m_pDsbxPeakToPeak, ui->m_pDsbxMean, ui->m_pDsbxMax, ui->m_pDsbxMin}) {
        box->setRange(std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max());
    }
}

KVDataStatisticWidget::~KVDataStatisticWidget() = default;

void KVDataStatisticWidget::setValues(double peakToPeak, double mean, double maximum,
                                      double minimum) {
    ui->m_pDsbxPeakToPeak->setValue(peakToPeak);
    ui->m_pDsbxMean->setValue(mean);
    ui->m_pDsbxMax->setValue(maximum);
    ui->m_pDsbxMin->setValue(minimum);
}

void KVDataStatisticWidget::setNoValues(const QString& text) {
    // A box shows its special text at its least value, which no statistic reaches (the range
    // runs to the lowest double); the next setValues leaves it.
    for (QDoubleSpinBox* box :
         {ui->m_pDsbxPeakToPeak, ui->m_pDsbxMean, ui->m_pDsbxMax, ui->m_pDsbxMin}) {
        box->setSpecialValueText(text);
        box->setValue(box->minimum());
    }
}

int KVDataStatisticWidget::channelIndex() const {
    return qMax(ui->m_pCbxStatisticChannel1->currentIndex(), 0);
}

QList<QWidget*> KVDataStatisticWidget::valueWidgets() const {
    return {ui->m_pCbxStatisticChannel1, ui->m_pDsbxPeakToPeak, ui->m_pDsbxMean, ui->m_pDsbxMax,
            ui->m_pDsbxMin};
}

void KVDataStatisticWidget::setInfoText(const QString& text) {
    ui->m_pLblInfo->setText(text);
}

void KVDataStatisticWidget::setChannelSelectorVisible(bool visible) {
    ui->m_pCbxStatisticChannel1->setVisible(visible);
}

void KVDataStatisticWidget::onChangeDecimals(int decimals) {
    for (QDoubleSpinBox* box :
         {ui->m_pDsbxPeakToPeak, ui->m_pDsbxMean, ui->m_pDsbxMax, ui->m_pDsbxMin}) {
        box->setDecimals(decimals);
    }
}

void KVDataStatisticWidget::onStatisticChannelChanged(int index) {
    // The selected channel only matters to a caller that reads channelIndex; nothing to redraw.
    Q_UNUSED(index);
}
