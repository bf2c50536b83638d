// Device configuration files and the factory restore.
//
// A configuration file is the signature followed by the all-parameters block exactly as the
// controller sent it (its two leading bytes included): no length, alignment or checksum, the
// block runs to the end of the file.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "ZRQVLogger.h"
#include "ZRQVPixelLimits.h"
#include "ZRQVProtocolImpl.h"

namespace {

constexpr std::string_view kConfigFileSignature{"KELVAROTHZRQV", 13};

// The largest block its count bytes can describe is about 266 KiB; a file is never read beyond
// this, so a wrong file cannot exhaust memory. Bytes after a block are ignored anyway.
constexpr std::size_t kMaxBlockBytes = std::size_t{1} << 20;

using FilePointer = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

FilePointer openFile(const char* path, const char* mode) {
    return FilePointer(std::fopen(path, mode), &std::fclose);
}

// Reads the block of a configuration file: -17 when the file cannot be opened, -19 when it is
// shorter than the signature or starts with anything else.
ZRQV_ERRCODE readConfigFile(const char* path, std::string& block) {
    if (path == nullptr) {
        return FILE_NOT_EXIST;
    }
    const FilePointer file = openFile(path, "rb");
    if (!file) {
        return FILE_NOT_EXIST;
    }
    char signature[kConfigFileSignature.size()];
    if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
        std::string_view(signature, sizeof signature) != kConfigFileSignature) {
        return FILE_FORMAT_INCORRECT;
    }
    block.clear();
    char buffer[4096];
    while (block.size() < kMaxBlockBytes) {
        const std::size_t read = std::fread(buffer, 1, sizeof buffer, file.get());
        if (read == 0) {
            break;
        }
        block.append(buffer, read);
    }
    if (block.size() > kMaxBlockBytes) {
        block.resize(kMaxBlockBytes);
    }
    return ZRQV_SUCCESS;
}

// Walks the block's layout, counted groups included, and tells whether every item up to the
// MATH signs is there. The parser reads what a short block lacks as 0; written to a controller,
// those zeros would switch the light off, stop every data channel and drop the baud rate.
bool blockIsComplete(std::string_view block) {
    std::size_t position = 2;  // two leading bytes
    bool complete = true;
    const auto skip = [&](std::size_t bytes) {
        if (complete && position + bytes <= block.size()) {
            position += bytes;
        } else {
            complete = false;
        }
    };
    const auto count = [&]() -> std::size_t {
        if (!complete || position >= block.size()) {
            complete = false;
            return 0;
        }
        return static_cast<unsigned char>(block[position++]);
    };
    skip(51);  // identity, unique id, install mode, network, baud rate, output mask
    const std::size_t analogGroups = count();
    for (std::size_t group = 0; group < analogGroups && complete; ++group) {
        skip(13);
        skip(4 * count());  // correction pairs
    }
    skip(12);            // time-domain sub-sampling, SYNC port and ticks
    skip(2 * count());   // digital hold times
    skip(1 + 27);        // unused byte, maps, temperature, filter, invalid-data hold
    skip(3 * count());   // statistics
    skip(19 * count());  // comparators
    skip(8);             // peak mode, detection, expected peaks
    skip(count());       // peak indexes
    skip(4 * count());   // peak windows
    skip(15);            // interval, light, exposure
    skip(5 * count());   // regions of interest
    skip(19);            // pixel type up to the MATH signs
    return complete;
}

// Analog map range of the factory set: serial-number characters 1 and 2, when both are decimal
// digits, read together as a two-digit hexadecimal sensor model.
double factoryAnalogRange(const char* serialNumber) {
    const char high = serialNumber[1];
    const char low = serialNumber[2];
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (!isDigit(high) || !isDigit(low)) {
        return 650;
    }
    switch ((high - '0') * 16 + (low - '0')) {
        case 0x21:
            return 5;
        case 0x22:
            return 15;
        case 0x23:
            return 40;
        case 0x24:
            return 100;
        case 0x25:
            return 250;
        case 0x26:
            return 650;
        case 0x27:
            return 50;
        default:
            return 2147;
    }
}

void applyFactorySet(ZRQV_DeviceConfig& c) {
    c.installMode = ZRQV_INSTALL_VERTICAL;
    c.baudRate = ZRQV_BAUD_115200;
    c.outputDataSelection = 0x0004;  // position 1 only
    const double range = factoryAnalogRange(c.versionInfo.serialNumber);
    c.analogOutputSetting = ZRQV_AnalogOutputSetting{
        ZRQV_STATE_OFF, ZRQV_ANALOG_0_10V, ZRQV_MAP_DISTANCE_1, -range, range, 0};
    c.timeDomainSampleSetting = ZRQV_TimeDomainSampleSetting{0, 1};
    c.syncPortResistanceEnable = ZRQV_STATE_OFF;
    c.syncPortMode = ZRQV_SYNC_PORT_UNUSED;
    // The valid level keeps the device's value.
    c.syncTriggerCountSetting.downSampling = 1;
    c.syncTriggerCountSetting.filterWidth = 0;
    c.digitalHoldTime[0] = 1;
    c.digitalHoldTime[1] = 1;
    // Distance 2 keeps its map.
    c.mapSetting[ZRQV_MAP_DISTANCE_1] = ZRQV_MapSetting{1.0, 0.0};
    c.mapSetting[ZRQV_MAP_THICKNESS] = ZRQV_MapSetting{1.0, 0.0};
    c.filterSetting = ZRQV_FilterSetting{0, 0, 0, 3};
    c.invalidDataHoldSetting = ZRQV_InvalidDataHoldSetting{5, 100};
    for (int channel = 0; channel < 2; ++channel) {
        c.statisticSetting[channel] = ZRQV_StatisticSetting{0, 0};
        c.statisticSoftwareEnable[channel] = ZRQV_STATE_OFF;
        c.comparerSetting[channel] = ZRQV_ComparerSetting{0, 0.0, 0.0, 0.0, 0.0};
        c.comparerEnable[channel] = ZRQV_ComparerEnableControl{2, 0};  // alarm above the upper
        c.npnOutputFunc[channel] = ZRQV_NPN_OUTPUT_UNUSED;
    }
    c.peakSelectionMode = ZRQV_PEAK_SELECT_MAXIMUM;
    c.peakDetection = ZRQV_PeakDetection{100, 200, 5};
    c.expectedPeakNum = 1;
    c.peakSelectionIndexCount = 2;
    c.peakSelectionIndex[0] = 1;
    c.peakSelectionIndex[1] = 2;
    c.peakSelectionWindowCount = 2;
    c.peakSelectionWindow[0] = ZRQV_PeakSelectionWindow{20, 1000};
    c.peakSelectionWindow[1] = ZRQV_PeakSelectionWindow{20, 1000};
    c.samplingInterval = static_cast<ZRQV_SAMPLING_INTERVAL>(defaultSamplingInterval(c.cmosModel));
    c.lightSourceState = ZRQV_STATE_ON;
    c.autoExposureTarget = 80.0;
    c.exposureSetting = ZRQV_ExposureSetting{1, 0.1, 28.0, 0.5, 100.0, 0.5};
    c.roiSetting[0] = ZRQV_ROISetting{0, 1024};
    c.pixelSubSamplingSetting[0].mode =
        static_cast<ZRQV_PIXEL_SUBSAMPLING>(defaultPixelSubSampling(c.cmosModel));
    c.saturateThresh = 3000;
    c.modbusSlaveAddr = 1;
    c.npnTriggerSetting = ZRQV_NPNTriggerSetting{0, 0, 1, 0};
    c.npnInputFunc = ZRQV_NPN_INPUT_UNUSED;
    c.syncTriggerSource = ZRQV_SYNC_TRIG_INTERNAL;
}

}  // namespace

ZRQV_ERRCODE ZRQVProtocolImpl::SaveDeviceConfigToFile(int id, const char* path) {
    if (path == nullptr) {
        return FILE_NOT_EXIST;
    }
    const ZRQV_ERRCODE read = GetAllDeviceParam(id);
    if (read != ZRQV_SUCCESS) {
        return read;
    }
    FilePointer file = openFile(path, "wb");
    if (!file) {
        const int error = errno;
        ZRQVLogger::instance().print("open file fail\n");
        errno = error;
        return FILE_OPEN_FAILED;
    }
    std::string block;
    {
        std::lock_guard guard(m_rawBlockMutex);
        const auto it = m_rawBlocks.find(id);
        if (it != m_rawBlocks.end()) {
            block = it->second;
        }
    }
    // A cut file would read back as a configuration the device never had, so a file that
    // cannot be written whole (full disk, I/O error at the close) is removed; a device given
    // as the path (/dev/full) is of course left alone.
    struct stat status {};
    const bool regular = ::fstat(::fileno(file.get()), &status) == 0 && S_ISREG(status.st_mode);
    bool written = std::fwrite(kConfigFileSignature.data(), 1, kConfigFileSignature.size(),
                               file.get()) == kConfigFileSignature.size() &&
                   std::fwrite(block.data(), 1, block.size(), file.get()) == block.size();
    int error = written ? 0 : errno;
    if (std::fclose(file.release()) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        if (regular) {
            std::remove(path);
        }
        ZRQVLogger::instance().print("write file fail\n");
        errno = error;
        return FILE_OPEN_FAILED;
    }
    return ZRQV_SUCCESS;
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetConfigStructFromFile(const char* path,
                                                       ZRQV_DeviceConfig& config) {
    std::string block;
    const ZRQV_ERRCODE read = readConfigFile(path, block);
    if (read != ZRQV_SUCCESS) {
        return read;
    }
    // A short or empty block is no error here: what it lacks reads as the parser says.
    transBytes2Config(block, config);
    return ZRQV_SUCCESS;
}

ZRQV_ERRCODE ZRQVProtocolImpl::ReadDeviceConfigFromFile(int id, const char* path,
                                                        bool saveToFlash) {
    std::string block;
    const ZRQV_ERRCODE read = readConfigFile(path, block);
    if (read != ZRQV_SUCCESS) {
        return read;
    }
    if (!blockIsComplete(block)) {
        return FILE_FORMAT_INCORRECT;
    }
    ZRQV_DeviceConfig config{};
    transBytes2Config(block, config);
    return sendAllCommand(id, config, saveToFlash);
}

ZRQV_ERRCODE ZRQVProtocolImpl::RestoreFactorySetting(int id, bool saveToFlash) {
    // Everything the factory set does not name keeps the device's cached value.
    ZRQV_DeviceConfig config = GetDeviceConfig(id);
    applyFactorySet(config);
    return sendAllCommand(id, config, saveToFlash);
}
