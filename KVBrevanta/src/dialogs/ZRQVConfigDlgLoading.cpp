// Filling the pages from the SDK's cached configuration of the current device.

#include "ZRQVConfigDlg.h"

void ZRQVConfigDlg::onShowDeviceConfig() {
    updateCurrentDeviceHeader();
}
