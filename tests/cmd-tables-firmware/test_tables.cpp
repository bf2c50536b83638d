/*
 * Checks how calibration tables travel between the SDK and a simulated controller, comparing both
 * the bytes sent and the values that come back. Large tables are cut into eight packets; a list of
 * cases drives one shared set of tests over three of them, and the dark table, which is
 * download-only here, gets its own test. Refractive and PAS entries fit in one command. A typical
 * test connects first, arms a fault or clears the frame log, calls the SDK, then inspects the
 * logged frames. Since the log accumulates, it has to be cleared between an upload and a download
 * whose frames are counted.
 */
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "KVCtrlCmd.h"
#include "SdkCommandTest.h"
#include "ZRQVFactoryWriteGuard.h"
#include "zrqvsim/ReplyFrame.h"
#include "zrqvsim/TableStore.h"

namespace {

using namespace sdktest;

constexpr std::uint16_t kCmdCalibration = 0x0C11;
constexpr std::uint16_t kCmdRefractive = 0x0C13;
constexpr std::uint16_t kCmdDark = 0x0C1C;
constexpr std::uint16_t kCmdSpectrumMultiplier = 0x0C1D;
constexpr std::uint16_t kCmdPAS = 0x0C1E;
constexpr std::uint16_t kCmdSpectrometer = 0x0C1F;
// Also sent inside each packet request as the total, so it is part of the expected bytes as well
// as the number of frames counted.
constexpr int kPackets = 8;

// Puts the high byte first: 128 gives 00 80.
std::string be16(unsigned value) {
    return bytes({static_cast<int>((value >> 8) & 0xFF), static_cast<int>(value & 0xFF)});
}

std::string be32(std::int32_t value) {
    // Going through unsigned keeps the two's complement bits, so the shifts are well defined for
    // negative values: -1 gives FF FF FF FF.
    const auto raw = static_cast<std::uint32_t>(value);
    return bytes({static_cast<int>(raw >> 24), static_cast<int>((raw >> 16) & 0xFF),
                  static_cast<int>((raw >> 8) & 0xFF), static_cast<int>(raw & 0xFF)});
}

// The fields every packet request carries after the table's header.
std::string packetFields(const std::string& header, int packet, unsigned perPacket) {
    // Packet numbers start at 1 while the offset counts values from 0. With 64 values per packet,
    // packet 3 gives 03 08 00 40 00 80: number 3 of 8, 64 values, starting at value 128.
    return header + bytes({packet, kPackets}) + be16(perPacket) +
           be16(static_cast<unsigned>(packet - 1) * perPacket);
}

// ---------------------------------------------------------------------------------------------
// The four tables that travel in packets, through the SDK and back.

using Values = std::vector<double>;

// One row of the parameterized tests. It hides the differing record types and SDK signatures
// behind vectors of double, so the same test bodies can run on each table.
struct PacketTableCase {
    const char* name;
    std::uint16_t code;
    // Selector bytes that come before the packet number; empty for a table that has no selector.
    std::string header;
    // Has to be a multiple of kPackets, because the share per packet is found by integer division.
    std::size_t count;
    // Bytes one value takes on the wire, which sets the expected length of an upload packet.
    int width;
    // Only the distance calibration table keeps the caller's copy when a packet failed.
    bool untouchedOnFailure;
    // Gives the test value for an index. The values have to survive the wire format exactly, since
    // the round trip is compared with plain equality.
    std::function<double(std::size_t)> pattern;
    std::function<ZRQV_ERRCODE(ZRQVProtocolImpl&, int, const Values&)> upload;
    // Downloads into a record prefilled with fill and hands its values back.
    std::function<ZRQV_ERRCODE(ZRQVProtocolImpl&, int, double fill, Values&)> download;
};

// Taking the array by reference lets its length be deduced. Integer tables are widened to double,
// which holds 32-bit integers exactly, so comparisons lose nothing.
template <typename Value, std::size_t N>
Values valuesOf(const Value (&array)[N]) {
    return Values(std::begin(array), std::end(array));
}

// Quarter steps scale to whole millionths, so the distance values come back exact. The
// spectrometer pattern starts at -2000, which is -2000000000 in millionths and still fits a signed
// 32-bit integer.
const PacketTableCase kPacketTables[] = {
    {"DistanceCalibration", kCmdCalibration, bytes({0}), 512, 4, true,
     [](std::size_t i) { return static_cast<double>(i) * 0.25 - 50.0; },
     [](ZRQVProtocolImpl& sdk, int id, const Values& values) {
         ZRQV_SensorCalibrationTable table{};
         std::copy(values.begin(), values.end(), table.values);
         return sdk.UploadCalibrationTable(id, ZRQV_INSTALL_VERTICAL, table);
     },
     [](ZRQVProtocolImpl& sdk, int id, double fill, Values& out) {
         ZRQV_SensorCalibrationTable table;
         // The record is filled before the call so that values the SDK left alone can be told from
         // values it set to zero.
         std::fill(std::begin(table.values), std::end(table.values), fill);
         const ZRQV_ERRCODE result =
             sdk.DownloadCalibrationTable(id, ZRQV_INSTALL_VERTICAL, &table);
         // Copied out whatever the result is, because the failure tests look at the record after a
         // failed download.
         out = valuesOf(table.values);
         return result;
     }},
    {"SpectrumMultiplier", kCmdSpectrumMultiplier, bytes({3}), 1024, 2, false,
     // 65535 checks that two-byte values come back unsigned.
     [](std::size_t i) { return i == 7 ? 65535.0 : static_cast<double>((i * 61) % 65536); },
     [](ZRQVProtocolImpl& sdk, int id, const Values& values) {
         ZRQV_SpectrumMulCoeff table{};
         std::copy(values.begin(), values.end(), table.values);
         return sdk.UploadSpectrumMulCoeff(id, 3, table);
     },
     [](ZRQVProtocolImpl& sdk, int id, double fill, Values& out) {
         ZRQV_SpectrumMulCoeff table;
         std::fill(std::begin(table.values), std::end(table.values), static_cast<int>(fill));
         const ZRQV_ERRCODE result = sdk.DownloadSpectrumMulCoeff(id, 3, &table);
         out = valuesOf(table.values);
         return result;
     }},
    {"SpectrometerCalibration", kCmdSpectrometer, std::string(), 512, 4, false,
     [](std::size_t i) { return static_cast<double>(static_cast<int>((i * 7) % 4001) - 2000); },
     [](ZRQVProtocolImpl& sdk, int id, const Values& values) {
         ZRQV_SpectrometerCalibrationTable table{};
         std::copy(values.begin(), values.end(), table.values);
         return sdk.UploadSpectrometerCalibrationTable(id, table);
     },
     [](ZRQVProtocolImpl& sdk, int id, double fill, Values& out) {
         ZRQV_SpectrometerCalibrationTable table;
         std::fill(std::begin(table.values), std::end(table.values), static_cast<int>(fill));
         const ZRQV_ERRCODE result = sdk.DownloadSpectrometerCalibrationTable(id, &table);
         out = valuesOf(table.values);
         return result;
     }},
};

// Turns the current case into expected values and maps value indexes to packets. Packet numbers
// are 1-based here, as on the wire.
class PacketTableTest : public SdkCommandTest,
                        public ::testing::WithParamInterface<PacketTableCase> {
  protected:
    Values pattern() const {
        Values values(GetParam().count);
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = GetParam().pattern(i);
        }
        return values;
    }
    unsigned perPacket() const { return static_cast<unsigned>(GetParam().count / kPackets); }
    bool inPacket(std::size_t index, int packet) const {
        // With 64 values per packet, packet 5 covers indexes 256 to 319, as 256 / 64 and 319 / 64
        // both give 4.
        return index / perPacket() == static_cast<std::size_t>(packet - 1);
    }
};

// A lost packet must not stop the upload: the call reports failure, yet all eight packets go out
// and the seven others take effect on the controller.
TEST_P(PacketTableTest, LostUploadPacketFailsTheTransferButTheOtherSevenAreWritten) {
    const PacketTableCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startConnected());
    Values before;
    // The controller's original table is needed later, as the lost packet's range must still hold
    // it.
    ASSERT_EQ(c.download(sdk(), id, 0, before), ZRQV_SUCCESS);
    const Values values = pattern();

    controller(0).clearFrameLog();
    // The fault is tied to write requests, so the download that checks the result further down is
    // not disturbed.
    controller(0).setFault(c.code, lostRequest(5), zrqv::kFlagWrite);
    EXPECT_EQ(c.upload(sdk(), id, values), CMD_FAILED);

    const auto sent = framesOf(c.code);
    ASSERT_EQ(sent.size(), static_cast<std::size_t>(kPackets)) << "every packet is tried once";
    const std::size_t valueBytes = perPacket() * static_cast<std::size_t>(c.width);
    for (int packet = 1; packet <= kPackets; ++packet) {
        const std::string& payload = sent[static_cast<std::size_t>(packet - 1)].payload;
        SCOPED_TRACE(packet);
        EXPECT_EQ(sent[static_cast<std::size_t>(packet - 1)].flag, zrqv::kFlagWrite);
        // Selector bytes, six bytes of packet fields, the values, then the eight-byte guard. For
        // distance calibration that is 1 + 6 + 64 * 4 + 8 = 271.
        ASSERT_EQ(payload.size(), c.header.size() + 6 + valueBytes + 8);
        EXPECT_EQ(hex(payload.substr(0, c.header.size() + 6)),
                  hex(packetFields(c.header, packet, perPacket())));
        EXPECT_EQ(payload.substr(payload.size() - 8), factoryWriteGuard());
    }

    Values after;
    ASSERT_EQ(c.download(sdk(), id, 0, after), ZRQV_SUCCESS);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Indexes of packet 5 keep what was there before the upload; the rest hold the new
        // pattern.
        ASSERT_EQ(after[i], inPacket(i, 5) ? before[i] : values[i]) << "value " << i;
    }
}

// Proves the round trip, then checks that the read requests consist of the packet fields alone,
// with neither values nor a guard.
TEST_P(PacketTableTest, UploadedTableDownloadsUnchanged) {
    const PacketTableCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startConnected());
    const Values values = pattern();
    ASSERT_EQ(c.upload(sdk(), id, values), ZRQV_SUCCESS);

    // Drops the eight upload frames, which share the command code and would otherwise be counted
    // with the reads.
    controller(0).clearFrameLog();
    Values back;
    ASSERT_EQ(c.download(sdk(), id, 0, back), ZRQV_SUCCESS);
    EXPECT_EQ(back, values);

    const auto sent = framesOf(c.code);
    ASSERT_EQ(sent.size(), static_cast<std::size_t>(kPackets));
    for (int packet = 1; packet <= kPackets; ++packet) {
        EXPECT_EQ(sent[static_cast<std::size_t>(packet - 1)].flag, zrqv::kFlagRead);
        EXPECT_EQ(hex(sent[static_cast<std::size_t>(packet - 1)].payload),
                  hex(packetFields(c.header, packet, perPacket())))
            << "packet " << packet;
    }
}

// A lost read reports failure but the remaining packets are still requested. What the caller then
// sees depends on the table: either its own record unchanged, or the received values with zeros in
// the gap.
TEST_P(PacketTableTest, LostDownloadPacketStillRequestsTheRest) {
    const PacketTableCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startConnected());
    const Values values = pattern();
    ASSERT_EQ(c.upload(sdk(), id, values), ZRQV_SUCCESS);

    controller(0).clearFrameLog();
    // Set after the upload and tied to reads, so the table on the controller is complete and the
    // loss concerns the download alone.
    controller(0).setFault(c.code, lostRequest(5), zrqv::kFlagRead);
    // Differs from zero, so an untouched record cannot be mistaken for a zeroed gap.
    constexpr double kFill = 9;
    Values back;
    EXPECT_EQ(c.download(sdk(), id, kFill, back), CMD_FAILED);

    const auto sent = framesOf(c.code);
    ASSERT_EQ(sent.size(), static_cast<std::size_t>(kPackets));
    // The packet number directly follows the selector bytes, so this shows that the last request
    // really was packet 8 and not a repeat of an earlier one.
    EXPECT_EQ(static_cast<unsigned char>(sent.back().payload[c.header.size()]), kPackets);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double expected = c.untouchedOnFailure ? kFill : inPacket(i, 5) ? 0.0 : values[i];
        ASSERT_EQ(back[i], expected) << "value " << i;
    }
}

// The generator puts the table's name in the test name. GoogleTest requires these to be unique and
// made of letters, digits or underscores, which limits what a new row may be called.
INSTANTIATE_TEST_SUITE_P(Tables, PacketTableTest, ::testing::ValuesIn(kPacketTables),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------

class TableTest : public SdkCommandTest {};

// Pins the exact bytes of an upload packet, which a round trip alone cannot do: an error made the
// same way in both directions would cancel out.
TEST_F(TableTest, CalibrationUploadPacketCarriesScaledValuesAndTheGuard) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    ZRQV_SensorCalibrationTable table{};
    table.values[128] = 1.5;         // first value of packet 3
    table.values[129] = -0.0000015;  // truncated toward zero: -1 millionth
    ASSERT_EQ(sdk().UploadCalibrationTable(id, ZRQV_INSTALL_REFLECTIVE, table), ZRQV_SUCCESS);

    const auto sent = framesOf(kCmdCalibration);
    ASSERT_EQ(sent.size(), 8u);
    for (const auto& request : sent) {
        EXPECT_EQ(request.payload.size(), 271u);
    }
    const std::string& third = sent[2].payload;
    // Seven bytes of selector and packet fields, then two values in millionths: 1.5 becomes
    // 1500000, or 00 16 E3 60, and -1.5 millionths is cut to -1, or FF FF FF FF. Rounding down
    // would have given -2.
    EXPECT_EQ(hex(third.substr(0, 15)), hex(bytes({0x01, 0x03, 0x08, 0x00, 0x40, 0x00, 0x80, 0x00,
                                                   0x16, 0xE3, 0x60, 0xFF, 0xFF, 0xFF, 0xFF})));
    // The guard begins after 7 + 64 * 4 = 263 bytes.
    EXPECT_EQ(third.substr(263), factoryWriteGuard());
}

// Compares the download with the simulator's own table, as there is no upload here to supply known
// values.
TEST_F(TableTest, DarkTableArrivesUnsignedAndALostPacketLeavesZeros) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    zrqvsim::TableStore store = controller(0).tables();
    const std::vector<std::uint16_t> expected = store.darkTable(1, 5);

    ZRQV_DarkCalibrationTable table{};
    // The selector goes out as its low byte.
    ASSERT_EQ(sdk().DownloadDarkCalibrationTable(id, 1, 0x105, &table), ZRQV_SUCCESS);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(table.values[i], expected[i]) << "value " << i;
    }
    const auto sent = framesOf(kCmdDark);
    ASSERT_EQ(sent.size(), 8u);
    // The last packet asks for 128 values starting at 7 * 128 = 896.
    EXPECT_EQ(hex(sent[7].payload), hex(packetFields(bytes({1, 5}), 8, 128)));

    controller(0).clearFrameLog();
    controller(0).setFault(kCmdDark, lostRequest(5));
    // Replaces the good values of the first download, which would otherwise hide a packet that was
    // never stored.
    std::fill(std::begin(table.values), std::end(table.values), 9);
    EXPECT_EQ(sdk().DownloadDarkCalibrationTable(id, 1, 5, &table), CMD_FAILED);
    EXPECT_EQ(framesOf(kCmdDark).size(), 8u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Packet 5 covers 4 * 128 = 512 up to 639. Those values read zero, not the 9 filled in
        // above.
        const std::int32_t want = i >= 512 && i < 640 ? 0 : expected[i];
        ASSERT_EQ(table.values[i], want) << "value " << i;
    }
}

// The controller keeps millionths while the SDK's record holds whole numbers, so the fraction is
// dropped on download.
TEST_F(TableTest, SpectrometerValuesAreTruncatedTowardZero) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    // The controller's own table holds half units at odd places (400.5 at 1).
    zrqvsim::TableStore store = controller(0).tables();
    const std::vector<std::int32_t> micro = store.spectrometerTable();
    ZRQV_SpectrometerCalibrationTable table{};
    ASSERT_EQ(sdk().DownloadSpectrometerCalibrationTable(id, &table), ZRQV_SUCCESS);
    // Guards the test itself: without a fractional value in the table, the loop below could not
    // tell truncation from rounding.
    ASSERT_EQ(micro[1] % 1000000, 500000);
    for (std::size_t i = 0; i < micro.size(); ++i) {
        // Integer division in C++ also cuts toward zero: 400500000 / 1000000 gives 400.
        ASSERT_EQ(table.values[i], micro[i] / 1000000) << "value " << i;
    }
}

// Selectors just outside the accepted range are refused before the device is looked up. That order
// shows in the result: an unknown id still yields the range error, not DEVICE_NOT_EXIST.
TEST_F(TableTest, RefusedArgumentsSendNothingWhateverTheId) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    ZRQV_DarkCalibrationTable dark{};
    ZRQV_SpectrumMulCoeff coefficients{};
    ZRQV_RefractiveTable refractive{};
    ZRQV_PASCalibrationTable pas{};
    // Each call takes the device id as its argument so that it can run once with a real id and
    // once with an unknown one. The records are captured by reference and must outlive the list.
    const std::vector<std::pair<const char*, std::function<ZRQV_ERRCODE(int)>>> calls = {
        {"dark -1", [&](int d) { return sdk().DownloadDarkCalibrationTable(d, -1, 0, &dark); }},
        {"dark 2", [&](int d) { return sdk().DownloadDarkCalibrationTable(d, 2, 0, &dark); }},
        {"multiplier up 4",
         [&](int d) { return sdk().UploadSpectrumMulCoeff(d, 4, coefficients); }},
        {"multiplier up -1",
         [&](int d) { return sdk().UploadSpectrumMulCoeff(d, -1, coefficients); }},
        {"multiplier down 4",
         [&](int d) { return sdk().DownloadSpectrumMulCoeff(d, 4, &coefficients); }},
        {"multiplier down -1",
         [&](int d) { return sdk().DownloadSpectrumMulCoeff(d, -1, &coefficients); }},
        {"refractive up 16", [&](int d) { return sdk().UploadRefractiveTable(d, 16, refractive); }},
        {"refractive up -1", [&](int d) { return sdk().UploadRefractiveTable(d, -1, refractive); }},
        {"refractive down 16",
         [&](int d) { return sdk().DownloadRefractiveTable(d, 16, &refractive); }},
        {"refractive down -1",
         [&](int d) { return sdk().DownloadRefractiveTable(d, -1, &refractive); }},
        {"PAS up 16", [&](int d) { return sdk().UploadPASCalibrationTable(d, 16, pas); }},
        {"PAS up -1", [&](int d) { return sdk().UploadPASCalibrationTable(d, -1, pas); }},
        {"PAS down 16", [&](int d) { return sdk().DownloadPASCalibrationTable(d, 16, &pas); }},
        {"PAS down -1", [&](int d) { return sdk().DownloadPASCalibrationTable(d, -1, &pas); }},
    };
    for (const auto& [name, call] : calls) {
        EXPECT_EQ(call(id), OUT_OF_VALID_RANGE) << name;
        EXPECT_EQ(call(kUnknownId), OUT_OF_VALID_RANGE) << name << " (unknown id)";
    }
    EXPECT_EQ(frames().size(), 0u);
}

// The counterpart of the range test: the selectors are valid here, so the unknown id decides the
// result. No frame may go out, and a refused download leaves the caller's calibration value at 3.
TEST_F(TableTest, UnknownDeviceIsRefusedBeforeAnyPacket) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    const int d = kUnknownId;
    ZRQV_SensorCalibrationTable calibration{};
    calibration.values[0] = 3;
    ZRQV_DarkCalibrationTable dark{};
    ZRQV_SpectrumMulCoeff coefficients{};
    ZRQV_SpectrometerCalibrationTable spectrometer{};
    ZRQV_RefractiveTable refractive{};
    ZRQV_PASCalibrationTable pas{};
    EXPECT_EQ(sdk().UploadCalibrationTable(d, ZRQV_INSTALL_VERTICAL, calibration),
              DEVICE_NOT_EXIST);
    EXPECT_EQ(sdk().DownloadCalibrationTable(d, ZRQV_INSTALL_VERTICAL, &calibration),
              DEVICE_NOT_EXIST);
    EXPECT_EQ(calibration.values[0], 3);
    EXPECT_EQ(sdk().DownloadDarkCalibrationTable(d, 0, 0, &dark), DEVICE_NOT_EXIST);
    EXPECT_EQ(sdk().UploadSpectrumMulCoeff(d, 0, coefficients), DEVICE_NOT_EXIST);
    EXPECT_EQ(sdk().DownloadSpectrumMulCoeff(d, 0, &coefficients), DEVICE_NOT_EXIST);
    EXPECT_EQ(sdk().UploadSpectrometerCalibrationTable(d, spectrometer), DEVICE_NOT_EXIST);
    EXPECT_EQ(sdk().DownloadSpectrometerCalibrationTable(d, &spectrometer), DEVICE_NOT_EXIST);
    EXPECT_EQ(sdk().UploadRefractiveTable(d, 0, refractive), DEVICE_NOT_EXIST);
    EXPECT_EQ(sdk().DownloadRefractiveTable(d, 0, &refractive), DEVICE_NOT_EXIST);
    EXPECT_EQ(sdk().UploadPASCalibrationTable(d, 0, pas), DEVICE_NOT_EXIST);
    EXPECT_EQ(sdk().DownloadPASCalibrationTable(d, 0, &pas), DEVICE_NOT_EXIST);
    EXPECT_EQ(frames().size(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Refractive and PAS entries: one command each, no guard.

ZRQV_RefractiveTable refractiveEntry(const char* name, double a, double b, double c) {
    ZRQV_RefractiveTable entry{};
    // strncpy pads a short name with zero bytes up to the full field, which the upload then sends.
    // A name that fills the field gets no terminator. The name length stays 0 here.
    std::strncpy(entry.name, name, sizeof entry.name);
    entry.coefficients[0] = a;
    entry.coefficients[1] = b;
    entry.coefficients[2] = c;
    return entry;
}

// An upload is one frame of 1 + 3 * 4 + 32 = 45 bytes: the entry number, three coefficients in
// millionths and the zero-padded name, without a length byte. The length 3 seen after the download
// comes from the reply.
TEST_F(TableTest, RefractiveEntryTravelsWholeAndReadsBack) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    ASSERT_EQ(sdk().UploadRefractiveTable(id, 2, refractiveEntry("BK7", 1.5, -0.25, 0.125)),
              ZRQV_SUCCESS);
    const auto sent = framesOf(kCmdRefractive);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].flag, zrqv::kFlagWrite);
    EXPECT_EQ(hex(sent[0].payload), hex(bytes({2}) + be32(1500000) + be32(-250000) + be32(125000) +
                                        "BK7" + std::string(29, '\0')));

    ZRQV_RefractiveTable back;
    // A nonzero fill shows that the download also clears the name bytes behind the text.
    std::memset(&back, 0x55, sizeof back);
    ASSERT_EQ(sdk().DownloadRefractiveTable(id, 2, &back), ZRQV_SUCCESS);
    EXPECT_EQ(hex(framesOf(kCmdRefractive).back().payload), hex(bytes({2})));
    EXPECT_EQ(std::string(back.name, sizeof back.name), "BK7" + std::string(29, '\0'));
    EXPECT_EQ(back.nameLength, 3);
    EXPECT_EQ(back.coefficients[0], 1.5);
    EXPECT_EQ(back.coefficients[1], -0.25);
    EXPECT_EQ(back.coefficients[2], 0.125);
}

// Answers the next refractive read with a reply the simulator would not build itself.
class RefractiveReplyTest : public TableTest {
  protected:
    // The simulator is told to ignore one read, then the test sends its own reply in place of the
    // missing one. The download runs on another thread because it waits for that reply. The fault
    // has to be set before the thread starts, or the simulator would answer first.
    ZRQV_ERRCODE downloadWithReply(const std::string& replyPayload, ZRQV_RefractiveTable* entry) {
        zrqvsim::CommandFault silent;
        silent.times = 1;
        silent.ignore = true;
        controller(0).setFault(kCmdRefractive, silent, zrqv::kFlagRead);
        // The helper may run more than once in a test; an older read left in the log could satisfy
        // the wait below before the new request has been sent.
        controller(0).clearFrameLog();
        auto pending = std::async(std::launch::async,
                                  [&] { return sdk().DownloadRefractiveTable(id, 4, entry); });
        const auto request = controller(0).waitForFrame(kCmdRefractive, std::chrono::seconds(2));
        // EXPECT is needed because ASSERT returns without a value and cannot be used in this
        // function. Going on also means the pending call is still collected.
        EXPECT_TRUE(request.has_value());
        EXPECT_TRUE(
            controller(0).sendRaw(zrqvsim::ReplyFrame::build(id, kCmdRefractive, 0, replyPayload)));
        // Waits for the download to finish, so the references its lambda holds stay valid
        // throughout.
        return pending.get();
    }
    static std::string coefficients() { return be32(1000000) + be32(2000000) + be32(-3000000); }
};

// The name field and the reported length are independent: the text is cut at 32 characters or at
// the first zero byte, while nameLength keeps the number the reply gave, 40 or 7.
TEST_F(RefractiveReplyTest, NameIsCutToThirtyTwoCharactersAndEndsAtAZeroByte) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    std::string forty;
    for (int i = 0; i < 40; ++i) {
        forty.push_back(static_cast<char>('a' + i % 26));
    }
    ZRQV_RefractiveTable entry{};
    ASSERT_EQ(downloadWithReply(coefficients() + bytes({40}) + forty, &entry), ZRQV_SUCCESS);
    EXPECT_EQ(std::string(entry.name, sizeof entry.name), forty.substr(0, 32));
    EXPECT_EQ(entry.nameLength, 40);
    EXPECT_EQ(entry.coefficients[2], -3.0);

    // Stale characters would show up if the bytes after the shorter name were not cleared.
    std::memset(entry.name, 'x', sizeof entry.name);
    // The explicit length 7 keeps the embedded zero byte and the text after it; without it the
    // string would end at "abc".
    ASSERT_EQ(downloadWithReply(coefficients() + bytes({7}) + std::string("abc\0def", 7), &entry),
              ZRQV_SUCCESS);
    EXPECT_EQ(std::string(entry.name, sizeof entry.name), "abc" + std::string(29, '\0'));
    EXPECT_EQ(entry.nameLength, 7);
}

// When fewer name bytes arrive than the length byte promises, the whole name is dropped instead of
// keeping the part received. The call still succeeds, and the coefficients and the reported length
// are filled in.
TEST_F(TableTest, RefractiveNameShorterThanItsLengthReadsEmpty) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    ASSERT_EQ(sdk().UploadRefractiveTable(id, 5, refractiveEntry("abcdefghij", 1, 2, 3)),
              ZRQV_SUCCESS);
    zrqvsim::CommandFault shortReply;
    shortReply.times = 1;
    shortReply.truncateTo = 12 + 1 + 5;  // the length byte says 10, five name bytes follow
    controller(0).setFault(kCmdRefractive, shortReply, zrqv::kFlagRead);
    ZRQV_RefractiveTable entry;
    std::memset(&entry, 0x55, sizeof entry);
    ASSERT_EQ(sdk().DownloadRefractiveTable(id, 5, &entry), ZRQV_SUCCESS);
    EXPECT_EQ(std::string(entry.name, sizeof entry.name), std::string(32, '\0'));
    EXPECT_EQ(entry.nameLength, 10);
    EXPECT_EQ(entry.coefficients[1], 2.0);
}

// A refusal by the controller reaches the caller as PARAM_UNACCEPTED, and the record passed in
// keeps its old contents instead of being zeroed.
TEST_F(TableTest, RefusedEntryReadLeavesTheCallersRecord) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    zrqvsim::CommandFault refused;
    refused.status = 2;
    // Set without a flag, so it applies to reads and writes alike; the PAS fault below refuses
    // first a download and then an upload.
    controller(0).setFault(kCmdRefractive, refused);
    controller(0).setFault(kCmdPAS, refused);
    ZRQV_RefractiveTable entry = refractiveEntry("kept", 1, 2, 3);
    EXPECT_EQ(sdk().DownloadRefractiveTable(id, 1, &entry), PARAM_UNACCEPTED);
    EXPECT_STREQ(entry.name, "kept");
    EXPECT_EQ(entry.coefficients[0], 1.0);
    ZRQV_PASCalibrationTable pas{{4, 5, 6}};
    EXPECT_EQ(sdk().DownloadPASCalibrationTable(id, 1, &pas), PARAM_UNACCEPTED);
    EXPECT_EQ(pas.values[0], 4.0);
    EXPECT_EQ(sdk().UploadPASCalibrationTable(id, 1, pas), PARAM_UNACCEPTED);
}

// The payload is the entry number and three values, 1 + 3 * 4 = 13 bytes, so there is no room for
// a guard. In millionths, 1 is 00 0F 42 40, -1 is FF F0 BD C0 and 0.5 is 00 07 A1 20.
TEST_F(TableTest, PASEntryTravelsInMillionthsWithoutGuard) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    ASSERT_EQ(sdk().UploadPASCalibrationTable(id, 2, ZRQV_PASCalibrationTable{{1, -1, 0.5}}),
              ZRQV_SUCCESS);
    const auto sent = framesOf(kCmdPAS);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(
        hex(sent[0].payload),
        hex(bytes({0x02, 0x00, 0x0F, 0x42, 0x40, 0xFF, 0xF0, 0xBD, 0xC0, 0x00, 0x07, 0xA1, 0x20})));

    ZRQV_PASCalibrationTable back{};
    ASSERT_EQ(sdk().DownloadPASCalibrationTable(id, 2, &back), ZRQV_SUCCESS);
    EXPECT_EQ(back.values[0], 1.0);
    EXPECT_EQ(back.values[1], -1.0);
    EXPECT_EQ(back.values[2], 0.5);

    // A value the reply does not carry all four bytes of reads 0.
    zrqvsim::CommandFault shortReply;
    shortReply.times = 1;
    // Six bytes hold the first value and half of the second. The record still has -1 and 0.5 from
    // the previous read, so the zeros expected below must have been written by this one.
    shortReply.truncateTo = 6;
    controller(0).setFault(kCmdPAS, shortReply, zrqv::kFlagRead);
    ASSERT_EQ(sdk().DownloadPASCalibrationTable(id, 2, &back), ZRQV_SUCCESS);
    EXPECT_EQ(back.values[0], 1.0);
    EXPECT_EQ(back.values[1], 0.0);
    EXPECT_EQ(back.values[2], 0.0);
}

}  // namespace
