/*
 * Shows one reading as large text in its channel's colour and hands four statistics on to an
 * embedded widget. setValue formats the number and then calls setChannel, so digits, caption and
 * colour change together, while setNoValue replaces only the text. The decimals are state that
 * onChangeDecimals stores and the next setValue reads. Resizing scales the type with the window's
 * width.
 */
#include "KVBigNumDlg.h"

#include "ui_KVBigNumDlg.h"

#include <QEvent>
#include <QResizeEvent>
#include <QStringList>

#include <cmath>

#include "ZRQVAppGlobals.h"

KVBigNumDlg::KVBigNumDlg(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::KVBigNumDlgClass>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    ui->m_pCbxData->hide();
}

KVBigNumDlg::~KVBigNumDlg() = default;

void KVBigNumDlg::setValue(int dataType, double value) {
    const bool distanceLike = dataType >= 2 && dataType <= 6;
    const bool wholeNumber = dataType == 1 || dataType == 8 || dataType == 9;
    QString text;
    // The limit itself still passes: with 2000, a reading of -2000 is shown and 2000.5 becomes
    // "Error". Comparing the magnitude catches both signs.
    if (distanceLike && std::fabs(value) > static_cast<double>(m_valueLimit)) {
        text = QStringLiteral("Error");
    } else if (wholeNumber) {
        text = QString::number(value, 'f', 0);
    } else if (value > 0) {
        text = QLatin1Char('+') + QString::number(value, 'f', m_decimals);
    } else {
        // Zero and NaN land here too, so a zero reading shows as "-0.000000".
        text = QLatin1Char('-') + QString::number(-value, 'f', m_decimals);
    }
    ui->m_pLblData->setText(text);
    setChannel(dataType);
}

void KVBigNumDlg::setChannel(int dataType) {
    const QStringList names =
        tr("时间戳,采样编号,位置1,位置2,厚度,统计1,统计2,比较器输出,峰1高度,峰2高度,激光功率,"
           "曝光时间,警告信息,温度")
            .split(QLatin1Char(','));
    // A value is never shown under another channel's caption: without a channel there is none.
    ui->label->setText(dataType >= 0 && dataType < names.size() ? names.at(dataType) : QString());
    // Channel 0 and -1 take no colour from the list, so the digits keep the one set last.
    // Returning here also keeps the index dataType - 1 from going negative; channel 1 takes colour
    // 0.
    if (dataType <= 0) {
        return;
    }
    const QList<QColor>& colours = curveColors();
    const QColor colour =
        dataType - 1 < colours.size() ? colours.at(dataType - 1) : QColor(Qt::blue);
    QPalette palette = ui->m_pLblData->palette();
    palette.setColor(QPalette::WindowText, colour);
    ui->m_pLblData->setPalette(palette);
}

void KVBigNumDlg::setNoValue(const QString& text) {
    ui->m_pLblData->setText(text);
}

void KVBigNumDlg::setNoStatistics(const QString& text) {
    ui->m_dataStatisticWidget->setNoValues(text);
}

void KVBigNumDlg::setTitle(const QString& title) {
    setWindowTitle(title);
}

int KVBigNumDlg::dataIndex() const {
    return ui->m_pCbxData->currentIndex();
}

void KVBigNumDlg::setDataStatisticWidget(QVector<double> values) {
    if (values.size() < 4) {
        return;
    }
    ui->m_dataStatisticWidget->setValues(values[0], values[1], values[2], values[3]);
}

void KVBigNumDlg::onChangeDecimals(int decimals) {
    m_decimals = decimals;
}

void KVBigNumDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The digits keep their share of the width. The first resize has no old width (-1), and a
    // window that had no width gives no usable ratio: both leave the type as it is.
    const int oldWidth = event->oldSize().width();
    if (oldWidth <= 0) {
        return;
    }
    // From 400 to 600 pixels the ratio is 1.5, and 20-point type becomes 30. Each resize scales
    // the current size, so going back to 400 brings it to 20 again.
    const double ratio = static_cast<double>(event->size().width()) / oldWidth;
    if (ratio > 0) {
        QFont font = ui->m_pLblData->font();
        font.setPointSizeF(font.pointSizeF() * ratio);
        ui->m_pLblData->setFont(font);
    }
}

void KVBigNumDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
}

void KVBigNumDlg::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // The digits stay empty until the next setValue or setNoValue.
        ui->m_pLblData->clear();
        return;
    }
    QDialog::changeEvent(event);
}
