/*
 * Checks that columns of numbers or strings can be written to a separated text file and read back.
 * Data is held as one vector per column, while the file has one line per row, so writing and
 * reading both transpose. Writers return false when nothing was saved or the data did not reach
 * the device; the reader reports trouble as an empty result. Each test works in a temporary folder
 * of its own, and a derived fixture repeats the round trip under a locale with a decimal comma.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "ColumnTextFile.h"

namespace {

namespace fs = std::filesystem;
using Columns = std::vector<std::vector<double>>;

// Gives each test an empty folder, named after the process id and the test so that parallel runs
// do not meet, and removes it afterwards.
class ColumnTextFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("brevanta-columns-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A crashed run with the same process id may have left files behind. Removing a folder
        // that does not exist is not an error.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path file(const std::string& name) const { return folder_ / name; }

    static std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static void writeText(const fs::path& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

    fs::path folder_;
};

TEST_F(ColumnTextFileTest, FixedFormatterMatchesPrintf) {
    EXPECT_EQ(fixedFormatter(6)(0.5), "0.500000");
    EXPECT_EQ(fixedFormatter(1)(3.0), "3.0");
    EXPECT_EQ(fixedFormatter(6)(-1234.5678915), "-1234.567892");
    // 2.5 lies exactly between two integers and goes to the even one, as printf does it.
    EXPECT_EQ(fixedFormatter(0)(2.5), "2");
    EXPECT_EQ(fixedFormatter(3)(1e20), "100000000000000000000.000");
    // The largest double has 309 digits before the point; the point and six decimals add 7. A
    // formatter with a short fixed buffer would fail here.
    EXPECT_EQ(fixedFormatter(6)(1.7976931348623157e308).size(), 309u + 7u);
}

TEST_F(ColumnTextFileTest, ShortestColumnDecidesTheRows) {
    const fs::path path = file("cut.csv");
    // The first column is cut to the two rows the second one has, so the 3 is not written.
    ASSERT_TRUE(writeColumnsToTextFile({{1, 2, 3}, {4, 5}}, path, fixedFormatter(1)));
    EXPECT_EQ(contents(path), "1.0,4.0\n2.0,5.0\n");
}

TEST_F(ColumnTextFileTest, RoundTripKeepsSixDecimals) {
    const Columns columns{{0.0, 1.5, -2.25, 1234567.125, 1e-7},
                          {10.0, 0.000001, 3.1415926, -0.5, 65536.0},
                          {7, 8, 9, 10, 11}};
    const fs::path path = file("round.csv");
    ASSERT_TRUE(writeColumnsToTextFile(columns, path, fixedFormatter(6)));
    Columns read;
    readColumnsFromTextFile(path, ",", read);
    ASSERT_EQ(read.size(), columns.size());
    for (std::size_t j = 0; j < columns.size(); ++j) {
        ASSERT_EQ(read[j].size(), columns[j].size());
        for (std::size_t i = 0; i < columns[j].size(); ++i) {
            // Six decimals round by at most 5e-7. The value 1e-7 is written as 0.000000 and reads
            // back as 0, which is still within that bound.
            EXPECT_NEAR(read[j][i], columns[j][i], 5e-7) << j << "," << i;
        }
    }
}

TEST_F(ColumnTextFileTest, WritingCreatesMissingFoldersAndReplacesOldContent) {
    const fs::path path = file("data/deeper/-snapshot.csv");
    ASSERT_TRUE(writeStringColumnsToTextFile({{"a", "b"}, {"c", "d"}}, path));
    EXPECT_EQ(contents(path), "a,c\nb,d\n");
    // The second text is shorter than the first, so a file opened without truncation would keep a
    // tail of the old lines.
    ASSERT_TRUE(writeStringColumnsToTextFile({{"x"}}, path));
    EXPECT_EQ(contents(path), "x\n");
}

TEST_F(ColumnTextFileTest, RefusalsReportFalse) {
    const fs::path path = file("none.csv");
    EXPECT_FALSE(writeStringColumnsToTextFile({}, path));
    EXPECT_FALSE(writeColumnsToTextFile({}, path, fixedFormatter(6)));
    EXPECT_FALSE(fs::exists(path));
    // An empty formatter must be refused before the file is opened, because opening would already
    // create it.
    EXPECT_FALSE(writeColumnsToTextFile({{1.0}}, path, ValueFormatter()));
    EXPECT_FALSE(fs::exists(path));
    // A folder where the file should be cannot be opened for writing.
    fs::create_directories(file("taken"));
    EXPECT_FALSE(writeColumnsToTextFile({{1.0}}, file("taken"), fixedFormatter(6)));
}

// The data does not fit: the writes fail when the buffer is flushed, after the file opened
// fine, and the result must not claim the file was saved.
TEST_F(ColumnTextFileTest, FullDeviceIsAFailedWrite) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    // Each value takes nine bytes with its line end, so about 900000 bytes are sent to a device
    // that accepts none.
    const std::vector<double> column(100000, 1.0);
    EXPECT_FALSE(writeColumnsToTextFile({column}, "/dev/full", fixedFormatter(6)));
}

TEST_F(ColumnTextFileTest, EmptyAndNonNumericFieldsReadAsZero) {
    const fs::path path = file("fields.csv");
    // A field counts as a number only as a whole: spaces around 2.5 and a leading plus are
    // accepted, while 1.5x and the hexadecimal 0x10 read as 0.
    writeText(path, "1,,3\nabc, 2.5 ,1.5x\n+4,-5e2,0x10\n");
    Columns read;
    readColumnsFromTextFile(path, ",", read);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0], (std::vector<double>{1, 0, 4}));
    EXPECT_EQ(read[1], (std::vector<double>{0, 2.5, -500}));
    EXPECT_EQ(read[2], (std::vector<double>{3, 0, 0}));
}

TEST_F(ColumnTextFileTest, FirstLineFixesTheColumns) {
    const fs::path path = file("uneven.csv");
    // Three fields in the first line fix three columns. Later lines add what they have and lose
    // the rest, here 8 and 9. Columns can thus differ in length, and an index no longer names a
    // line: 11 comes from line four but is entry 2 of its column.
    writeText(path, "1,2,3\n4\n5,6,7,8,9\n10,11\n");
    Columns read;
    readColumnsFromTextFile(path, ",", read);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0], (std::vector<double>{1, 4, 5, 10}));
    EXPECT_EQ(read[1], (std::vector<double>{2, 6, 11}));
    EXPECT_EQ(read[2], (std::vector<double>{3, 7}));
}

TEST_F(ColumnTextFileTest, SeparatorIsMatchedWholeAndWindowsLineEndsAreTextMode) {
    const fs::path path = file("separator.txt");
    // The carriage return stays attached to the last field of each line and must not turn -3 or 6
    // into 0.
    writeText(path, "1.5;;2;;-3\r\n4;;5;;6\r\n");
    Columns read;
    readColumnsFromTextFile(path, ";;", read);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0], (std::vector<double>{1.5, 4}));
    EXPECT_EQ(read[2], (std::vector<double>{-3, 6}));
}

TEST_F(ColumnTextFileTest, EmptyOrMissingFileGivesNoColumns) {
    // The output starts with columns in it to show that a read replaces what the caller passed,
    // even when there is nothing to read.
    Columns read{{1.0}, {2.0}};
    const fs::path empty = file("empty.csv");
    writeText(empty, "");
    readColumnsFromTextFile(empty, ",", read);
    EXPECT_TRUE(read.empty());
    read = {{1.0}};
    readColumnsFromTextFile(file("missing.csv"), ",", read);
    EXPECT_TRUE(read.empty());
}

// Under a decimal-comma locale, written numbers keep their point and read back unchanged.
class DecimalCommaLocale : public ColumnTextFileTest {
  protected:
    void SetUp() override {
        ColumnTextFileTest::SetUp();
        // The returned pointer may refer to storage that the next setlocale call overwrites, so
        // the name is copied into a string.
        savedC_ = std::setlocale(LC_ALL, nullptr);
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
            // Skipping leaves SetUp here, but TearDown still runs. switched_ is then false, so the
            // unset savedCpp_ is not installed.
            GTEST_SKIP() << "de_DE.UTF-8 is not installed";
        }
        savedCpp_ = std::locale::global(std::locale("de_DE.UTF-8"));
        switched_ = true;
    }
    void TearDown() override {
        if (switched_) {
            // Installing a named C++ locale also sets the C locale. The C locale is therefore
            // restored last, from its own saved name.
            std::locale::global(savedCpp_);
        }
        std::setlocale(LC_ALL, savedC_.c_str());
        ColumnTextFileTest::TearDown();
    }

    std::string savedC_;
    std::locale savedCpp_;
    bool switched_ = false;
};

TEST_F(DecimalCommaLocale, NumbersKeepTheirPoint) {
    // Makes sure the comma is really in effect; otherwise the checks below would pass without
    // testing anything.
    ASSERT_EQ(std::localeconv()->decimal_point, std::string(","));
    EXPECT_EQ(fixedFormatter(6)(0.5), "0.500000");
    const fs::path path = file("comma.csv");
    ASSERT_TRUE(writeColumnsToTextFile({{1.25, -2.5}, {1000.125, 3.0}}, path, fixedFormatter(3)));
    EXPECT_EQ(contents(path), "1.250,1000.125\n-2.500,3.000\n");
    Columns read;
    readColumnsFromTextFile(path, ",", read);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], (std::vector<double>{1.25, -2.5}));
    EXPECT_EQ(read[1], (std::vector<double>{1000.125, 3.0}));
}

}  // namespace
