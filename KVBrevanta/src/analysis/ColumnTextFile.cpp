/*
 * Writes columns as comma-separated lines and parses separated lines back into columns. Numeric
 * columns are turned into text by a ValueFormatter and then take the same path as string columns:
 * the parent folder is made, whole rows are gathered in a block, and a WholeLineFile receives the
 * blocks. Reading splits each line and appends every part it keeps to the column of the same
 * position.
 */
#include "ColumnTextFile.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "WholeLineFile.h"

namespace {

// Creates the folder of path with all missing parents unless the file already exists. A
// failure shows when the file is opened.
void makeParentFolder(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::exists(path, error)) {
        return;
    }
    // A bare file name has no parent path, so the path is made absolute first. The error_code
    // overloads report failures without throwing.
    const std::filesystem::path folder = std::filesystem::absolute(path, error).parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
    }
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The whole field as a number, surrounding white space allowed; anything else reads as 0.
double parseNumber(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    // from_chars accepts no leading plus sign, so one is removed. "+-5" keeps its plus and
    // therefore reads as 0, not as -5.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') {
        text.remove_prefix(1);
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check rejects trailing text: "12abc" parses as 12 but stops early, so it reads as 0.
    // Out-of-range numbers also give 0.
    if (error != std::errc() || end != text.data() + text.size()) {
        return 0.0;
    }
    return value;
}

}  // namespace

bool writeColumnsToTextFile(const std::vector<std::vector<double>>& columns,
                            const std::filesystem::path& path, const ValueFormatter& formatter,
                            TextFileOutcome* outcome) {
    if (!formatter) {
        return false;
    }
    std::vector<std::vector<std::string>> texts;
    texts.reserve(columns.size());
    for (const std::vector<double>& column : columns) {
        std::vector<std::string>& text = texts.emplace_back();
        text.reserve(column.size());
        for (double value : column) {
            text.push_back(formatter(value));
        }
    }
    return writeStringColumnsToTextFile(texts, path, outcome);
}

bool writeStringColumnsToTextFile(const std::vector<std::vector<std::string>>& columns,
                                  const std::filesystem::path& path, TextFileOutcome* outcome) {
    // This return leaves outcome as the caller passed it.
    if (columns.empty()) {
        return false;
    }
    makeParentFolder(path);
    WholeLineFile file;
    const bool opened = file.open(path.string(), WholeLineFile::OpenMode::Replace);
    bool written = opened;
    std::size_t rows = columns.front().size();
    for (const std::vector<std::string>& column : columns) {
        rows = std::min(rows, column.size());
    }
    // Lines go out in blocks; the file keeps count of the whole ones.
    constexpr std::size_t kBlockSize = 64 * 1024;
    std::string block;
    for (std::size_t i = 0; i < rows && written; ++i) {
        for (std::size_t j = 0; j < columns.size(); ++j) {
            block += columns[j][i];
            block += j + 1 == columns.size() ? '\n' : ',';
        }
        // Checked only after a complete row, so each block ends in a newline and may exceed the
        // limit by part of a row.
        if (block.size() >= kBlockSize) {
            written = file.write(block);
            block.clear();
        }
    }
    if (written && !block.empty()) {
        written = file.write(block);
    }
    // close stands on the left of && so that it runs even after a failed write; outcome is filled
    // afterwards and so covers the close too.
    written = file.close() && written;
    if (outcome != nullptr) {
        outcome->opened = opened;
        outcome->error = file.error();
        outcome->rows = file.lines();
    }
    return written;
}

ValueFormatter fixedFormatter(int precision) {
    if (precision < 0) {
        precision = 6;
    }
    return [precision](double value) {
        // The largest double has 309 integer digits; sign, point and digits fit in the rest.
        std::string text(320 + static_cast<std::size_t>(precision), '\0');
        const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value,
                                                std::chars_format::fixed, precision);
        if (error != std::errc()) {
            return std::string();
        }
        // to_chars writes no terminator; end marks the length. For 0.5 with precision 2 the text
        // shrinks from 322 characters to the four of "0.50".
        text.resize(static_cast<std::size_t>(end - text.data()));
        return text;
    };
}

void readColumnsFromTextFile(const std::filesystem::path& path, const std::string& separator,
                             std::vector<std::vector<double>>& columns) {
    columns.clear();
    std::ifstream file(path);
    if (!file.is_open()) {
        return;
    }
    std::string line;
    std::vector<double> parts;
    while (std::getline(file, line)) {
        // Text mode: a line written on Windows ends in "\r\n".
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        parts.clear();
        std::string_view rest(line);
        // An empty separator would match at position 0 without shortening rest, and the loop would
        // not end; the whole line is one part instead.
        if (separator.empty()) {
            parts.push_back(parseNumber(rest));
        } else {
            for (;;) {
                const std::size_t at = rest.find(separator);
                parts.push_back(parseNumber(rest.substr(0, at)));
                if (at == std::string_view::npos) {
                    break;
                }
                rest.remove_prefix(at + separator.size());
            }
        }
        if (columns.empty()) {
            columns.resize(parts.size());
        }
        // After "1,2,3" and "4,5" the columns hold 1, 4 and 2, 5 and 3. Lengths may thus differ,
        // and a position in a column need not equal the line number.
        const std::size_t used = std::min(parts.size(), columns.size());
        for (std::size_t i = 0; i < used; ++i) {
            columns[i].push_back(parts[i]);
        }
    }
}
