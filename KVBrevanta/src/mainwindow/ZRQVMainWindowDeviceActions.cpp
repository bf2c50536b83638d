// Actions on the current controller: zeroing, counters, dark calibration, the configuration,
// data-selection and warning dialogs, the factory check and the calibration table.

#include "ZRQVMainWindow.h"

void ZRQVMainWindow::downloadCalibrationTable() {}
