// Data files and plot images of the main window, and the recorders' channel headers.

#include "ZRQVAppGlobals.h"
#include "ZRQVMainWindow.h"
#include "ZRQVProtocolImpl.h"

void ZRQVMainWindow::refreshRecordHeaders() {}

QStringList ZRQVMainWindow::buildCsvHeader(int deviceId) const {
    const quint16 mask = sdkInstance()->GetDeviceConfig(deviceId).outputDataSelection;
    const QStringList names = outputDataFieldNames();
    QStringList header;
    for (int channel = 0; channel < names.size(); ++channel) {
        if (mask & (1u << channel)) {
            header << names[channel];
        }
    }
    return header;
}
