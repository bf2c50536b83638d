/*
 * Compares a controller's configuration and calibration table with the factory bounds, logs the
 * findings and turns the configuration into a PDF report. Two routes meet in createReport: the
 * self-check of the connected controller, and a configuration file chosen by the user. Progress
 * and warnings are emitted through sendLog, which the dialog connects to its own onAddLog.
 * m_anomalyFound links check and report: each check clears it, logWarning sets it, and the user is
 * asked before a report is made while it is set.
 */
#include "ZRQVFactorySettingInspector.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTextCursor>

#include <cerrno>
#include <iterator>

#include "FactoryReport.h"
#include "FactorySelfCheck.h"
#include "KVFileHelpers.h"
#include "KVFilePathReserve.h"
#include "KVFileWriteFailure.h"
#include "KVMessageTitles.h"
#include "KVPlotHelpers.h"
#include "WordReportWriter.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDeviceGuard.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVWaitCursor.h"
#include "qcustomplot.h"
#include "ui_ZRQVFactorySettingInspector.h"

namespace {
// Opened in the working directory; a copy is also among the program's resources.
constexpr char kReportTemplatePath[] = "./Resources/cfg/ZRE-Factory-Setting-Table.dotx";
}  // namespace

ZRQVFactorySettingInspector::ZRQVFactorySettingInspector(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ZRQVFactorySettingInspectorClass>()) {
    ui->setupUi(this);
    connect(ui->m_pBtnCheckFactorySetting, &QPushButton::clicked, this,
            &ZRQVFactorySettingInspector::onCheckFactorySetting);
    connect(ui->m_pBtnGetSavePath, &QPushButton::clicked, this,
            &ZRQVFactorySettingInspector::onChangeSaveFolder);
    connect(ui->m_pBtnReadConfig, &QPushButton::clicked, this,
            &ZRQVFactorySettingInspector::onCreateReportFromFile);
    // The dialog listens to its own signal, so code that emits sendLog needs no access to the log
    // widget. Emitted in the dialog's thread, the line is in the pane before the emit returns.
    connect(this, &ZRQVFactorySettingInspector::sendLog, this,
            &ZRQVFactorySettingInspector::onAddLog);
}

ZRQVFactorySettingInspector::~ZRQVFactorySettingInspector() = default;

void ZRQVFactorySettingInspector::logWarning(const QString& text) {
    // Stays set until the next check clears it. Failures while saving config.dat or making the
    // report pass through here too and mark the run in the same way.
    m_anomalyFound = true;
    emit sendLog(QStringLiteral("[warning] ") + text);
}

void ZRQVFactorySettingInspector::showWarning(const QString& text) {
    qWarning().noquote() << text;
    QMessageBox::warning(this, KVMessageTitles::warning(), text, QMessageBox::Ok);
}

bool ZRQVFactorySettingInspector::confirmAction(const QString& text) {
    QMessageBox box(QMessageBox::Information, KVMessageTitles::information(), text,
                    QMessageBox::NoButton, this);
    box.addButton(tr("确定"), QMessageBox::AcceptRole);
    // As the only button with the reject role, this is also what Qt takes as the answer when the
    // box is closed with Escape, so closing it counts as Cancel.
    QPushButton* cancel = box.addButton(tr("取消"), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() != cancel;
}

void ZRQVFactorySettingInspector::onAddLog(QString line) {
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz "));
    ui->m_pTxtLog->appendPlainText(stamp + line);
    // Moving the cursor to the end scrolls the newest line into view.
    ui->m_pTxtLog->moveCursor(QTextCursor::End);
}

void ZRQVFactorySettingInspector::onChangeSaveFolder() {
    // The dialog does not store the chosen folder. reportFolder asks KVFilePathReserve for it
    // under the same objectName, so the key has to stay identical in both places.
    const QString key = objectName();
    const QString folder =
        KVFilePathReserve::instance().chooseFolder(this, tr("选择存储路径"), key);
    if (folder.isEmpty()) {
        return;
    }
    emit sendLog(tr("更改保存路径为:%1").arg(folder));
}

void ZRQVFactorySettingInspector::onCheckFactorySetting() {
    const int id = connectedCurrentDevice();
    // -1 means that the guard has already shown its warning, so nothing more is reported here.
    if (id == -1) {
        return;
    }
    checkFactorySettingOf(id);
    // The question appears only after a finding; without one the report follows directly.
    if (m_anomalyFound && !confirmAction(tr("参数存在异常，是否继续生成出厂文件"))) {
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

// Runs the check without a report. The outcome can be read afterwards through anomalyFound().
void ZRQVFactorySettingInspector::checkFactorySetting() {
    const int id = connectedCurrentDevice();
    if (id != -1) {
        checkFactorySettingOf(id);
    }
}

int ZRQVFactorySettingInspector::connectedCurrentDevice() {
    return ZRQVDeviceGuard::connectedDevice([this](const QString& text) { showWarning(text); });
}

void ZRQVFactorySettingInspector::checkFactorySettingOf(int id) {
    // Cleared before the first finding can be logged, so a warning from an earlier run does not
    // count against this one.
    m_anomalyFound = false;

    SelfCheckInputs inputs;
    inputs.deviceId = id;
    inputs.config = sdkInstance()->GetDeviceConfig(id);
    inputs.bounds = factoryRestrictedSettings();
    {
        const ZRQVWaitCursor busy;
        // The result code is handed on with the table instead of ending the check, so a failed
        // download is judged together with the other inputs. The braces end the life of the wait
        // cursor before a question box opens.
        inputs.tableDownloadResult =
            sdkInstance()->DownloadCalibrationTable(id, ZRQV_INSTALL_VERTICAL, &inputs.table);
    }
    for (const QString& finding : factorySelfCheckFindings(inputs)) {
        logWarning(finding);
    }

    if (!confirmAction(tr("当前安装方式为:\n{%1}，请确认与实际情况是否相同")
                           .arg(installModeName(inputs.config.installMode)))) {
        return;
    }
    emit sendLog(tr("查验完成"));
    // Looks at the flag rather than at the list of findings, because logWarning is what records an
    // anomaly.
    if (!m_anomalyFound) {
        emit sendLog(tr("未发现参数异常"));
    }
}

void ZRQVFactorySettingInspector::runSelfCheckReport() {
    const int id = currentDevice()->currentDeviceId.load();
    const ZRQV_DeviceConfig config = sdkInstance()->GetDeviceConfig(id);
    // Asked for once and then shared by config.dat and the report. The name contains the time to
    // the second, so a second call could return a different folder and split the two.
    const QString folder = reportFolder(serialNumberText(config));
    saveConfigDat(folder);

    ZRQV_SensorCalibrationTable table{};
    int code = ZRQV_SUCCESS;
    {
        const ZRQVWaitCursor busy;
        // Downloaded again instead of being taken over from the check, which reads the table of
        // the vertical mode; the report needs the one of the configured install mode.
        code = sdkInstance()->DownloadCalibrationTable(id, config.installMode, &table);
    }
    // A refusal here ends the run without a report, but config.dat has already been dealt with by
    // then.
    if (code != 0) {
        ZRQVDeviceGuard::showRefusal(code);
        return;
    }
    constexpr int kCount = static_cast<int>(std::size(table.values));
    const QList<double> values(std::begin(table.values), std::end(table.values));
    const QString picture = QStringLiteral("./pic/calibration_data.png");
    saveCalibrationCurveImage(values, picture);

    FactoryReportInputs inputs;
    inputs.deviceUniqueId = id;
    inputs.calibrationText = calibrationValuesText(table.values, kCount);
    inputs.picturePath = picture;
    createReport(config, folder, inputs);
}

void ZRQVFactorySettingInspector::createReportFromFile(const QString& path) {
    // The file holds neither the CMOS model nor the analog chip model: they read 0.
    ZRQV_DeviceConfig config{};
    // The SDK takes a plain char path, so the name is converted to the encoding that the file
    // system uses.
    const int code =
        sdkInstance()->GetConfigStructFromFile(QFile::encodeName(path).constData(), config);
    if (code != 0) {
        ZRQVDeviceGuard::showRefusal(code, this);
        return;
    }
    // The report describes the controller of the file, not the one selected now, and no curve
    // was read for it: its picture stays empty rather than showing another controller's.
    FactoryReportInputs inputs;
    inputs.deviceUniqueId = config.uniqueId;
    createReport(config, reportFolder(serialNumberText(config)), inputs);
}

bool ZRQVFactorySettingInspector::createFactoryReport(ZRQV_DeviceConfig config,
                                                      const QString& folder,
                                                      const QString& calibrationText) {
    FactoryReportInputs inputs;
    inputs.deviceUniqueId = currentDevice()->currentDeviceId.load();
    inputs.calibrationText = calibrationText;
    // The picture is not drawn here. This is the path that runSelfCheckReport passes to
    // saveCalibrationCurveImage, so a caller of this method has to have the image saved there
    // beforehand.
    inputs.picturePath = QStringLiteral("./pic/calibration_data.png");
    return createReport(config, folder, inputs);
}

bool ZRQVFactorySettingInspector::createReport(const ZRQV_DeviceConfig& config,
                                               const QString& folder, FactoryReportInputs inputs) {
    // inputs is taken by value, so the time and the inspector's name can be filled in here for
    // both routes without changing the caller's copy.
    inputs.createdAt = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    inputs.inspector = ui->m_pLedtInspector->text();
    const QVector<WordBookmarkEntry> entries = factoryReportEntries(config, inputs);

    const QString docx = folder + QStringLiteral("/配置表.docx");
    const QString pdf = folder + QStringLiteral("/配置表.pdf");
    // The buttons are disabled before processEvents runs; otherwise a click waiting in the queue
    // could start a second report inside this one.
    setReportControlsEnabled(false);
    emit sendLog(tr("生成出厂报告到文件%1，请稍等").arg(QFileInfo(pdf).absoluteFilePath()));
    // Lets the log line and the disabled buttons be painted before the Word steps block the
    // thread.
    QCoreApplication::processEvents();

    QString error;
    bool made = fillWordTemplate(QString::fromUtf8(kReportTemplatePath), entries, docx, &error);
    // The conversion runs only on a filled document, so error describes the step that failed
    // first.
    if (made) {
        made = convertWordToPdf(docx, pdf, &error);
    }
    // The Word document is only an intermediate step and is removed after success and failure
    // alike; the PDF is what remains. Removing a file that was never created merely returns false.
    QFile::remove(docx);
    // Placed before the result is examined, so the buttons come back on both ways out.
    setReportControlsEnabled(true);

    if (!made) {
        // The report is a file for the operator like any other: a box beside the line, one that
        // does not hold the inspection's event loop.
        const QString text = tr("生成出厂报告失败：%1").arg(error);
        logWarning(text);
        KVFileWriteFailure::showBox(this, text);
        return false;
    }
    emit sendLog(tr("生成完成"));
    return true;
}

void ZRQVFactorySettingInspector::setReportControlsEnabled(bool enabled) {
    for (QPushButton* button :
         {ui->m_pBtnCheckFactorySetting, ui->m_pBtnReadConfig, ui->m_pBtnGetSavePath}) {
        button->setEnabled(enabled);
    }
}

QString ZRQVFactorySettingInspector::reportFolder(const QString& serialText) {
    // The serial number comes from the controller or a file: it names one folder and can never
    // lead out of the report root.
    QString name = serialText;
    for (QChar& c : name) {
        // Path separators, control characters and the characters that Windows forbids in names
        // each become an underscore: "A/12:7" turns into "A_12_7". A serial of ".." stays harmless
        // as well, because the appended time makes it part of a longer name.
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 ||
            QStringLiteral(":*?\"<>|").contains(c)) {
            c = u'_';
        }
    }
    // The arg call with three strings replaces all markers in one pass, so a "%1" or "%3" inside
    // the serial text is kept as text and not substituted again.
    return QStringLiteral("%1/%2-%3/")
        .arg(KVFilePathReserve::instance().getPath(objectName()), name,
             QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss")));
}

void ZRQVFactorySettingInspector::saveConfigDat(const QString& folder) {
    ensureParentDir(folder);
    const QString path = QFileInfo(folder).absoluteFilePath() + QStringLiteral("/config.dat");
    emit sendLog(tr("保存设备配置到文件%1").arg(path));
    const int code = sdkInstance()->SaveDeviceConfigToFile(currentDevice()->currentDeviceId.load(),
                                                           QFile::encodeName(path).constData());
    // This code gets its own branch because the system's reason can be given, in the log and in a
    // box. errno is read as the first step, since later library calls may overwrite it.
    if (code == FILE_OPEN_FAILED) {
        // errno tells why the SDK could not write the file (a cut one it has removed).
        const QString text = KVFileWriteFailure::text(path, KVFileWriteFailure::reason(errno), -1);
        logWarning(text);
        KVFileWriteFailure::showBox(this, text);
    } else if (code != 0) {
        // Other codes are only logged. The method returns nothing, so the self-check report goes
        // on without config.dat, and the question about anomalies has already been asked at this
        // point.
        logWarning(tr("保存设备配置文件失败：%1").arg(errCodeToString(code)));
    }
}

bool ZRQVFactorySettingInspector::saveCalibrationCurveImage(const QList<double>& values,
                                                            const QString& path) {
    // Drawn off screen at a size that fills the report's text width.
    QCustomPlot plot;
    plot.resize(900, 270);
    QVector<double> keys(values.size());
    for (int i = 0; i < keys.size(); ++i) {
        // Keys start at 0 here, so 512 values are drawn over 0 to 511.
        keys[i] = i;
    }
    QCPGraph* graph = plot.addGraph();
    // value() with a default supplies the fixed colour when the list of curve colours is empty.
    graph->setPen(QPen(curveColors().value(0, QColor(17, 138, 178))));
    graph->setData(keys, QVector<double>(values.cbegin(), values.cend()));
    // The axes can be fitted only after the data is set, and the replot then applies the new
    // ranges before the image is taken.
    plot.rescaleAxes();
    plot.replot();
    return savePlotImage(&plot, path);
}
