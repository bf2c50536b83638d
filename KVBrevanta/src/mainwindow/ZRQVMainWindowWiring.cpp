// The signal and slot wiring of the main window, made once by the constructor after the widget
// set-up. The order of the connections matters where one signal reaches two slots: the
// communication-select dialog shows the window before the port opens, a device change refreshes
// the configuration view before the output-data columns, and the precision dialog's stored
// settings reach the value boxes during construction (emitCurrentSettings below).

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "KVBigNumDlg.h"
#include "KVComboBox.h"
#include "KVDoubleIndicatorSlider.h"
#include "KVDoubleSpinBox.h"
#include "KVPrecisionDlg.h"
#include "KVSpinBox.h"
#include "SwitchButton.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVCommSelectDlg.h"
#include "ZRQVDataSelectionDlg.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVFrameSampleThrd.h"
#include "ZRQVFreqDataDlg.h"
#include "ZRQVGlobalSignalSender.h"
#include "ZRQVMainWindow.h"
#include "ZRQVProtocolImpl.h"
#include "ui_ZRQVMainWindow.h"

namespace {

// The value boxes that show this many decimals when the window is wired follow the precision
// dialog; the others (timestamp, sample number, comparator) keep their own.
constexpr int kPrecisionFollowingDecimals = 5;

}  // namespace

// Needs the lists filled by initWidgets (statisticRows, pixelTypeButtons, deviceWidgets and the
// value boxes) and the dialogs and the frame thread already created. It must run once only: none
// of the connections is made unique, so a second call would run each slot twice per signal.
void ZRQVMainWindow::initConnections() {
    // Connections written with SIGNAL and SLOT are matched by text at run time. After a slot is
    // renamed they still compile, and only a warning in the output tells that the connection
    // failed.
    connect(ui->m_pTbtnEnterSpectrumFrame, SIGNAL(clicked()), this, SLOT(onEnterToSpectrumFrame()));
    connect(ui->m_pTbtnBackMeasureFrame, SIGNAL(clicked()), this, SLOT(onBackToMeasureFrame()));
    connect(ui->m_pTbtnNewSubWindow, SIGNAL(clicked()), this, SLOT(onNewSubWindow()));
    connect(ui->m_pTbtnDefaultLayout, SIGNAL(clicked()), this, SLOT(onDefaultLayout()));
    connect(ui->m_pTbtnDeleteAllSubWindows, SIGNAL(triggered()), this,
            SLOT(onDeleteAllSubWindows()));
    connect(ui->m_pTbtnCommSelect, SIGNAL(clicked()), this, SLOT(onOpenCommSelectDlg()));
    connect(ui->m_AAdminSetting, SIGNAL(clicked()), this, SLOT(onOpenConfigDlg()));
    connect(ui->m_AAbout, SIGNAL(clicked()), this, SLOT(onOpenAboutDlg()));
    connect(ui->m_pBtnSelectData, SIGNAL(clicked()), this, SLOT(onOpenSelectDataDlg()));
    // The window shows itself first; opening the port and searching follow from the same
    // acceptance.
    connect(commSelectDialog, &ZRQVCommSelectDlg::accepted, this, &ZRQVMainWindow::show);
    connect(commSelectDialog, &ZRQVCommSelectDlg::accepted, this,
            &ZRQVMainWindow::onCommSelectDlgAccepted);
    // Queued, so the slot runs from the window's event loop and not inside the thread that emits.
    // The argument types of the signal have to be known to Qt's meta-type system for that.
    connect(frameSampleThrd, &ZRQVFrameSampleThrd::sigSendFrame, this,
            &ZRQVMainWindow::onReceiveFrame, Qt::QueuedConnection);
    // The frame thread asks for the peak count after each frame; the label follows the frame.
    connect(frameSampleThrd, &ZRQVFrameSampleThrd::sigPeakCount, this,
            &ZRQVMainWindow::onReceivePeakCount, Qt::QueuedConnection);
    connect(ui->m_pTbtnRefreshFrame, &QToolButton::clicked, this,
            &ZRQVMainWindow::onSwitchFrameSampleState);
    connect(ui->m_pTbtnDataSample, &QToolButton::clicked, this,
            &ZRQVMainWindow::onSwitchDataSampleState);
    connect(ui->m_pBtnDataAcq, &QToolButton::clicked, this,
            &ZRQVMainWindow::onSwitchDataAcquireState);
    // The lambda drops the checked flag that clicked carries, so it cannot end up as an argument
    // of onClearDisplay.
    connect(ui->m_pTbtnClearDisplay, &QToolButton::clicked, this, [this] { onClearDisplay(); });
    // The log goes through signals of the window itself: emitted from another thread, the default
    // connection type queues the line for the window's thread.
    connect(this, &ZRQVMainWindow::sendLog, this, &ZRQVMainWindow::onAddLog);
    connect(this, &ZRQVMainWindow::sendTaggedLog, this, &ZRQVMainWindow::onAddTaggedLog);

    // Parameter editing: each control writes its parameter at once.
    const auto indexChanged = qOverload<int>(&QComboBox::currentIndexChanged);
    connect(ui->m_pSbxXStart, &KVSpinBox::sigValueChanged, this, &ZRQVMainWindow::onSetROISetting);
    connect(ui->m_pSbxXNum, &KVSpinBox::sigValueChanged, this, &ZRQVMainWindow::onSetROISetting);
    // Both handles run the same slot, and the moved value is not passed on. The slider's limits
    // and first values are set in initWidgets, before this connection, so they do not trigger it.
    connect(ui->m_pDiswROIRange, SIGNAL(lowerValueChanged(int)), this, SLOT(onROIRangeChanged()));
    connect(ui->m_pDiswROIRange, SIGNAL(upperValueChanged(int)), this, SLOT(onROIRangeChanged()));
    connect(ui->m_pCbxXSub, indexChanged, this, &ZRQVMainWindow::onSetPixelSubSamplingSetting);
    connect(ui->m_pSbxAutoExposureTarget, &KVDoubleSpinBox::sigValueChanged, this,
            &ZRQVMainWindow::onSetAutoExposureTarget);
    connect(ui->m_pSbtnLightSourceState, &SwitchButton::stateChanged, this,
            &ZRQVMainWindow::onSetLightSourceState);
    connect(ui->m_pSbtnLaserDecayState, &SwitchButton::stateChanged, this,
            &ZRQVMainWindow::onSetLaserDecayState);
    // The exposure values are the exception to writing at once: editing them sends nothing from
    // here, and the button applies them together. initWidgets registers the same controls with an
    // observer for this button.
    connect(ui->m_pBtnSetExposureSetting, &QPushButton::clicked, this,
            &ZRQVMainWindow::onSetExposureSetting);
    // Runs on each change of the mode, whether or not the settings are applied afterwards.
    // initWidgets calls the slot once with 0 for the starting state, since nothing is connected at
    // that time.
    connect(ui->m_pCbxExpAutoSwitch, SIGNAL(currentIndexChanged(int)), this,
            SLOT(onExpAutoSwitchChanged(int)));
    connect(ui->m_pCbxPeakSelectionMode, indexChanged, this,
            &ZRQVMainWindow::onSetPeakSelectionMode);
    connect(ui->m_pSbxExpectedPeakNum, &KVDoubleSpinBox::sigValueChanged, this,
            &ZRQVMainWindow::onSetExpectedPeakNum);
    // Both peak boxes share one slot, so a change of either one runs it.
    for (KVSpinBox* box : {ui->m_pSbxPeak1, ui->m_pSbxPeak2}) {
        connect(box, &KVSpinBox::sigValueChanged, this, &ZRQVMainWindow::onSetPeakSelectionIndex);
    }
    // Start and end of both detection windows are applied together by this click, so a half-edited
    // pair is not written on the way.
    connect(ui->m_pBtnSetPeakSelectWindow, &QPushButton::clicked, this,
            &ZRQVMainWindow::onSetPeakSelectionWindow);
    for (KVDoubleSpinBox* box :
         {ui->m_pSbxPeakHeight, ui->m_pSbxPeakSharpness, ui->m_pSbxPeakMinSpace}) {
        connect(box, &KVDoubleSpinBox::sigValueChanged, this, &ZRQVMainWindow::onSetPeakDetection);
    }
    // currentIndexChanged also fires when code changes the index, for instance when the first row
    // enters an empty combo box. initWidgets fills this one before the wiring, so filling it does
    // not call onSetSamplingInterval. Code that sets the index later does, unless it blocks the
    // signals.
    connect(ui->m_pCbxSamplingInterval, indexChanged, this, &ZRQVMainWindow::onSetSamplingInterval);
    connect(ui->m_pBtnSetInalidDataHoldSetting, &QPushButton::clicked, this,
            &ZRQVMainWindow::onSetInvalidDataHoldPoints);
    // The four filter combos lead to one slot, so setting several of them from code runs it once
    // per changed index.
    for (QComboBox* combo : {ui->m_pCbxFreqFilter, ui->m_pCbxMedianFilterWidth,
                             ui->m_pCbxMoveMeanFilterWidth, ui->m_pCbxCutoffFreq}) {
        connect(combo, indexChanged, this, &ZRQVMainWindow::onSetFilterSetting);
    }
    // The connections carry no row number. statisticChannelByWidget, filled in initWidgets, maps
    // each widget of a row back to its channel, 0 or 1.
    for (const StatisticRow& row : qAsConst(statisticRows)) {
        connect(row.sourceCombo, indexChanged, this, &ZRQVMainWindow::onSetStatisticSetting);
        connect(row.typeCombo, indexChanged, this, &ZRQVMainWindow::onSetStatisticSetting);
    }
    // The switch and the reset button have slots of their own, apart from the source and type
    // choice above. Their widgets are in the same lookup map.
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
    connect(ui->m_pBtnResetSamplingNumber, &QPushButton::clicked, this,
            &ZRQVMainWindow::onResetSamplingNumber);
    connect(ui->m_pBtnResetTimeStamp, &QPushButton::clicked, this,
            &ZRQVMainWindow::onResetTimeStamp);

    // The configuration view first, the output-data columns second.
    connect(ZRQVGlobalSignalSender::instance(), &ZRQVGlobalSignalSender::deviceChanged, this,
            &ZRQVMainWindow::onShowDeviceConfig);
    connect(ZRQVGlobalSignalSender::instance(), &ZRQVGlobalSignalSender::deviceChanged, this,
            &ZRQVMainWindow::onOutputDataTypeChanged);

    // clicked and not toggled: choosing another button of a group toggles two of them, the old one
    // off and the new one on, while clicked comes once. It also stays silent when code checks a
    // button.
    for (QRadioButton* button : qAsConst(pixelTypeButtons)) {
        connect(button, &QRadioButton::clicked, this, &ZRQVMainWindow::onPixelOutputTypeChanged);
    }
    connect(this, &ZRQVMainWindow::sendDataSaveState, this, &ZRQVMainWindow::onShowDataSaveState);
    connect(ui->m_pBtnRefreshDevice, &QToolButton::clicked, this, &ZRQVMainWindow::onRefreshDevice);
    // A slot may take fewer arguments than its signal, so the double is dropped here and slope and
    // offset can share one slot.
    connect(ui->m_pSbxMapSlope, SIGNAL(sigValueChanged(double)), this, SLOT(onSetMapSetting()));
    connect(ui->m_pSbxMapOffset, SIGNAL(sigValueChanged(double)), this, SLOT(onSetMapSetting()));
    connect(ui->m_pSbxThickSlope, SIGNAL(sigValueChanged(double)), this,
            SLOT(onSetThicknessMapSetting()));
    connect(ui->m_pSbxThickOffset, SIGNAL(sigValueChanged(double)), this,
            SLOT(onSetThicknessMapSetting()));
    connect(ui->m_pSbxTempComp, SIGNAL(sigValueChanged(double)), this,
            SLOT(onSetTemperatureCompensation()));
    connect(ui->m_pTbtnDarkCalibration, SIGNAL(clicked()), this, SLOT(onDarkCalibration()));
    // All the panels are wired now although initWidgets hides them, so a panel that is shown later
    // needs no connection of its own.
    for (ZRQVDeviceWidget* panel : qAsConst(deviceWidgets)) {
        connect(panel, SIGNAL(deviceChanged(int)), this, SLOT(onDeviceIDChanged(int)));
        connect(panel, &ZRQVDeviceWidget::linkClicked, this, &ZRQVMainWindow::onPanelLinkClicked);
    }
    // The same slot as for the panels, so a device can be chosen from elsewhere too. This signal
    // is not the deviceChanged connected above, which refreshes the configuration view and the
    // columns.
    connect(ZRQVGlobalSignalSender::instance(), SIGNAL(deviceIDChanged(int)), this,
            SLOT(onDeviceIDChanged(int)));
    connect(&checkTimer, SIGNAL(timeout()), this, SLOT(onCheckTimerOut()));
    // The zero switches are wired whether or not they are visible. The setting
    // window/clear-zero-by-switch, read in initWidgets, decides if the user sees them or the two
    // reset buttons connected further down.
    connect(ui->m_pSbtnDistZeroSwitch, &SwitchButton::stateChanged, this,
            &ZRQVMainWindow::onDistZeroSwitchChanged);
    connect(ui->m_pSbtnThickZeroSwitch, &SwitchButton::stateChanged, this,
            &ZRQVMainWindow::onThickZeroSwitchChanged);
    // Shares its slot with deviceChanged: a new selection for the same device and a change of
    // device both update the output-data columns.
    connect(dataSelectionDlg, &ZRQVDataSelectionDlg::sigOutputDataTypeChanged, this,
            &ZRQVMainWindow::onOutputDataTypeChanged);
    connect(ui->m_pBtnOpenWarningInfoDlg, SIGNAL(clicked()), this, SLOT(onOpenWarningInfoDlg()));
    connect(ui->m_pTbtnSetAllDeviceParam, &QToolButton::clicked, this,
            &ZRQVMainWindow::onSetDeviceParam);
    connect(ui->m_pTbtnGetAllDeviceParam, &QToolButton::clicked, this,
            &ZRQVMainWindow::onGetDeviceParam);
    // The dump switches of the SDK: sent frames, and received frames of the device current now.
    connect(ui->m_pKbxPrintSendFrame, &QCheckBox::stateChanged, this,
            [](int state) { sdkInstance()->printCommands.store(state == Qt::Checked); });
    // The device id is read when the box changes, not when the connection is made. The flag
    // therefore stays with the device that was current then, and changing the device later does
    // not move it.
    connect(ui->m_pKbxPrintRetnFrame, &QCheckBox::stateChanged, this, [](int state) {
        sdkInstance()
            ->printData(currentDevice()->currentDeviceId.load())
            .store(state == Qt::Checked);
    });
    connect(ui->m_pKbxCheckFirmwareVersion, &QCheckBox::stateChanged, this,
            &ZRQVMainWindow::onFirmwareCheckStateChanged);
    connect(ui->m_pTbtnSaveImage, &QToolButton::clicked, this,
            &ZRQVMainWindow::onSaveSingleDeviceImage);
    connect(ui->m_pBtnCheckFactorySetting, SIGNAL(clicked()), this, SLOT(onCheckFactorySetting()));
    // exec() returns only when the dialog is closed. The button starts disabled in initWidgets.
    connect(ui->m_pBtnOpenFreqDataDlg, &QPushButton::clicked, this,
            [this] { freqDataDlg->exec(); });
    connect(ui->m_pBtnPrecision, &QToolButton::clicked, this, [this] { precisionDlg->exec(); });
    connect(precisionDlg, SIGNAL(multiDecEnable(bool)), this, SLOT(onMultidevdisplay(bool)));
    connect(ui->m_pTbtnDatastatistics, SIGNAL(clicked()), this,
            SLOT(onSwitchIntervalStatisticState()));
    // The decimals are tested once, here: a box with 5 of them is connected and stays so whatever
    // the dialog sets later, a box with 0 is left alone. The entry for the warning information has
    // no box and is skipped.
    for (int i = 0; i < channelValueBoxes.size(); ++i) {
        QDoubleSpinBox* box = channelValueBoxes[i].valueBox;
        if (box == nullptr || box->decimals() != kPrecisionFollowingDecimals) {
            continue;
        }
        // Captures the index and looks the box up at each change, so the list must keep its order
        // and length after the wiring.
        connect(precisionDlg, &KVPrecisionDlg::changedDecimals, this,
                [this, i](int decimals) { channelValueBoxes[i].valueBox->setDecimals(decimals); });
    }
    // These boxes follow the dialog without a test of their decimals.
    for (int i = 0; i < mathValueBoxes.size(); ++i) {
        connect(precisionDlg, &KVPrecisionDlg::changedDecimals, this,
                [this, i](int decimals) { mathValueBoxes[i].valueBox->setDecimals(decimals); });
    }
    connect(precisionDlg, &KVPrecisionDlg::changedDecimals, bigNumDlg,
            &KVBigNumDlg::onChangeDecimals);
    // Has to come after the changedDecimals connections above, because a signal reaches only the
    // receivers connected when it is emitted. A further value box must be connected before this
    // line, or it keeps the form's decimals until the next change. Sub-windows are created later,
    // so onNewSubWindow repeats the signal for them.
    precisionDlg->emitCurrentSettings();
    // show() returns at once, so the main window's event loop goes on beneath this dialog, unlike
    // the dialogs opened with exec().
    connect(ui->m_pBtnBigNum, &QPushButton::clicked, this, [this] { bigNumDlg->show(); });
    connect(this, &ZRQVMainWindow::changeDataStatisticWidget, bigNumDlg,
            &KVBigNumDlg::setDataStatisticWidget);
    connect(ui->m_pBtnChangeLanguage, SIGNAL(clicked()), this, SLOT(onChangeLanguage()));
    connect(ui->m_pBtnToMathWidget, &QPushButton::clicked, this,
            &ZRQVMainWindow::onOpenMathConfigDlg);
    connect(ui->m_pBtnMathCalibration, SIGNAL(clicked()), this, SLOT(onMathFormulaCalibration()));
    // Both sign combos run the same slot, and the new index is not passed on.
    connect(ui->m_pCbxMathSign1, SIGNAL(currentIndexChanged(int)), this, SLOT(onSetConfigMath()));
    connect(ui->m_pCbxMathSign2, SIGNAL(currentIndexChanged(int)), this, SLOT(onSetConfigMath()));
    connect(ui->m_pDsbxThicknessOffset, SIGNAL(sigValueChanged(double)), this,
            SLOT(onSetThicknessOffset()));
    connect(ui->m_pSbtnAntiInterference, &SwitchButton::stateChanged, this,
            &ZRQVMainWindow::onAntiInterferenceStateChanged);
    connect(ui->m_pCbxXAxisType, indexChanged, this, &ZRQVMainWindow::onFrameXAxisModeChanged);
    // The counterparts of the two zero switches; initWidgets shows one pair or the other, never
    // both.
    connect(ui->m_pBtnResetZeroDist, SIGNAL(clicked()), this, SLOT(onResetZeroDist()));
    connect(ui->m_pBtnResetZeroThickness, SIGNAL(clicked()), this, SLOT(onResetZeroThickness()));
    connect(precisionDlg, SIGNAL(sigstatisticsDisplay(bool)), this,
            SLOT(onDatastatisticsDisplay(bool)));
}
