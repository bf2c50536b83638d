#include "ZRQVChangelanguage.h"

#include <QMessageBox>
#include <QSettings>

#include "KVMessageTitles.h"
#include "ZRQVAppGlobals.h"
#include "ui_ZRQVChangelanguage.h"

ZRQVChangelanguage::ZRQVChangelanguage(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ZRQVChangelanguageClass>()) {
    ui->setupUi(this);
    connect(ui->m_pBtnCancel, &QPushButton::clicked, this, &ZRQVChangelanguage::onCancel);
    connect(ui->m_pBtnConfirm, &QPushButton::clicked, this, &ZRQVChangelanguage::onConfirm);
    // The dialog is built once at start, after the language was read from the same setting: it
    // opens on the language in use (Chinese for an unknown value, as the start-up does).
    const QString inUse = systemSettings()
                              ->value(QStringLiteral("language/type"), QStringLiteral("chinese"))
                              .toString()
                              .toLower();
    for (int i = 0; i < ui->m_pCbxLanguageChoose->count(); ++i) {
        if (storedValueOf(ui->m_pCbxLanguageChoose->itemText(i)) == inUse) {
            ui->m_pCbxLanguageChoose->setCurrentIndex(i);
        }
    }
}

ZRQVChangelanguage::~ZRQVChangelanguage() = default;

QString ZRQVChangelanguage::storedValueOf(const QString& itemText) {
    if (itemText == QStringLiteral("简体中文")) {
        return QStringLiteral("chinese");
    }
    if (itemText == QLatin1String("English")) {
        return QStringLiteral("english");
    }
    if (itemText == QStringLiteral("日本語")) {
        return QStringLiteral("japanese");
    }
    return {};
}

void ZRQVChangelanguage::onConfirm() {
    const QString value = storedValueOf(ui->m_pCbxLanguageChoose->currentText());
    // An object of its own on the same file: a settings object keeps the first error it met, so
    // the shared one could not tell whether this write went through.
    QSettings settings(systemSettings()->fileName(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("language/type"), value);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        QMessageBox::warning(this, KVMessageTitles::warning(), tr("设置失败"));
        return;
    }
    QMessageBox::about(this, KVMessageTitles::information(), tr("设置成功，请重启软件"));
    hide();
}

void ZRQVChangelanguage::onCancel() {
    hide();
}
