// Analog output, digital I/O, NPN, comparator and encoder commands.

#include <cstdint>

#include "KVCtrlCmd.h"
#include "ZRQVCommandCodes.h"
#include "ZRQVPayload.h"
#include "ZRQVPayloadReader.h"
#include "ZRQVProtocolImpl.h"

// Sends a read command for the analog output chip model; the reply handler stores the first byte
// in the device's cached configuration, with -1 as the fallback, and then copies that cached value
// out unless the caller passed null.
ZRQV_ERRCODE ZRQVProtocolImpl::GetAnalogOutputChipModel(int id,
                                                        ZRQV_ANALOG_OUTPUT_CHIP_MODEL* model) {
    return runCommand(id, zrqv::kCmdAnalogOutputChipModel, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.analogOutputChipModel = firstSignedByte(reply, -1);
                          if (model != nullptr) {
                              *model = config.analogOutputChipModel;
                          }
                      });
}
