#include "ZRQVDeviceGuard.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "KVMessageSink.h"
#include "KVMessageTitles.h"
#include "ZRQVAppGlobals.h"

namespace {

struct RefusalTexts {
    const char* context;
    const char* noDevice;
    const char* notConnected;
};

// Indexed by ZRQVDeviceGuard::Wording. The texts stay literal so the translation tools find each
// one under its context.
constexpr RefusalTexts kRefusalTexts[] = {
    {"QObject", QT_TRANSLATE_NOOP("QObject", "请先选择设备"),
     QT_TRANSLATE_NOOP("QObject", "设备未连接")},
    {"ZRQVMainWindow", QT_TRANSLATE_NOOP("ZRQVMainWindow", "请先选择设备"),
     QT_TRANSLATE_NOOP("ZRQVMainWindow", "设备未连接")},
    {"ZRQVAnalogCalibDlg", QT_TRANSLATE_NOOP("ZRQVAnalogCalibDlg", "请先选择设备"),
     QT_TRANSLATE_NOOP("ZRQVAnalogCalibDlg", "设备未连接")},
};

}  // namespace

int ZRQVDeviceGuard::connectedDevice(const Warn& warn, Wording wording) {
    const RefusalTexts& texts = kRefusalTexts[static_cast<int>(wording)];
    const int id = currentDevice()->currentDeviceId.load();
    if (id == -1) {
        warn(QCoreApplication::translate(texts.context, texts.noDevice));
        return -1;
    }
    // The links the session holds, as it published them: a controller the program does not hold
    // linked is not commanded, whatever the SDK still routes to it.
    if (!currentDevice()->deviceIds.contains(id)) {
        warn(QCoreApplication::translate(texts.context, texts.notConnected));
        return -1;
    }
    return id;
}

void ZRQVDeviceGuard::showRefusal(int result, QWidget* parent) {
    QMessageBox::warning(parent, KVMessageTitles::warning(), errCodeToString(result),
                         QMessageBox::Ok);
}

void ZRQVDeviceGuard::logRefusal(int result) {
    KVMessageSink::instance().logWithPrefix(errCodeToString(result));
}

void ZRQVDeviceGuard::reportWritten(const QString& name) {
    KVMessageSink::instance().reportOperationResult(name, 1);
}
