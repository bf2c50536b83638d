// Output page: analog output, digital output hold times, comparator limits and enables.

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QStringList>

#include <cmath>
#include <initializer_list>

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
    // The context must match the one the texts are marked under. QT_TR_NOOP in the member
    // functions below marks them under their class name, which is this same context.
    return translatedTextAt("ZRQVConfigDlg", texts, index);
}

// A free function has no class context, so each text names it through QT_TRANSLATE_NOOP. Callers
// pass a combo row as index, so the order here must be that of the rows: row 2 gives the third
// text.
QString dataSourceText(int index) {
    return textOf(
        {QT_TRANSLATE_NOOP("ZRQVConfigDlg", "距离1"), QT_TRANSLATE_NOOP("ZRQVConfigDlg", "距离2"),
         QT_TRANSLATE_NOOP("ZRQVConfigDlg", "厚度"), QT_TRANSLATE_NOOP("ZRQVConfigDlg", "统计1"),
         QT_TRANSLATE_NOOP("ZRQVConfigDlg", "统计2")},
        index);
}

// The controller needs the map end more than this far from the map start, in micrometres.
constexpr int kMinimumMapSpanMicrometres = 150000;

QString sixDecimals(double value) {
    return QString::asprintf("%f", value);
}

}  // namespace

// One slot serves the apply buttons of the analog outputs. The place of the clicked button in
// analogApplyButtons picks the widgets in analogOutputRows and is also the output number sent, so
// both lists must keep one order.
void ZRQVConfigDlg::onSetAnalogOutputSetting() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    const int index = analogApplyButtons.indexOf(qobject_cast<QPushButton*>(sender()));
    if (index < 0) {
        return;
    }
    const QList<QWidget*>& row = analogOutputRows[index];
    ZRQV_AnalogOutputSetting setting{};
    // The casts in this block are unchecked and rely on the order of the row: switch, range, data
    // source, map start, map end, invalid output. Reordering a row means changing these indexes
    // too.
    setting.enable =
        static_cast<SwitchButton*>(row[0])->isChecked() ? ZRQV_STATE_ON : ZRQV_STATE_OFF;
    setting.range =
        static_cast<ZRQV_ANALOG_OUT_RANGE>(static_cast<QComboBox*>(row[1])->currentIndex());
    setting.dataSource = static_cast<QComboBox*>(row[2])->currentIndex();
    setting.mapStart = static_cast<QDoubleSpinBox*>(row[3])->value();
    setting.mapEnd = static_cast<QDoubleSpinBox*>(row[4])->value();
    setting.invalidOutput = static_cast<QComboBox*>(row[5])->currentIndex();

    // The difference is scaled by a million and cut to a whole number, so 0 to 0.15 gives at most
    // 150000 and is refused, while 0 to 0.2 gives about 200000 and passes. The absolute value lets
    // a falling map, 0.2 to 0, pass as well.
    const auto span = static_cast<int>(std::fabs(setting.mapStart - setting.mapEnd) * 1000000.0);
    if (span <= kMinimumMapSpanMicrometres) {
        showWarning(this, tr("映射终点与映射起点之差应大于%1mm").arg(0.15));
        undoWidgetEdit(sender());
        return;
    }
    const int result = ZRQVAPI_SetAnalogOutputSetting(sdkInstance(), id, index, setting);
    if (result != 0) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    showSuccessInfo(tr("设置模拟输出配置成功"));
    // Indexed by the range value that was sent, so the order must be that of the range combo:
    // value 4 logs as 4-20mA.
    static const QStringList ranges{QStringLiteral("0-5 V"), QStringLiteral("0-10 V"),
                                    QStringLiteral("+/- 5 V"), QStringLiteral("+/- 10 V"),
                                    QStringLiteral("4-20mA")};
    logParameterInfo(
        tr("模拟输出配置为模拟输出使能:%1,模拟量输出范围:%2,数据来源:%3,映射距离起点:%4,"
           "映射距离终点:%5,测量数据为无效值时的模拟量输出:%6")
            .arg(setting.enable == ZRQV_STATE_ON ? tr("开启") : tr("关闭"),
                 ranges.value(setting.range, QStringLiteral("UNKNOWN")),
                 dataSourceText(setting.dataSource), sixDecimals(setting.mapStart),
                 sixDecimals(setting.mapEnd),
                 textOf({QT_TR_NOOP("输出最小值"), QT_TR_NOOP("输出最大值")},
                        setting.invalidOutput)));
}

// Works like the analog slot: the button's place in comparerApplyButtons is both the row and the
// channel, counted from 0 for the SDK and from 1 in the messages.
void ZRQVConfigDlg::onSetComparerSetting() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    const int channel = comparerApplyButtons.indexOf(qobject_cast<QPushButton*>(sender()));
    if (channel < 0) {
        return;
    }
    const QList<QWidget*>& row = comparerRows[channel];
    ZRQV_ComparerSetting setting{};
    setting.dataSource = static_cast<QComboBox*>(row[0])->currentIndex();
    setting.upperLimit = static_cast<QDoubleSpinBox*>(row[1])->value();
    setting.upperHysteresis = static_cast<QDoubleSpinBox*>(row[2])->value();
    setting.lowerLimit = static_cast<QDoubleSpinBox*>(row[3])->value();
    setting.lowerHysteresis = static_cast<QDoubleSpinBox*>(row[4])->value();
    // Equal limits pass; upper 4 with lower 5 is refused before anything is sent. The hysteresis
    // values are not compared here.
    if (setting.upperLimit < setting.lowerLimit) {
        showWarning(this, tr("比较器下限应不大于上限"));
        undoWidgetEdit(sender());
        return;
    }
    const int result = ZRQVAPI_SetComparerSetting(
        sdkInstance(), id, static_cast<ZRQV_COMPARER_CHANNEL>(channel), setting);
    if (result != 0) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    showSuccessInfo(tr("设置比较器通道%1参数成功").arg(channel + 1));
    // The first arg fills %1 with the number; the second takes the five texts together and fills
    // %2 to %6 in one pass.
    logParameterInfo(tr("比较器通道%1参数为比较器数据源:%2,上限:%3,上限滞回:%4,下限:%5,下限滞回:%6")
                         .arg(channel + 1)
                         .arg(dataSourceText(setting.dataSource), sixDecimals(setting.upperLimit),
                              sixDecimals(setting.upperHysteresis), sixDecimals(setting.lowerLimit),
                              sixDecimals(setting.lowerHysteresis)));
}

// The sending widget is looked up in comparerRowIndex, and both combos of that channel are sent
// together, whichever of them changed.
void ZRQVConfigDlg::onSetComparerEnable() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    const auto found = comparerRowIndex.constFind(sender());
    if (found == comparerRowIndex.constEnd()) {
        return;
    }
    const int channel = found.value();
    const QList<QComboBox*>& row = comparerEnableRows[channel];
    ZRQV_ComparerEnableControl control{};
    // The combo row is not the mode itself but an index into COMPARER_ENABLE_MODES; a row outside
    // the table, such as -1 for no selection, gives mode 0.
    control.enableMode = COMPARER_ENABLE_MODES.value(row[0]->currentIndex(), 0);
    control.polarity = row[1]->currentIndex();
    const int result =
        sdkInstance()->SetComparerEnable(id, static_cast<ZRQV_COMPARER_CHANNEL>(channel), control);
    if (result != 0) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    KVMessageSink::instance().logWithPrefix(tr("设置比较器%1通道使能成功").arg(channel + 1));
    // Modes count from 1 and the texts from 0, hence the minus one: mode 3 logs the third text,
    // and mode 0 looks up -1 and logs UNKNOWN.
    logParameterInfo(tr("比较器%1通道使能为比较器使能条件:%2,比较器使用时输出的极性:%3")
                         .arg(channel + 1)
                         .arg(textOf({QT_TR_NOOP("超下限使能"), QT_TR_NOOP("超上限使能"),
                                      QT_TR_NOOP("超上限超下限均使能")},
                                     control.enableMode - 1),
                              textOf({QT_TR_NOOP("正向"), QT_TR_NOOP("反向")}, control.polarity)));
}

void ZRQVConfigDlg::onSetDigitalHoldTime() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    const auto found = holdTimeIndex.constFind(sender());
    if (found == holdTimeIndex.constEnd()) {
        return;
    }
    const int channel = found.value();
    // The SDK takes 16 bits, so the mask keeps the low ones: 65535 goes through unchanged, 65536
    // would become 0.
    const auto milliseconds = static_cast<std::uint16_t>(
        static_cast<KVSpinBox*>(holdTimeSpinBoxes[channel])->value() & 0xFFFF);
    const int result = sdkInstance()->SetDigitalHoldTime(
        id, static_cast<ZRQV_DIGITAL_CHANNEL>(channel), milliseconds);
    if (result != 0) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    KVMessageSink::instance().logWithPrefix(tr("设置通道%1数字输出保持时间成功").arg(channel + 1));
    logParameterInfo(tr("通道%1数字输出保持时间为%2").arg(channel + 1).arg(milliseconds));
}
