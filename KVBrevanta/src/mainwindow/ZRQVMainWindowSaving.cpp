// Data files and plot images of the main window, and the recorders' channel headers.

#include "ZRQVMainWindow.h"

void ZRQVMainWindow::refreshRecordHeaders() {}
