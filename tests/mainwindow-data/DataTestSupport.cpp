/*
 * Gives the data-path tests their shared simulator session, controller settings and a reader of
 * the time axis labels.
 */
#include "DataTestSupport.h"

#include "qcustomplot.h"

AppSimulatorSession& dataSession(const std::vector<zrqvsim::ControllerConfig>& configs,
                                 int controllers) {
    return AppSimulatorSession::startShared(configs, controllers, controllerConfig());
}

zrqvsim::ControllerConfig controllerConfig(std::uint16_t outputMask, int interval) {
    zrqvsim::ControllerConfig config;
    config.outputMask = outputMask;
    config.samplingInterval = interval;
    return config;
}

AxisLabels shownLabels(QCustomPlot* plot) {
    // The axis rebuilds its ticks while replotting, so the vectors read below fit its present
    // range.
    plot->replot(QCustomPlot::rpImmediateRefresh);
    return {plot->xAxis->tickVector(), plot->xAxis->tickVectorLabels().toList()};
}
