/*
 * Turns a 16-bit warning word into lamp colours by rewriting each lamp's style sheet. Both the
 * update and the reset walk the table from lampsByBit, so a lamp added there is covered by both.
 * No word is stored: the colours stay until the next update or reset.
 */
#include "ZRQVWarningInfoDlg.h"

#include "ui_ZRQVWarningInfoDlg.h"

#include <utility>

namespace {

constexpr int kLampSize = 24;

}  // namespace

ZRQVWarningInfoDlg::ZRQVWarningInfoDlg(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ZRQVWarningInfoDlgClass>()) {
    ui->setupUi(this);
}

ZRQVWarningInfoDlg::~ZRQVWarningInfoDlg() = default;

// The bit numbers are explicit because the word has gaps; a lamp's position in the array means
// nothing.
std::array<std::pair<int, QWidget*>, 10> ZRQVWarningInfoDlg::lampsByBit() const {
    return {{
        {0, ui->m_pLblUnderExposure},
        {1, ui->m_pLblOverExposure},
        {2, ui->m_pLblTriggerRepeat},
        {8, ui->m_pLblPeak2Sature},
        {9, ui->m_pLblPeak2Undetected},
        {10, ui->m_pLblUnexpectedPeakNum},
        {11, ui->m_pLblPeak1Sature},
        {12, ui->m_pLblPeak1Undetected},
        {13, ui->m_pLblThicknessAlertPeak1Or2Sature},
        {14, ui->m_pLblThicknessAlertPeak1Or2Undetected},
    }};
}

void ZRQVWarningInfoDlg::updateWarningIndicators(quint16 word) {
    for (const auto& [bit, lamp] : lampsByBit()) {
        // For the word 0x0201, bits 0 and 9 are set, so those two lamps turn red and the other
        // eight green.
        setIndicatorState(lamp, (word >> bit) & 1U, kLampSize);
    }
}

void ZRQVWarningInfoDlg::resetWarningIndicators() {
    for (const auto& entry : lampsByBit()) {
        setIndicatorIdle(entry.second, kLampSize);
    }
}

void ZRQVWarningInfoDlg::setIndicatorState(QWidget* lamp, bool on, int size) {
    const QString colour = on ? QStringLiteral("background-color:rgb(255, 0, 0);")
                              : QStringLiteral("background-color:rgb(0,255,0);");
    // setStyleSheet replaces the whole sheet, so the geometry must go in again with every colour.
    lamp->setStyleSheet(colour + indicatorStyleSheet(size));
}

void ZRQVWarningInfoDlg::setIndicatorIdle(QWidget* lamp, int size) {
    lamp->setStyleSheet(QStringLiteral("background-color:rgb(80,80,80);") +
                        indicatorStyleSheet(size));
}

QString ZRQVWarningInfoDlg::indicatorStyleSheet(int size) const {
    // The first arg fills every %1, the second %2: size 24 gives a 24 px square with radius 12, a
    // full disc. An odd size rounds the radius down.
    return QStringLiteral(
               "min-width: %1px; \nmin-height: %1px; \nmax-width: %1px; \nmax-height: %1px; "
               "\nborder-radius: %2px; \nborder:1px gray; \n")
        .arg(size)
        .arg(size / 2);
}
