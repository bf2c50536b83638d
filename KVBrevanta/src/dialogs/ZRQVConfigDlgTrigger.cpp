// Trigger page: acquisition trigger source, SYNC port use and termination, SYNC high-speed count,
// counter reset, multi-device ticks, SYNC host and slave set-up, MATH signs.

#include <QCheckBox>
#include <QStringList>

#include <initializer_list>

#include "KVDoubleSpinBox.h"
#include "KVMessageSink.h"
#include "KVSpinBox.h"
#include "SwitchButton.h"
#include "ZRQVAPI.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVConfigDlg.h"
#include "ZRQVDeviceGuard.h"
#include "ZRQVProtocolImpl.h"
#include "ui_ZRQVConfigDlg.h"

namespace {

// The translated text of entry index of a table marked for translation, "UNKNOWN" outside it.
QString textOf(std::initializer_list<const char*> texts, int index) {
    // Same context as the QT_TR_NOOP marks in the member functions below, so that their
    // translations are found.
    return translatedTextAt("ZRQVConfigDlg", texts, index);
}

// Indexed by the filter width combo row, which is also the value sent: row 2 logs as 1.6us. Each
// width is four times the one before.
const QStringList kFilterWidthTexts{QStringLiteral("0.1us"),   QStringLiteral("0.4us"),
                                    QStringLiteral("1.6us"),   QStringLiteral("6.4us"),
                                    QStringLiteral("25.6us"),  QStringLiteral("102.4us"),
                                    QStringLiteral("409.6us"), QStringLiteral("1638.4us")};

}  // namespace

// Row 1 is the SYNC high-speed count, as the text table in onSetSyncTriggerSource shows; the count
// settings are editable for that source alone.
void ZRQVConfigDlg::applySyncTriggerSourceRule() {
    ui->m_pGbxSyncTrigSetting->setEnabled(ui->m_pCbxSyncTrigSource->currentIndex() == 1);
}

// Follows the combo without writing to the controller; onSetSyncTriggerSource does the write and
// applies the same rule again.
void ZRQVConfigDlg::onSyncTriggerSourceChanged() {
    applySyncTriggerSourceRule();
}

// Row 2 is the protocol slave and row 3 the protocol host, as in the text table of
// onSetSyncPortMode. At most one group is enabled; rows 0 and 1 disable both.
void ZRQVConfigDlg::onSyncPortModeChanged() {
    const int mode = ui->m_pCbxSyncPortMode->currentIndex();
    ui->m_pGbxSyncHostConfig->setEnabled(mode == 3);
    ui->m_pGbxSyncSlaveConfig->setEnabled(mode == 2);
}

void ZRQVConfigDlg::onSetSyncTriggerSetting() {}

void ZRQVConfigDlg::onSetSyncEdgeTriggerNum() {}

// Writes the chosen source and, for the high-speed count, a second setting that goes with it. A
// refused source is undone in the combo and ends the slot, so the second write and the rule for
// the group box are not reached.
void ZRQVConfigDlg::onSetSyncTriggerSource() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    const int source = ui->m_pCbxSyncTrigSource->currentIndex();
    const int result =
        sdkInstance()->SetSyncTriggerSource(id, static_cast<ZRQV_SYNC_TRIG_SOURCE>(source));
    if (result != 0) {
        undoWidgetEdit(sender());
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    if (source == 1) {
        // Counting SYNC pulses takes one sample per edge.
        ZRQV_NPNTriggerSetting trigger = sdkInstance()->GetDeviceConfig(id).npnTriggerSetting;
        // The copy starts from the configuration the SDK holds and changes one field, so the other
        // NPN trigger settings are sent back as they were.
        trigger.edgePoints = 1;
        // The spin box follows only a successful write, so it does not show 1 for a value the
        // controller refused. A failure here is not reported and does not stop the success message
        // for the source itself.
        if (ZRQVAPI_SetNPNTriggerSetting(sdkInstance(), id, trigger) == 0) {
            ui->m_pSbxNPNEdgeTriggerPoints->setValue(1);
        }
    }
    applySyncTriggerSourceRule();
    KVMessageSink::instance().logWithPrefix(tr("设置SYNC触发源成功"));
    logParameterInfo(
        tr("SYNC触发源为%1")
            .arg(textOf({QT_TR_NOOP("内部触发"), QT_TR_NOOP("SYNC高速计数"), QT_TR_NOOP("NPN输入")},
                        source)));
}

// The switch position is sent as 1 or 0, and the same number later picks the wording of both log
// lines.
void ZRQVConfigDlg::onSetSyncPortResistanceEnable() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    const int state = ui->m_pSbtnPortResistanceEnable->isChecked() ? 1 : 0;
    const int result =
        sdkInstance()->SetSyncPortResistanceEnable(id, static_cast<ZRQV_STATE>(state));
    if (result != 0) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    // A state: each one is its own sentence, so no language loses which one it is.
    KVMessageSink::instance().logWithPrefix(
        state == 1 ? tr("设置SYNC端口终结电阻使能成功", "switched on")
                   : tr("设置SYNC端口终结电阻使能成功", "switched off"));
    // The two messages above share one source text and differ in their disambiguation, so without
    // a translation they read alike. This line names the state in the source text itself.
    logParameterInfo(state == 1 ? tr("SYNC端口终结电阻使能为开启")
                                : tr("SYNC端口终结电阻使能为关闭"));
}

// The combo row is cast straight to the port mode, so the rows must stay in the order of the enum
// and of the text table below.
void ZRQVConfigDlg::onSetSyncPortMode() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    const int mode = ui->m_pCbxSyncPortMode->currentIndex();
    const int result = sdkInstance()->SetSyncPortMode(id, static_cast<ZRQV_SYNC_PORT_MODE>(mode));
    if (result != 0) {
        undoWidgetEdit(sender());
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    // Run after the write so that the host and slave groups match the mode now accepted. The
    // refusal path returns earlier and leaves this to whatever the undo triggers.
    onSyncPortModeChanged();
    KVMessageSink::instance().logWithPrefix(tr("设置SYNC使用用途成功"));
    logParameterInfo(tr("SYNC使用用途为%1")
                         .arg(textOf({QT_TR_NOOP("不使用"), QT_TR_NOOP("用户触发输入"),
                                      QT_TR_NOOP("作为协议从机"), QT_TR_NOOP("作为协议主机")},
                                     mode)));
}

// Sends the down-sampling factor, filter width and valid level as one setting, so changing one
// widget writes all three. On refusal the edit of the sending widget is undone.
void ZRQVConfigDlg::onSetSyncTriggerCountSetting() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    ZRQV_SyncTriggerCountSetting setting{};
    // The field has 16 bits and the mask keeps the low ones: 65535 stays as it is, 65536 would
    // become 0.
    setting.downSampling =
        static_cast<std::uint16_t>(ui->m_pSbxSyncTriggerDownSampleFactor->value() & 0xFFFF);
    setting.filterWidth = ui->m_pCbxSyncTriggerFilterWidth->currentIndex();
    setting.validLevel = ui->m_pCbxSyncValidLevel->currentIndex();
    const int result = ZRQVAPI_SetSyncTriggerCountSetting(sdkInstance(), id, setting);
    if (result != 0) {
        undoWidgetEdit(sender());
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    KVMessageSink::instance().logWithPrefix(tr("设置SYNC高速计数参数配置成功"));
    // The first arg puts the number into %1, then the two texts fill %2 and %3 together. A filter
    // width outside the table logs as UNKNOWN.
    logParameterInfo(
        tr("SYNC高速计数参数配置为抽稀系数:%1,滤波宽度:%2,触发有效电平:%3")
            .arg(setting.downSampling)
            .arg(kFilterWidthTexts.value(setting.filterWidth, QStringLiteral("UNKNOWN")),
                 textOf({QT_TR_NOOP("低电平或下降沿触发"), QT_TR_NOOP("高电平或上升沿触发")},
                        setting.validLevel)));
}

// No widget value is read, so a refusal has nothing to undo.
void ZRQVConfigDlg::onResetSyncPortTriggerCounter() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    const int result = sdkInstance()->ResetSyncPortTriggerCounter(id);
    if (result != 0) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    // An action, not a value: the whole sentence is one text, so each language can word it.
    KVMessageSink::instance().logWithPrefix(tr("设置SYNC触发计数复位成功"));
}

void ZRQVConfigDlg::onSetSyncHostSampleTick() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    // The tick count travels in 8 bits: 255 is kept, 256 would become 0.
    const auto ticks = static_cast<std::uint8_t>(ui->m_pSbxSyncHostSampleTick->value() & 0xFF);
    const int result = sdkInstance()->SetSyncHostSampleTick(id, ticks);
    // Unlike the trigger source and port mode slots, this one calls logRefusal and undoes nothing,
    // so the spin box keeps the refused number. The other setters below that use logRefusal leave
    // their widgets alone too.
    if (result != 0) {
        ZRQVDeviceGuard::logRefusal(result);
        return;
    }
    KVMessageSink::instance().logWithPrefix(
        tr("设置sync用于多机同步协议主机时的间隔采样节拍数成功"));
}

void ZRQVConfigDlg::onSetSyncLocalSampleTick() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    // Cut to 8 bits in the same way as the host tick count.
    const auto tick = static_cast<std::uint8_t>(ui->m_pSbxSyncLocalSampleTick->value() & 0xFF);
    const int result = sdkInstance()->SetSyncLocalSampleTick(id, tick);
    if (result != 0) {
        ZRQVDeviceGuard::logRefusal(result);
        return;
    }
    KVMessageSink::instance().logWithPrefix(tr("设置间隔采样时本机所在的节拍数成功"));
}

// Gathers the check boxes into one mask and writes it whole, so one click resends the state of
// every box.
void ZRQVConfigDlg::onSetSyncHostDataChoose() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    std::uint8_t mask = 0;
    // The position in syncHostDataCheckBoxes is the bit number: boxes 0 and 2 ticked give 1 + 4 =
    // 5. The mask has 8 bits, so a ninth box would need a wider type.
    for (int bit = 0; bit < syncHostDataCheckBoxes.size(); ++bit) {
        if (syncHostDataCheckBoxes[bit]->checkState() == Qt::Checked) {
            mask |= static_cast<std::uint8_t>(1u << bit);
        }
    }
    const int result = sdkInstance()->SetSyncHostDataChoose(id, mask);
    if (result != 0) {
        // The sender is taken before the refusal is shown, so the undo gets the clicked box
        // whatever runs in between.
        QObject* box = sender();
        ZRQVDeviceGuard::showRefusal(result);
        undoWidgetEdit(box);
        return;
    }
    KVMessageSink::instance().logWithPrefix(tr("设置sync用于多机同步协议主机时的数据选择成功"));
}

void ZRQVConfigDlg::onSetSyncHostMeasureDataType() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    // The row is the enum value, so inserting or moving a combo row changes what is sent.
    const int type = ui->m_pCbxSyncHostMeasureDataType->currentIndex();
    const int result = sdkInstance()->SetSyncHostMeasureDataType(
        id, static_cast<ZRQV_SYNC_HOST_MEASURE_DATA_TYPE>(type));
    if (result != 0) {
        ZRQVDeviceGuard::logRefusal(result);
        return;
    }
    KVMessageSink::instance().logWithPrefix(tr("设置sync主机时输出测量数据类型成功"));
}

void ZRQVConfigDlg::onSetSyncSlaveDataChoose() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    // As above, the row number itself is sent as the choice.
    const int choice = ui->m_pCbxSyncSlaveDataChoose->currentIndex();
    const int result =
        sdkInstance()->SetSyncSlaveDataChoose(id, static_cast<ZRQV_SYNC_SLAVE_DATA_CHOOSE>(choice));
    if (result != 0) {
        ZRQVDeviceGuard::logRefusal(result);
        return;
    }
    KVMessageSink::instance().logWithPrefix(tr("设置sync从机时距离2测量数据来源成功"));
}

// Both signs go out in one setting, so changing one combo also resends the other. The values are
// the combo rows.
void ZRQVConfigDlg::onSetConfigMath() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    ZRQV_MathSetting setting{};
    setting.sign1 = ui->m_pCbxMathSign1->currentIndex();
    setting.sign2 = ui->m_pCbxMathSign2->currentIndex();
    const int result = sdkInstance()->SetMathSetting(id, setting);
    if (result != 0) {
        ZRQVDeviceGuard::logRefusal(result);
        return;
    }
    KVMessageSink::instance().logWithPrefix(tr("设置MATH符号成功"));
}
