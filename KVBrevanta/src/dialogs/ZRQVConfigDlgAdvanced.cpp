// Advanced page: install mode, the ROI recommendation and MAC dialogs. The page's widgets are
// built and wired; what its slots do arrives with the two dialogs.

#include "ZRQVConfigDlg.h"

void ZRQVConfigDlg::onSetInstallMode() {}

void ZRQVConfigDlg::onOpenROISearchDlg() {}

void ZRQVConfigDlg::openMacDialog() {}
