// The spectrum frame view: frames from the frame thread, pixel type, x-axis mode, page changes.

#include "ZRQVFrameSampleThrd.h"
#include "ZRQVMainWindow.h"

void ZRQVMainWindow::onFrameXAxisModeChanged() {}

void ZRQVMainWindow::onSwitchFrameSampleState() {
    if (frameSampleThrd->isSampling()) {
        frameSampleThrd->stopFrameSampling();
    }
}
