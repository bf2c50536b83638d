// Batches of measured values from the sampling thread: the current controller's curves and
// readouts, the recorders, the statistics, and the data sub-windows of the measure page.

#include "ZRQVMainWindow.h"

void ZRQVMainWindow::initLiveDataState() {}

void ZRQVMainWindow::initSingleSampleTable() {}

void ZRQVMainWindow::onReceiveData(const QVector<ZRQV_DataNode>& data, int nread) {
    Q_UNUSED(data);
    Q_UNUSED(nread);
}

void ZRQVMainWindow::onReceiveDeviceData(int deviceId, const QVector<ZRQV_DataNode>& data,
                                         int nread) {
    Q_UNUSED(deviceId);
    Q_UNUSED(data);
    Q_UNUSED(nread);
}
