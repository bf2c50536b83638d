// NPN inputs and outputs page: input function, input trigger parameters, the two outputs'
// functions.

#include <QStringList>

#include <initializer_list>

#include "KVDoubleSpinBox.h"
#include "KVMessageSink.h"
#include "ZRQVAPI.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVConfigDlg.h"
#include "ZRQVDeviceGuard.h"
#include "ZRQVProtocolImpl.h"
#include "ui_ZRQVConfigDlg.h"

namespace {

// The translated text of entry index of a table marked for translation, "UNKNOWN" outside it.
QString textOf(std::initializer_list<const char*> texts, int index) {
    // The lists are indexed by combo row, so their order must follow the rows of the combo they
    // describe. A combo without a selection passes -1 and is logged as "UNKNOWN".
    return translatedTextAt("ZRQVConfigDlg", texts, index);
}

}  // namespace

// Row 2 is the trigger function, the third text in onSetNPNInputFunc; the trigger parameters can
// be edited only with it. Loading calls this directly because the combo's signals are blocked
// then.
void ZRQVConfigDlg::applyNPNInputFuncRule() {
    ui->m_pGbxNPNInputpara->setEnabled(ui->m_pCbxNPNInputFunc->currentIndex() == 2);
}

// Row 0 is edge triggering, the only mode in which the number of points per trigger can be edited.
void ZRQVConfigDlg::applyNPNTrigModeRule() {
    ui->m_pSbxNPNEdgeTriggerPoints->setEnabled(ui->m_pCbxNPNTrigMode->currentIndex() == 0);
}

void ZRQVConfigDlg::onNPNInputFuncChanged() {
    applyNPNInputFuncRule();
}

void ZRQVConfigDlg::onNPNTrigModeChanged() {
    applyNPNTrigModeRule();
}

void ZRQVConfigDlg::onSetNPNInputFunc() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    const int function = ui->m_pCbxNPNInputFunc->currentIndex();
    const int result =
        sdkInstance()->SetNPNInputFunc(id, static_cast<ZRQV_NPN_INPUT_FUNC>(function));
    if (result != 0) {
        // The sender is fetched before the refusal is shown, so the undo gets the widget whose
        // signal started this slot.
        QObject* combo = sender();
        ZRQVDeviceGuard::showRefusal(result);
        undoWidgetEdit(combo);
    }
    // Runs after success and refusal alike, since the undo may have put another row back and the
    // group must match the row now shown.
    applyNPNInputFuncRule();
    if (result != 0) {
        return;
    }
    KVMessageSink::instance().logWithPrefix(tr("设置NPN输入功能选择成功"));
    logParameterInfo(tr("NPN输入功能选择为%1")
                         .arg(textOf({QT_TR_NOOP("不使用"), QT_TR_NOOP("激光使能"),
                                      QT_TR_NOOP("触发"), QT_TR_NOOP("统计使能")},
                                     function)));
}

void ZRQVConfigDlg::onSetNPNTriggerSetting() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    ZRQV_NPNTriggerSetting setting{};
    setting.mode = ui->m_pCbxNPNTrigMode->currentIndex();
    setting.level = ui->m_pCbxNPNTrigPolar->currentIndex();
    // The box holds a double: going through int drops any fraction before the value is narrowed to
    // 16 bits.
    setting.edgePoints =
        static_cast<std::uint16_t>(static_cast<int>(ui->m_pSbxNPNEdgeTriggerPoints->value()));
    setting.filterWidth = ui->m_pCbxNPNFilterWidth->currentIndex();
    const int result = ZRQVAPI_SetNPNTriggerSetting(sdkInstance(), id, setting);
    if (result != 0) {
        QObject* widget = sender();
        ZRQVDeviceGuard::showRefusal(result);
        undoWidgetEdit(widget);
    }
    // Applied on both paths, because an undone edit can bring back the other trigger mode.
    applyNPNTrigModeRule();
    if (result != 0) {
        return;
    }
    KVMessageSink::instance().logWithPrefix(tr("设置NPN输入触发功能参数配置成功"));
    // Indexed by the filter combo's row, each width four times the one before: row 3 is logged as
    // 6.4US. A row outside the list gives "UNKNOWN".
    static const QStringList filterWidths{QStringLiteral("0.1US"),   QStringLiteral("0.4US"),
                                          QStringLiteral("1.6US"),   QStringLiteral("6.4US"),
                                          QStringLiteral("25.6US"),  QStringLiteral("102.4US"),
                                          QStringLiteral("409.6US"), QStringLiteral("1638.4US")};
    logParameterInfo(
        tr("NPN输入触发功能参数配置为触发模式:%1,极性:%2,边沿触发单次触发点数:%3,输入滤波宽度:%4")
            .arg(textOf({QT_TR_NOOP("边沿触发模式"), QT_TR_NOOP("电平触发模式")}, setting.mode),
                 textOf({QT_TR_NOOP("低电平有效"), QT_TR_NOOP("高电平有效")}, setting.level))
            .arg(setting.edgePoints)
            .arg(filterWidths.value(setting.filterWidth, QStringLiteral("UNKNOWN"))));
}

// One slot serves the function combos of all outputs; the sender's place in npnOutputFuncCombos is
// the channel number sent to the controller.
void ZRQVConfigDlg::onSetNPNOutputFunc() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    auto* combo = qobject_cast<QComboBox*>(sender());
    const int channel = npnOutputFuncCombos.indexOf(combo);
    // A call that does not come from one of these combos has no channel, so nothing is sent.
    if (channel < 0) {
        return;
    }
    const int function = combo->currentIndex();
    const int result = sdkInstance()->SetNPNOutputFunc(id, static_cast<ZRQV_NPN_CHANNEL>(channel),
                                                       static_cast<ZRQV_NPN_OUTPUT_FUNC>(function));
    if (result != 0) {
        undoWidgetEdit(combo);
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    // Channels count from 0 in the SDK call and from 1 in the messages.
    KVMessageSink::instance().logWithPrefix(tr("设置NPN输出通道%1功能配置成功").arg(channel + 1));
    logParameterInfo(
        tr("NPN输出通道%1功能配置为%2")
            .arg(channel + 1)
            .arg(textOf({QT_TR_NOOP("不使用"), QT_TR_NOOP("作为比较器输出")}, function)));
}
