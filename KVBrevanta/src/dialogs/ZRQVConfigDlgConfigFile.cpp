// Device configuration management page: configuration files, factory restore, the flash flag and
// the unique id.

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>

#include <cerrno>
#include <cstring>

#include "KVFilePathReserve.h"
#include "KVFileWriteFailure.h"
#include "KVMessageSink.h"
#include "OutputSelectionWrites.h"
#include "ZRQVAcquisitionSession.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVConfigDlg.h"
#include "ZRQVDeviceGuard.h"
#include "ZRQVErrorCode.h"
#include "ZRQVProtocolImpl.h"
#include "ui_ZRQVConfigDlg.h"

namespace {

// The serial number comes from the controller; inside a proposed file name it must stay one
// name, so path separators and control characters become "_".
QString fileNameSafe(QString text) {
    for (QChar& c : text) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c.unicode() < 0x20) {
            c = QLatin1Char('_');
        }
    }
    return text;
}

// A whole-configuration write that failed after it had started sending has changed part of the
// controller's settings: every window must show what the controller now holds. Only an unreadable
// or incomplete file stops the write before anything is sent.
bool writeHasStarted(int result) {
    return result != FILE_NOT_EXIST && result != FILE_FORMAT_INCORRECT;
}

}  // namespace

void ZRQVConfigDlg::onSaveDeviceConfigToFile() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    ZRQV_SerialNumber serial{};
    sdkInstance()->GetDeviceSerialNumber(id, &serial);
    const QString serialText =
        QString::fromUtf8(serial.text, static_cast<int>(strnlen(serial.text, sizeof(serial.text))));
    const QString defaultName = QStringLiteral("%1-config.dat").arg(fileNameSafe(serialText));
    const QString path = KVFilePathReserve::instance().chooseSaveFile(
        this, tr("保存配置"), defaultName, QStringLiteral("(*.dat)"),
        QStringLiteral("ZRQVConfigDlg::onSaveDeviceConfigToFile"));
    if (path.isEmpty()) {
        return;
    }
    const int result =
        sdkInstance()->SaveDeviceConfigToFile(id, QFile::encodeName(path).constData());
    if (result == FILE_OPEN_FAILED) {
        // The SDK leaves errno telling why the file could not be written; a file it could not
        // write whole it has removed.
        const int error = errno;
        KVFileWriteFailure::report(
            this, KVFileWriteFailure::text(path, KVFileWriteFailure::reason(error), -1));
        return;
    }
    if (result != 0) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    // An action, not a value: the whole sentence is one text, so each language can word it.
    KVMessageSink::instance().logWithPrefix(tr("设置保存配置到%1成功").arg(path));
}

void ZRQVConfigDlg::onReadDeviceConfigFromFile() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    if (!confirmAction(tr("从文件读取配置后，可能会对当前测量产生影响，确认继续？"))) {
        return;
    }
    const QString path = KVFilePathReserve::instance().chooseOpenFile(
        this, tr("打开配置"), QString(), QStringLiteral("*.dat"),
        QStringLiteral("ZRQVConfigDlg::onReadDeviceConfigFromFile"));
    if (path.isEmpty()) {
        return;
    }
    const bool saveToFlash = ui->m_pKbxSolidifyDeviceConfig->isChecked();
    const QByteArray fileName = QFile::encodeName(path);
    // The file's output-data selection is written among the other parameters: as one of the
    // program's selection writes, so none computed before the load lands after it.
    const int result = outputSelectionWrites().runAsOneWrite(id, [&] {
        return sdkInstance()->ReadDeviceConfigFromFile(id, fileName.constData(), saveToFlash);
    });
    if (result != 0) {
        ZRQVDeviceGuard::showRefusal(result);
        if (writeHasStarted(result)) {
            emit ZRQVGlobalSignalSender::instance()->deviceChanged();
        }
        return;
    }
    // An action, not a value: the whole sentence is one text, so each language can word it.
    KVMessageSink::instance().logWithPrefix(saveToFlash
                                                ? tr("设置从文件读取配置到设备并固化到设备中成功")
                                                : tr("设置从文件读取配置到设备成功"));
    emit ZRQVGlobalSignalSender::instance()->deviceChanged();
}

void ZRQVConfigDlg::onRestoreFactorySetting() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    if (!confirmAction(tr("恢复出厂设置后，可能会对当前测量产生影响，确认继续？"))) {
        return;
    }
    const bool saveToFlash = ui->m_pKbxSolidifyDeviceConfig->isChecked();
    // The factory set and the selection that follows it are one of the program's selection
    // writes: another writer's selection is made of the final one, never of the factory set's,
    // which the second write would overwrite.
    const int result = outputSelectionWrites().runAsOneWrite(id, [&] {
        const ZRQV_ERRCODE restored = sdkInstance()->RestoreFactorySetting(id, saveToFlash);
        // Timestamp and position 1.
        return restored == ZRQV_SUCCESS ? sdkInstance()->SetOutputDataSelection(id, 5) : restored;
    });
    if (result != 0) {
        ZRQVDeviceGuard::showRefusal(result);
        emit ZRQVGlobalSignalSender::instance()->deviceChanged();
        return;
    }
    // An action, not a value: the whole sentence is one text, so each language can word it.
    KVMessageSink::instance().logWithPrefix(saveToFlash ? tr("设置恢复出厂设置并固化到设备中成功")
                                                        : tr("设置恢复出厂设置成功"));
    emit ZRQVGlobalSignalSender::instance()->deviceChanged();
}

void ZRQVConfigDlg::onSetDeviceUniqueID2() {
    setDeviceUniqueIDFromText(ui->m_pLedtDeviceID2->text());
}

void ZRQVConfigDlg::setDeviceUniqueIDFromText(const QString& text) {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    bool isNumber = false;
    const int uniqueId = text.toInt(&isNumber, 10);
    if (!isNumber) {
        showWarning(this, tr("设备唯一识别号须为十进制整数"));
        return;
    }
    if (!confirmAction(tr("设置之后，设备ID将发生改变，确定设置"))) {
        return;
    }
    const int result = sdkInstance()->SetDeviceUniqueID(id, uniqueId);
    if (result != 0) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    KVMessageSink::instance().logWithPrefix(tr("设置设备唯一识别号成功"));
    // The controller answers under its new id now, where the SDK moved its link; the link ends
    // as the page's note tells the operator, by the operator's own act (no heartbeat was
    // lost), and the controller is linked again once a search lists it under its new id.
    if (acquisition != nullptr) {
        acquisition->controllerTookNewId(id, uniqueId);
    }
}
