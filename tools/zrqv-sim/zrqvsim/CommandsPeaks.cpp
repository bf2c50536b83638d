// Peak detection, peak selection, ROI, binning, pixel sub-sampling and pixel output type.

#include "ZRQVPayload.h"
#include "zrqvsim/ByteReader.h"
#include "zrqvsim/ByteWriter.h"
#include "zrqvsim/CommandHelpers.h"
#include "zrqvsim/DetectorImage.h"

namespace zrqvsim {
namespace {

// Handles how peaks are found and chosen and which detector pixels are used. Handlers read and
// write the shared controller record; the two peak lists are sent as a count byte followed by
// their entries, and this constant limits how many a write may carry. List and ROI writes are
// tested in full before the record changes, so a refusal leaves the old values in place. The
// number of detected peaks is worked out from the record when it is asked for, while the expected
// number is a stored setting.
constexpr std::size_t kMaxListEntries = 9;

// The count byte is taken from the list itself, so it agrees with the number of indexes that
// follow.
std::string indexList(const ControllerRecord& r) {
    return ByteWriter()
        .u8(static_cast<unsigned>(r.peakIndexes.size()))
        .octets(r.peakIndexes)
        .take();
}

// Each window adds four bytes, start then end, after the count. Two windows give 1 + 4 * 2 = 9
// bytes, and the largest list a write can store gives 37.
std::string windowList(const ControllerRecord& r) {
    ByteWriter w;
    w.u8(static_cast<unsigned>(r.peakWindows.size()));
    for (const auto& window : r.peakWindows) {
        w.u16(window.start).u16(window.end);
    }
    return w.take();
}

// Reports the first ROI entry, the one the ROI and sub-sampling commands work on.
std::string roiPayload(const ControllerRecord& r) {
    return ByteWriter().u16(r.rois[0].start).u16(r.rois[0].count).take();
}

}  // namespace

void addPeakCommands(CommandTable& table) {
    addByteParameter(table, 0x0C60, "peak selection mode", &ControllerRecord::peakSelectionMode);
    table.add(
        {0x0C61, FlagMatch::Read, 0, "peak detection", [](ControllerState& s, const Request& r) {
             return Reply::of(r.code, ByteWriter()
                                          .u16(s.record.peakHeight)
                                          .u16(s.record.peakSharpness)
                                          .u16(s.record.peakSpacing)
                                          .take());
         }});
    table.add(
        {0x0C61, FlagMatch::Write, 6, "peak detection", [](ControllerState& s, const Request& r) {
             // The three values are 16-bit and lie back to back at 0, 2 and 4. They are stored
             // without change, so echoing the payload gives the same bytes as a read.
             s.record.peakHeight = static_cast<std::uint16_t>(readBigEndian(r.payload, 0, 2));
             s.record.peakSharpness = static_cast<std::uint16_t>(readBigEndian(r.payload, 2, 2));
             s.record.peakSpacing = static_cast<std::uint16_t>(readBigEndian(r.payload, 4, 2));
             return Reply::of(r.code, r.payload);
         }});
    // The upper limit 9 equals kMaxListEntries but is written separately, so a change to one does
    // not carry over to the other.
    addByteParameter(table, 0x0C62, "expected peak number", &ControllerRecord::expectedPeaks, 1, 9);
    table.add({0x0C63, FlagMatch::Read, 0, "peak selection index",
               [](ControllerState& s, const Request& r) {
                   return Reply::of(r.code, indexList(s.record));
               }});
    table.add({0x0C63, FlagMatch::Write, -1, "peak selection index",
               [](ControllerState& s, const Request& r) {
                   const std::size_t count = byteAt(r.payload, 0);
                   // The count has to be 1 to 9 and has to match the payload size: three indexes
                   // need 4 bytes. An empty list cannot be set, as a count of 0 is refused.
                   if (count < 1 || count > kMaxListEntries || r.payload.size() != 1 + count) {
                       return Reply::refused(r.code);
                   }
                   // Starting at begin() + 1 skips the count byte. The assignment replaces the old
                   // list rather than adding to it.
                   s.record.peakIndexes.assign(r.payload.begin() + 1, r.payload.end());
                   return Reply::of(r.code, indexList(s.record));
               }});
    table.add({0x0C64, FlagMatch::Read, 0, "peak selection window",
               [](ControllerState& s, const Request& r) {
                   return Reply::of(r.code, windowList(s.record));
               }});
    table.add({0x0C64, FlagMatch::Write, -1, "peak selection window",
               [](ControllerState& s, const Request& r) {
                   const std::size_t count = byteAt(r.payload, 0);
                   // A window takes four bytes, so a count of 2 needs exactly 9 bytes. This test
                   // keeps the offsets in the loop below inside the payload.
                   if (count < 1 || count > kMaxListEntries || r.payload.size() != 1 + 4 * count) {
                       return Reply::refused(r.code);
                   }
                   // Clearing waits until the request has passed, because a refused write must
                   // keep the current windows.
                   s.record.peakWindows.clear();
                   for (std::size_t i = 0; i < count; ++i) {
                       // Window i has its start at 1 + 4 * i and its end two bytes later: for i =
                       // 1 these are bytes 5 and 7. The casts lose nothing, since each value is
                       // read from two bytes. The order of start and end is not tested.
                       s.record.peakWindows.push_back(
                           {static_cast<std::uint16_t>(readBigEndian(r.payload, 1 + 4 * i, 2)),
                            static_cast<std::uint16_t>(readBigEndian(r.payload, 3 + 4 * i, 2))});
                   }
                   return Reply::of(r.code, windowList(s.record));
               }});
    table.add({0x0C65, FlagMatch::Read, 0, "detected peak number",
               [](ControllerState& s, const Request& r) {
                   // What the controller finds in its image, not what it was told to expect.
                   const auto count = static_cast<unsigned>(detectedPeakCount(s.record));
                   return Reply::of(r.code, ByteWriter().u8(count).take());
               }});
    table.add({0x0D30, FlagMatch::Read, 0, "ROI", [](ControllerState& s, const Request& r) {
                   return Reply::of(r.code, roiPayload(s.record));
               }});
    table.add({0x0D30, FlagMatch::Write, 4, "ROI", [](ControllerState& s, const Request& r) {
                   // Both numbers are at most 65535, so their sum cannot overflow. A start of 1000
                   // with a count of 24 reaches 1024 and is accepted; a count of 25 is refused.
                   const auto start = readBigEndian(r.payload, 0, 2);
                   const auto count = readBigEndian(r.payload, 2, 2);
                   // The window must lie on the 1024-pixel detector line.
                   if (start > 1023 || start + count > 1024) {
                       return Reply::refused(r.code);
                   }
                   // Start and count alone are replaced; the sub-sampling mode in the same entry
                   // keeps its value.
                   s.record.rois[0].start = static_cast<std::uint16_t>(start);
                   s.record.rois[0].count = static_cast<std::uint16_t>(count);
                   return Reply::of(r.code, roiPayload(s.record));
               }});
    table.add(
        {0x0D31, FlagMatch::Read, 0, "pixel binning", [](ControllerState& s, const Request& r) {
             return Reply::of(r.code, ByteWriter().octets(s.record.pixelBinning).take());
         }});
    table.add(
        {0x0D31, FlagMatch::Write, 2, "pixel binning", [](ControllerState& s, const Request& r) {
             // Both bytes are stored in the order received, so the echoed payload matches the next
             // read.
             s.record.pixelBinning = {byteAt(r.payload, 0), byteAt(r.payload, 1)};
             return Reply::of(r.code, r.payload);
         }});
    table.add({0x0D32, FlagMatch::Read, 0, "pixel sub-sampling",
               [](ControllerState& s, const Request& r) {
                   return Reply::of(r.code, ByteWriter().u8(s.record.rois[0].subSampling).take());
               }});
    table.add({0x0D32, FlagMatch::Write, 1, "pixel sub-sampling",
               [](ControllerState& s, const Request& r) {
                   const std::uint8_t mode = byteAt(r.payload, 0);
                   // The mode is 0 or 1; a higher value is refused before it reaches the ROI
                   // entry.
                   if (mode > 1) {
                       return Reply::refused(r.code);
                   }
                   s.record.rois[0].subSampling = mode;
                   return Reply::of(r.code, ByteWriter().u8(mode).take());
               }});
    addByteParameter(table, 0x0E10, "pixel output type", &ControllerRecord::pixelOutType);
}

}  // namespace zrqvsim
