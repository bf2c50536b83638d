#pragma once
// What the sampling threads hand over: batches of measured values (ZRQV_DataNode) through a
// callback on the sampling thread, spectrum frames (ZRQV_PixelNode) through a queued signal.
// Include this header wherever these records travel through signals.

#include <QMetaType>
#include <QVector>

#include <functional>

#include "ZRQVTypes.h"

Q_DECLARE_METATYPE(ZRQV_DataNode)
Q_DECLARE_METATYPE(ZRQV_PixelNode)

// (device id, the thread's whole receive buffer, count): only the first count (>= 1) nodes of
// data belong to the batch. Runs on the sampling thread; the buffer is overwritten by the next
// cycle, so keep no reference to it beyond the call.
using ZRQVSampleCallback = std::function<void(int, const QVector<ZRQV_DataNode>&, int)>;
