// Factory tables: the distance calibration, dark, spectrum multiplier and spectrometer tables,
// which travel in packets, and the refractive and PAS entries, which travel in one command each.
//
// Packet request: [header][packet k][packet count][values per packet u16][first index u16],
// then for an upload the packet's scaled values and the factory write guard. A download reply
// echoes the request fields and then carries the values.

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "KVCtrlCmd.h"
#include "ZRQVCommandCodes.h"
#include "ZRQVFactoryWriteGuard.h"
#include "ZRQVPayload.h"
#include "ZRQVPayloadReader.h"
#include "ZRQVProtocolImpl.h"

namespace {

constexpr int kPackets = 8;
// Physical values travel in millionths.
constexpr double kMicroScale = 1000000.0;
// Packet number, packet count, values per packet and first index follow the header.
constexpr std::size_t kPacketFieldBytes = 6;

constexpr unsigned kMaxDarkIndex = 1;
constexpr unsigned kMaxSpectrumMultiplierIndex = 3;
constexpr unsigned kMaxEntryIndex = 15;
constexpr std::size_t kNameBytes = sizeof(ZRQV_RefractiveTable::name);

// An index check that also refuses negative numbers.
bool indexAbove(int index, unsigned maximum) {
    return static_cast<unsigned>(index) > maximum;
}

std::string packetFields(const std::string& header, int packet, int count, std::size_t perPacket) {
    return header + byteOf(packet) + byteOf(count) + u16Of(static_cast<std::uint32_t>(perPacket)) +
           u16Of(static_cast<std::uint32_t>((packet - 1) * perPacket));
}

// A 4-byte value is signed, narrower ones unsigned.
double decodeValue(const std::string& reply, std::size_t offset, int width, double scale) {
    ZRQVPayloadReader reader(reply, offset);
    const double raw = width >= 4   ? static_cast<double>(reader.i32())
                       : width == 2 ? static_cast<double>(reader.u16())
                                    : static_cast<double>(reader.unsignedByte());
    return raw / scale;
}

template <std::size_t N>
std::vector<double> valuesOf(const std::int32_t (&table)[N]) {
    return std::vector<double>(std::begin(table), std::end(table));
}

// Downloaded values are whole numbers over the scale, so the conversion never leaves the 32-bit
// range; truncation toward zero is what the integer tables expect (2.5 reads 2).
template <std::size_t N>
void storeTruncated(const std::vector<double>& values, std::int32_t (&table)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        table[i] = static_cast<std::int32_t>(values[i]);
    }
}

std::string threeScaled(const double (&values)[3]) {
    std::string payload;
    for (const double value : values) {
        payload += encodeScaledDouble(value, 4, kMicroScale);
    }
    return payload;
}

// A value the reply does not carry all four bytes of reads 0.
void readThreeScaled(const std::string& reply, double (&values)[3]) {
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t offset = 4 * i;
        values[i] = offset + 4 <= reply.size() ? decodeValue(reply, offset, 4, kMicroScale) : 0.0;
    }
}

// Reply: three coefficients, the name length L, then L name bytes. The name keeps what comes
// before its first zero byte, at most what the record holds; too few bytes leave it empty.
void readRefractiveEntry(const std::string& reply, ZRQV_RefractiveTable& entry) {
    constexpr std::size_t kLengthAt = 12;
    readThreeScaled(reply, entry.coefficients);
    const std::size_t length = unsignedByteAt(reply, kLengthAt);
    entry.nameLength = static_cast<std::uint8_t>(length);
    std::memset(entry.name, 0, kNameBytes);
    if (reply.size() >= kLengthAt + 1 + length) {
        const char* name = reply.data() + kLengthAt + 1;
        const std::size_t kept = strnlen(name, std::min(length, kNameBytes));
        std::memcpy(entry.name, name, kept);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Packet transfers

ZRQV_ERRCODE ZRQVProtocolImpl::uploadCurve(int id, std::uint16_t code, const std::string& header,
                                           const std::vector<double>& values, int count, int width,
                                           double scale) {
    return withCommandLock(id, IdCheck::Connected, [&](CommandContext& context) {
        const std::size_t perPacket = values.size() / static_cast<std::size_t>(count);
        bool failed = false;
        for (int packet = 1; packet <= count; ++packet) {
            std::string payload = packetFields(header, packet, count, perPacket);
            const auto first =
                values.begin() + static_cast<std::ptrdiff_t>((packet - 1) * perPacket);
            std::for_each(first, first + static_cast<std::ptrdiff_t>(perPacket), [&](double value) {
                payload += encodeScaledDouble(value, width, scale);
            });
            payload += factoryWriteGuard();
            std::string reply;
            // A failed packet does not stop the transfer: the controller keeps the others.
            failed |= exchange(context, code, zrqv::kFlagWrite, std::move(payload), reply) !=
                      ZRQV_SUCCESS;
        }
        return failed ? CMD_FAILED : ZRQV_SUCCESS;
    });
}

ZRQV_ERRCODE ZRQVProtocolImpl::downloadCurve(int id, std::uint16_t code, const std::string& header,
                                             std::vector<double>& values, int count, int width,
                                             double scale) {
    return withCommandLock(id, IdCheck::Connected, [&](CommandContext& context) {
        const std::size_t perPacket = values.size() / static_cast<std::size_t>(count);
        const std::size_t valuesAt = header.size() + kPacketFieldBytes;
        const auto step = static_cast<std::size_t>(width);
        bool failed = false;
        for (int packet = 1; packet <= count; ++packet) {
            std::string reply;
            if (exchange(context, code, zrqv::kFlagRead,
                         packetFields(header, packet, count, perPacket), reply) != ZRQV_SUCCESS) {
                failed = true;
                continue;
            }
            const std::size_t first = (packet - 1) * perPacket;
            for (std::size_t i = 0; i < perPacket; ++i) {
                const std::size_t offset = valuesAt + i * step;
                if (offset >= reply.size()) {
                    break;  // places the reply did not reach keep their value
                }
                // A trailing group shorter than the width reads as 0.
                values[first + i] =
                    offset + step <= reply.size() ? decodeValue(reply, offset, width, scale) : 0.0;
            }
        }
        return failed ? CMD_FAILED : ZRQV_SUCCESS;
    });
}

// ---------------------------------------------------------------------------------------------
// Tables in packets

ZRQV_ERRCODE ZRQVProtocolImpl::UploadCalibrationTable(int id, ZRQV_INSTALL_MODE mode,
                                                      ZRQV_SensorCalibrationTable table) {
    const std::vector<double> values(std::begin(table.values), std::end(table.values));
    return uploadCurve(id, zrqv::kCmdCalibrationTable, byteOf(mode), values, kPackets, 4,
                       kMicroScale);
}

ZRQV_ERRCODE ZRQVProtocolImpl::DownloadCalibrationTable(int id, ZRQV_INSTALL_MODE mode,
                                                        ZRQV_SensorCalibrationTable* table) {
    std::vector<double> values(std::extent_v<decltype(ZRQV_SensorCalibrationTable::values)>, 0.0);
    const ZRQV_ERRCODE result = downloadCurve(id, zrqv::kCmdCalibrationTable, byteOf(mode), values,
                                              kPackets, 4, kMicroScale);
    // A table with holes would pass for a calibration; the caller's copy stays as it was.
    if (result == ZRQV_SUCCESS && table != nullptr) {
        std::copy(values.begin(), values.end(), table->values);
    }
    return result;
}

ZRQV_ERRCODE ZRQVProtocolImpl::DownloadDarkCalibrationTable(int id, int index, int selector,
                                                            ZRQV_DarkCalibrationTable* table) {
    if (indexAbove(index, kMaxDarkIndex)) {
        return OUT_OF_VALID_RANGE;
    }
    std::vector<double> values(std::extent_v<decltype(ZRQV_DarkCalibrationTable::values)>, 0.0);
    const ZRQV_ERRCODE result = downloadCurve(
        id, zrqv::kCmdDarkTable, byteOf(index) + byteOf(selector), values, kPackets, 2, 1.0);
    if (table != nullptr) {
        storeTruncated(values, table->values);
    }
    return result;
}

ZRQV_ERRCODE ZRQVProtocolImpl::UploadSpectrumMulCoeff(int id, int index,
                                                      ZRQV_SpectrumMulCoeff coefficients) {
    if (indexAbove(index, kMaxSpectrumMultiplierIndex)) {
        return OUT_OF_VALID_RANGE;
    }
    return uploadCurve(id, zrqv::kCmdSpectrumMultiplier, byteOf(index),
                       valuesOf(coefficients.values), kPackets, 2, 1.0);
}

ZRQV_ERRCODE ZRQVProtocolImpl::DownloadSpectrumMulCoeff(int id, int index,
                                                        ZRQV_SpectrumMulCoeff* coefficients) {
    if (indexAbove(index, kMaxSpectrumMultiplierIndex)) {
        return OUT_OF_VALID_RANGE;
    }
    std::vector<double> values(std::extent_v<decltype(ZRQV_SpectrumMulCoeff::values)>, 0.0);
    const ZRQV_ERRCODE result =
        downloadCurve(id, zrqv::kCmdSpectrumMultiplier, byteOf(index), values, kPackets, 2, 1.0);
    if (coefficients != nullptr) {
        storeTruncated(values, coefficients->values);
    }
    return result;
}

ZRQV_ERRCODE ZRQVProtocolImpl::UploadSpectrometerCalibrationTable(
    int id, ZRQV_SpectrometerCalibrationTable table) {
    return uploadCurve(id, zrqv::kCmdSpectrometerTable, {}, valuesOf(table.values), kPackets, 4,
                       kMicroScale);
}

ZRQV_ERRCODE ZRQVProtocolImpl::DownloadSpectrometerCalibrationTable(
    int id, ZRQV_SpectrometerCalibrationTable* table) {
    std::vector<double> values(std::extent_v<decltype(ZRQV_SpectrometerCalibrationTable::values)>,
                               0.0);
    const ZRQV_ERRCODE result =
        downloadCurve(id, zrqv::kCmdSpectrometerTable, {}, values, kPackets, 4, kMicroScale);
    if (table != nullptr) {
        storeTruncated(values, table->values);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Single-command entries

ZRQV_ERRCODE ZRQVProtocolImpl::UploadRefractiveTable(int id, int index,
                                                     ZRQV_RefractiveTable entry) {
    if (indexAbove(index, kMaxEntryIndex)) {
        return OUT_OF_VALID_RANGE;
    }
    // The name goes out as it lies in the record, all 32 bytes; the controller finds its end.
    const std::string payload =
        byteOf(index) + threeScaled(entry.coefficients) + std::string(entry.name, kNameBytes);
    return runCommand(id, zrqv::kCmdRefractiveEntry, zrqv::kFlagWrite, payload);
}

ZRQV_ERRCODE ZRQVProtocolImpl::DownloadRefractiveTable(int id, int index,
                                                       ZRQV_RefractiveTable* entry) {
    if (indexAbove(index, kMaxEntryIndex)) {
        return OUT_OF_VALID_RANGE;
    }
    return runCommand(id, zrqv::kCmdRefractiveEntry, zrqv::kFlagRead, byteOf(index),
                      [entry](const std::string& reply, ZRQV_DeviceConfig&) {
                          if (entry != nullptr) {
                              readRefractiveEntry(reply, *entry);
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::UploadPASCalibrationTable(int id, int index,
                                                         ZRQV_PASCalibrationTable entry) {
    if (indexAbove(index, kMaxEntryIndex)) {
        return OUT_OF_VALID_RANGE;
    }
    return runCommand(id, zrqv::kCmdPASEntry, zrqv::kFlagWrite,
                      byteOf(index) + threeScaled(entry.values));
}

ZRQV_ERRCODE ZRQVProtocolImpl::DownloadPASCalibrationTable(int id, int index,
                                                           ZRQV_PASCalibrationTable* entry) {
    if (indexAbove(index, kMaxEntryIndex)) {
        return OUT_OF_VALID_RANGE;
    }
    return runCommand(id, zrqv::kCmdPASEntry, zrqv::kFlagRead, byteOf(index),
                      [entry](const std::string& reply, ZRQV_DeviceConfig&) {
                          if (entry != nullptr) {
                              readThreeScaled(reply, entry->values);
                          }
                      });
}
