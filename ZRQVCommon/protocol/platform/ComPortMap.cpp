/*
 * Translates between port numbers and Linux device paths in both directions. A number is looked up
 * in the environment first, then in the ini file, then in a fixed numbering of three device
 * families; the way back searches the merged table of the first two before it falls back to the
 * families. Nothing is kept between calls: the environment and the file are read again each time,
 * so a changed setting counts from the next call on.
 */
#include "ComPortMap.h"

#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <string_view>

// POSIX names no header that declares environ, so the program declares it itself.
extern char** environ;

namespace {

// Port number n of a family is the device prefix followed by n - firstNumber, so 34 is
// /dev/ttyUSB1.
struct FixedFamily {
    const char* prefix;
    int firstNumber;
    int count;  // 0: unbounded
};

// Windows numbers its ports from 1; 32 numbers per family keeps the three families apart.
constexpr FixedFamily kFixedFamilies[] = {
    {"/dev/ttyS", 1, 32},
    {"/dev/ttyUSB", 33, 32},
    {"/dev/ttyACM", 65, 0},
};

// The result points into the caller's text and is valid only as long as that text is.
std::string_view trimmed(std::string_view text) {
    // The cast matters: isspace is undefined for a negative char, which a byte above 127 can be.
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A positive decimal number filling the whole text, else -1.
int parsePositive(std::string_view digits) {
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) != 0;
        })) {
        return -1;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A number too large for int comes back as an error, and 0 is refused; leading zeros pass, so
    // "007" gives 7.
    if (error != std::errc() || end != digits.data() + digits.size() || value < 1) {
        return -1;
    }
    return value;
}

// "COM<n>" in any letter case.
int parseComKey(std::string_view key) {
    // The shortest key has four characters, as "COM1"; the test also keeps key[i] below in range.
    if (key.size() < 4) {
        return -1;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(key[i])) != "COM"[i]) {
            return -1;
        }
    }
    return parsePositive(key.substr(3));
}

// The [ports] section of the ini file; a missing file is an empty table.
std::map<int, std::string> iniPorts() {
    std::map<int, std::string> ports;
    std::ifstream file(ComPortMap::kIniFile);
    std::string line;
    bool inPorts = false;
    while (std::getline(file, line)) {
        // Trimming also drops the '\r' that getline leaves on lines with Windows endings. The view
        // is good until the next getline.
        const std::string_view text = trimmed(line);
        if (text.empty() || text.front() == ';' || text.front() == '#') {
            continue;
        }
        if (text.front() == '[') {
            // Without a closing bracket the rest of the line is the name. "[ Ports ]" has close =
            // 8, takes the seven characters between, and ends as "ports".
            const std::size_t close = text.find(']');
            std::string section(trimmed(text.substr(
                1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
            std::transform(section.begin(), section.end(), section.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            inPorts = section == "ports";
            continue;
        }
        // The first '=' splits the line, so a path may itself contain one.
        const std::size_t equals = text.find('=');
        if (!inPorts || equals == std::string_view::npos) {
            continue;
        }
        const int number = parseComKey(trimmed(text.substr(0, equals)));
        const std::string_view path = trimmed(text.substr(equals + 1));
        if (number > 0 && !path.empty()) {
            // A later line for the same number replaces the earlier one.
            ports[number] = std::string(path);
        }
    }
    return ports;
}

// Every ZRQV_COM<n> variable with a non-empty value.
std::map<int, std::string> environmentPorts() {
    std::map<int, std::string> ports;
    const std::string_view prefix = ComPortMap::kEnvironmentPrefix;
    // The array ends with a null entry, and environ itself may be null once the environment has
    // been cleared.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos || text.substr(0, prefix.size()) != prefix) {
            continue;
        }
        const int number = parsePositive(text.substr(prefix.size(), equals - prefix.size()));
        if (number > 0 && equals + 1 < text.size()) {
            ports[number] = std::string(text.substr(equals + 1));
        }
    }
    return ports;
}

// The environment overrides the ini file number by number.
std::map<int, std::string> configuredTable() {
    std::map<int, std::string> table = iniPorts();
    for (auto& [number, path] : environmentPorts()) {
        table[number] = std::move(path);
    }
    return table;
}

std::string fixedPath(int portNumber) {
    for (const FixedFamily& family : kFixedFamilies) {
        const int index = portNumber - family.firstNumber;
        // Number 40 has index 39 in the first family, past its 32, then index 7 in the second:
        // /dev/ttyUSB7. The last family is unbounded and takes everything from 65 up.
        if (index >= 0 && (family.count == 0 || index < family.count)) {
            return family.prefix + std::to_string(index);
        }
    }
    return {};
}

// The inverse of fixedPath: /dev/ttyUSB5 gives 33 + 5 = 38, and a path outside the families gives
// -1.
int fixedNumber(std::string_view path) {
    for (const FixedFamily& family : kFixedFamilies) {
        const std::string_view prefix = family.prefix;
        if (path.substr(0, prefix.size()) != prefix) {
            continue;
        }
        const std::string_view digits = path.substr(prefix.size());
        // "0" is a valid index; parsePositive refuses it, so read it apart.
        int index = digits == "0" ? 0 : parsePositive(digits);
        // "/dev/ttyS01" is another file than "/dev/ttyS1", though parsePositive reads both as 1.
        if (index < 0 || (digits.size() > 1 && digits.front() == '0')) {
            continue;
        }
        // /dev/ttyS32 would get 33, which belongs to /dev/ttyUSB0.
        if (family.count != 0 && index >= family.count) {
            continue;
        }
        // Compared by subtraction, because the sum itself could overflow.
        if (index > INT_MAX - family.firstNumber) {
            continue;
        }
        return family.firstNumber + index;
    }
    return -1;
}

// Two names of one device: the same text, or the same file after resolving links.
bool samePath(const std::string& a, const std::string& b) {
    if (a == b) {
        return true;
    }
    char resolvedA[PATH_MAX];
    char resolvedB[PATH_MAX];
    // realpath fails for a path that does not exist, so an absent device matches by its text
    // alone.
    return realpath(a.c_str(), resolvedA) != nullptr && realpath(b.c_str(), resolvedB) != nullptr &&
           std::strcmp(resolvedA, resolvedB) == 0;
}

}  // namespace

std::string ComPortMap::devicePath(int portNumber) {
    if (portNumber < 1) {
        return {};
    }
    const std::string variable = kEnvironmentPrefix + std::to_string(portNumber);
    // An empty variable counts as unset and leaves the choice to the ini file.
    if (const char* value = std::getenv(variable.c_str()); value != nullptr && *value != '\0') {
        return value;
    }
    const std::map<int, std::string> ini = iniPorts();
    if (const auto it = ini.find(portNumber); it != ini.end()) {
        return it->second;
    }
    return fixedPath(portNumber);
}

int ComPortMap::portNumber(const std::string& devicePath) {
    if (devicePath.empty()) {
        return -1;
    }
    const std::map<int, std::string> table = configuredTable();
    // Exact text is tried on the whole table before links are resolved. With 2 set to a link to
    // /dev/ttyUSB0 and 5 set to /dev/ttyUSB0 itself, that path gives 5. Among equals the lowest
    // number wins, as the map is sorted.
    for (const auto& [number, path] : table) {
        if (path == devicePath) {
            return number;
        }
    }
    for (const auto& [number, path] : table) {
        if (samePath(path, devicePath)) {
            return number;
        }
    }
    const int number = fixedNumber(devicePath);
    // A number in the table already stands for its configured path. If 33 is set to another
    // device, /dev/ttyUSB0 has no number, since devicePath(33) would not lead back to it.
    if (number > 0 && table.find(number) == table.end()) {
        return number;
    }
    return -1;
}

// Ascending and without duplicates, as the map's keys are; numbers that only the fixed families
// cover are not listed.
std::vector<int> ComPortMap::configuredPorts() {
    std::vector<int> numbers;
    for (const auto& entry : configuredTable()) {
        numbers.push_back(entry.first);
    }
    return numbers;
}
