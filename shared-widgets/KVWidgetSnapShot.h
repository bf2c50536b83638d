#pragma once
// A text-form store with an in-memory snapshot: the dialog takes the values when it is shown
// and puts them back when the operator cancels.

#include <QStringList>

#include "KVWidgetStateReserve.h"

class KVWidgetSnapShot : public KVWidgetStateReserve {
  public:
    QStringList snapshot;
};
