#pragma once
// The program's writes of a controller's map records (slope and offset of the distance or the
// thickness), each one step of that controller's writes.
//
// Two writers may want the thickness record at once: the recovery's thread writes the MATH
// page's offset back into what a restarted probe 1 holds, while the operator edits the slope or
// the offset on the parameter page, or the MATH page's offset, on the GUI thread. A writer that
// reads the record and writes it back changed an exchange later would overwrite a write that fell
// in between. So a change of part of the record reads it and writes it back inside one step of
// the controller's writes (OutputSelectionWrites' steps, which the whole-configuration writes of
// a file load or a factory restore take too): no other write through here comes between the two.
//
// Holds no state of its own beyond the two it works with: any number of these over the same
// OutputSelectionWrites share its steps. Any thread; a caller waits at most for the step already
// under way on that controller, never for another controller's.

#include <functional>
#include <optional>

#include "ZRQVErrorCode.h"
#include "ZRQVProtocolImpl.h"

class OutputSelectionWrites;

class MapSettingWrites {
  public:
    // The record to write, made of the one the controller holds; none when nothing is to be
    // written.
    using Change = std::function<std::optional<ZRQV_MapSetting>(const ZRQV_MapSetting& held)>;

    struct Written {
        // The first failure of the read and the write; ZRQV_SUCCESS when neither failed.
        ZRQV_ERRCODE code = ZRQV_SUCCESS;
        std::optional<ZRQV_MapSetting> sent;  // the record sent, when one was
        bool stopped = false;                 // goOn said no: nothing (more) was sent
    };

    // steps must work through sdk.
    MapSettingWrites(ZRQVProtocolImpl& sdk, OutputSelectionWrites& steps);

    // Reads the record from the controller and writes change(read) back, in one step. goOn, when
    // given, is asked right before each exchange, inside the step.
    Written write(int deviceId, ZRQV_MAP_DATA_SRC source, const Change& change,
                  const std::function<bool()>& goOn = nullptr);
    // A whole record, as chosen.
    ZRQV_ERRCODE write(int deviceId, ZRQV_MAP_DATA_SRC source, const ZRQV_MapSetting& setting);
    // Runs call, an SDK call that moves a record on the controller (zeroing moves the offset), as
    // one step of the controller's writes, and returns its result. The call must not write
    // through here itself.
    ZRQV_ERRCODE runAsOneWrite(int deviceId, const std::function<ZRQV_ERRCODE()>& call);

  private:
    ZRQVProtocolImpl& sdk;
    OutputSelectionWrites& steps;
};
