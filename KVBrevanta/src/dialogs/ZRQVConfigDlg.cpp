/*
 * Builds the parameter dialog, connects its widgets to the handlers that act on the current
 * controller, and fills its header from the SDK. Construction goes from the form through child
 * dialogs, groupings and ranges to the signal connections, and restores the saved page last. The
 * widget lists and index maps made in init() are what connectSignals() loops over and what leads
 * from a widget back to its row. Helpers for the device check, message boxes, address and version
 * texts and signal blocking serve the handlers.
 */
#include "ZRQVConfigDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QSettings>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "KVBetaSerialNumberDlg.h"
#include "KVDoubleSpinBox.h"
#include "KVIPAddrWidget.h"
#include "KVMessageSink.h"
#include "KVMessageTitles.h"
#include "KVSerialNumberScheme.h"
#include "KVSpinBox.h"
#include "KVWidgetStateObserver.h"
#include "SwitchButton.h"
#include "ZRQVAnalogCalibDlg.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVCurveBaseDlg.h"
#include "ZRQVDeviceGuard.h"
#include "ZRQVMACSettingDlg.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVROISearchDlg.h"
#include "ui_ZRQVConfigDlg.h"

namespace {

// What a header value shows while no device fills it.
const QString kNoValue = QStringLiteral("------------");

// The pages after the sixth (internal, factory and test) are built and wired but never shown.
constexpr int kShownPageCount = 6;

// The form's width of the on/off switches.
constexpr int kSwitchWidth = 56;

// The style sizes a group-box title by the ink of its glyphs, which for some fonts (the kana of
// the CJK font the program uses) is narrower than the text's advance: the title's end was cut.
// The title gets room for its whole advance.
class GroupTitleStyle : public QProxyStyle {
  public:
    // On the program's style, not the platform's default one.
    GroupTitleStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->objectName())) {}

    // Changes the label rectangle of a group box and passes every other sub-control through. A
    // title with an advance of 80 needs 82 pixels: a rectangle 74 wide grows to 82, one 90 wide
    // stays. setWidth moves the right edge, so the title keeps its left position.
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl subControl, const QWidget* widget) const override {
        QRect rect = QProxyStyle::subControlRect(control, option, subControl, widget);
        if (control == CC_GroupBox && subControl == SC_GroupBoxLabel) {
            // The cast gives null when the option is not a group-box option; the style's own
            // rectangle is then kept.
            if (const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option)) {
                const int needed = box->fontMetrics.horizontalAdvance(box->text) + 2;
                // Without the test for an empty text, a box with no title would still get a label
                // 2 pixels wide.
                if (rect.width() < needed && !box->text.isEmpty()) {
                    rect.setWidth(needed);
                }
            }
        }
        return rect;
    }
};

}  // namespace

const QVector<int> ZRQVConfigDlg::COMPARER_ENABLE_MODES{1, 2, 3};

ZRQVConfigDlg::ZRQVConfigDlg(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ZRQVConfigDlgClass>()) {
    ui->setupUi(this);
    // Index 5 is the last page that init() keeps, so removing the later pages does not move the
    // selection. The restore at the end may replace it.
    ui->m_pTwConfig->setCurrentIndex(5);
    // One instance serves all the group boxes. QWidget::setStyle takes no ownership, so the dialog
    // becomes the parent and the style lives as long as it; the proxy in turn owns the separate
    // copy of the program's style that it wraps.
    auto* titleStyle = new GroupTitleStyle;
    titleStyle->setParent(this);
    for (QGroupBox* box : ui->m_pTwConfig->findChildren<QGroupBox*>()) {
        box->setStyle(titleStyle);
    }
    createChildDialogs();
    init();
    // Must follow init(), which fills the lists looped over here. It also sets ranges and start
    // values, and with the connections already made those would run the handlers: the production
    // year, for one, is tied to onGenerateDeviceUniqueID.
    connectSignals();
    setupSerialNumberDialog();
    composeInitialIdentityTexts();

    stateStore.addWidgets({ui->m_pTwConfig});
    stateStore.setFilePath(QStringLiteral("cfg/cfgDlg.wsr"));
    // Restored after init() has removed the extra pages, so the saved state meets the tabs as the
    // operator sees them.
    stateStore.restore();
}

ZRQVConfigDlg::~ZRQVConfigDlg() {
    // The page that was current comes back at the next start.
    stateStore.save();
}

// QWidget::show is not virtual: a call through a QWidget or QDialog pointer would open the dialog
// without refreshing the header.
void ZRQVConfigDlg::show() {
    updateCurrentDeviceHeader();
    QDialog::show();
}

void ZRQVConfigDlg::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // retranslateUi renews the texts that come from the form. The switch captions and the
        // factory combo tables are filled in code, so they have to be translated again separately.
        retranslateSwitches();
        retranslateFactoryComboTables();
        // The form's title names no device; put the current one back.
        updateCurrentDeviceHeader();
        return;
    }
    QDialog::changeEvent(event);
}

void ZRQVConfigDlg::createChildDialogs() {
    // The child dialogs have this dialog as parent, so Qt deletes them with it. The MAC dialog is
    // not among them; init() creates it.
    curveDlg = new ZRQVCurveBaseDlg(this);
    // Its construction starts the process-wide COM-port watcher.
    analogCalibDlg = new ZRQVAnalogCalibDlg(this);
    roiSearchDlg = new ZRQVROISearchDlg(this);
    serialNumberDlg = new KVBetaSerialNumberDlg(this);
}

void ZRQVConfigDlg::init() {
    // 1. Widget groupings.
    analogOutputRows = {{ui->m_pSbtnAnalogOutputEn1, ui->m_pCbxAnalogOutputRange1,
                         ui->m_pCbxAnalogOutputDataSrc1, ui->m_pSbxAnalogSOutputDistanceStart1,
                         ui->m_pSbxAnalogSOutputDistanceEnd1, ui->m_pCbxAnalogOutputInvalidData1}};
    analogApplyButtons = {ui->m_pBtnSetAnalogOutputSetting1};
    holdTimeSpinBoxes = {ui->m_pSbxDigitalHoldTime1, ui->m_pSbxDigitalHoldTime2};
    for (int i = 0; i < holdTimeSpinBoxes.size(); ++i) {
        // Maps each box back to its position, so that the one slot both boxes share can tell which
        // channel was edited: m_pSbxDigitalHoldTime2 gives 1.
        holdTimeIndex.insert(holdTimeSpinBoxes[i], i);
    }
    // The column order is a contract: data source, upper limit, upper hysteresis, lower limit,
    // lower hysteresis. The ranges below are set by position and cast without a check, so a column
    // moved here has to be moved there too.
    comparerRows = {{ui->m_pCbxComparerDataSrc1, ui->m_pSbxUpperLimit1, ui->m_pSbxUpperHysteresis1,
                     ui->m_pSbxLowerLimit1, ui->m_pSbxLowerHysteresis1},
                    {ui->m_pCbxComparerDataSrc2, ui->m_pSbxUpperLimit2, ui->m_pSbxUpperHysteresis2,
                     ui->m_pSbxLowerLimit2, ui->m_pSbxLowerHysteresis2}};
    comparerApplyButtons = {ui->m_pBtnSetComparerSetting1, ui->m_pBtnSetComparerSetting2};
    comparerEnableRows = {{ui->m_pCbxComparerEnable1, ui->m_pCbxComparerPolar1},
                          {ui->m_pCbxComparerEnable2, ui->m_pCbxComparerPolar2}};
    // Both tables are indexed by the same row and so need the same number of rows. Their widgets
    // go into one map, and either kind leads to its comparer: m_pSbxLowerLimit2 and
    // m_pCbxComparerPolar2 both give 1.
    for (int row = 0; row < comparerRows.size(); ++row) {
        for (QWidget* widget : comparerRows[row]) {
            comparerRowIndex.insert(widget, row);
        }
        for (QComboBox* combo : comparerEnableRows[row]) {
            comparerRowIndex.insert(combo, row);
        }
    }
    npnOutputFuncCombos = {ui->m_pCbxNPNOutputFuncCH1, ui->m_pCbxNPNOutputFuncCH2};
    syncHostDataCheckBoxes = {ui->m_pKbxSyncHostMeasureData, ui->m_pKbxSyncHostTimeStamp,
                              ui->m_pKbxSyncHostSampleNum};

    // 2. The combo tables of the factory page.
    fillFactoryComboTables();

    // 3. Apply buttons marked while their group holds unsent edits.
    addWidgetStateObserver(ui->m_pBtnSetAnalogOutputSetting1, analogOutputRows[0].toVector());
    // Button and row are paired by position: the button at index 1 watches the widgets of the
    // second comparer.
    for (int row = 0; row < comparerApplyButtons.size(); ++row) {
        addWidgetStateObserver(comparerApplyButtons[row], comparerRows[row].toVector());
    }
    // The observer is given the edits inside the three address widgets, not the widgets
    // themselves. Their lists are joined because address, mask and gateway share one apply button.
    QVector<QWidget*> octetEdits;
    for (KVIPAddrWidget* address :
         {ui->m_pIPWdgtAddress, ui->m_pIPWdgtSubnetMask, ui->m_pIPWdgtGateway}) {
        octetEdits += address->editWidgets();
    }
    addWidgetStateObserver(ui->m_pBtnSetEthernetParam, octetEdits);

    // 4.
    ui->m_pBtnGetEthernetParam->hide();

    // 5. Internal, factory and test pages leave the tabs; their widgets stay alive.
    while (ui->m_pTwConfig->count() > kShownPageCount) {
        // Taken from the end so that the indexes of the kept pages stay as they are: with nine
        // pages, 8, 7 and 6 go. removeTab does not delete the page, which is why its widgets can
        // still be connected and set.
        ui->m_pTwConfig->removeTab(ui->m_pTwConfig->count() - 1);
    }

    // 6.
    ui->m_pLineInstallMode->hide();
    ui->m_pGbxInstallMode->hide();

    // 7. The unique-id group only where the settings allow it.
    if (!systemSettings()->value(QStringLiteral("window/CouldSetID"), false).toBool()) {
        // The setting defaults to false, so the group is also hidden when the key is absent.
        ui->m_pLineDeviceID->hide();
        ui->m_pGbxDeviceID->hide();
    }

    // 8. Ranges.
    ui->m_pSbxModbusAddr->setRange(1, 247);
    ui->m_pSbxAnalogSOutputDistanceStart1->setRange(-2147.0, 2147.0);
    ui->m_pSbxAnalogSOutputDistanceEnd1->setRange(-2147.0, 2147.0);
    for (const QList<QWidget*>& row : comparerRows) {
        // The casts rely on columns 1 to 4 being double spin boxes. Limits may be negative, while
        // a hysteresis is a distance from its limit and starts at 0.
        static_cast<QDoubleSpinBox*>(row[1])->setRange(-2147.0, 2147.0);
        static_cast<QDoubleSpinBox*>(row[2])->setRange(0.0, 2147.0);
        static_cast<QDoubleSpinBox*>(row[3])->setRange(-2147.0, 2147.0);
        static_cast<QDoubleSpinBox*>(row[4])->setRange(0.0, 2147.0);
    }
    ui->m_pSbxSaturateThresh->setRange(0.0, 3500.0);
    ui->m_pSbxSyncHostSampleTick->setRange(1, 4);
    ui->m_pSbxSyncLocalSampleTick->setRange(1, 4);
    ui->m_pSbxSyncTriggerDownSampleFactor->setRange(0, 65535);
    ui->m_pSbxNPNEdgeTriggerPoints->setRange(0.0, 65535.0);
    ui->m_pSbxDigitalHoldTime1->setRange(0, 65535);
    ui->m_pSbxDigitalHoldTime2->setRange(0, 65535);

    // 9. Production date of the factory page's composers.
    const QDateTime now = QDateTime::currentDateTime();
    // Week and year are derived from the same moment, so a start around midnight cannot mix two
    // dates.
    ui->m_pSbxSensorProductionWeekSN->setValue(productionWeekOfYear(now));
    // The field counts from 2000: the year 2031 is entered as 31.
    ui->m_pSbxSensorProductionYearSN->setValue(now.date().year() - 2000);
    ui->m_pSbxSensorProductionYear->setValue(now.date().year() - 2000);

    // 10. Either the version group or the serial-number composer's button.
    const int snMode = systemSettings()->value(QStringLiteral("window/sn"), 1).toInt();
    // Exactly one of the two is visible. Without the key the mode is 1 and the button shows; a
    // stored text that is not a number converts to 0 and shows the version group.
    ui->m_pGbxVersionInfo->setVisible(snMode == 0);
    ui->m_pBtnOpenBetaSNDlg->setVisible(snMode != 0);

    // 11.
    macSettingDlg = new ZRQVMACSettingDlg(this);

    // 12.
    ui->m_pGbxInstallMode->show();

    // Gives the switches their first captions and widths; changeEvent() repeats the call after a
    // language change.
    retranslateSwitches();
}

void ZRQVConfigDlg::connectSignals() {
    using Combo = QComboBox;
    // Picks the overload that carries the index. The signal is also emitted when code changes the
    // index, so setting a combo from a value just read runs its handler unless the combo's signals
    // are blocked meanwhile.
    const auto index = qOverload<int>(&Combo::currentIndexChanged);
    const auto& u = *ui;

    // Communication.
    connect(u.m_pBtnSetEthernetParam, &QPushButton::clicked, this,
            &ZRQVConfigDlg::onSetEthernetParam);
    connect(u.m_pBtnGetEthernetParam, &QPushButton::clicked, this,
            &ZRQVConfigDlg::onGetEthernetParam);
    connect(u.m_pSbxModbusAddr, &KVSpinBox::sigValueChanged, this,
            &ZRQVConfigDlg::onSetModbusSlaveAddr);
    connect(u.m_pCbxBaudRate, index, this, &ZRQVConfigDlg::onSetSerialBaudRate);
    connect(u.m_pSbtnRS485ResistanceEnable, &SwitchButton::stateChanged, this,
            &ZRQVConfigDlg::onRS485ResistanceEnableStateChanged);

    // Trigger.
    connect(u.m_pSbtnPortResistanceEnable, &SwitchButton::stateChanged, this,
            &ZRQVConfigDlg::onSetSyncPortResistanceEnable);
    connect(u.m_pCbxSyncPortMode, index, this, &ZRQVConfigDlg::onSetSyncPortMode);
    // Down-sample factor, filter width and valid level share one handler, so a change to any of
    // the three runs it.
    connect(u.m_pSbxSyncTriggerDownSampleFactor, &KVSpinBox::sigValueChanged, this,
            &ZRQVConfigDlg::onSetSyncTriggerCountSetting);
    connect(u.m_pCbxSyncTriggerFilterWidth, index, this,
            &ZRQVConfigDlg::onSetSyncTriggerCountSetting);
    connect(u.m_pCbxSyncValidLevel, index, this, &ZRQVConfigDlg::onSetSyncTriggerCountSetting);
    connect(u.m_pBtnResetSyncPortTriggerCounter, &QPushButton::clicked, this,
            &ZRQVConfigDlg::onResetSyncPortTriggerCounter);
    connect(u.m_pCbxSyncTrigSource, index, this, &ZRQVConfigDlg::onSetSyncTriggerSource);
    connect(u.m_pSbxSyncHostSampleTick, &KVSpinBox::sigValueChanged, this,
            &ZRQVConfigDlg::onSetSyncHostSampleTick);
    connect(u.m_pSbxSyncLocalSampleTick, &KVSpinBox::sigValueChanged, this,
            &ZRQVConfigDlg::onSetSyncLocalSampleTick);
    for (QCheckBox* box :
         {u.m_pKbxSyncHostSampleNum, u.m_pKbxSyncHostTimeStamp, u.m_pKbxSyncHostMeasureData}) {
        connect(box, &QCheckBox::stateChanged, this, &ZRQVConfigDlg::onSetSyncHostDataChoose);
    }
    connect(u.m_pCbxSyncHostMeasureDataType, index, this,
            &ZRQVConfigDlg::onSetSyncHostMeasureDataType);
    connect(u.m_pCbxSyncSlaveDataChoose, index, this, &ZRQVConfigDlg::onSetSyncSlaveDataChoose);
    connect(u.m_pCbxMathSign1, index, this, &ZRQVConfigDlg::onSetConfigMath);
    connect(u.m_pCbxMathSign2, index, this, &ZRQVConfigDlg::onSetConfigMath);

    // NPN inputs and outputs.
    connect(u.m_pCbxNPNInputFunc, index, this, &ZRQVConfigDlg::onSetNPNInputFunc);
    // A braced list in a range-for needs a single element type; the casts make each pointer a
    // QComboBox*, whatever class the form uses.
    for (Combo* combo :
         {static_cast<Combo*>(u.m_pCbxNPNTrigMode), static_cast<Combo*>(u.m_pCbxNPNTrigPolar),
          static_cast<Combo*>(u.m_pCbxNPNFilterWidth)}) {
        connect(combo, index, this, &ZRQVConfigDlg::onSetNPNTriggerSetting);
    }
    connect(u.m_pSbxNPNEdgeTriggerPoints, &KVDoubleSpinBox::sigValueChanged, this,
            &ZRQVConfigDlg::onSetNPNTriggerSetting);
    for (QComboBox* combo : npnOutputFuncCombos) {
        connect(combo, index, this, &ZRQVConfigDlg::onSetNPNOutputFunc);
    }

    // Outputs.
    for (QPushButton* button : analogApplyButtons) {
        // Every row's button goes to the same slot, so the slot has to find the row from the
        // button that sent the signal.
        connect(button, &QPushButton::clicked, this, &ZRQVConfigDlg::onSetAnalogOutputSetting);
    }
    for (QWidget* box : holdTimeSpinBoxes) {
        // The list holds plain QWidget pointers and the cast is unchecked: only KVSpinBox objects
        // may be put into holdTimeSpinBoxes.
        connect(static_cast<KVSpinBox*>(box), &KVSpinBox::sigValueChanged, this,
                &ZRQVConfigDlg::onSetDigitalHoldTime);
    }
    for (QPushButton* button : comparerApplyButtons) {
        connect(button, &QPushButton::clicked, this, &ZRQVConfigDlg::onSetComparerSetting);
    }
    for (const QList<QComboBox*>& row : comparerEnableRows) {
        for (QComboBox* combo : row) {
            // Enable and polarity combos of both comparers end in one slot; comparerRowIndex holds
            // them all and gives the row.
            connect(combo, index, this, &ZRQVConfigDlg::onSetComparerEnable);
        }
    }

    // Device configuration management.
    connect(u.m_pBtnSaveDeviceConfigToFile, &QPushButton::clicked, this,
            &ZRQVConfigDlg::onSaveDeviceConfigToFile);
    connect(u.m_pBtnReadDeviceConfigFromFile, &QPushButton::clicked, this,
            &ZRQVConfigDlg::onReadDeviceConfigFromFile);
    connect(u.m_pBtnRestoreFactorySetting, &QPushButton::clicked, this,
            &ZRQVConfigDlg::onRestoreFactorySetting);
    connect(u.m_pBtnSetDeviceUniqueID2, &QPushButton::clicked, this,
            &ZRQVConfigDlg::onSetDeviceUniqueID2);

    // Advanced.
    connect(u.m_pCbxInstallMode, index, this, &ZRQVConfigDlg::onSetInstallMode);
    connect(u.m_pBtnOpenROISearchDlg, &QPushButton::clicked, this,
            &ZRQVConfigDlg::onOpenROISearchDlg);
    connect(u.m_pBtnMAC, &QPushButton::clicked, this, &ZRQVConfigDlg::openMacDialog);

    // Internal.
    connect(u.m_pBtnUploadCalibrationTable, &QPushButton::clicked, this,
            &ZRQVConfigDlg::onUploadCalibrationTable);
    connect(u.m_pBtnDownloadDarkReferenceTable, &QPushButton::clicked, this,
            &ZRQVConfigDlg::onDownloadDarkReferenceTable);
    connect(u.m_pSbxSaturateThresh, &KVDoubleSpinBox::sigValueChanged, this,
            &ZRQVConfigDlg::onSetSaturateThresh);
    connect(u.m_pBtnOpenAnalogCalibDlg, &QPushButton::clicked, this,
            &ZRQVConfigDlg::onOpenAnalogCalibDlg);
    // The manual switch, both LEDs and the two output combos below feed one handler, so touching
    // any of them runs it.
    for (SwitchButton* button : {u.m_pSbtnIOLEDManualSwitch, u.m_pSbtnRedLED, u.m_pSbtnGreenLED}) {
        connect(button, &SwitchButton::stateChanged, this, &ZRQVConfigDlg::onSetIOLEDManualSetting);
    }
    connect(u.m_pCbxNPNOutManualValue1, index, this, &ZRQVConfigDlg::onSetIOLEDManualSetting);
    connect(u.m_pCbxNPNOutManualValue2, index, this, &ZRQVConfigDlg::onSetIOLEDManualSetting);

    // Factory.
    connect(u.m_pBtnSetDeviceVersionInfo, &QPushButton::clicked, this,
            &ZRQVConfigDlg::onSetDeviceVersionInfo);
    connect(u.m_pBtnGetDeviceVersionInfo, &QPushButton::clicked, this,
            &ZRQVConfigDlg::onGetDeviceVersionInfo);
    connect(u.m_pCbxSensorModelName, index, this, &ZRQVConfigDlg::onGenerateDeviceUniqueID);
    // Unlike sigValueChanged of the program's own boxes, this is Qt's signal, which also fires
    // when code sets a new value.
    const auto spinValue = qOverload<int>(&QSpinBox::valueChanged);
    connect(u.m_pSbxSensorProductionYear, spinValue, this,
            &ZRQVConfigDlg::onGenerateDeviceUniqueID);
    connect(u.m_pSbxSensorNumber, spinValue, this, &ZRQVConfigDlg::onGenerateDeviceUniqueID);
    connect(u.m_pBtnSetDeviceUniqueID, &QPushButton::clicked, this,
            &ZRQVConfigDlg::onSetDeviceUniqueID);
    for (Combo* combo : {static_cast<Combo*>(u.m_pCbxSensorTypeNameSN),
                         static_cast<Combo*>(u.m_pCbxSensorModelNameSN),
                         static_cast<Combo*>(u.m_pCbxSensorFeatureSN)}) {
        connect(combo, index, this, &ZRQVConfigDlg::onGenerateSerialNumber);
    }
    for (QSpinBox* box :
         {u.m_pSbxSensorProductionYearSN, u.m_pSbxSensorProductionWeekSN, u.m_pSbxSensorIndexSN}) {
        connect(box, spinValue, this, &ZRQVConfigDlg::onGenerateSerialNumber);
    }
    connect(u.m_pBtnOpenBetaSNDlg, &QPushButton::clicked, this,
            &ZRQVConfigDlg::openSerialNumberDialog);

    // Test.
    connect(u.m_pBtnTest, &QPushButton::clicked, this, &ZRQVConfigDlg::onTest);
    connect(u.m_pBtnGetSingleMeasureData, &QPushButton::clicked, this,
            &ZRQVConfigDlg::onGetSingleMeasureData);

    connect(u.m_pBtnBackToMain, &QPushButton::clicked, this, &ZRQVConfigDlg::closeConfigDialog);
    // The sender lives until the process ends. With this dialog as receiver, Qt drops the
    // connection when the dialog is destroyed.
    connect(ZRQVGlobalSignalSender::instance(), &ZRQVGlobalSignalSender::deviceChanged, this,
            &ZRQVConfigDlg::onShowDeviceConfig);
}

void ZRQVConfigDlg::closeConfigDialog() {
    close();
}

// Writes the id in both cases: a usable one with true, or -1 with false. The refusal has been
// shown by then, so a caller only has to return. id must not be null.
bool ZRQVConfigDlg::checkCurrentDevice(int* id) {
    *id =
        ZRQVDeviceGuard::connectedDevice([this](const QString& text) { showWarning(this, text); });
    return *id != -1;
}

void ZRQVConfigDlg::showWarning(QWidget* parent, const QString& text) {
    // Logged before the modal box, which holds this call until it is closed; the log line thus
    // carries the time the message appeared. showSuccessInfo keeps the same order.
    qWarning().noquote() << text;
    QMessageBox::warning(parent, KVMessageTitles::warning(), text, QMessageBox::Ok);
}

bool ZRQVConfigDlg::confirmAction(const QString& text) {
    QMessageBox box(QMessageBox::Information, KVMessageTitles::information(), text,
                    QMessageBox::NoButton, this);
    QPushButton* confirm = box.addButton(tr("确定"), QMessageBox::AcceptRole);
    // As the only button with the reject role, this one also answers Escape and the window's close
    // button, so both count as a refusal.
    QPushButton* cancel = box.addButton(tr("取消"), QMessageBox::RejectRole);
    // Enter confirms.
    box.setDefaultButton(confirm);
    box.exec();
    return box.clickedButton() != cancel;
}

void ZRQVConfigDlg::showSuccessInfo(const QString& text) {
    qInfo().noquote() << text;
    QMessageBox::information(this, KVMessageTitles::information(), text, QMessageBox::Ok);
}

QString ZRQVConfigDlg::formatVersion(quint32 word) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(word & 0xFF)
        .arg((word >> 8) & 0xFF)
        .arg((word >> 16) & 0xFF)
        .arg((word >> 24) & 0xFF);
}

QString ZRQVConfigDlg::formatIPv4(const ZRQV_IPAddr& address) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address.octets[0])
        .arg(address.octets[1])
        .arg(address.octets[2])
        .arg(address.octets[3]);
}

ZRQV_IPAddr ZRQVConfigDlg::parseIPv4(const QString& text) {
    ZRQV_IPAddr address{};
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 4) {
        return address;
    }
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int value = parts[i].toInt(&ok, 10);
        address.octets[i] = ok ? static_cast<quint8>(value & 0xFF) : 0;
    }
    return address;
}

void ZRQVConfigDlg::setWidgetsVisible(const QList<QWidget*>& widgets, bool visible) {
    for (QWidget* widget : widgets) {
        widget->setVisible(visible);
    }
}

// Covers the object and all its descendants at every depth, not only widgets. Qt keeps a flag and
// not a count: a call with false also ends a block that other code had set on the same objects, so
// blocked stretches must not be nested.
void ZRQVConfigDlg::blockSignalsRecursive(QObject* object, bool block) {
    for (QObject* child : object->findChildren<QObject*>()) {
        child->blockSignals(block);
    }
    object->blockSignals(block);
}

// Reaches the listed widgets alone. The edits inside a composite widget go on emitting;
// blockSignalsRecursive covers those.
void ZRQVConfigDlg::blockSignalsOfWidgets(const QList<QWidget*>& widgets, bool block) {
    for (QWidget* widget : widgets) {
        widget->blockSignals(block);
    }
}

void ZRQVConfigDlg::updateCurrentDeviceHeader() {
    QString title = tr("当前设备: %1");
    // The dashes stand unless a device is selected, so values of an earlier device do not linger
    // after the selection is cleared.
    QString hardware = kNoValue;
    QString software = kNoValue;
    QString cmos = kNoValue;
    QString udid = kNoValue;
    // Read once, so that the serial number, the configuration and the id shown all belong to the
    // same device.
    const int id = currentDevice()->currentDeviceId;
    if (id == -1) {
        title = title.arg(tr("无"));
    } else {
        // Zeroed first: if the call fills nothing in, the title gets an empty serial number and
        // not leftover memory.
        ZRQV_SerialNumber serial{};
        sdkInstance()->GetDeviceSerialNumber(id, &serial);
        // strnlen stops at the end of the array, so a serial number that fills it without a
        // terminator is still read within bounds.
        title = title.arg(QString::fromUtf8(
            serial.text, static_cast<int>(strnlen(serial.text, sizeof(serial.text)))));
        const ZRQV_DeviceConfig config = sdkInstance()->GetDeviceConfig(id);
        software = formatVersion(versionWord(config.versionInfo.softwareVersion));
        hardware = versionToString(versionWord(config.versionInfo.fpgaVersion));
        cmos = QString::number(config.cmosModel);
        udid = QString::number(id);
    }
    ui->m_pLblSoftwareVersion->setText(software);
    ui->m_pLblHardwareVersion->setText(hardware);
    ui->m_pLblCMOSModel->setText(cmos);
    ui->m_pLblUDID->setText(udid);
    setWindowTitle(title);
}

void ZRQVConfigDlg::retranslateSwitches() {
    const QString on = tr("开启");
    const QString off = tr("关闭");
    // The search also reaches the pages init() took out of the tabs, since those remain children
    // of the tab widget's inner stack.
    for (SwitchButton* button : ui->m_pTwConfig->findChildren<SwitchButton*>()) {
        button->setTextOn(on);
        button->setTextOff(off);
        // The caption shares the track with the knob, which covered the first character of a
        // two-character caption: the switch is as wide as the knob, the longer caption and a
        // margin on either side of it.
        const QFontMetrics metrics(button->font());
        // Measured over both captions, so the width does not change when the switch is toggled.
        const int caption = std::max(metrics.horizontalAdvance(on), metrics.horizontalAdvance(off));
        // The switch's height serves as the knob's width. QWIDGETSIZE_MAX is Qt's default maximum
        // and means that no limit was set; the current height is used then.
        const int side =
            button->maximumHeight() < QWIDGETSIZE_MAX ? button->maximumHeight() : button->height();
        // With a height of 24 and a caption of 30 the width is 24 + 30 + 10 = 64; a caption of 20
        // gives 54 and the form's 56 holds. It is worked out afresh on each call, so a switch can
        // shrink again after a language with longer captions.
        button->setFixedWidth(std::max(kSwitchWidth, side + caption + 10));
    }
}

quint32 ZRQVConfigDlg::versionWord(const std::uint8_t (&bytes)[4]) {
    // The record's first byte is the word's lowest, as the controller's reply lays them out.
    return static_cast<quint32>(bytes[0]) | (static_cast<quint32>(bytes[1]) << 8) |
           (static_cast<quint32>(bytes[2]) << 16) | (static_cast<quint32>(bytes[3]) << 24);
}
