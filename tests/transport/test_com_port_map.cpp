/*
 * Checks how ComPortMap turns a port number into a device path and a path back into its number,
 * from fixed names, environment variables and an ini file. The fixture gives each test an empty
 * working directory; a test then sets variables or writes cfg/comports.ini there and calls the
 * static lookups. The environment wins over the ini file, and the ini file wins over the fixed
 * names. Environment and working directory belong to the whole process, so the teardown has to
 * restore them before the next test.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ComPortMap.h"

namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh working directory (the ini file is looked up there) with no
// ZRQV_COM variables of its own left behind.
class ComPortMapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_previous = fs::current_path();
        char pattern[] = "/tmp/comportmap-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        fs::current_path(m_dir);
    }
    void TearDown() override {
        for (const std::string& variable : m_variables) {
            unsetenv(variable.c_str());
        }
        // Leave the directory before deleting it, or the process would stand in a directory that
        // is gone and the next SetUp could not read its current path.
        fs::current_path(m_previous);
        fs::remove_all(m_dir);
    }

    void setVariable(int number, const std::string& path) {
        const std::string variable = "ZRQV_COM" + std::to_string(number);
        setenv(variable.c_str(), path.c_str(), 1);
        // Remembered so that TearDown unsets it even when a failed assertion ends the test early.
        m_variables.push_back(variable);
    }

    // The path is relative, so this needs the directory change made in SetUp. A second call
    // replaces the old text, since an ofstream truncates by default.
    static void writeIni(const std::string& text) {
        fs::create_directories("cfg");
        std::ofstream("cfg/comports.ini") << text;
    }

    fs::path m_dir;

  private:
    fs::path m_previous;
    std::vector<std::string> m_variables;
};

TEST_F(ComPortMapTest, FixedNamesMapBothWays) {
    struct Case {
        int number;
        const char* path;
    };
    // The cases sit on the range edges: 1 to 32 are ttyS0 to ttyS31, 33 to 64 are ttyUSB0 to
    // ttyUSB31, and from 65 on the number less 65 gives the ttyACM index, so 200 is ttyACM135.
    const Case cases[] = {
        {1, "/dev/ttyS0"},     {2, "/dev/ttyS1"},    {32, "/dev/ttyS31"},  {33, "/dev/ttyUSB0"},
        {64, "/dev/ttyUSB31"}, {65, "/dev/ttyACM0"}, {66, "/dev/ttyACM1"}, {200, "/dev/ttyACM135"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ComPortMap::devicePath(c.number), c.path);
        EXPECT_EQ(ComPortMap::portNumber(c.path), c.number);
    }
    EXPECT_TRUE(ComPortMap::configuredPorts().empty());
}

TEST_F(ComPortMapTest, NumbersAndPathsWithoutAPortAreRefused) {
    EXPECT_EQ(ComPortMap::devicePath(0), "");
    EXPECT_EQ(ComPortMap::devicePath(-1), "");
    // ttyS32 and ttyUSB32 lie one past their ranges. A leading zero, missing digits, a sign, a
    // trailing letter and a missing /dev/ are refused too, and the last index is too large for an
    // int and must not wrap into a valid port.
    for (const char* path :
         {"", "/dev/ttyS32", "/dev/ttyUSB32", "/dev/ttyS01", "/dev/ttyS", "/dev/ttyS-1",
          "/dev/ttyS1x", "/dev/pts/3", "ttyS0", "/dev/ttyACM99999999999"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ComPortMap::portNumber(path), -1);
    }
}

TEST_F(ComPortMapTest, EnvironmentVariableNamesThePathAndMapsBack) {
    setVariable(5, "/dev/pts/77");
    EXPECT_EQ(ComPortMap::devicePath(5), "/dev/pts/77");
    EXPECT_EQ(ComPortMap::portNumber("/dev/pts/77"), 5);
    // The fixed name of COM5 is no longer COM5.
    EXPECT_EQ(ComPortMap::portNumber("/dev/ttyS4"), -1);
    EXPECT_EQ(ComPortMap::devicePath(6), "/dev/ttyS5");
    EXPECT_EQ(ComPortMap::configuredPorts(), std::vector<int>{5});
}

TEST_F(ComPortMapTest, EmptyOrMalformedVariablesAreIgnored) {
    setVariable(4, "");
    setenv("ZRQV_COMX", "/dev/pts/9", 1);
    setenv("ZRQV_COM0", "/dev/pts/8", 1);
    EXPECT_EQ(ComPortMap::devicePath(4), "/dev/ttyS3");
    EXPECT_EQ(ComPortMap::portNumber("/dev/pts/9"), -1);
    EXPECT_EQ(ComPortMap::portNumber("/dev/pts/8"), -1);
    EXPECT_TRUE(ComPortMap::configuredPorts().empty());
    // These two were set without setVariable, so TearDown does not know them.
    unsetenv("ZRQV_COMX");
    unsetenv("ZRQV_COM0");
}

TEST_F(ComPortMapTest, IniFilePortsSectionNamesPathsAndTheEnvironmentWins) {
    // COM9 stands in the wrong section, COM7 has spaces to trim, com8 is in lower case, COM10 is
    // commented out, COM11 has no value and COMX no number. COM12 is named here and in the
    // environment.
    writeIni(
        "; ports of the bench\n"
        "[other]\n"
        "COM9=/dev/pts/90\n"
        "[ports]\n"
        "  COM7 = /dev/pts/70  \n"
        "com8=/dev/pts/80\n"
        "# COM10=/dev/pts/100\n"
        "COM11=\n"
        "COMX=/dev/pts/5\n"
        "COM12=/dev/pts/120\n");
    setVariable(12, "/dev/pts/121");

    EXPECT_EQ(ComPortMap::devicePath(7), "/dev/pts/70");
    EXPECT_EQ(ComPortMap::devicePath(8), "/dev/pts/80");
    EXPECT_EQ(ComPortMap::devicePath(9), "/dev/ttyS8");
    EXPECT_EQ(ComPortMap::devicePath(10), "/dev/ttyS9");
    EXPECT_EQ(ComPortMap::devicePath(11), "/dev/ttyS10");
    EXPECT_EQ(ComPortMap::devicePath(12), "/dev/pts/121");

    EXPECT_EQ(ComPortMap::portNumber("/dev/pts/70"), 7);
    EXPECT_EQ(ComPortMap::portNumber("/dev/pts/80"), 8);
    EXPECT_EQ(ComPortMap::portNumber("/dev/pts/90"), -1);
    EXPECT_EQ(ComPortMap::portNumber("/dev/pts/121"), 12);
    // A path that lost to the environment does not map back, and neither does ttyS6, the fixed
    // name that COM7 gave up.
    EXPECT_EQ(ComPortMap::portNumber("/dev/pts/120"), -1);
    EXPECT_EQ(ComPortMap::portNumber("/dev/ttyS6"), -1);
    EXPECT_EQ(ComPortMap::configuredPorts(), (std::vector<int>{7, 8, 12}));
}

TEST_F(ComPortMapTest, IniFileIsReadFromTheWorkingDirectoryAtEachLookup) {
    EXPECT_EQ(ComPortMap::devicePath(3), "/dev/ttyS2");
    writeIni("[ports]\nCOM3=/dev/pts/30\n");
    EXPECT_EQ(ComPortMap::devicePath(3), "/dev/pts/30");
    // A second, different path shows that the first reading was not kept.
    writeIni("[ports]\nCOM3=/dev/pts/31\n");
    EXPECT_EQ(ComPortMap::devicePath(3), "/dev/pts/31");
}

TEST_F(ComPortMapTest, ReverseLookupFollowsLinksToTheSameDevice) {
    const fs::path device = m_dir / "device";
    const fs::path link = m_dir / "by-id-link";
    std::ofstream(device.string()) << "x";
    fs::create_symlink(device, link);
    // The variable names the link, so a lookup by its target finds 40 only if links are resolved;
    // comparing the text of the paths would miss it.
    setVariable(40, link.string());
    EXPECT_EQ(ComPortMap::portNumber(link.string()), 40);
    EXPECT_EQ(ComPortMap::portNumber(device.string()), 40);
}

}  // namespace
