#include "ZRQVFactorySettingInspector.h"

#include <QDateTime>
#include <QDebug>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTextCursor>

#include "KVFilePathReserve.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVProtocolImpl.h"
#include "ui_ZRQVFactorySettingInspector.h"

ZRQVFactorySettingInspector::ZRQVFactorySettingInspector(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ZRQVFactorySettingInspectorClass>()) {
    ui->setupUi(this);
    connect(ui->m_pBtnCheckFactorySetting, &QPushButton::clicked, this,
            &ZRQVFactorySettingInspector::onCheckFactorySetting);
    connect(ui->m_pBtnGetSavePath, &QPushButton::clicked, this,
            &ZRQVFactorySettingInspector::onChangeSaveFolder);
    connect(ui->m_pBtnReadConfig, &QPushButton::clicked, this,
            &ZRQVFactorySettingInspector::onCreateReportFromFile);
    connect(this, &ZRQVFactorySettingInspector::sendLog, this,
            &ZRQVFactorySettingInspector::onAddLog);
}

ZRQVFactorySettingInspector::~ZRQVFactorySettingInspector() = default;

void ZRQVFactorySettingInspector::logWarning(const QString& text) {
    m_anomalyFound = true;
    emit sendLog(QStringLiteral("[warning] ") + text);
}

void ZRQVFactorySettingInspector::showWarning(const QString& text) {
    qWarning().noquote() << text;
    QMessageBox::warning(this, QStringLiteral("warning"), text, QMessageBox::Ok);
}

bool ZRQVFactorySettingInspector::confirmAction(const QString& text) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("information"), text,
                    QMessageBox::NoButton, this);
    box.addButton(tr("确定"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(tr("取消"), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() != cancel;
}

void ZRQVFactorySettingInspector::onAddLog(QString line) {
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz "));
    ui->m_pTxtLog->appendPlainText(stamp + line);
    ui->m_pTxtLog->moveCursor(QTextCursor::End);
}

void ZRQVFactorySettingInspector::onChangeSaveFolder() {
    const QString key = objectName();
    KVFilePathReserve& store = KVFilePathReserve::instance();
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("选择存储路径"), store.getPath(key), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) {
        return;
    }
    store.folders[key] = folder;
    emit sendLog(tr("更改保存路径为:%1").arg(folder));
}

void ZRQVFactorySettingInspector::onCheckFactorySetting() {
    const int id = currentDevice()->currentDeviceId.load();
    if (id == -1) {
        showWarning(QObject::tr("请先选择设备"));
        return;
    }
    if (!sdkInstance()->isConnected(id)) {
        showWarning(QObject::tr("设备未连接"));
        return;
    }
    checkFactorySetting();
    if (m_anomalyFound && !confirmAction(QStringLiteral("参数存在异常，是否继续生成出厂文件"))) {
        return;
    }
    runSelfCheckReport();
}

void ZRQVFactorySettingInspector::onCreateReportFromFile() {
    const QString path = KVFilePathReserve::instance().chooseOpenFile(
        this, tr("打开配置文件"), QString(), QStringLiteral("(*.dat)"),
        objectName() + QStringLiteral("ZRQVFactorySettingInspector::onCreateReportFromFile"));
    if (path.isEmpty()) {
        return;
    }
    createReportFromFile(path);
}

void ZRQVFactorySettingInspector::checkFactorySetting() {}

void ZRQVFactorySettingInspector::runSelfCheckReport() {}

void ZRQVFactorySettingInspector::createReportFromFile(const QString& path) {
    Q_UNUSED(path);
}

bool ZRQVFactorySettingInspector::createFactoryReport(ZRQV_DeviceConfig config,
                                                      const QString& folder,
                                                      const QString& calibrationText) {
    Q_UNUSED(config);
    Q_UNUSED(folder);
    Q_UNUSED(calibrationText);
    return false;
}

QString ZRQVFactorySettingInspector::reportFolder(const QString& serialText) {
    return QStringLiteral("%1/%2-%3/")
        .arg(KVFilePathReserve::instance().getPath(objectName()), serialText,
             QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss")));
}

void ZRQVFactorySettingInspector::saveConfigDat(const QString& folder) {
    Q_UNUSED(folder);
}

bool ZRQVFactorySettingInspector::saveCalibrationCurveImage(const QList<double>& values,
                                                            const QString& path) {
    Q_UNUSED(values);
    Q_UNUSED(path);
    return false;
}
