/*
 * Builds the controller configurations the tests stream from, hands out the shared simulator
 * session, and reads saved CSV files back as lines and fields.
 */
#include "ActionsTestSupport.h"

#include <QFile>
#include <QTextStream>

AppSimulatorSession& actionsSession(const std::vector<zrqvsim::ControllerConfig>& configs,
                                    int controllers) {
    return AppSimulatorSession::startShared(configs, controllers, steadyController());
}

zrqvsim::ControllerConfig steadyController(std::uint16_t mask, int interval,
                                           std::optional<double> heldPosition) {
    zrqvsim::ControllerConfig config;
    config.outputMask = mask;
    config.samplingInterval = interval;
    config.settings.heldPositionMm = heldPosition;
    return config;
}

// ---- Readers ------------------------------------------------------------------------------

QStringList readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    QTextStream stream(&file);
    // The header lines hold Chinese text, which would be misread if the codec followed the
    // machine's locale.
    stream.setCodec("UTF-8");
    QStringList lines;
    while (!stream.atEnd()) {
        lines << stream.readLine();
    }
    return lines;
}

QStringList csvFields(const QString& line) {
    QStringList fields = line.split(QLatin1Char(','));
    // Rows end in a comma, so "2,," splits into three parts. Only the last goes, and the empty
    // second field stays as a missing value.
    if (!fields.isEmpty() && fields.last().isEmpty()) {
        fields.removeLast();
    }
    return fields;
}
