#pragma once
// What travels with every batch handed to a data sub-window or the frequency-domain dialog.
// Passed by value, also through queued connections (metatype "DataInfoNode").

#include <QMetaType>
#include <QVector>

struct DataInfoNode {
    quint64 startIndex = 0;    // the controller's running sample count before this batch
    double lastTime = 0.0;     // seconds: last timestamp of the batch; 0 without timestamps
    double samplePeriod = 0.0; // seconds: second minus first timestamp; 0 below two timestamps
};
Q_DECLARE_METATYPE(DataInfoNode)

// {lastTime, samplePeriod} of a timestamp column (the controller counts microseconds).
DataInfoNode timeSpanOfColumn(const QVector<double>& timestamps);

// Registers the metatype under its name; every user calls it before connecting (idempotent).
void registerDataInfoNodeMetaType();
