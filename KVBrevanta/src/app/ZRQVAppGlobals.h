#pragma once
// Process-wide objects every window, dialog and thread reaches: the one SDK instance, the device
// selection, the texts of the SDK's result codes, the settings file "cfg/qvsys.ini" and a few
// small helpers. Every accessor creates its object on first use (from any thread, exactly once).

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <initializer_list>
#include <mutex>

#include "ZRQVDeviceGroup.h"
#include "ZRQVGlobalSignalSender.h"

class OutputSelectionWrites;
class QComboBox;
class QSettings;
class ZRQVProtocolImpl;

// The SDK instance shared by all windows and threads; never null, never released.
ZRQVProtocolImpl* sdkInstance();

// The one way every part of the program changes a controller's output-data selection, over the
// SDK instance: one write at a time per controller, each made from what the controller holds at
// its own write. Never released, like the SDK instance it writes through.
OutputSelectionWrites& outputSelectionWrites();

// The device selection record; valid until the process ends.
ZRQVDeviceGroup* currentDevice();

// The translated message of a ZRQV_ERRCODE (context "QObject"); any other code as its number.
QString errCodeToString(int code);

// "a.b.c.d" from the lowest byte up, each in lower-case hexadecimal without leading zeros.
QString versionToString(quint32 version);

// The settings object on "cfg/qvsys.ini" (INI format), relative to the working directory.
QSettings* systemSettings();

// An info-level log message (the log file shows it quoted). The sentence is one translated text
// with its values filled in, never words joined in one language's order: Japanese puts the value
// before the verb, English the name first.
void logParameterInfo(const QString& sentence);

// The translation under context of entry index of a table of source texts marked with
// QT_TRANSLATE_NOOP; "UNKNOWN" outside the table.
QString translatedTextAt(const char* context, std::initializer_list<const char*> texts, int index);

// Saved values of on/off switches (the SDK's dump switches), keyed by the switch's address, so
// a caller can change a switch for a while and put its old value back. Safe from any thread.
class SavedFlagValues {
  public:
    void store(std::atomic<bool>* flag, bool value);
    bool contains(std::atomic<bool>* flag) const;
    QHash<std::atomic<bool>*, bool> snapshot() const;

  private:
    mutable std::mutex m_mutex;
    QHash<std::atomic<bool>*, bool> m_values;
};
SavedFlagValues& savedFlagValues();

// Writes the value saved for the switch back and returns true; false (switch untouched) when
// nothing was saved for it. The entry stays.
bool restoreSavedFlag(std::atomic<bool>* flag);

// The fourteen data-channel names, entry i naming channel i (translated, context "QObject").
QStringList outputDataFieldNames();
// The same names where a channel's values are shown or written as the controller sends them: the
// timestamp's says its unit, microseconds (the device page's table turns it into seconds and
// says so in its own title).
QStringList outputDataFieldNamesWithUnits();

// KV_CURVE_COLORS as colours, entry i for data channel i.
const QList<QColor>& curveColors();

// The current item's user data as int into *out.
void comboCurrentDataToInt(int* out, QComboBox* box);
// Makes the item whose user data equals value current (none when no item matches).
bool selectComboItemByData(int value, QComboBox* box);
// The same for a text value, compared exactly and case-sensitively.
bool selectComboItemByData(const QString& value, QComboBox* box);

// Puts a form widget back to its value from before an edit the controller refused, without any
// signal. The widget's object-name prefix says how: m_pCbx, m_pSbx, m_pDsbx and m_pDisw take
// their last value back, m_pSbtn and m_pKbx are flipped back.
void undoWidgetEdit(QObject* widget);
