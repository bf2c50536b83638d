// The signal and slot wiring of the main window, made once by the constructor after the widget
// set-up. The order of the connections matters where one signal reaches two slots.

#include <QPushButton>
#include <QToolButton>

#include "ZRQVCommSelectDlg.h"
#include "ZRQVMainWindow.h"
#include "ui_ZRQVMainWindow.h"

void ZRQVMainWindow::initConnections() {
    connect(ui->m_pTbtnCommSelect, &QToolButton::clicked, this,
            &ZRQVMainWindow::onOpenCommSelectDlg);
    connect(ui->m_AAbout, &QToolButton::clicked, this, &ZRQVMainWindow::onOpenAboutDlg);
    // The window shows itself first; opening the port and searching follow from the same
    // acceptance.
    connect(commSelectDialog, &ZRQVCommSelectDlg::accepted, this, &ZRQVMainWindow::show);
    connect(this, &ZRQVMainWindow::sendLog, this, &ZRQVMainWindow::onAddLog);
    connect(ui->m_pBtnChangeLanguage, &QPushButton::clicked, this,
            &ZRQVMainWindow::onChangeLanguage);
}
