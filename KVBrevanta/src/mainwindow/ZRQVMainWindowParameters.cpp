// Editing the current controller's measurement parameters from the parameter tabs.

#include "ZRQVMainWindow.h"
#include "ui_ZRQVMainWindow.h"

void ZRQVMainWindow::setWidgetsVisible(const QVector<QWidget*>& widgets, bool visible) {
    for (QWidget* widget : widgets) {
        widget->setVisible(visible);
    }
}

void ZRQVMainWindow::onExpAutoSwitchChanged(int mode) {
    setWidgetsVisible({ui->m_pLblManualExpTime, ui->m_pSbxManualExpTime, ui->m_pLblManualIntensity,
                       ui->m_pSbxManualIntensity},
                      mode == 0);
    setWidgetsVisible(
        {ui->m_pLblAutoExpTimeUpper, ui->m_pSbxAutoExpTimeUpper, ui->m_pLblAutoIntensityUpper,
         ui->m_pSbxAutoIntensityUpper, ui->m_pLblAutoIntensityLower, ui->m_pSbxAutoIntensityLower},
        mode != 0);
}
