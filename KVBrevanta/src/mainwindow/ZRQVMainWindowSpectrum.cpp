// The spectrum frame view: frames from the frame thread, pixel type, x-axis mode, page changes.

#include "ZRQVMainWindow.h"

void ZRQVMainWindow::onFrameXAxisModeChanged() {}
