// Trigger page: acquisition trigger source, SYNC port use and termination, SYNC high-speed count,
// counter reset, multi-device ticks, SYNC host and slave set-up, MATH signs.

#include <QCheckBox>
#include <QStringList>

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

QString textOf(const QStringList& texts, int index) {
    return texts.value(index, QStringLiteral("UNKNOWN"));
}

const QStringList kFilterWidthTexts{QStringLiteral("0.1us"),   QStringLiteral("0.4us"),
                                    QStringLiteral("1.6us"),   QStringLiteral("6.4us"),
                                    QStringLiteral("25.6us"),  QStringLiteral("102.4us"),
                                    QStringLiteral("409.6us"), QStringLiteral("1638.4us")};

}  // namespace

void ZRQVConfigDlg::applySyncTriggerSourceRule() {
    ui->m_pGbxSyncTrigSetting->setEnabled(ui->m_pCbxSyncTrigSource->currentIndex() == 1);
}

void ZRQVConfigDlg::onSyncTriggerSourceChanged() {
    applySyncTriggerSourceRule();
}

void ZRQVConfigDlg::onSyncPortModeChanged() {
    const int mode = ui->m_pCbxSyncPortMode->currentIndex();
    ui->m_pGbxSyncHostConfig->setEnabled(mode == 3);
    ui->m_pGbxSyncSlaveConfig->setEnabled(mode == 2);
}

void ZRQVConfigDlg::onSetSyncTriggerSetting() {}

void ZRQVConfigDlg::onSetSyncEdgeTriggerNum() {}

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
        trigger.edgePoints = 1;
        if (ZRQVAPI_SetNPNTriggerSetting(sdkInstance(), id, trigger) == 0) {
            ui->m_pSbxNPNEdgeTriggerPoints->setValue(1);
        }
    }
    applySyncTriggerSourceRule();
    const QString name = tr("SYNC触发源");
    ZRQVDeviceGuard::reportWritten(name);
    logParameterInfo(name,
                     textOf({QStringLiteral("内部触发"), QStringLiteral("SYNC高速计数"),
                             QStringLiteral("NPN输入")},
                            source),
                     tr("为"));
}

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
    const QString name = tr("SYNC端口终结电阻使能");
    ZRQVDeviceGuard::reportWritten(name);
    logParameterInfo(name, textOf({QStringLiteral("关闭"), QStringLiteral("开启")}, state),
                     tr("为"));
}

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
    onSyncPortModeChanged();
    const QString name = tr("SYNC使用用途");
    ZRQVDeviceGuard::reportWritten(name);
    logParameterInfo(name,
                     textOf({QStringLiteral("不使用"), QStringLiteral("用户触发输入"),
                             QStringLiteral("作为协议从机"), QStringLiteral("作为协议主机")},
                            mode),
                     tr("为"));
}

void ZRQVConfigDlg::onSetSyncTriggerCountSetting() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    ZRQV_SyncTriggerCountSetting setting{};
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
    const QString name = tr("SYNC高速计数参数配置");
    ZRQVDeviceGuard::reportWritten(name);
    logParameterInfo(name,
                     QStringLiteral("抽稀系数:%1,滤波宽度:%2,触发有效电平:%3")
                         .arg(setting.downSampling)
                         .arg(textOf(kFilterWidthTexts, setting.filterWidth),
                              textOf({QStringLiteral("低电平或下降沿触发"),
                                      QStringLiteral("高电平或上升沿触发")},
                                     setting.validLevel)),
                     tr("为"));
}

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
    const auto ticks = static_cast<std::uint8_t>(ui->m_pSbxSyncHostSampleTick->value() & 0xFF);
    const int result = sdkInstance()->SetSyncHostSampleTick(id, ticks);
    if (result != 0) {
        ZRQVDeviceGuard::logRefusal(result);
        return;
    }
    ZRQVDeviceGuard::reportWritten(tr("sync用于多机同步协议主机时的间隔采样节拍数"));
}

void ZRQVConfigDlg::onSetSyncLocalSampleTick() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    const auto tick = static_cast<std::uint8_t>(ui->m_pSbxSyncLocalSampleTick->value() & 0xFF);
    const int result = sdkInstance()->SetSyncLocalSampleTick(id, tick);
    if (result != 0) {
        ZRQVDeviceGuard::logRefusal(result);
        return;
    }
    ZRQVDeviceGuard::reportWritten(tr("间隔采样时本机所在的节拍数"));
}

void ZRQVConfigDlg::onSetSyncHostDataChoose() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    std::uint8_t mask = 0;
    for (int bit = 0; bit < syncHostDataCheckBoxes.size(); ++bit) {
        if (syncHostDataCheckBoxes[bit]->checkState() == Qt::Checked) {
            mask |= static_cast<std::uint8_t>(1u << bit);
        }
    }
    const int result = sdkInstance()->SetSyncHostDataChoose(id, mask);
    if (result != 0) {
        QObject* box = sender();
        ZRQVDeviceGuard::showRefusal(result);
        undoWidgetEdit(box);
        return;
    }
    ZRQVDeviceGuard::reportWritten(tr("sync用于多机同步协议主机时的数据选择"));
}

void ZRQVConfigDlg::onSetSyncHostMeasureDataType() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    const int type = ui->m_pCbxSyncHostMeasureDataType->currentIndex();
    const int result = sdkInstance()->SetSyncHostMeasureDataType(
        id, static_cast<ZRQV_SYNC_HOST_MEASURE_DATA_TYPE>(type));
    if (result != 0) {
        ZRQVDeviceGuard::logRefusal(result);
        return;
    }
    ZRQVDeviceGuard::reportWritten(tr("sync主机时输出测量数据类型"));
}

void ZRQVConfigDlg::onSetSyncSlaveDataChoose() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    const int choice = ui->m_pCbxSyncSlaveDataChoose->currentIndex();
    const int result =
        sdkInstance()->SetSyncSlaveDataChoose(id, static_cast<ZRQV_SYNC_SLAVE_DATA_CHOOSE>(choice));
    if (result != 0) {
        ZRQVDeviceGuard::logRefusal(result);
        return;
    }
    ZRQVDeviceGuard::reportWritten(tr("sync从机时距离2测量数据来源"));
}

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
    ZRQVDeviceGuard::reportWritten(tr("MATH符号"));
}
