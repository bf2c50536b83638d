// The curve plot of the current controller, the three MATH plots and the spectrum plot's set-up.

#include "ZRQVMainWindow.h"

void ZRQVMainWindow::initCurvePlots() {}

void ZRQVMainWindow::initFramePlot() {}
