#include "ZRQVAnalogCalibDlg.h"

#include <qcustomplot.h>

#include <QDateTime>
#include <QDebug>
#include <QEvent>
#include <QListView>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <algorithm>

#include "ComPortMap.h"
#include "KVMessageTitles.h"
#include "KVSerialPortWatcher.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDeviceGuard.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVWaitCursor.h"
#include "ui_ZRQVAnalogCalibDlg.h"

namespace {

constexpr int kMeterTimeoutMs = 2000;
// Rows of the range list a chip of model 1 offers: "±10V" and "4~20mA".
constexpr int kChipOneFirstRange = 3;

// Shows or hides a row of a combo box's drop-down list; a hidden row is also disabled, so the
// keyboard cannot select it either.
void setComboRowHidden(QComboBox* combo, int row, bool hidden) {
    if (auto* view = qobject_cast<QListView*>(combo->view())) {
        view->setRowHidden(row, hidden);
    }
    if (auto* model = qobject_cast<QStandardItemModel*>(combo->model())) {
        if (QStandardItem* item = model->item(row)) {
            item->setEnabled(!hidden);
        }
    }
}

}  // namespace

ZRQVAnalogCalibDlg::ZRQVAnalogCalibDlg(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ZRQVAnalogCalibDlgClass>()) {
    ui->setupUi(this);

    QCustomPlot* plot = ui->m_pCpltWidget;
    plot->addGraph(plot->xAxis, plot->yAxis);
    plot->graph(0)->setPen(QPen(Qt::blue, 1));
    plot->addGraph(plot->xAxis, plot->yAxis);
    plot->graph(1)->setPen(QPen(QBrush(Qt::red), 4, Qt::SolidLine));
    plot->addGraph(plot->xAxis, plot->yAxis);
    plot->graph(2)->setPen(QPen(QBrush(Qt::gray), 4, Qt::SolidLine));
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);

    fillSerialPortCombo(ui->m_pCbxSerialPort);
    ui->m_pGrsBarLoop->setValue(0);
    refreshStateTexts();

    connect(KVSerialPortWatcher::instance(), &KVSerialPortWatcher::sigPortsChanged, this,
            [this] { fillSerialPortCombo(ui->m_pCbxSerialPort); });
    connect(ui->m_pBtnSetAnalogManualSetting1, &QPushButton::clicked, this,
            &ZRQVAnalogCalibDlg::onSetAnalogManualSetting);
    connect(ui->m_pBtnSetAnalogCorrection1, &QPushButton::clicked, this,
            &ZRQVAnalogCalibDlg::onSetAnalogCorrection);
    connect(ui->m_pBtnOpenSerialPort, &QPushButton::clicked, this,
            &ZRQVAnalogCalibDlg::onOpenSerialPort);
    connect(ui->m_pBtnFit, &QPushButton::clicked, this, &ZRQVAnalogCalibDlg::onCalibrate);
    connect(ui->m_pBtnReadMeterData, &QPushButton::clicked, this,
            &ZRQVAnalogCalibDlg::onReadMeterData);
    connect(ui->m_pBtnVerify, &QPushButton::clicked, this, &ZRQVAnalogCalibDlg::onVerify);
    connect(this, &ZRQVAnalogCalibDlg::verifyFinished, this, &ZRQVAnalogCalibDlg::onVerifyFinished);
    connect(this, &ZRQVAnalogCalibDlg::sendLog, this, &ZRQVAnalogCalibDlg::onAddLog);
    connect(this, &ZRQVAnalogCalibDlg::sendCurData, this, &ZRQVAnalogCalibDlg::onReceiveCurData);
    connect(this, &ZRQVAnalogCalibDlg::sendProp, this, &ZRQVAnalogCalibDlg::onReceiveProp);
    connect(this, &ZRQVAnalogCalibDlg::sampleFinished, this, &ZRQVAnalogCalibDlg::onStopSample);
    connect(ui->m_pCbxSampleType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ZRQVAnalogCalibDlg::onSampleTypeChanged);
    connect(ui->m_pBtnAutoX, &QPushButton::clicked, this, [this] {
        QCustomPlot* p = ui->m_pCpltWidget;
        const auto data = p->graph(0)->data();
        if (data->size() >= 2) {
            p->xAxis->setRange(data->constBegin()->key, (data->constEnd() - 1)->key);
        }
        p->replot();
    });
    connect(ui->m_pBtnAutoY, &QPushButton::clicked, this, [this] {
        rescaleValueAxis(ui->m_pCpltWidget, 0, 1, 1.0);
        ui->m_pCpltWidget->replot();
    });
    connect(ui->m_pBtnClearDisplay, &QPushButton::clicked, this,
            [this] { clearPlotData(ui->m_pCpltWidget); });
    connect(ui->m_pCbxAnalogRange1, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ZRQVAnalogCalibDlg::onAnalogRangeChanged);
    connect(ZRQVGlobalSignalSender::instance(), &ZRQVGlobalSignalSender::deviceChanged, this,
            &ZRQVAnalogCalibDlg::onShowDeviceConfig);
    // The verification thread follows the channel chosen for each point.
    connect(ui->m_pCbxAnalogChannel, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int row) { m_channel.store(row); });
}

ZRQVAnalogCalibDlg::~ZRQVAnalogCalibDlg() {
    // The workers finish their current point (and put the controller's settings back), so the
    // dialog and its meter link outlive them.
    m_sweepRunning.store(false);
    m_verifyRunning.store(false);
    if (m_sweepThread.joinable()) {
        m_sweepThread.join();
    }
    if (m_verifyThread.joinable()) {
        m_verifyThread.join();
    }
    m_meter.stop();
}

void ZRQVAnalogCalibDlg::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        refreshStateTexts();
    }
    QDialog::changeEvent(event);
}

void ZRQVAnalogCalibDlg::refreshStateTexts() {
    // The switch takes its captions once, when it is made; they follow the language here.
    ui->m_pSbtnAnalogManualSwitch1->setTextOn(tr("开启"));
    ui->m_pSbtnAnalogManualSwitch1->setTextOff(tr("关闭"));
    ui->m_pBtnOpenSerialPort->setText(m_meter.isOpen() ? tr("关闭串口") : tr("打开串口"));
    ui->m_pBtnFit->setText(m_sweepRunning.load() ? tr("停止采样") : tr("采样拟合"));
    if (m_verifyRunning.load()) {
        ui->m_pBtnVerify->setText(tr("停止验证"));
    } else {
        ui->m_pBtnVerify->setText(m_verifyStarted ? tr("开始验证") : tr("验证"));
    }
}

void ZRQVAnalogCalibDlg::onShowDeviceConfig() {
    const int id = currentDevice()->currentDeviceId.load();
    if (id == -1) {
        return;
    }
    const int channel = ui->m_pCbxAnalogChannel->currentIndex();
    const ZRQVProtocolImpl::ZRQV_DeviceConfig config = sdkInstance()->GetDeviceConfig(id);

    blockSignalsRecursive(this, true);
    // The SDK keeps the manual setting and the correction words of output 0 only; for another
    // channel the controls keep what they show.
    if (channel == 0) {
        ui->m_pSbtnAnalogManualSwitch1->setChecked(config.analogManualSetting.enable != 0);
        ui->m_pSbxAnalogManualValue1->setValue(config.analogManualSetting.outputCode);
    }
    QComboBox* ranges = ui->m_pCbxAnalogRange1;
    if (config.analogOutputChipModel == 0) {
        for (int row = 0; row < ranges->count(); ++row) {
            setComboRowHidden(ranges, row, false);
        }
    } else if (config.analogOutputChipModel == 1) {
        for (int row = 0; row < ranges->count(); ++row) {
            setComboRowHidden(ranges, row, row < ranges->count() - 2);
        }
        ranges->setCurrentIndex(kChipOneFirstRange);
    }
    const int range = ranges->currentIndex();
    if (channel == 0 && range >= 0 && range < static_cast<int>(kZrqvAnalogRangeCount)) {
        ui->m_pSbxAnalogCorrectionSlope1->setValue(config.analogCorrection[range].gain);
        ui->m_pSbxAnalogCorrectionOffset1->setValue(config.analogCorrection[range].offset);
    }
    blockSignalsRecursive(this, false);
}

int ZRQVAnalogCalibDlg::connectedCurrentDevice() {
    return ZRQVDeviceGuard::connectedDevice([this](const QString& text) { showWarning(text); },
                                            ZRQVDeviceGuard::Wording::AnalogCalibration);
}

void ZRQVAnalogCalibDlg::onSetAnalogCorrection() {
    const int id = connectedCurrentDevice();
    if (id == -1) {
        return;
    }
    ZRQVProtocolImpl::KVAnalogCorrectionSetting correction{};
    correction.gain =
        static_cast<std::uint16_t>(static_cast<int>(ui->m_pSbxAnalogCorrectionSlope1->value()));
    correction.offset =
        static_cast<std::uint16_t>(static_cast<int>(ui->m_pSbxAnalogCorrectionOffset1->value()));
    const int result = sdkInstance()->SetAnalogCorrection(
        id, ui->m_pCbxAnalogChannel->currentIndex(),
        static_cast<ZRQV_ANALOG_OUT_RANGE>(ui->m_pCbxAnalogRange1->currentIndex()), correction);
    if (result != 0) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    ZRQVDeviceGuard::reportWritten(tr("模拟通道修正值写入"));
}

void ZRQVAnalogCalibDlg::onSetAnalogManualSetting() {
    const int id = connectedCurrentDevice();
    if (id == -1) {
        return;
    }
    ZRQVProtocolImpl::KVAnalogManualSetting manual{};
    manual.enable = ui->m_pSbtnAnalogManualSwitch1->isChecked() ? ZRQV_STATE(1) : ZRQV_STATE(0);
    manual.outputCode =
        static_cast<std::uint16_t>(static_cast<int>(ui->m_pSbxAnalogManualValue1->value()));
    const int result =
        sdkInstance()->SetAnalogManualSetting(id, ui->m_pCbxAnalogChannel->currentIndex(), manual);
    if (result != 0) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    ZRQVDeviceGuard::reportWritten(tr("模拟通道手动设定数值"));
}

void ZRQVAnalogCalibDlg::onOpenSerialPort() {
    if (m_meter.isOpen()) {
        m_meter.stop();
        ui->m_pBtnOpenSerialPort->setText(tr("打开串口"));
        return;
    }
    const int port =
        ui->m_pCbxSerialPort->count() > 0 ? ui->m_pCbxSerialPort->currentData().toInt() : 0;
    bool isNumber = false;
    int baudRate = ui->m_pCbxSerialBaudRate->currentText().toInt(&isNumber, 10);
    if (!isNumber) {
        baudRate = 0;
    }
    m_meter.open(port, baudRate);
    m_meter.setMeterMode(ui->m_pCbxSampleType->currentIndex() == 0 ? MeterLink::kVoltageDc
                                                                   : MeterLink::kCurrentDc);
    if (m_meter.isOpen()) {
        ui->m_pBtnOpenSerialPort->setText(tr("关闭串口"));
    } else {
        ui->m_pBtnOpenSerialPort->setText(tr("打开串口"));
        emit sendLog(tr("电表端口COM%1打开失败").arg(port));
    }
}

void ZRQVAnalogCalibDlg::onCalibrate() {
    if (m_sweepRunning.load()) {
        m_sweepRunning.store(false);
        ui->m_pBtnFit->setText(tr("采样拟合"));
        updateRunControls();
        return;
    }
    onStartSample();
}

void ZRQVAnalogCalibDlg::onStartSample() {
    // A stopped sweep may still be finishing its last point; it ends with sampleFinished.
    if (m_sweepThreadActive || m_verifyThreadActive) {
        return;
    }
    // A span without a point, or a step that never leaves its first code, would change the
    // output settings for nothing or measure one code until stopped.
    if (ui->m_pSbxStep->value() <= 0) {
        showWarning(tr("步进间隔须大于0"));
        return;
    }
    if (ui->m_pSbxScanStart->value() >= ui->m_pSbxScanEnd->value()) {
        showWarning(tr("扫描起点须小于扫描终点"));
        return;
    }
    if (!m_meter.isOpen()) {
        showWarning(tr("电表未打开"));
        return;
    }
    ui->m_pBtnFit->setText(tr("停止采样"));
    ui->m_pGrsBarLoop->setValue(0);
    m_sweepRunning.store(true);
    clearPlotData(ui->m_pCpltWidget);

    SweepInputs inputs;
    inputs.start = ui->m_pSbxScanStart->value();
    inputs.end = ui->m_pSbxScanEnd->value();
    inputs.step = ui->m_pSbxStep->value();
    inputs.channel = ui->m_pCbxAnalogChannel->currentIndex();
    inputs.range = ui->m_pCbxAnalogRange1->currentIndex();
    if (m_sweepThread.joinable()) {
        m_sweepThread.join();
    }
    m_sweepThreadActive = true;
    m_sweepThread = std::thread(&ZRQVAnalogCalibDlg::calibrateAnalogOutput, this, inputs);
    updateRunControls();
}

void ZRQVAnalogCalibDlg::onStopSample(int state) {
    m_sweepRunning.store(false);
    m_sweepThreadActive = false;
    if (m_sweepThread.joinable()) {
        m_sweepThread.join();  // sampleFinished is the thread's last act
    }
    ui->m_pBtnFit->setText(tr("采样拟合"));
    updateRunControls();
    if (state != 0) {
        emit sendLog(QStringLiteral("fail_cnt %1").arg(state));
    }
}

void ZRQVAnalogCalibDlg::onVerify() {
    if (!m_verifyRunning.load()) {
        if (m_verifyThreadActive || m_sweepThreadActive) {
            return;
        }
        ui->m_pBtnVerify->setText(tr("停止验证"));
        m_verifyStarted = true;
        m_verifyRunning.store(true);
        VerifyInputs inputs;
        inputs.points = ui->m_pSbxVerifyPoints->value();
        inputs.range = ui->m_pCbxAnalogRange1->currentIndex();
        inputs.start = ui->m_pSbxScanStart->value();
        inputs.end = ui->m_pSbxScanEnd->value();
        m_channel.store(ui->m_pCbxAnalogChannel->currentIndex());
        if (m_verifyThread.joinable()) {
            m_verifyThread.join();
        }
        m_verifyThreadActive = true;
        m_verifyThread = std::thread(&ZRQVAnalogCalibDlg::verifyAnalogOutput, this, inputs);
    } else {
        ui->m_pBtnVerify->setText(tr("开始验证"));
        m_verifyRunning.store(false);
    }
    updateRunControls();
}

void ZRQVAnalogCalibDlg::onVerifyFinished() {
    ui->m_pBtnVerify->setText(tr("开始验证"));
    m_verifyRunning.store(false);
    m_verifyThreadActive = false;
    if (m_verifyThread.joinable()) {
        m_verifyThread.join();  // verifyFinished is the thread's last act
    }
    updateRunControls();
}

void ZRQVAnalogCalibDlg::updateRunControls() {
    // A run and a reading never share the output or the meter: a start waits until the thread
    // of the previous run has ended, and a stop button stays usable while its run goes on.
    const bool sweepBusy = m_sweepThreadActive;
    const bool verifyBusy = m_verifyThreadActive;
    ui->m_pBtnFit->setEnabled(!verifyBusy && (!sweepBusy || m_sweepRunning.load()));
    ui->m_pBtnReadMeterData->setEnabled(!sweepBusy && !verifyBusy);
    ui->m_pBtnVerify->setEnabled(!sweepBusy && (!verifyBusy || m_verifyRunning.load()));
}

void ZRQVAnalogCalibDlg::onReceiveCurData(double x, double y) {
    QCustomPlot* plot = ui->m_pCpltWidget;
    plot->graph(0)->addData(x, y);
    plot->graph(0)->rescaleAxes();
    const double start = ui->m_pSbxScanStart->value();
    const double end = ui->m_pSbxScanEnd->value();
    if (start == end) {
        ui->m_pGrsBarLoop->setValue(100);
    } else {
        const double held = std::max(std::min(x, end), start);
        ui->m_pGrsBarLoop->setValue(static_cast<int>((held - start) / (end - start) * 100.0));
    }
    plot->replot();
}

void ZRQVAnalogCalibDlg::onAddLog(QString msg) {
    ui->m_ptxtLog->appendPlainText(
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")) + msg);
}

void ZRQVAnalogCalibDlg::onReceiveProp(double slope, double offset) {
    ui->m_pSbxAnalogCorrectionSlope1->setValue(slope);
    ui->m_pSbxAnalogCorrectionOffset1->setValue(offset);
}

void ZRQVAnalogCalibDlg::onSampleTypeChanged(int index) {
    m_meter.setMeterMode(index == 0 ? MeterLink::kVoltageDc : MeterLink::kCurrentDc);
}

void ZRQVAnalogCalibDlg::onReadMeterData() {
    double value = 0.0;
    {
        const ZRQVWaitCursor busy;
        value = m_meter.readMeterValue(kMeterTimeoutMs, [] { return true; });
    }
    ui->m_pDsbxMeterData->setValue(value);
}

void ZRQVAnalogCalibDlg::onAnalogRangeChanged(int index) {
    ZRQVProtocolImpl::KVAnalogCorrectionSetting correction{};
    const int result = sdkInstance()->GetAnalogCorrection(
        currentDevice()->currentDeviceId.load(), ui->m_pCbxAnalogChannel->currentIndex(),
        static_cast<ZRQV_ANALOG_OUT_RANGE>(index), &correction);
    if (result != 0) {
        return;
    }
    ui->m_pSbxAnalogCorrectionSlope1->setValue(correction.gain);
    ui->m_pSbxAnalogCorrectionOffset1->setValue(correction.offset);
}

void ZRQVAnalogCalibDlg::fillSerialPortCombo(QComboBox* combo) {
    const int remembered = combo->count() > 0 ? combo->currentData().toInt() : -100;
    {
        const QSignalBlocker blocker(combo);
        combo->clear();
        for (const int number : KVSerialPortWatcher::listComPortNumbers()) {
            combo->addItem(QStringLiteral("COM%1 %2")
                               .arg(number)
                               .arg(QString::fromStdString(ComPortMap::devicePath(number))),
                           number);
        }
    }
    const int row = combo->findData(remembered);
    if (row >= 0) {
        combo->setCurrentIndex(row);
    }
}

void ZRQVAnalogCalibDlg::showWarning(const QString& text) {
    qWarning().noquote() << text;
    QMessageBox box(QMessageBox::Warning, KVMessageTitles::warning(), text, QMessageBox::Ok, this);
    box.exec();
}

void ZRQVAnalogCalibDlg::blockSignalsRecursive(QObject* object, bool block) {
    object->blockSignals(block);
    for (QObject* child : object->findChildren<QObject*>()) {
        child->blockSignals(block);
    }
}

void ZRQVAnalogCalibDlg::rescaleValueAxis(QCustomPlot* plot, int graphIndex, int axis,
                                          double factor) {
    QCPGraph* graph = plot->graph(graphIndex);
    if (graph == nullptr || graph->data()->size() < 2) {
        return;
    }
    const auto data = graph->data();
    auto [low, high] = std::minmax_element(
        data->constBegin(), data->constEnd(),
        [](const QCPGraphData& a, const QCPGraphData& b) { return a.value < b.value; });
    const double min = low->value;
    const double max = high->value;
    QCPAxis* valueAxis = axis == 1 ? plot->yAxis : plot->yAxis2;
    if (min == max) {
        valueAxis->setRange(min - 0.1, max + 0.1);
    } else {
        valueAxis->setRange(min - (max - min) * factor, max + (max - min) * factor);
    }
}

void ZRQVAnalogCalibDlg::clearPlotData(QCustomPlot* plot) {
    for (int i = 0; i < plot->graphCount(); ++i) {
        plot->graph(i)->data()->clear();
    }
    plot->replot();
}
