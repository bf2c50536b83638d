#pragma once
// A binary-form store with an in-memory snapshot for rolling a dialog back on Cancel.

#include <QStringList>

#include "KVWidgetStateReserveBinary.h"

class KVWidgetSnapShotBinary : public KVWidgetStateReserveBinary {
  public:
    QStringList snapshot;
};
