// Factory page (never shown to the operator): version information and the 11-character serial
// number, which one command reads and writes; the serial-number composer; composing the 32-bit
// unique identification number from model, production year and device index.

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include "KVBetaSerialNumberDlg.h"
#include "KVMessageSink.h"
#include "KVSerialNumberScheme.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVConfigDlg.h"
#include "ZRQVDeviceGuard.h"
#include "ZRQVProtocolImpl.h"
#include "ui_ZRQVConfigDlg.h"

// Controller kinds first, then the sensor heads: spectral confocal, laser triangulation,
// interference. A head's code carries its family in the high four bits and its place in the
// family in the low four.
const QVector<ZRQVConfigDlg::ModelRow> ZRQVConfigDlg::CONFIG_SENSOR_MODEL_TABLE{
    {QT_TRANSLATE_NOOP("ZRQVConfigDlg", "单通道光谱共焦控制器"), 1},
    {QT_TRANSLATE_NOOP("ZRQVConfigDlg", "双通道光谱共焦控制器"), 2},
    {QT_TRANSLATE_NOOP("ZRQVConfigDlg", "三角激光控制器"), 3},
    {"CF-11", 0x11},
    {"CF-12", 0x12},
    {"CF-13", 0x13},
    {"CF-14", 0x14},
    {"CF-15", 0x15},
    {"CF-16", 0x16},
    {"CF-17", 0x17},
    {"CF-18", 0x18},
    {"LT-21", 0x21},
    {"LT-22", 0x22},
    {"LT-23", 0x23},
    {"LT-24", 0x24},
    {"LT-25", 0x25},
    {"LT-26", 0x26},
    {"LT-27", 0x27},
    {"LT-28", 0x28},
    {"LT-29", 0x29},
    {"LT-2A", 0x2A},
    {"LT-2B", 0x2B},
    {"IT-31", 0x31},
    {"IT-32", 0x32},
    {"IT-33", 0x33},
};

// The letter opens the serial number and is the row's item data. The translated texts are later
// put back by row index, so combo rows and table entries must keep the same order.
const QVector<ZRQVConfigDlg::CodeRow> ZRQVConfigDlg::CONFIG_SENSOR_TYPE_TABLE{
    {QT_TRANSLATE_NOOP("ZRQVConfigDlg", "光谱共焦"), "C"},
    {QT_TRANSLATE_NOOP("ZRQVConfigDlg", "三角激光"), "P"},
};

// The letter closes the serial number, at position 10 counted from 0. Reading a number back looks
// the row up by this letter, so each letter may stand in the table only once.
const QVector<ZRQVConfigDlg::CodeRow> ZRQVConfigDlg::CONFIG_SN_FEATURE_TABLE{
    {QT_TRANSLATE_NOOP("ZRQVConfigDlg", "标准"), "S"},
    {QT_TRANSLATE_NOOP("ZRQVConfigDlg", "宽光点"), "W"},
    {QT_TRANSLATE_NOOP("ZRQVConfigDlg", "以太网版"), "E"},
    {QT_TRANSLATE_NOOP("ZRQVConfigDlg", "径向出光"), "R"},
    {QT_TRANSLATE_NOOP("ZRQVConfigDlg", "模拟量"), "A"},
    {QT_TRANSLATE_NOOP("ZRQVConfigDlg", "模拟量+宽光点"), "B"},
    {QT_TRANSLATE_NOOP("ZRQVConfigDlg", "模拟量+以太网"), "C"},
    {QT_TRANSLATE_NOOP("ZRQVConfigDlg", "宽光点+以太网"), "D"},
    {QT_TRANSLATE_NOOP("ZRQVConfigDlg", "宽光点+以太网+模拟量"), "F"},
};

namespace {

// Bit fields of the unique identification number.
constexpr int kModelShift = 24;
// The year takes bits 17 to 23, between the model code in bits 24 to 31 and the index in bits 0 to
// 16. Shifts and masks must change together, or the fields overlap.
constexpr int kYearShift = 17;
constexpr quint32 kYearMask = 0x7F;
// Seventeen bits, so the largest index that fits is 131071.
constexpr quint32 kIndexMask = 0x1FFFF;

// Year and index are masked so that an oversized value cannot spill into the field above it; it
// wraps instead, a year of 128 becoming 0. Example: model 0x11, year 24 and index 5 give 285212672
// + 3145728 + 5 = 288358405. The table's codes end at 0x33, so bit 31 stays clear and the signed
// result is positive.
qint32 composeUniqueId(int model, int year, int index) {
    const quint32 id = (static_cast<quint32>(model) << kModelShift) |
                       ((static_cast<quint32>(year) & kYearMask) << kYearShift) |
                       (static_cast<quint32>(index) & kIndexMask);
    return static_cast<qint32>(id);
}

// Characters of the 11-character serial number, counted from 0.
int decimalField(const QString& sn, int position, int width) {
    // A field that is not a number, or that lies beyond the end of a short or empty serial number,
    // reads as 0, so the callers need no length check.
    bool ok = false;
    const int value = sn.mid(position, width).toInt(&ok, 10);
    return ok ? value : 0;
}

}  // namespace

// Every later step works with the item data set here, the numeric model code or the serial-number
// letter, and not with the shown text. Rows are appended, so a second call would double them; a
// change of language goes through retranslateFactoryComboTables instead.
void ZRQVConfigDlg::fillFactoryComboTables() {
    for (QComboBox* combo : {static_cast<QComboBox*>(ui->m_pCbxSensorModelName),
                             static_cast<QComboBox*>(ui->m_pCbxSensorModelNameSN)}) {
        for (const ModelRow& row : CONFIG_SENSOR_MODEL_TABLE) {
            combo->addItem(tr(row.text), row.code);
        }
    }
    for (const CodeRow& row : CONFIG_SENSOR_TYPE_TABLE) {
        ui->m_pCbxSensorTypeNameSN->addItem(tr(row.text), QString::fromLatin1(row.code));
    }
    for (const CodeRow& row : CONFIG_SN_FEATURE_TABLE) {
        ui->m_pCbxSensorFeatureSN->addItem(tr(row.text), QString::fromLatin1(row.code));
    }
}

void ZRQVConfigDlg::retranslateFactoryComboTables() {
    // Only the texts change: rows, item data and selections stay.
    for (QComboBox* combo : {static_cast<QComboBox*>(ui->m_pCbxSensorModelName),
                             static_cast<QComboBox*>(ui->m_pCbxSensorModelNameSN)}) {
        // Row i still belongs to table entry i because the combos were filled in table order. The
        // check against count() leaves a combo with fewer rows alone.
        for (int i = 0; i < CONFIG_SENSOR_MODEL_TABLE.size() && i < combo->count(); ++i) {
            combo->setItemText(i, tr(CONFIG_SENSOR_MODEL_TABLE[i].text));
        }
    }
    for (int i = 0; i < CONFIG_SENSOR_TYPE_TABLE.size(); ++i) {
        ui->m_pCbxSensorTypeNameSN->setItemText(i, tr(CONFIG_SENSOR_TYPE_TABLE[i].text));
    }
    for (int i = 0; i < CONFIG_SN_FEATURE_TABLE.size(); ++i) {
        ui->m_pCbxSensorFeatureSN->setItemText(i, tr(CONFIG_SN_FEATURE_TABLE[i].text));
    }
}

// Connects the serial-number dialog to the controller through two functions. Neither captures
// anything: both look up the current device when they are called, so the dialog follows a change
// of device without being set up again.
void ZRQVConfigDlg::setupSerialNumberDialog() {
    // Only row 1 is used: the serial number of the current controller's version record.
    for (int row : {0, 2, 3, 4}) {
        serialNumberDlg->setTargetVisible(row, false);
    }
    SerialNumberAccessor accessor;
    accessor.getter = [] {
        ZRQV_DeviceVersionInfo info{};
        // A failed read yields an empty text, not a leftover serial number.
        if (sdkInstance()->GetDeviceVersionInfo(currentDevice()->currentDeviceId, &info) != 0) {
            return QString();
        }
        return serialNumberFromRecord(info.serialNumber);
    };
    accessor.setter = [](const QString& text) {
        // The id is taken once, so the versions are read from and written to the same controller
        // even if the current device changes in between.
        const int id = currentDevice()->currentDeviceId;
        // The versions go back as the controller reported them: a serial-number write must
        // not reset them.
        const ZRQV_DeviceVersionInfo record =
            versionInfoWithSerialNumber(sdkInstance()->GetDeviceConfig(id).versionInfo, text);
        return sdkInstance()->SetDeviceVersionInfo(id, record) == 0;
    };
    serialNumberDlg->setTargetAccessor(1, accessor);
}

// Composes both identity texts from whatever the composer fields hold, without asking a
// controller. The combos should be filled first: without a selected row the model code counts as 0
// and the type and feature letters are missing.
void ZRQVConfigDlg::composeInitialIdentityTexts() {
    onGenerateDeviceUniqueID();
    onGenerateSerialNumber();
}

// onShowDeviceConfig calls this while the signals of the whole dialog are blocked. The unique id
// is only split into its composer fields here; its text follows in loadFactoryPageAfterUnblocking.
void ZRQVConfigDlg::loadFactoryPage(const ZRQV_DeviceConfig& cfg) {
    const ZRQV_DeviceVersionInfo& info = cfg.versionInfo;
    const QString sn = serialNumberFromRecord(info.serialNumber);
    ui->m_pSbxHardwareVersion->setValue(info.hardwareVersion);
    ui->m_pLedtSoftwareVersion->setText(formatVersion(versionWord(info.softwareVersion)));
    ui->m_pLedtFPGAVersion->setText(versionToString(versionWord(info.fpgaVersion)));
    ui->m_pLedtSerialNumber->setText(sn);
    onUpdateDeviceID2Widget(cfg.uniqueId);
    onUpdateSerialNumber2Widget(sn);
}

// Runs once signals are live again, so a changed text here does reach the slots connected to these
// two fields. The values come straight from the configuration and not from the composers, which
// may have no row for a model code the controller reports.
void ZRQVConfigDlg::loadFactoryPageAfterUnblocking(const ZRQV_DeviceConfig& cfg) {
    ui->m_pLedtDeviceID->setText(QString::number(cfg.uniqueId));
    ui->m_pLedtSerialNumber->setText(serialNumberFromRecord(cfg.versionInfo.serialNumber));
}

// Asks the SDK for the version record itself instead of using the configuration the page was
// loaded from. After a refusal the fields keep what they showed.
void ZRQVConfigDlg::onGetDeviceVersionInfo() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    ZRQV_DeviceVersionInfo info{};
    const int result = sdkInstance()->GetDeviceVersionInfo(id, &info);
    if (result != 0) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    const QString sn = serialNumberFromRecord(info.serialNumber);
    ui->m_pSbxHardwareVersion->setValue(info.hardwareVersion);
    ui->m_pLedtSoftwareVersion->setText(formatVersion(versionWord(info.softwareVersion)));
    ui->m_pLedtFPGAVersion->setText(versionToString(versionWord(info.fpgaVersion)));
    ui->m_pLedtSerialNumber->setText(sn);
    onUpdateSerialNumber2Widget(sn);
    KVMessageSink::instance().reportOperationResult(tr("设备序列号及版本信息"), 0);
}

void ZRQVConfigDlg::onSetDeviceVersionInfo() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    // The page edits the hardware version and the serial number; software and FPGA versions are
    // shown only, so they go back as the controller reported them.
    ZRQV_DeviceVersionInfo record = versionInfoWithSerialNumber(
        sdkInstance()->GetDeviceConfig(id).versionInfo, ui->m_pLedtSerialNumber->text());
    // Must follow the building of the record, which starts from the reported versions and would
    // otherwise send the old hardware version back.
    record.hardwareVersion = ui->m_pSbxHardwareVersion->value();
    const int result = sdkInstance()->SetDeviceVersionInfo(id, record);
    if (result != 0) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    KVMessageSink::instance().logWithPrefix(tr("设置设备序列号及版本信息成功"));
}

// Joins type letter, model in two hex digits, year and week in two decimal digits each, index in
// three and the feature letter: 1 + 2 + 2 + 2 + 3 + 1 = 11 characters. Type C, model 0x11, year
// 24, week 7, index 42 and feature S give "C112407042S". The widths are minimums, so a larger
// value would lengthen the text and shift the fields behind it.
void ZRQVConfigDlg::onGenerateSerialNumber() {
    const QComboBox* model = ui->m_pCbxSensorModelNameSN;
    const int modelCode = model->currentIndex() < 0 ? 0 : model->currentData().toInt();
    const QString sn =
        ui->m_pCbxSensorTypeNameSN->currentData().toString() +
        QStringLiteral("%1").arg(modelCode, 2, 16, QLatin1Char('0')) +
        QStringLiteral("%1").arg(ui->m_pSbxSensorProductionYearSN->value(), 2, 10,
                                 QLatin1Char('0')) +
        QStringLiteral("%1").arg(ui->m_pSbxSensorProductionWeekSN->value(), 2, 10,
                                 QLatin1Char('0')) +
        QStringLiteral("%1").arg(ui->m_pSbxSensorIndexSN->value(), 3, 10, QLatin1Char('0')) +
        ui->m_pCbxSensorFeatureSN->currentData().toString();
    ui->m_pLedtSerialNumber->setText(sn);
}

// The reverse of onGenerateSerialNumber; the positions and widths here must match the order in
// which that method joins the fields.
void ZRQVConfigDlg::onUpdateSerialNumber2Widget(QString sn) {
    const QList<QWidget*> composer{
        ui->m_pCbxSensorTypeNameSN,       ui->m_pCbxSensorModelNameSN,
        ui->m_pSbxSensorProductionYearSN, ui->m_pSbxSensorProductionWeekSN,
        ui->m_pSbxSensorIndexSN,          ui->m_pCbxSensorFeatureSN};
    // The fields are set one after another; with signals blocked, no slot sees a composer that is
    // half old and half new.
    blockSignalsOfWidgets(composer, true);
    selectComboItemByData(sn.mid(0, 1), ui->m_pCbxSensorTypeNameSN);
    bool ok = false;
    // The model is the one field in hex. Either letter case is accepted, which matters because the
    // composing side writes 0x2A as "2a".
    const int model = sn.mid(1, 2).toInt(&ok, 16);
    selectComboItemByData(ok ? model : 0, ui->m_pCbxSensorModelNameSN);
    ui->m_pSbxSensorProductionYearSN->setValue(decimalField(sn, 3, 2));
    ui->m_pSbxSensorProductionWeekSN->setValue(decimalField(sn, 5, 2));
    ui->m_pSbxSensorIndexSN->setValue(decimalField(sn, 7, 3));
    selectComboItemByData(sn.mid(10, 1), ui->m_pCbxSensorFeatureSN);
    blockSignalsOfWidgets(composer, false);
}

// Only fills the text field; the controller gets the number when onSetDeviceUniqueID sends that
// text.
void ZRQVConfigDlg::onGenerateDeviceUniqueID() {
    const QComboBox* model = ui->m_pCbxSensorModelName;
    const int modelCode = model->currentIndex() < 0 ? 0 : model->currentData().toInt();
    ui->m_pLedtDeviceID->setText(QString::number(composeUniqueId(
        modelCode, ui->m_pSbxSensorProductionYear->value(), ui->m_pSbxSensorNumber->value())));
}

void ZRQVConfigDlg::onUpdateDeviceID2Widget(int ID) {
    const QList<QWidget*> composer{ui->m_pCbxSensorModelName, ui->m_pSbxSensorProductionYear,
                                   ui->m_pSbxSensorNumber};
    blockSignalsOfWidgets(composer, true);
    // Made unsigned before shifting, so that a negative id does not drag its sign bit into the
    // model code. 288358405 splits into model 0x11, year 24 and index 5.
    const auto id = static_cast<quint32>(ID);
    ui->m_pSbxSensorProductionYear->setValue(static_cast<int>((id >> kYearShift) & kYearMask));
    ui->m_pSbxSensorNumber->setValue(static_cast<int>(id & kIndexMask));
    selectComboItemByData(static_cast<int>(id >> kModelShift), ui->m_pCbxSensorModelName);
    blockSignalsOfWidgets(composer, false);
}

// The text is what counts, not the composer fields, so a number typed by hand is sent as well. The
// shared method checks that it is decimal and asks for confirmation.
void ZRQVConfigDlg::onSetDeviceUniqueID() {
    setDeviceUniqueIDFromText(ui->m_pLedtDeviceID->text());
}

void ZRQVConfigDlg::onGetDeviceUniqueID() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    qint32 uniqueId = 0;
    const int result = sdkInstance()->GetDeviceUniqueID(&uniqueId);
    if (result != 0) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    // Splits the answer into model, year and index with the composer's signals blocked, so this
    // step by itself does not trigger composing the id anew.
    onUpdateDeviceID2Widget(uniqueId);
}

// show() returns at once; reading and writing happen later through the functions given in
// setupSerialNumberDialog.
void ZRQVConfigDlg::openSerialNumberDialog() {
    serialNumberDlg->show();
}
