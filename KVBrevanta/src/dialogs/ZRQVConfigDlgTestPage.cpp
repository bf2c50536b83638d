// Test page (never shown): the test dialog and a single measurement read-out. The page's widgets
// are built and wired; what its slots do arrives with the test dialog.

#include "ZRQVConfigDlg.h"

void ZRQVConfigDlg::onTest() {}

void ZRQVConfigDlg::onGetSingleMeasureData() {}
