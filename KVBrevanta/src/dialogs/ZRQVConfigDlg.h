#pragma once
// The device configuration dialog: one modeless dialog, built once by the main window and kept
// for its whole life, through which every setting of the current controller that the main window
// does not show itself is read and written. Each page writes a change to the controller at once
// (or with its "设置" button) through the program's SDK instance and reports the outcome; the
// pages show the SDK's cached configuration of the current device, reloaded on
// ZRQVGlobalSignalSender::deviceChanged().
//
// The class is spread over source files by role: ZRQVConfigDlg.cpp (frame, helpers, wiring),
// ZRQVConfigDlgLoading.cpp (filling the pages), one file per page (Communication, Trigger, NPN,
// Output, ConfigFile, Advanced, Internal, Factory, TestPage).

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>

#include "KVWidgetStateReserveBinary.h"
#include "ZRQVDeviceConfig.h"
#include "ZRQVTypes.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QEvent;
class QObject;
class QPushButton;
class QWidget;
class KVBetaSerialNumberDlg;
class ZRQVAcquisitionSession;
class ZRQVAnalogCalibDlg;
class ZRQVCurveBaseDlg;
class ZRQVMACSettingDlg;
class ZRQVROISearchDlg;
class ZRQVTestDlg;

namespace Ui {
class ZRQVConfigDlgClass;
}

class ZRQVConfigDlg : public QDialog {
    Q_OBJECT

  public:
    explicit ZRQVConfigDlg(QWidget* parent = nullptr);
    ~ZRQVConfigDlg() override;

    // Refreshes the current-device header, then shows the dialog (modeless). The pages are
    // reloaded by deviceChanged(), not here.
    void show();
    // The session that holds the controllers' links: a unique-id write ends the link of the
    // controller it renamed there, as the operator's unlink would.
    void setSession(ZRQVAcquisitionSession* session) { acquisition = session; }

    // Comparator enable mode for each row of the enable combo boxes ("超下限输出", "超上限输出",
    // "超上下限输出").
    static const QVector<int> COMPARER_ENABLE_MODES;

    // Text helpers of the pages.
    // "a.b.c.d": the four bytes of the word in decimal, lowest byte first.
    static QString formatVersion(quint32 word);
    // The four octets in decimal, first octet first.
    static QString formatIPv4(const ZRQV_IPAddr& address);
    // Exactly four dotted parts, each a decimal number whose low 8 bits become the octet (a part
    // that is not a number gives 0); any other text gives 0.0.0.0.
    static ZRQV_IPAddr parseIPv4(const QString& text);

    // Rows of the factory page's combos: the Chinese source text (translated in this class's
    // context when shown) and the code the row stands for.
    struct ModelRow {
        const char* text;
        int code;
    };
    struct CodeRow {
        const char* text;
        const char* code;
    };
    // Controller kinds and sensor heads with their model codes (bits 31 to 24 of a unique id,
    // characters 2 and 3 of a serial number).
    static const QVector<ModelRow> CONFIG_SENSOR_MODEL_TABLE;
    // Sensor types ("C", "P") and serial-number features (one letter each).
    static const QVector<CodeRow> CONFIG_SENSOR_TYPE_TABLE;
    static const QVector<CodeRow> CONFIG_SN_FEATURE_TABLE;

  protected:
    void changeEvent(QEvent* event) override;

  private slots:
    void onSetEthernetParam();
    void onSetModbusSlaveAddr();
    void onGetEthernetParam();
    void onSetSerialBaudRate();
    void onSetSyncPortResistanceEnable();
    void onSetSyncPortMode();
    void onSetSyncTriggerSetting();
    void onSetSyncEdgeTriggerNum();
    void onSetAnalogOutputSetting();
    void onSetDigitalHoldTime();
    void onSetInstallMode();
    void onSetComparerSetting();
    void onSetComparerEnable();
    void onSetDeviceVersionInfo();
    void onGetDeviceVersionInfo();
    void onSetDeviceUniqueID();
    void onSetDeviceUniqueID2();
    void onGetDeviceUniqueID();
    void onShowDeviceConfig();
    void onUploadCalibrationTable();
    void onSetNPNInputFunc();
    void onNPNInputFuncChanged();
    void onSetNPNTriggerSetting();
    void onNPNTrigModeChanged();
    void onSetNPNOutputFunc();
    void onSetSyncTriggerSource();
    void onSyncTriggerSourceChanged();
    void onResetSyncPortTriggerCounter();
    void onDownloadDarkReferenceTable();
    void onSetSaturateThresh();
    void onSetSyncTriggerCountSetting();
    void onGenerateDeviceUniqueID();
    void onUpdateDeviceID2Widget(int ID);
    void onGenerateSerialNumber();
    void onUpdateSerialNumber2Widget(QString sn);
    void onGetSingleMeasureData();
    void onRestoreFactorySetting();
    void onSaveDeviceConfigToFile();
    void onReadDeviceConfigFromFile();
    void onOpenROISearchDlg();
    void onRS485ResistanceEnableStateChanged();
    void onSetIOLEDManualSetting();
    void onSetSyncHostSampleTick();
    void onSetSyncLocalSampleTick();
    void onSetSyncHostDataChoose();
    void onSetSyncHostMeasureDataType();
    void onSetSyncSlaveDataChoose();
    void onSetConfigMath();
    void onTest();
    void onOpenAnalogCalibDlg();
    void onSyncPortModeChanged();

    void openMacDialog();
    void openSerialNumberDialog();
    void closeConfigDialog();

  private:
    // Construction steps.
    void createChildDialogs();
    void init();
    void connectSignals();
    void fillFactoryComboTables();
    void retranslateFactoryComboTables();
    void setupSerialNumberDialog();
    void composeInitialIdentityTexts();

    // Steps 1 and 2 of every writing slot: a device is selected and connected. On success the
    // current device id goes to *id; otherwise the operator has been told why and false returns.
    bool checkCurrentDevice(int* id);

    // Both unique-id groups: the text must be a decimal number; the operator confirms, then it
    // is written to the current device.
    void setDeviceUniqueIDFromText(const QString& text);

    // Message boxes and log lines shared by the pages.
    static void showWarning(QWidget* parent, const QString& text);
    bool confirmAction(const QString& text);
    // The whole translated result sentence, in a box and in the log file.
    void showSuccessInfo(const QString& text);

    static void setWidgetsVisible(const QList<QWidget*>& widgets, bool visible);
    static void blockSignalsRecursive(QObject* object, bool block);
    static void blockSignalsOfWidgets(const QList<QWidget*>& widgets, bool block);

    void updateCurrentDeviceHeader();

    // The hidden pages' part of loading a configuration: the internal and factory pages while
    // the dialog's signals are blocked, then the factory page's line edits once they are live.
    void loadInternalPage(const ZRQV_DeviceConfig& cfg);
    void loadFactoryPage(const ZRQV_DeviceConfig& cfg);
    void loadFactoryPageAfterUnblocking(const ZRQV_DeviceConfig& cfg);
    // The switches' captions in the current language.
    void retranslateSwitches();

    // Enabling rules of the pages.
    void applySyncTriggerSourceRule();
    void applyNPNInputFuncRule();
    void applyNPNTrigModeRule();

    // A version record's four bytes as one word, the first byte lowest.
    static quint32 versionWord(const std::uint8_t (&bytes)[4]);

    std::unique_ptr<Ui::ZRQVConfigDlgClass> ui;
    ZRQVAcquisitionSession* acquisition = nullptr;

    // Child dialogs (Qt children of this dialog).
    ZRQVCurveBaseDlg* curveDlg = nullptr;
    ZRQVAnalogCalibDlg* analogCalibDlg = nullptr;
    ZRQVROISearchDlg* roiSearchDlg = nullptr;
    KVBetaSerialNumberDlg* serialNumberDlg = nullptr;
    ZRQVMACSettingDlg* macSettingDlg = nullptr;
    // Made on the first press of the test page's button.
    QPointer<ZRQVTestDlg> testDlg;

    // Widget groupings: the page slots find the row of the sending widget through them.
    QList<QList<QWidget*>> analogOutputRows;
    QList<QPushButton*> analogApplyButtons;
    QList<QWidget*> holdTimeSpinBoxes;
    QHash<QObject*, int> holdTimeIndex;
    QList<QList<QWidget*>> comparerRows;
    QList<QPushButton*> comparerApplyButtons;
    QList<QList<QComboBox*>> comparerEnableRows;
    QHash<QObject*, int> comparerRowIndex;
    QList<QComboBox*> npnOutputFuncCombos;
    QList<QCheckBox*> syncHostDataCheckBoxes;

    // The current tab, kept across runs in "cfg/cfgDlg.wsr".
    KVWidgetStateReserveBinary stateStore;
};
