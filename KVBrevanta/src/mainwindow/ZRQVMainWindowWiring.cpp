// The signal and slot wiring of the main window, made once by the constructor after the widget
// set-up. The order of the connections matters where one signal reaches two slots.

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QToolButton>

#include "KVBigNumDlg.h"
#include "KVComboBox.h"
#include "KVDoubleIndicatorSlider.h"
#include "KVDoubleSpinBox.h"
#include "KVPrecisionDlg.h"
#include "KVSpinBox.h"
#include "SwitchButton.h"
#include "ZRQVCommSelectDlg.h"
#include "ZRQVDataSelectionDlg.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVGlobalSignalSender.h"
#include "ZRQVMainWindow.h"
#include "ui_ZRQVMainWindow.h"

void ZRQVMainWindow::initConnections() {
    connect(ui->m_pTbtnNewSubWindow, SIGNAL(clicked()), this, SLOT(onNewSubWindow()));
    connect(ui->m_pTbtnDefaultLayout, SIGNAL(clicked()), this, SLOT(onDefaultLayout()));
    connect(ui->m_pTbtnDeleteAllSubWindows, SIGNAL(triggered()), this,
            SLOT(onDeleteAllSubWindows()));
    connect(ui->m_pTbtnCommSelect, &QToolButton::clicked, this,
            &ZRQVMainWindow::onOpenCommSelectDlg);
    connect(ui->m_AAbout, &QToolButton::clicked, this, &ZRQVMainWindow::onOpenAboutDlg);
    // The window shows itself first; opening the port and searching follow from the same
    // acceptance.
    connect(commSelectDialog, &ZRQVCommSelectDlg::accepted, this, &ZRQVMainWindow::show);
    connect(commSelectDialog, &ZRQVCommSelectDlg::accepted, this,
            &ZRQVMainWindow::onCommSelectDlgAccepted);
    // The sampling thread waits in these two until the GUI thread has taken its batch.
    connect(this, SIGNAL(singleDeviceDataReady()), this, SLOT(onShowCurve()),
            Qt::BlockingQueuedConnection);
    connect(this, &ZRQVMainWindow::deviceDataReady, this, &ZRQVMainWindow::onShowDeviceData,
            Qt::BlockingQueuedConnection);
    connect(ui->m_pTbtnDataSample, &QToolButton::clicked, this,
            &ZRQVMainWindow::onSwitchDataSampleState);
    connect(ui->m_pBtnDataAcq, &QToolButton::clicked, this,
            &ZRQVMainWindow::onSwitchDataAcquireState);
    connect(ui->m_pTbtnClearDisplay, &QToolButton::clicked, this, [this] { onClearDisplay(); });
    connect(this, &ZRQVMainWindow::sendLog, this, &ZRQVMainWindow::onAddLog);

    // Parameter editing: each control writes its parameter at once.
    const auto indexChanged = qOverload<int>(&QComboBox::currentIndexChanged);
    connect(ui->m_pSbxXStart, &KVSpinBox::sigValueChanged, this, &ZRQVMainWindow::onSetROISetting);
    connect(ui->m_pSbxXNum, &KVSpinBox::sigValueChanged, this, &ZRQVMainWindow::onSetROISetting);
    connect(ui->m_pDiswROIRange, SIGNAL(lowerValueChanged(int)), this, SLOT(onROIRangeChanged()));
    connect(ui->m_pDiswROIRange, SIGNAL(upperValueChanged(int)), this, SLOT(onROIRangeChanged()));
    connect(ui->m_pCbxXSub, indexChanged, this, &ZRQVMainWindow::onSetPixelSubSamplingSetting);
    connect(ui->m_pSbxAutoExposureTarget, &KVDoubleSpinBox::sigValueChanged, this,
            &ZRQVMainWindow::onSetAutoExposureTarget);
    connect(ui->m_pSbtnLightSourceState, &SwitchButton::stateChanged, this,
            &ZRQVMainWindow::onSetLightSourceState);
    connect(ui->m_pSbtnLaserDecayState, &SwitchButton::stateChanged, this,
            &ZRQVMainWindow::onSetLaserDecayState);
    connect(ui->m_pBtnSetExposureSetting, &QPushButton::clicked, this,
            &ZRQVMainWindow::onSetExposureSetting);
    connect(ui->m_pCbxExpAutoSwitch, SIGNAL(currentIndexChanged(int)), this,
            SLOT(onExpAutoSwitchChanged(int)));
    connect(ui->m_pCbxPeakSelectionMode, indexChanged, this,
            &ZRQVMainWindow::onSetPeakSelectionMode);
    connect(ui->m_pSbxExpectedPeakNum, &KVDoubleSpinBox::sigValueChanged, this,
            &ZRQVMainWindow::onSetExpectedPeakNum);
    for (KVSpinBox* box : {ui->m_pSbxPeak1, ui->m_pSbxPeak2}) {
        connect(box, &KVSpinBox::sigValueChanged, this, &ZRQVMainWindow::onSetPeakSelectionIndex);
    }
    connect(ui->m_pBtnSetPeakSelectWindow, &QPushButton::clicked, this,
            &ZRQVMainWindow::onSetPeakSelectionWindow);
    for (KVDoubleSpinBox* box :
         {ui->m_pSbxPeakHeight, ui->m_pSbxPeakSharpness, ui->m_pSbxPeakMinSpace}) {
        connect(box, &KVDoubleSpinBox::sigValueChanged, this, &ZRQVMainWindow::onSetPeakDetection);
    }
    connect(ui->m_pCbxSamplingInterval, indexChanged, this, &ZRQVMainWindow::onSetSamplingInterval);
    connect(ui->m_pBtnSetInalidDataHoldSetting, &QPushButton::clicked, this,
            &ZRQVMainWindow::onSetInvalidDataHoldPoints);
    for (QComboBox* combo : {ui->m_pCbxFreqFilter, ui->m_pCbxMedianFilterWidth,
                             ui->m_pCbxMoveMeanFilterWidth, ui->m_pCbxCutoffFreq}) {
        connect(combo, indexChanged, this, &ZRQVMainWindow::onSetFilterSetting);
    }
    for (const StatisticRow& row : qAsConst(statisticRows)) {
        connect(row.sourceCombo, indexChanged, this, &ZRQVMainWindow::onSetStatisticSetting);
        connect(row.typeCombo, indexChanged, this, &ZRQVMainWindow::onSetStatisticSetting);
    }
    for (const StatisticRow& row : qAsConst(statisticRows)) {
        connect(row.enableSwitch, &SwitchButton::stateChanged, this,
                &ZRQVMainWindow::onSetStatisticSoftwareEnable);
        connect(row.resetButton, &QPushButton::clicked, this,
                &ZRQVMainWindow::onSetStatisticSoftwareReset);
    }
    connect(ui->m_pSbxSampleMode, indexChanged, this,
            &ZRQVMainWindow::onSetTimeDomainSampleSetting);
    connect(ui->m_pSbxSampleNum, &KVDoubleSpinBox::sigValueChanged, this,
            &ZRQVMainWindow::onSetTimeDomainSampleSetting);

    // The configuration view first, the output-data columns second.
    connect(ZRQVGlobalSignalSender::instance(), &ZRQVGlobalSignalSender::deviceChanged, this,
            &ZRQVMainWindow::onShowDeviceConfig);
    connect(ZRQVGlobalSignalSender::instance(), &ZRQVGlobalSignalSender::deviceChanged, this,
            &ZRQVMainWindow::onOutputDataTypeChanged);

    connect(ui->m_pBtnRefreshDevice, &QToolButton::clicked, this, &ZRQVMainWindow::onRefreshDevice);
    connect(ui->m_pSbxMapSlope, SIGNAL(sigValueChanged(double)), this, SLOT(onSetMapSetting()));
    connect(ui->m_pSbxMapOffset, SIGNAL(sigValueChanged(double)), this, SLOT(onSetMapSetting()));
    connect(ui->m_pSbxThickSlope, SIGNAL(sigValueChanged(double)), this,
            SLOT(onSetThicknessMapSetting()));
    connect(ui->m_pSbxThickOffset, SIGNAL(sigValueChanged(double)), this,
            SLOT(onSetThicknessMapSetting()));
    connect(ui->m_pSbxTempComp, SIGNAL(sigValueChanged(double)), this,
            SLOT(onSetTemperatureCompensation()));
    for (ZRQVDeviceWidget* panel : qAsConst(deviceWidgets)) {
        connect(panel, SIGNAL(deviceChanged(int)), this, SLOT(onDeviceIDChanged(int)));
        connect(panel, SIGNAL(deviceStateChanged(int, bool)), this,
                SLOT(onChangeDeviceGroup(int, bool)));
    }
    connect(ZRQVGlobalSignalSender::instance(), SIGNAL(deviceIDChanged(int)), this,
            SLOT(onDeviceIDChanged(int)));
    connect(&checkTimer, SIGNAL(timeout()), this, SLOT(onCheckTimerOut()));
    connect(ui->m_pSbtnDistZeroSwitch, &SwitchButton::stateChanged, this,
            &ZRQVMainWindow::onDistZeroSwitchChanged);
    connect(ui->m_pSbtnThickZeroSwitch, &SwitchButton::stateChanged, this,
            &ZRQVMainWindow::onThickZeroSwitchChanged);
    connect(dataSelectionDlg, &ZRQVDataSelectionDlg::sigOutputDataTypeChanged, this,
            &ZRQVMainWindow::onOutputDataTypeChanged);
    connect(ui->m_pTbtnSetAllDeviceParam, &QToolButton::clicked, this,
            &ZRQVMainWindow::onSetDeviceParam);
    connect(ui->m_pTbtnGetAllDeviceParam, &QToolButton::clicked, this,
            &ZRQVMainWindow::onGetDeviceParam);
    connect(ui->m_pKbxCheckFirmwareVersion, &QCheckBox::stateChanged, this,
            &ZRQVMainWindow::onFirmwareCheckStateChanged);
    connect(ui->m_pSbtnAntiInterference, &SwitchButton::stateChanged, this,
            &ZRQVMainWindow::onAntiInterferenceStateChanged);
    connect(precisionDlg, SIGNAL(multiDecEnable(bool)), this, SLOT(onMultidevdisplay(bool)));
    connect(ui->m_pTbtnDatastatistics, SIGNAL(clicked()), this,
            SLOT(onSwitchIntervalStatisticState()));
    connect(this, &ZRQVMainWindow::changeDataStatisticWidget, bigNumDlg,
            &KVBigNumDlg::setDataStatisticWidget);
    connect(ui->m_pBtnChangeLanguage, &QPushButton::clicked, this,
            &ZRQVMainWindow::onChangeLanguage);
    connect(precisionDlg, SIGNAL(sigstatisticsDisplay(bool)), this,
            SLOT(onDatastatisticsDisplay(bool)));
}
