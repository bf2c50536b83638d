// Analog output, digital I/O, NPN, comparator and encoder commands.

#include <cstdint>

#include "KVCtrlCmd.h"
#include "ZRQVPayload.h"
#include "ZRQVProtocolImpl.h"

namespace {

constexpr std::uint16_t kCmdAnalogOutputChipModel = 0x0B3C;

}  // namespace

ZRQV_ERRCODE ZRQVProtocolImpl::GetAnalogOutputChipModel(int id,
                                                        ZRQV_ANALOG_OUTPUT_CHIP_MODEL* model) {
    return runCommand(id, kCmdAnalogOutputChipModel, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.analogOutputChipModel =
                              reply.empty() ? -1 : readBigEndianSigned(reply, 0, 1);
                          if (model != nullptr) {
                              *model = config.analogOutputChipModel;
                          }
                      });
}
