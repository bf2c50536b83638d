#pragma once
// Columns of numbers as comma-separated text: one column per field, one row per line, no
// header. Numbers are written and read independently of the process locale, so a file written
// under a decimal-comma locale still reads back everywhere.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using ValueFormatter = std::function<std::string(double)>;

// How a write ended, for the operator's message: errno of the failure (0 when there was none or
// nothing was attempted) and the whole rows the file holds.
struct TextFileOutcome {
    bool opened = false;
    int error = 0;
    std::uint64_t rows = 0;
};

// Formats every value with formatter and writes the result as writeStringColumnsToTextFile
// does. An empty formatter writes nothing and returns false.
bool writeColumnsToTextFile(const std::vector<std::vector<double>>& columns,
                            const std::filesystem::path& path, const ValueFormatter& formatter,
                            TextFileOutcome* outcome = nullptr);

// Writes one line per row of the shortest column (longer columns are cut to it), fields joined
// by ",". Creates the file's folder when missing and replaces an old file. Returns true only
// when every line reached the file: false with no columns, when the file cannot be opened or
// when a write or the close fails; a failed file ends on its last whole row.
bool writeStringColumnsToTextFile(const std::vector<std::vector<std::string>>& columns,
                                  const std::filesystem::path& path,
                                  TextFileOutcome* outcome = nullptr);

// Fixed-point text with precision digits after the point, as printf's "%.*f" in the C locale
// ("0.500000" for 0.5 with 6). A negative precision counts as 6.
ValueFormatter fixedFormatter(int precision);

// Replaces columns with the file's values: every line is split at each occurrence of separator
// (empty parts kept) and part i goes to column i; a part that is not a number reads as 0. The
// first line fixes the number of columns: a shorter later line extends only the first columns,
// the extra parts of a longer one are dropped. columns stays empty when the file cannot be
// opened or is empty.
void readColumnsFromTextFile(const std::filesystem::path& path, const std::string& separator,
                             std::vector<std::vector<double>>& columns);
