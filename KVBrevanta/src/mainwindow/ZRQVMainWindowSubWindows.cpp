// The data sub-windows of the measure page: creation, indices, sources kept across runs.

#include "ZRQVMainWindow.h"

void ZRQVMainWindow::restoreSubWindowSources() {}

void ZRQVMainWindow::saveSubWindowSources() {}

void ZRQVMainWindow::detachSubWindows() {}
