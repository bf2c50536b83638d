/*
 * Creates the process-wide objects on first use and holds the small conversions and form helpers
 * shared by the rest of the program. The accessors rest on function-local statics, which C++
 * initialises once even when several threads arrive together; building the output-selection writer
 * asks for the SDK instance, so that one comes into being first. Saved switch values sit in one
 * mutex-guarded table, and a restore works from a copy of it. The form helpers find combo items by
 * user data and pick the way to undo an edit from the widget's object name.
 */
#include "ZRQVAppGlobals.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QObject>
#include <QSettings>

#include <memory>
#include <mutex>

#include "KVComboBox.h"
#include "KVDoubleIndicatorSlider.h"
#include "KVDoubleSpinBox.h"
#include "KVSharedConstants.h"
#include "KVSpinBox.h"
#include "OutputSelectionWrites.h"
#include "SwitchButton.h"
#include "ZRQVAPI.h"
#include "ZRQVProtocolImpl.h"

ZRQVProtocolImpl* sdkInstance() {
    // static_cast checks nothing at run time: what ZRQVAPI_CreateInstance() returns has to be a
    // ZRQVProtocolImpl.
    static ZRQVProtocolImpl* const instance =
        static_cast<ZRQVProtocolImpl*>(ZRQVAPI_CreateInstance());
    return instance;
}

OutputSelectionWrites& outputSelectionWrites() {
    // Never destroyed: the recovery's thread may write until the process ends.
    static OutputSelectionWrites* const writes = new OutputSelectionWrites(*sdkInstance());
    return *writes;
}

ZRQVDeviceGroup* currentDevice() {
    // Never destroyed: the sampling threads may read it until the process ends.
    static ZRQVDeviceGroup* const group = new ZRQVDeviceGroup();
    return group;
}

QString errCodeToString(int code) {
    // The texts stay literals inside tr() because Qt's translation tools collect literals from the
    // source. A code without a case, such as -25, comes back as "-25".
    switch (code) {
        case 0:
            return QObject::tr("成功");
        case -1:
            return QObject::tr("命令发送失败");
        case -2:
            return QObject::tr("返回命令错误");
        case -3:
            return QObject::tr("传入参数为无效参数");
        case -4:
            return QObject::tr("用户无权调用");
        case -5:
            return QObject::tr("FPGA通信错误");
        case -6:
            return QObject::tr("ID对应的设备不存在");
        case -7:
            return QObject::tr("发送参数设备不接受");
        case -8:
            return QObject::tr("设备无回复");
        case -9:
            return QObject::tr("设备未连接");
        case -10:
            return QObject::tr("缓冲区中无数据");
        case -11:
            return QObject::tr("下限值大于上限值");
        case -12:
            return QObject::tr("参数不在有效范围内");
        case -13:
            return QObject::tr("设备正忙");
        case -14:
            return QObject::tr("当前选择输出数据类型太多，采样间隔不支持");
        case -15:
            return QObject::tr("命令超时未响应");
        case -16:
            return QObject::tr("固件版本不支持");
        case -17:
            return QObject::tr("文件不存在");
        case -18:
            return QObject::tr("文件打开失败");
        case -19:
            return QObject::tr("文件格式错误");
        case -20:
            return QObject::tr("硬件不支持");
        case -21:
            return QObject::tr("正在采集数据");
        case -22:
            return QObject::tr("接收到的原始图像不完整");
        case -23:
            return QObject::tr("缓冲区内存分配失败");
        case -24:
            return QObject::tr("当前SYNC同步传输输出数据类型太多，采样间隔不支持");
        case -999:
            return QObject::tr("未知错误");
        default:
            return QString::number(code);
    }
}

QString versionToString(quint32 version) {
    // 0x12030A01 gives "1.a.3.12": the lowest byte 0x01 fills %1 and the highest, 0x12, fills %4.
    // Field width 0 means no padding.
    return QStringLiteral("%1.%2.%3.%4")
        .arg(version & 0xFF, 0, 16)
        .arg((version >> 8) & 0xFF, 0, 16)
        .arg((version >> 16) & 0xFF, 0, 16)
        .arg((version >> 24) & 0xFF, 0, 16);
}

QSettings* systemSettings() {
    // Destroyed at process exit, which writes back anything set.
    static std::unique_ptr<QSettings> settings;
    static std::once_flag once;
    // Threads that arrive during the first call wait here until the object exists, so get() below
    // does not see an empty pointer.
    std::call_once(once, [] {
        settings =
            std::make_unique<QSettings>(QStringLiteral("cfg/qvsys.ini"), QSettings::IniFormat);
    });
    return settings.get();
}

void logParameterInfo(const QString& sentence) {
    qInfo() << sentence;
}

QString translatedTextAt(const char* context, std::initializer_list<const char*> texts, int index) {
    // The size is cast to int so that a negative index is compared as a signed number. With three
    // texts, index 2 gives the last one and index 3 gives "UNKNOWN".
    if (index < 0 || index >= static_cast<int>(texts.size())) {
        return QStringLiteral("UNKNOWN");
    }
    // translate() returns the source text itself when no translation is loaded for it.
    return QCoreApplication::translate(context, *(texts.begin() + index));
}

void SavedFlagValues::store(std::atomic<bool>* flag, bool value) {
    std::lock_guard lock(m_mutex);
    // insert() replaces an existing entry: a second store for the same switch overwrites the value
    // saved first.
    m_values.insert(flag, value);
}

// The answer holds for the moment of the call, since the lock is released on return.
bool SavedFlagValues::contains(std::atomic<bool>* flag) const {
    std::lock_guard lock(m_mutex);
    return m_values.contains(flag);
}

QHash<std::atomic<bool>*, bool> SavedFlagValues::snapshot() const {
    std::lock_guard lock(m_mutex);
    // The copy is made while the lock is held. QHash shares its data until one side changes, so
    // the copy is cheap, and a later store() leaves it as it was.
    return m_values;
}

SavedFlagValues& savedFlagValues() {
    static SavedFlagValues values;
    return values;
}

bool restoreSavedFlag(std::atomic<bool>* flag) {
    const QHash<std::atomic<bool>*, bool> values = savedFlagValues().snapshot();
    // The iterator tells a saved false from a missing entry; value() would return false for both.
    const auto it = values.constFind(flag);
    if (it == values.constEnd()) {
        return false;
    }
    flag->store(it.value());
    return true;
}

QStringList outputDataFieldNames() {
    // The whole list is one translated text. A translation has to keep the fourteen names in this
    // order, separated by ASCII commas: a comma more or less would move the later names to other
    // channels.
    return QObject::tr(
               "时间戳,采样编号,位置1,位置2,厚度,统计1,统计2,比较器输出,峰1高度,峰2高度,"
               "激光功率,曝光时间,警告信息,温度")
        .split(QLatin1Char(','));
}

QStringList outputDataFieldNamesWithUnits() {
    QStringList names = outputDataFieldNames();
    // Index 0 exists even for an empty text, because split() then returns one empty entry.
    names[0] = QObject::tr("时间戳(us)");
    return names;
}

const QList<QColor>& curveColors() {
    // The lambda runs once, on the first call; later calls return the same list, so the reference
    // stays valid.
    static const QList<QColor> colors = [] {
        QList<QColor> list;
        for (const KVRgb& rgb : KV_CURVE_COLORS) {
            list.append(QColor(rgb.red, rgb.green, rgb.blue));
        }
        return list;
    }();
    return colors;
}

// With no current item the user data is an invalid QVariant and *out becomes 0, which looks the
// same as an item whose data is 0.
void comboCurrentDataToInt(int* out, QComboBox* box) {
    *out = box->currentData(Qt::UserRole).toInt();
}

bool selectComboItemByData(int value, QComboBox* box) {
    // findData() returns the first match or -1, and setCurrentIndex(-1) clears the selection. A
    // change of index emits the combo's signals unless the caller has blocked them.
    const int index = box->findData(value, Qt::UserRole);
    box->setCurrentIndex(index);
    return index >= 0;
}

bool selectComboItemByData(const QString& value, QComboBox* box) {
    const int index = box->findData(value, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    box->setCurrentIndex(index);
    return index >= 0;
}

void undoWidgetEdit(QObject* widget) {
    if (widget == nullptr) {
        return;
    }
    // The previous blocking state is kept and put back at the end, so a widget the caller had
    // already blocked stays blocked.
    const bool wasBlocked = widget->blockSignals(true);
    const QString name = widget->objectName();
    // The name chooses the branch and qobject_cast then checks the class. An unknown prefix, or a
    // class that does not fit its prefix, leaves the widget unchanged.
    if (name.startsWith(QLatin1String("m_pCbx"))) {
        if (auto* combo = qobject_cast<KVComboBox*>(widget)) {
            combo->resetLastValue();
        }
    } else if (name.startsWith(QLatin1String("m_pSbx"))) {
        // The m_pSbx prefix is accepted for whole-number and floating-point boxes alike, hence the
        // second cast.
        if (auto* box = qobject_cast<KVSpinBox*>(widget)) {
            box->resetLastValue();
        } else if (auto* real = qobject_cast<KVDoubleSpinBox*>(widget)) {
            real->resetLastValue();
        }
    } else if (name.startsWith(QLatin1String("m_pDsbx"))) {
        if (auto* real = qobject_cast<KVDoubleSpinBox*>(widget)) {
            real->resetLastValue();
        }
    } else if (name.startsWith(QLatin1String("m_pSbtn"))) {
        if (auto* button = qobject_cast<SwitchButton*>(widget)) {
            // A switch button is flipped, not reset to a remembered value, so this must run once
            // per refused edit: a second call would bring the refused state back.
            button->setChecked(!button->isChecked());
        }
    } else if (name.startsWith(QLatin1String("m_pKbx"))) {
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            // A partially checked box becomes unchecked, as a checked one does.
            box->setCheckState(box->checkState() == Qt::Unchecked ? Qt::Checked : Qt::Unchecked);
        }
    } else if (name.startsWith(QLatin1String("m_pDisw"))) {
        if (auto* slider = qobject_cast<KVDoubleIndicatorSlider*>(widget)) {
            slider->resetLastValue();
        }
    }
    widget->blockSignals(wasBlocked);
}
