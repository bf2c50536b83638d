#pragma once
// The binary widget-state form most dialogs use: the signature 0xCAFEBABE, then one QDataStream
// string per registered widget.

#include "KVWidgetStateReserve.h"

class KVWidgetStateReserveBinary : public KVWidgetStateReserve {
  public:
    static constexpr qint32 kSignature = static_cast<qint32>(0xCAFEBABE);

    // Empty for a missing file or another signature; a last value cut short reads as empty.
    QStringList readStates() override;
    // Writes the binary form; same results as the text form's save.
    bool save();
};
