// Session commands: connection request, link, heartbeat, data output, single measurement,
// pixel frame, and the all-parameters block with its flash store.

#include <algorithm>

#include "zrqvsim/ByteWriter.h"
#include "zrqvsim/CommandHelpers.h"
#include "zrqvsim/DetectorImage.h"
#include "zrqvsim/ParameterBlock.h"

namespace zrqvsim {
namespace {

constexpr std::uint16_t kPixelPacket = 0x0E11;
// c pixels of 2 bytes after an 11-byte packet header and 13 bytes of framing fit 2048 bytes.
constexpr int kMaxPixelsPerPacket = 1012;

// Splits one frame of detector pixels into packets and returns them all in one reply. With 1024
// pixels and 1012 per packet it makes two packets: 1012 pixels from 0, then 12 pixels from 1012.
Reply pixelFrame(ControllerState& s) {
    const int total = std::clamp(s.settings.spectrumPixels, 0, 1024);
    const int perPacket = std::clamp(s.settings.pixelsPerPacket, 1, kMaxPixelsPerPacket);
    // Rounds up so that a partly filled last packet counts. The lower bound of 1 makes a frame of
    // zero pixels go out as one packet with a header and no pixels.
    const int packets = std::max(1, (total + perPacket - 1) / perPacket);
    // A non-negative override changes just the total written in the headers; the pixels sent still
    // follow the clamped total.
    const int totalField =
        s.settings.spectrumTotalOverride >= 0 ? s.settings.spectrumTotalOverride : total;
    // Taken once before the loop, so all packets of a frame share the same wobble, 0 to 15.
    const double wobble = static_cast<double>(s.stream.nextSampleNumber() % 16);
    Reply reply;
    for (int packet = 0; packet < packets; ++packet) {
        const int first = packet * perPacket;
        const int count = std::min(perPacket, total - first);
        ByteWriter w(static_cast<std::size_t>(11 + 2 * count));
        // Packets count from 0 and the second byte is the number of the last one, not the packet
        // count: a frame of two sends 0, 1 and then 1, 1.
        w.u8(static_cast<unsigned>(packet)).u8(static_cast<unsigned>(packets - 1));
        w.u16(0);  // start position
        w.u8(0);   // step - 1
        w.u16(static_cast<unsigned>(count)).u16(static_cast<unsigned>(first));
        w.u16(static_cast<unsigned>(totalField));
        for (int i = 0; i < count; ++i) {
            w.u16(detectorPixelValue(first + i, wobble));
        }
        reply.frames.push_back({kPixelPacket, kStatusOk, w.take()});
    }
    return reply;
}

}  // namespace

void addSessionCommands(CommandTable& table) {
    table.add({0x0A01, FlagMatch::Read, 0, "connection request",
               [](ControllerState& s, const Request& r) {
                   // serialText() stops at the first NUL, so the one appended here ends the string
                   // on the wire.
                   std::string text = s.record.serialText();
                   text.push_back('\0');
                   return Reply::of(r.code, text);
               }});
    table.add({0x0A02, FlagMatch::Write, 1, "link on", [](ControllerState& s, const Request& r) {
                   s.linkOn = true;
                   s.heartbeatSwitch = byteAt(r.payload, 0);
                   return Reply::of(r.code);
               }});
    table.add({0x0A03, FlagMatch::Write, 0, "link off", [](ControllerState& s, const Request& r) {
                   s.linkOn = false;
                   // Link off also ends data output, so streaming does not go on once the link is
                   // down.
                   s.stream.stop();
                   return Reply::of(r.code);
               }});
    table.add({0x0A04, FlagMatch::Write, 0, "heartbeat",
               [](ControllerState&, const Request& r) { return Reply::of(r.code); }});
    // Data output on is not acknowledged: a 0x0E02 reply would read as a data frame.
    table.add(
        {0x0E02, FlagMatch::Read, 0, "data output on", [](ControllerState& s, const Request&) {
             // Interval and sub-sampling come from the record as it stands when output is switched
             // on.
             s.stream.start(s.now, s.record.samplingInterval, s.requester,
                            SubSampling::of(s.record.timeDomainMode, s.record.timeDomainCount));
             return Reply::none();
         }});
    table.add(
        {0x0E03, FlagMatch::Read, 0, "data output off", [](ControllerState& s, const Request& r) {
             s.stream.stop();
             return Reply::of(r.code);
         }});
    table.add({0x0E01, FlagMatch::Read, 0, "single measurement",
               [](ControllerState& s, const Request& r) {
                   // Measures with the mask that the 0x0E00 write command stores.
                   return Reply::of(r.code, s.stream.singleMeasurement(s.record.outputMask));
               }});
    table.add({kPixelPacket, FlagMatch::Read, 0, "pixel frame",
               [](ControllerState& s, const Request&) { return pixelFrame(s); }});
    table.add(
        {0x0010, FlagMatch::Read, 0, "all parameters", [](ControllerState& s, const Request& r) {
             return Reply::of(r.code, ParameterBlock::build(s.record));
         }});
    table.add(
        {0x0010, FlagMatch::Write, 0, "flash store", [](ControllerState& s, const Request& r) {
             // Copies the working record alone; tables and stream state are kept outside it. The
             // copy is made at once, and the delay set below belongs to the reply.
             s.flashRecord = s.record;
             ++s.flashStores;
             Reply reply = Reply::of(r.code);
             reply.delayMs = s.settings.flashStoreDelayMs;
             return reply;
         }});
}

}  // namespace zrqvsim
