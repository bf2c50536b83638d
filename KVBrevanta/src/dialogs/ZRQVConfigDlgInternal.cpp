// Internal page (never shown): calibration and dark tables, saturation threshold, analog
// calibration, manual NPN and LED test. The page's widgets are built and wired; what its slots
// do arrives with the table and analog calibration dialogs.

#include "ZRQVConfigDlg.h"

void ZRQVConfigDlg::onUploadCalibrationTable() {}

void ZRQVConfigDlg::onDownloadDarkReferenceTable() {}

void ZRQVConfigDlg::onSetSaturateThresh() {}

void ZRQVConfigDlg::onOpenAnalogCalibDlg() {}

void ZRQVConfigDlg::onSetIOLEDManualSetting() {}
