// Sampling, exposure, light source, saturation and time-domain commands.

#include <bit>

#include "ZRQVPayload.h"
#include "zrqvsim/ByteReader.h"
#include "zrqvsim/ByteWriter.h"
#include "zrqvsim/CommandHelpers.h"
#include "zrqvsim/DataTypeLimit.h"

namespace zrqvsim {
namespace {

// Handles the timing and light settings of a measurement: sampling interval, exposure, laser
// power, saturation threshold and time-domain sub-sampling. Handlers read and write the shared
// controller record, and multi-byte values travel high byte first. Exposure replies to reads and
// writes come from this one helper. Two writes have extra conditions: the sampling interval can
// depend on how many outputs are switched on, and the saturation threshold needs the factory
// guard.
std::string exposurePayload(const ControllerRecord& r) {
    return ByteWriter()
        .u8(r.exposureMode)
        .u16(r.manualExposure)
        .u16(r.autoExposureUpper)
        .u16(r.manualLaserPower)
        .u16(r.laserPowerUpper)
        .u16(r.laserPowerLower)
        .take();
}

}  // namespace

void addSamplingCommands(CommandTable& table) {
    table.add(
        {0x0D00, FlagMatch::Read, 0, "sampling interval", [](ControllerState& s, const Request& r) {
             return Reply::of(r.code, ByteWriter().u8(s.record.samplingInterval).take());
         }});
    table.add({0x0D00, FlagMatch::Write, 1, "sampling interval",
               [](ControllerState& s, const Request& r) {
                   const int code = byteAt(r.payload, 0);
                   // The number of set bits in the output mask is compared with what the interval
                   // allows: a mask of binary 1011 counts as 3 and is too many if the limit is 2.
                   // With the setting off, the mask plays no part.
                   const bool tooMany = s.settings.enforceDataTypeLimit &&
                                        std::popcount(s.record.outputMask) > dataTypeLimit(code);
                   // Codes 8 and 30 are themselves valid. The limit above is looked up before this
                   // range test, so dataTypeLimit has to cope with codes from 0 to 255 when the
                   // setting is on.
                   if (code < 8 || code > 30 || tooMany) {
                       return Reply::refused(r.code);
                   }
                   // The cast is lossless, as the code is at most 30 here.
                   s.record.samplingInterval = static_cast<std::uint8_t>(code);
                   return Reply::of(r.code, ByteWriter().u8(code).take());
               }});
    addByteParameter(table, 0x0D10, "trigger method", &ControllerRecord::triggerMethod);
    addByteParameter(table, 0x0D20, "light source", &ControllerRecord::lightSource);
    addWordParameter(table, 0x0D22, "auto-exposure target", &ControllerRecord::autoExposureTarget);
    table.add({0x0D23, FlagMatch::Read, 0, "exposure", [](ControllerState& s, const Request& r) {
                   return Reply::of(r.code, exposurePayload(s.record));
               }});
    // The 11 bytes are one mode byte and five 16-bit values.
    table.add({0x0D23, FlagMatch::Write, 11, "exposure", [](ControllerState& s, const Request& r) {
                   auto& rec = s.record;
                   rec.exposureMode = byteAt(r.payload, 0);
                   // The mode byte pushes the 16-bit values to odd offsets: 1, 3, 5, 7 and 9.
                   // Their order has to stay the same as in exposurePayload, or a read would
                   // return values under the wrong fields.
                   rec.manualExposure = static_cast<std::uint16_t>(readBigEndian(r.payload, 1, 2));
                   rec.autoExposureUpper =
                       static_cast<std::uint16_t>(readBigEndian(r.payload, 3, 2));
                   rec.manualLaserPower =
                       static_cast<std::uint16_t>(readBigEndian(r.payload, 5, 2));
                   rec.laserPowerUpper = static_cast<std::uint16_t>(readBigEndian(r.payload, 7, 2));
                   rec.laserPowerLower = static_cast<std::uint16_t>(readBigEndian(r.payload, 9, 2));
                   return Reply::of(r.code, exposurePayload(rec));
               }});
    addByteParameter(table, 0x0D24, "laser decay", &ControllerRecord::laserDecay);
    table.add({0x0D3F, FlagMatch::Read, 0, "saturation threshold",
               [](ControllerState& s, const Request& r) {
                   return Reply::of(r.code, ByteWriter().u16(s.record.saturationThreshold).take());
               }});
    table.add({0x0D3F, FlagMatch::Write, -1, "saturation threshold",
               [](ControllerState& s, const Request& r) {
                   // Ten bytes are the 2-byte threshold and 8 more for the guard. A mismatch gives
                   // the no-access status with an empty payload and leaves the threshold as it
                   // was.
                   if (!factoryGuardMatches(r.payload, 10)) {
                       return Reply::of(r.code, {}, kStatusNoAccess);
                   }
                   s.record.saturationThreshold =
                       static_cast<std::uint16_t>(readBigEndian(r.payload, 0, 2));
                   // Answers with the stored threshold alone, so the guard bytes are not sent
                   // back.
                   return Reply::of(r.code, ByteWriter().u16(s.record.saturationThreshold).take());
               }});
    table.add(
        {0x0C70, FlagMatch::Read, 0, "time-domain sub-sampling",
         [](ControllerState& s, const Request& r) {
             return Reply::of(
                 r.code,
                 ByteWriter().u16(s.record.timeDomainCount).u8(s.record.timeDomainMode).take());
         }});
    table.add({0x0C70, FlagMatch::Write, 3, "time-domain sub-sampling",
               [](ControllerState& s, const Request& r) {
                   // The count takes bytes 0 and 1 and the mode byte 2, as in the read. For
                   // example, 00 0A 01 stores a count of 10 and mode 1.
                   s.record.timeDomainCount =
                       static_cast<std::uint16_t>(readBigEndian(r.payload, 0, 2));
                   s.record.timeDomainMode = byteAt(r.payload, 2);
                   // All three bytes were stored unchanged, so the echo is the same as a fresh
                   // read.
                   return Reply::of(r.code, r.payload);
               }});
}

}  // namespace zrqvsim
