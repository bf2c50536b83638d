/*
 * Parses the program's arguments in two stages. A loop first checks each value and collects it in
 * local lists or fault entries; after the last argument the lists are expanded into one
 * configuration per controller, so the order of flags such as --devices and --cmos does not
 * matter. Small converters report bad text by returning false, and the first error stops parsing
 * with its message kept in m_error. Device id 0 stands for all controllers in the fault and device
 * lists.
 */
#include "zrqvsim/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "zrqvsim/StreamGenerator.h"

namespace zrqvsim {
namespace {

// Keeps empty parts, so callers can reject them: "1,,2" gives three parts. Empty text gives no
// parts at all.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator)) {
        parts.push_back(part);
    }
    // getline reports no empty part after a final separator, so it is added here: "1,2," becomes
    // "1", "2" and "", and the list flags then fail on the empty item.
    if (!text.empty() && text.back() == separator) {
        parts.emplace_back();
    }
    return parts;
}

// Decimal, or hexadecimal with 0x.
bool toNumber(const std::string& text, long long& value) {
    // Returning early also keeps the text[0] test below on an existing character.
    if (text.empty()) {
        return false;
    }
    int base = 10;
    std::size_t start = 0;
    bool negative = false;
    if (text[0] == '-') {
        negative = true;
        start = 1;
    }
    // from_chars does not accept a 0x prefix, so it is skipped by hand, after the sign: "-0x10" is
    // read as 10 in base 16 and becomes -16. A bare "0x" is too short for this branch, is parsed
    // as decimal, and fails because the x is left over.
    if (text.size() > start + 2 && text[start] == '0' &&
        (text[start + 1] == 'x' || text[start + 1] == 'X')) {
        base = 16;
        start += 2;
    }
    long long parsed = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data() + start, end, parsed, base);
    // The pointer check rejects trailing characters such as "12ms", which from_chars would
    // otherwise accept as 12. A number too large for long long is reported through ec.
    if (result.ec != std::errc() || result.ptr != end) {
        return false;
    }
    value = negative ? -parsed : parsed;
    return true;
}

// The range is inclusive and is tested on the wide value before narrowing, so min and max must
// themselves fit an int. On failure value keeps what it held, which matters to callers that reuse
// one variable for several items.
bool toInt(const std::string& text, int& value, long long min, long long max) {
    long long parsed = 0;
    if (!toNumber(text, parsed) || parsed < min || parsed > max) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

// Two digits make one byte, without separators or a prefix: "0AFF" gives the bytes 0A FF. Empty
// text succeeds with no bytes. On a bad digit bytes may already hold the pairs before it, so the
// result counts only when true is returned.
bool toHexBytes(const std::string& text, std::string& bytes) {
    if (text.size() % 2 != 0) {
        return false;
    }
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        const auto result = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        // A pair such as "1g" parses as 1 and stops early; comparing the end pointer is what
        // rejects it.
        if (result.ec != std::errc() || result.ptr != text.data() + i + 2) {
            return false;
        }
        bytes.push_back(static_cast<char>(value));
    }
    return true;
}

// The word "all" is the one way to get id 0. A typed 0 is refused, so a numeric argument cannot
// select all controllers by accident.
bool toDevice(const std::string& text, int& id) {
    if (text == "all") {
        id = 0;
        return true;
    }
    return toInt(text, id, -2147483647LL, 2147483647LL) && id != 0;
}

// Needs exactly four decimal or 0x numbers of 0..255. Components are stored as they are checked,
// so version may be partly written when false is returned.
bool toVersion(const std::string& text, std::array<std::uint8_t, 4>& version) {
    const auto parts = split(text, '.');
    if (parts.size() != 4) {
        return false;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        int value = 0;
        if (!toInt(parts[i], value, 0, 255)) {
            return false;
        }
        version[i] = static_cast<std::uint8_t>(value);
    }
    return true;
}

// Gives the value for a controller position, repeating the last one: with "2,4" the positions 0,
// 1, 2 get 2, 4, 4. An empty list gives the fallback. The result is a reference that may point to
// a temporary fallback, so callers must copy it within the same statement.
template <typename T>
const T& pick(const std::vector<T>& values, std::size_t index, const T& fallback) {
    if (values.empty()) {
        return fallback;
    }
    return values[std::min(index, values.size() - 1)];
}

}  // namespace

// The limits quoted in this text are checked separately in the parsing code, for example 8..30 for
// --interval, so a changed range has to be changed in both places and in the error message.
std::string CommandLine::usage() {
    return R"(usage: zrqv-sim [flags]
Stands in for the controllers: each controller answers on 127.0.K.N:8001 (N from 2), a
listener on 127.0.K.255:8001 hands broadcasts to all of them. The SDK binds 127.0.K.1.
Runs until interrupted (Ctrl-C, SIGTERM).

  --network K|auto          simulator network 127.0.K.0/24 (default 0); auto picks a free K
  --devices N               number of UDP controllers (default 1)
  --first-id ID             device id of the first controller, the others count up (default 1)
  --serial COM[:ID]         add a controller on a pseudo-terminal registered as COM number COM
                            (ZRQV_COM<COM>); repeatable
  --meter COM[:ID]          add a bench multimeter on a pseudo-terminal registered as COM number
                            COM, reading the analog output of controller ID (default the first);
                            it answers "MEAS?" in the functions "VDC", "ADC" and "OHMS"
  --cmos LIST               detector (CMOS) model per controller, comma-separated; the last value
                            repeats (default 0)
  --firmware LIST           software version per controller, a.b.c.d, comma-separated (default
                            1.1.2.13; the SDK reads it as firmware 0.b.c.d)
  --interval LIST           sampling-interval code 8..30 per controller (default 15, or 21 for
                            CMOS models 2 and 4)
  --mask HEX                output-data mask of every controller (default 0x0006)
  --first-sample-number N   sample number of every controller's first streamed sample,
                            0..1073741823 (default 0); a restart counts from 0 again
  --serial-number LIST      serial number per controller (default Z212401 and the id)
  --samples-per-frame N     samples per data frame (default: as many as fit 2048 bytes)
  --flash-delay MS          delay of the flash-store reply (default 100)
  --dark-delay MS           delay of the dark-calibration reply (default 100)
  --fault DEV:CODE[/r|/w]:SPEC
                            fault for the replies to one command of controller DEV (an id, or
                            all); CODE like 0x0D00; /r or /w limits it to reads or writes. SPEC
                            is a comma list of:
                              ignore          the request has no effect, no reply
                              drop            the request takes effect, no reply
                              refuse          the request has no effect, refused (status 2
                                              unless status=N is given)
                              status=N        reply status byte N (for example 2, 0x12)
                              delay=MS        reply sent MS later
                              truncate=N      reply payload cut to N bytes
                              code=CODE       reply carries another command code
                              id=N            reply carries another device id
                              duplicate=N     N extra copies of the reply
                              gap=MS          each copy MS after the previous one
                              merge           all reply frames in one datagram
                              split=N         first reply datagram cut in two at byte N
                              garbage=HEX     these bytes sent in front of the reply
                              drop-frame=N    frame N of a multi-frame reply (pixel packets)
                                              left out
                              times=N         only for the next N requests
  --silent DEV              controller DEV sends nothing (no replies, no heartbeat, no data)
  --keep-link DEV           controller DEV keeps a link switched on with the heartbeat switch
                            set when its host falls silent (by default it ends the link and its
                            data output after 2400 ms without a frame from the host)
  --no-crc DEV              controller DEV leaves the two trailing bytes of its frames 00 00
                            instead of their CRC-16, as some firmware does
  --sample-gap DEV:EVERY:SKIP
                            every EVERY samples the sample number jumps SKIP further (-1 repeats)
  --stream-split DEV:CUT    every data datagram cut in two at byte CUT
  --stream-merge DEV:N      N data frames per datagram
  --stream-garbage DEV:EVERY:HEX
                            every EVERY data datagrams start with these bytes
  --help                    this text
)";
}

// Returns false so that a parser can store the message and leave in one statement.
bool CommandLine::fail(const std::string& message) {
    m_error = message;
    return false;
}

// Reads one --fault argument into a local entry, which joins m_faults only after the whole text
// has passed. Repeated flags add separate entries in command-line order, even for the same device
// and command.
bool CommandLine::parseFault(const std::string& text) {
    const auto parts = split(text, ':');
    if (parts.size() != 3) {
        return fail("--fault wants DEV:CODE[/r|/w]:SPEC, got " + text);
    }
    FaultFlag entry;
    if (!toDevice(parts[0], entry.deviceId)) {
        return fail("--fault: bad device " + parts[0]);
    }
    std::string code = parts[1];
    // The slash must be the second character from the end: "0x0D00/r" has it at index 6, and
    // cutting two characters leaves "0x0D00" for the number parser. Without a suffix the entry
    // keeps flag -1, which covers reads and writes.
    if (code.size() > 2 && code[code.size() - 2] == '/') {
        const char direction = code.back();
        if (direction != 'r' && direction != 'w') {
            return fail("--fault: the flag is /r or /w");
        }
        entry.flag = direction == 'r' ? 0x00 : 0x10;
        code.resize(code.size() - 2);
    }
    // Scratch variable for the code and for the items below whose field is not an int; the other
    // items are parsed straight into their field.
    int value = 0;
    if (!toInt(code, value, 0, 0xFFFF)) {
        return fail("--fault: bad command code " + parts[1]);
    }
    entry.code = static_cast<std::uint16_t>(value);
    CommandFault& f = entry.fault;
    // Items of one SPEC add up in a single fault: "status=2,delay=500" sets both the status and
    // the delay. If a kind is repeated, the later value replaces the earlier one.
    for (const std::string& item : split(parts[2], ',')) {
        const auto equals = item.find('=');
        // Without an equals sign the position is npos and substr returns the whole item, so "drop"
        // is its own kind with an empty argument. Kinds that need a number then fail in toInt.
        const std::string kind = item.substr(0, equals);
        const std::string argument = equals == std::string::npos ? "" : item.substr(equals + 1);
        bool ok = true;
        if (kind == "ignore") {
            f.ignore = true;
        } else if (kind == "drop") {
            f.drop = true;
        } else if (kind == "refuse") {
            f.refuse = true;
        } else if (kind == "merge") {
            f.merge = true;
        } else if (kind == "status") {
            ok = toInt(argument, value, 0, 255);
            // The assignment runs even when the conversion failed. That does no harm, because ok
            // is tested after the chain and the local entry is then discarded; the other items
            // that go through value work the same way.
            f.status = static_cast<std::uint8_t>(value);
        } else if (kind == "delay") {
            ok = toInt(argument, f.delayMs, 0, 600000);
        } else if (kind == "truncate") {
            ok = toInt(argument, value, 0, 65535);
            f.truncateTo = static_cast<std::size_t>(value);
        } else if (kind == "code") {
            ok = toInt(argument, value, 0, 0xFFFF);
            f.replyCode = static_cast<std::uint16_t>(value);
        } else if (kind == "id") {
            ok = toInt(argument, value, -2147483647LL - 1, 2147483647LL);
            f.replyId = value;
        } else if (kind == "duplicate") {
            ok = toInt(argument, f.duplicates, 0, 100);
        } else if (kind == "gap") {
            ok = toInt(argument, f.duplicateGapMs, 0, 600000);
        } else if (kind == "split") {
            // The lower limit of 1 keeps at least one byte in front of the cut.
            ok = toInt(argument, value, 1, 65535);
            f.splitAt = static_cast<std::size_t>(value);
        } else if (kind == "garbage") {
            ok = toHexBytes(argument, f.garbage);
        } else if (kind == "drop-frame") {
            ok = toInt(argument, f.dropFrameIndex, 0, 255);
        } else if (kind == "times") {
            ok = toInt(argument, f.times, 1, 1000000);
        } else {
            // An empty item, as left by a trailing comma in "drop,", also ends here.
            return fail("--fault: unknown kind " + kind);
        }
        if (!ok) {
            return fail("--fault: bad value in " + item);
        }
    }
    m_faults.push_back(entry);
    return true;
}

// Handles the four stream flags, which share the DEV prefix. Unlike command faults, entries for
// the same device are merged, so a device id occurs at most once in m_streamFaults.
bool CommandLine::parseStreamFault(const std::string& flag, const std::string& text) {
    const auto parts = split(text, ':');
    StreamFaultFlag entry;
    // The count includes the device: "1:100:5" has three parts, while the split and merge flags
    // take two, such as "1:700". Checking it first makes the indexing of parts below valid.
    const std::size_t wanted = (flag == "--sample-gap" || flag == "--stream-garbage") ? 3 : 2;
    if (parts.size() != wanted || !toDevice(parts[0], entry.deviceId)) {
        return fail(flag + ": bad argument " + text);
    }
    int value = 0;
    bool ok = true;
    if (flag == "--sample-gap") {
        // A skip of -1 is allowed besides positive jumps, and makes the sample number repeat.
        ok = toInt(parts[1], value, 1, 1000000000) &&
             toInt(parts[2], entry.fault.gapSkip, -1, 1000000);
        entry.fault.gapEvery = static_cast<std::uint32_t>(value);
    } else if (flag == "--stream-split") {
        ok = toInt(parts[1], value, 1, 65535);
        entry.fault.splitAt = static_cast<std::size_t>(value);
    } else if (flag == "--stream-merge") {
        ok = toInt(parts[1], entry.fault.framesPerDatagram, 1, 64);
    } else {
        ok = toInt(parts[1], value, 1, 1000000000) && toHexBytes(parts[2], entry.fault.garbage);
        entry.fault.garbageEvery = static_cast<std::uint32_t>(value);
    }
    if (!ok) {
        return fail(flag + ": bad argument " + text);
    }
    // Several stream flags for one device add up.
    for (StreamFaultFlag& existing : m_streamFaults) {
        // Ids are compared literally, so an entry for all devices (0) and one for device 1 stay
        // separate here.
        if (existing.deviceId == entry.deviceId) {
            StreamFault& f = existing.fault;
            // Only the fields of the current flag are copied. The rest of entry.fault still holds
            // defaults, and copying the whole struct would erase what earlier flags set for this
            // device.
            if (flag == "--sample-gap") {
                f.gapEvery = entry.fault.gapEvery;
                f.gapSkip = entry.fault.gapSkip;
            } else if (flag == "--stream-split") {
                f.splitAt = entry.fault.splitAt;
            } else if (flag == "--stream-merge") {
                f.framesPerDatagram = entry.fault.framesPerDatagram;
            } else {
                f.garbageEvery = entry.fault.garbageEvery;
                f.garbage = entry.fault.garbage;
            }
            return true;
        }
    }
    m_streamFaults.push_back(entry);
    return true;
}

// Results are appended to the members, so an object is meant for a single parse. On false the
// options may be partly filled and only error() is meaningful.
bool CommandLine::parse(int argc, char** argv) {
    int devices = 1;
    int firstId = 1;
    std::vector<int> cmos;
    std::vector<std::array<std::uint8_t, 4>> firmware;
    std::vector<int> intervals;
    std::vector<std::string> serialNumbers;
    std::vector<std::pair<int, int>> serial;  // COM, id (0: next)
    std::vector<std::pair<int, int>> meters;  // COM, controller id (0: the first)
    std::uint16_t mask = 0x0006;
    std::uint32_t firstSampleNumber = 0;
    ControllerSettings settings;

    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // Help ends parsing at once with true, before any configuration is built, so the caller
        // has to look at helpRequested() before using the options. Wrong arguments after it go
        // unnoticed, while an error before it still wins.
        if (flag == "--help" || flag == "-h") {
            m_help = true;
            return true;
        }
        // The remaining flags take exactly one value, so a flag in last place is an error whether
        // it is known or not.
        if (i + 1 >= argc) {
            return fail("unknown flag or missing value: " + flag);
        }
        // The value is consumed without looking at it: a following "--help" would be taken as the
        // value of this flag. Advancing i here makes the loop continue behind it.
        const std::string value = argv[++i];
        int number = 0;
        if (flag == "--network") {
            if (value == "auto") {
                m_options.network = Simulator::kAutoNetwork;
            } else if (toInt(value, number, 0, 255)) {
                m_options.network = number;
            } else {
                return fail("--network wants 0..255 or auto");
            }
        } else if (flag == "--devices") {
            // Hosts count from 127.0.K.2 and .255 is the broadcast listener, so .2 to .254 leave
            // room for 253 controllers. Zero is allowed for a setup with serial controllers only.
            if (!toInt(value, devices, 0, 253)) {
                return fail("--devices wants 0..253");
            }
        } else if (flag == "--first-id") {
            if (!toInt(value, firstId, 1, 2147483647LL)) {
                return fail("--first-id wants a positive id");
            }
        } else if (flag == "--serial") {
            const auto parts = split(value, ':');
            int com = 0;
            int id = 0;
            // The order of the tests matters: parts[0] is read only after the size check. With "5"
            // the id stays 0, which marks it as not given; a typed id must be at least 1, so the
            // two cannot be confused.
            if (parts.empty() || parts.size() > 2 || !toInt(parts[0], com, 1, 255) ||
                (parts.size() == 2 && !toInt(parts[1], id, 1, 2147483647LL))) {
                return fail("--serial wants COM[:ID]");
            }
            serial.emplace_back(com, id);
        } else if (flag == "--meter") {
            const auto parts = split(value, ':');
            int com = 0;
            int id = 0;
            if (parts.empty() || parts.size() > 2 || !toInt(parts[0], com, 1, 255) ||
                (parts.size() == 2 && !toInt(parts[1], id, 1, 2147483647LL))) {
                return fail("--meter wants COM[:ID]");
            }
            meters.emplace_back(com, id);
        } else if (flag == "--cmos") {
            // Items are appended, so "--cmos 2 --cmos 4" has the same effect as "--cmos 2,4". The
            // other per-controller lists behave alike.
            for (const std::string& item : split(value, ',')) {
                if (!toInt(item, number, 0, 255)) {
                    return fail("--cmos wants model codes");
                }
                cmos.push_back(number);
            }
        } else if (flag == "--firmware") {
            for (const std::string& item : split(value, ',')) {
                std::array<std::uint8_t, 4> version{};
                if (!toVersion(item, version)) {
                    return fail("--firmware wants a.b.c.d");
                }
                firmware.push_back(version);
            }
        } else if (flag == "--interval") {
            for (const std::string& item : split(value, ',')) {
                if (!toInt(item, number, 8, 30)) {
                    return fail("--interval wants codes 8..30");
                }
                intervals.push_back(number);
            }
        } else if (flag == "--serial-number") {
            for (const std::string& item : split(value, ',')) {
                if (item.empty() || item.size() > 19) {
                    return fail("--serial-number wants 1 to 19 characters each");
                }
                serialNumbers.push_back(item);
            }
        } else if (flag == "--mask") {
            if (!toInt(value, number, 0, 0xFFFF)) {
                return fail("--mask wants a 16-bit mask");
            }
            mask = static_cast<std::uint16_t>(number);
        } else if (flag == "--first-sample-number") {
            // The upper limit comes from the stream generator's mask, while the message spells the
            // number out; the two have to agree.
            if (!toInt(value, number, 0, StreamGenerator::kSampleNumberMask)) {
                return fail("--first-sample-number wants 0..1073741823");
            }
            firstSampleNumber = static_cast<std::uint32_t>(number);
        } else if (flag == "--samples-per-frame") {
            if (!toInt(value, settings.samplesPerFrame, 1, 65535)) {
                return fail("--samples-per-frame wants a positive number");
            }
        } else if (flag == "--flash-delay") {
            if (!toInt(value, settings.flashStoreDelayMs, 0, 600000)) {
                return fail("--flash-delay wants milliseconds");
            }
        } else if (flag == "--dark-delay") {
            if (!toInt(value, settings.darkCalibrationDelayMs, 0, 600000)) {
                return fail("--dark-delay wants milliseconds");
            }
        } else if (flag == "--fault") {
            // parseFault has already stored its message, so false is passed on without calling
            // fail again.
            if (!parseFault(value)) {
                return false;
            }
        } else if (flag == "--silent") {
            if (!toDevice(value, number)) {
                return fail("--silent wants a device id or all");
            }
            // Ids in this list and the two below are not compared with the configured controllers
            // here.
            m_silent.push_back(number);
        } else if (flag == "--keep-link") {
            if (!toDevice(value, number)) {
                return fail("--keep-link wants a device id or all");
            }
            m_keepLink.push_back(number);
        } else if (flag == "--no-crc") {
            if (!toDevice(value, number)) {
                return fail("--no-crc wants a device id or all");
            }
            m_noCrc.push_back(number);
        } else if (flag == "--sample-gap" || flag == "--stream-split" || flag == "--stream-merge" ||
                   flag == "--stream-garbage") {
            if (!parseStreamFault(flag, value)) {
                return false;
            }
        } else {
            return fail("unknown flag: " + flag);
        }
    }

    // Builds the configuration for one controller from the collected lists. It captures them by
    // reference and must run after the argument loop. Position selects the list item and is
    // independent of the id; mask, first sample number and settings are the same for all
    // controllers.
    const auto makeConfig = [&](std::size_t position, int id) {
        ControllerConfig config;
        config.deviceId = id;
        config.cmosModel = pick(cmos, position, 0);
        // With no --firmware the fallback is the config's own default version, so the assignment
        // leaves it unchanged.
        config.softwareVersion = pick(firmware, position, config.softwareVersion);
        // The fallback 0 lies outside the accepted codes 8..30, so it cannot be mistaken for an
        // interval given on the command line.
        config.samplingInterval = pick(intervals, position, 0);
        config.serialNumber = pick(serialNumbers, position, std::string());
        config.outputMask = mask;
        config.firstSampleNumber = firstSampleNumber;
        config.settings = settings;
        return config;
    };
    // This count and the number of entries in configs are kept equal by the loop below.
    m_options.controllers = devices;
    for (int i = 0; i < devices; ++i) {
        m_options.configs.push_back(makeConfig(static_cast<std::size_t>(i), firstId + i));
    }
    // Serial controllers without an id continue after the UDP ones: --first-id 10 with three
    // devices uses 10 to 12, so the first such serial controller gets 13. An explicit id does not
    // advance the counter.
    int nextId = firstId + devices;
    for (std::size_t i = 0; i < serial.size(); ++i) {
        SerialControllerOptions options;
        const int id = serial[i].second != 0 ? serial[i].second : nextId++;
        options.comNumber = serial[i].first;
        // List positions also continue after the UDP controllers. With two devices and "--cmos
        // 1,2,4" the first serial controller has position 2 and gets model 4.
        options.config = makeConfig(static_cast<std::size_t>(devices) + i, id);
        m_options.serial.push_back(options);
    }
    for (const auto& [com, id] : meters) {
        SimMeterOptions options;
        options.comNumber = com;
        // Meters are resolved last because they may refer to serial controllers. The ids are
        // gathered in the order UDP, then serial, and the index in this list is what the meter
        // stores.
        std::vector<int> ids;
        for (const ControllerConfig& config : m_options.configs) {
            ids.push_back(config.deviceId);
        }
        for (const SerialControllerOptions& serialOptions : m_options.serial) {
            ids.push_back(serialOptions.config.deviceId);
        }
        const auto found = std::find(ids.begin(), ids.end(), id);
        // The empty check covers a meter with the default id when there is no controller at all,
        // as with --devices 0 and no --serial.
        if (ids.empty() || (id != 0 && found == ids.end())) {
            return fail("--meter: no controller with id " + std::to_string(id));
        }
        // Id 0 is not searched for successfully, so it is mapped to index 0 before found is used.
        // With UDP ids 1 and 2 and a serial controller 3, "--meter 7:3" gives index 2.
        options.controller = id == 0 ? 0 : static_cast<std::size_t>(found - ids.begin());
        m_options.meters.push_back(options);
    }
    return true;
}

}  // namespace zrqvsim
