/*
 * Exercises KVSerialPortSet, which handles several serial ports as one, over two pseudo-terminals
 * and one number whose device does not exist. A test lists port numbers with setPorts, opens them
 * together with openAll and then reads or writes by number, with -1 as the number for a write to
 * every port. Replacing the list or calling closeAll drops the port objects, after which openAll
 * is needed again for a new list. The last test runs these calls against a second thread that
 * keeps reading and writing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "KVSerialPort.h"
#include "KVSerialPortSet.h"
#include "TransportTestHelpers.h"

namespace {

constexpr int kComA = 153;
constexpr int kComB = 157;
constexpr int kComMissing = 159;

class SerialPortSetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_ptyA.valid());
        ASSERT_TRUE(m_ptyB.valid());
        setenv("ZRQV_COM159", "/nonexistent/ttyMissing", 1);
    }
    void TearDown() override { unsetenv("ZRQV_COM159"); }

    // True when nobody holds the port: a fresh object can take it.
    static bool portIsFree(int number) {
        // The probe closes when the function returns, so asking does not leave the port taken.
        KVSerialPort probe;
        return probe.open(number, 115200, 'N', 8, 1);
    }

    RegisteredPty m_ptyA{kComA};
    RegisteredPty m_ptyB{kComB};
};

TEST_F(SerialPortSetTest, FreshSetDefaults) {
    KVSerialPortSet set;
    EXPECT_EQ(set.baudRate(), 115200);
    EXPECT_TRUE(set.portNumbers().empty());
    EXPECT_TRUE(set.openAll());
    char buffer[8];
    // A start value that no port has: a read that finds nothing must leave it alone.
    int from = 42;
    EXPECT_EQ(set.readAny(buffer, sizeof(buffer), &from), 0);
    EXPECT_EQ(from, 42);
    EXPECT_EQ(set.write("x", 1, -1), 0);
}

TEST_F(SerialPortSetTest, OpenAllWriteAndReadEachPort) {
    KVSerialPortSet set;
    // B is listed before A to show that the set keeps the given order and does not sort.
    set.setPorts({kComB, kComA});
    EXPECT_EQ(set.portNumbers(), (std::vector<int>{kComB, kComA}));
    ASSERT_TRUE(set.openAll());

    ASSERT_EQ(set.write("to B", 4, kComB), 4);
    EXPECT_EQ(m_ptyB.readMaster(4), "to B");
    ASSERT_EQ(set.write("to A", 4, kComA), 4);
    EXPECT_EQ(m_ptyA.readMaster(4), "to A");

    ASSERT_TRUE(m_ptyA.writeMaster("from A"));
    EXPECT_EQ(readUntil([&](char* b, int m) { return set.readPort(b, m, kComA); }, 6), "from A");
}

TEST_F(SerialPortSetTest, WriteToEveryPortReturnsZero) {
    KVSerialPortSet set;
    set.setPorts({kComA, kComB});
    ASSERT_TRUE(set.openAll());
    // A write to every port returns 0 even when it succeeds, so the result says nothing about the
    // number of bytes sent.
    EXPECT_EQ(set.write("all", 3, -1), 0);
    EXPECT_EQ(m_ptyA.readMaster(3), "all");
    EXPECT_EQ(m_ptyB.readMaster(3), "all");
}

TEST_F(SerialPortSetTest, PortNumbersOutsideTheSetGiveMinusOne) {
    KVSerialPortSet set;
    set.setPorts({kComA});
    ASSERT_TRUE(set.openAll());
    char buffer[8];
    // An IPv4 address key such as 127.0.0.255 reaches the serial side as a large number.
    for (int number : {kComB, 0, -2, static_cast<int>(0xFF00007F)}) {
        // -1 is missing from the list because it means every port for a write. As an int the
        // address key is -16777089, so a check for any negative number would wrongly take it for
        // that.
        SCOPED_TRACE(number);
        EXPECT_EQ(set.readPort(buffer, sizeof(buffer), number), -1);
        EXPECT_EQ(set.write("x", 1, number), -1);
    }
    // B exists but is not in this set, so the refused write must not have reached it.
    EXPECT_EQ(m_ptyB.readMaster(1, 100), "");
}

TEST_F(SerialPortSetTest, SetPortsReplacesTheWholeSet) {
    KVSerialPortSet set;
    set.setPorts({kComA, kComB});
    ASSERT_TRUE(set.openAll());
    EXPECT_FALSE(portIsFree(kComA));

    // B is in the old list and in the new one, yet it is not carried over open; openAll has to be
    // called again.
    set.setPorts({kComB});
    EXPECT_EQ(set.portNumbers(), std::vector<int>{kComB});
    // The dropped number's port object closed and no longer answers.
    EXPECT_TRUE(portIsFree(kComA));
    EXPECT_EQ(set.write("x", 1, kComA), -1);
    // The listed number got a fresh, closed port object.
    EXPECT_TRUE(portIsFree(kComB));
    EXPECT_TRUE(set.openAll());
    EXPECT_EQ(set.write("B", 1, kComB), 1);
    EXPECT_EQ(m_ptyB.readMaster(1), "B");
}

TEST_F(SerialPortSetTest, NumberListedTwiceIsOnePort) {
    KVSerialPortSet set;
    set.setPorts({kComA, kComB, kComA});
    // The repeated number is dropped and the first position stays. A second object for A would be
    // refused by the first one's hold, and openAll would fail.
    EXPECT_EQ(set.portNumbers(), (std::vector<int>{kComA, kComB}));
    EXPECT_TRUE(set.openAll());
}

TEST_F(SerialPortSetTest, ReopeningAnOpenSetIsRefusedAndKeepsItsPorts) {
    KVSerialPortSet set;
    set.setPorts({kComA});
    ASSERT_TRUE(set.openAll());
    // Refused as a whole, but unlike a failed first opening it does not close the ports that are
    // already open.
    EXPECT_FALSE(set.openAll());
    ASSERT_EQ(set.write("still", 5, kComA), 5);
    EXPECT_EQ(m_ptyA.readMaster(5), "still");
}

TEST_F(SerialPortSetTest, FailedOpenAllTriesEveryPortAndHoldsNone) {
    KVSerialPortSet set;
    // The missing device stands in the middle, so A is opened before the failure and has to be
    // closed again.
    set.setPorts({kComA, kComMissing, kComB});
    EXPECT_FALSE(set.openAll());
    EXPECT_TRUE(portIsFree(kComA));
    EXPECT_TRUE(portIsFree(kComB));
}

TEST_F(SerialPortSetTest, CloseAllEmptiesTheSetAndReportsPortsThatWereNotOpen) {
    KVSerialPortSet set;
    set.setPorts({kComA, kComB});
    // False because the ports were never opened, but the set is emptied all the same. The numbers
    // stay listed, although a read by number now gives -1.
    EXPECT_FALSE(set.closeAll());
    char buffer[4];
    EXPECT_EQ(set.readPort(buffer, sizeof(buffer), kComA), -1);
    EXPECT_EQ(set.portNumbers(), (std::vector<int>{kComA, kComB}));
    EXPECT_TRUE(set.openAll());  // nothing left to open

    set.setPorts({kComA, kComB});
    ASSERT_TRUE(set.openAll());
    EXPECT_TRUE(set.closeAll());
    EXPECT_TRUE(portIsFree(kComA));
    EXPECT_TRUE(portIsFree(kComB));
    int from = 0;
    EXPECT_EQ(set.readAny(buffer, sizeof(buffer), &from), 0);
    EXPECT_EQ(set.write("x", 1, kComA), -1);
}

TEST_F(SerialPortSetTest, ReadAnyGoesRoundRobinStartingAfterThePortTriedLast) {
    KVSerialPortSet set;
    set.setPorts({kComA, kComB});
    ASSERT_TRUE(set.openAll());

    char buffer[16];
    int from = -5;
    EXPECT_EQ(set.readAny(buffer, sizeof(buffer), &from), 0);
    EXPECT_EQ(from, -5);

    // Only B has data: A is tried first (nothing), then B.
    ASSERT_TRUE(m_ptyB.writeMaster("b1"));
    const std::string fromB =
        readUntil([&](char* b, int m) { return set.readAny(b, m, &from); }, 2);
    EXPECT_EQ(fromB, "b1");
    EXPECT_EQ(from, kComB);

    // Both have data: the next call starts with A again, the one after with B.
    ASSERT_TRUE(m_ptyA.writeMaster("a"));
    ASSERT_TRUE(m_ptyB.writeMaster("b"));
    // Wait until both lines hold their byte. If A were still empty, the first call would pass on
    // to B and the order could not be checked.
    ASSERT_TRUE(m_ptyA.waitQueued(1));
    ASSERT_TRUE(m_ptyB.waitQueued(1));
    ASSERT_EQ(set.readAny(buffer, sizeof(buffer), &from), 1);
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(from, kComA);
    ASSERT_EQ(set.readAny(buffer, sizeof(buffer), &from), 1);
    EXPECT_EQ(buffer[0], 'b');
    EXPECT_EQ(from, kComB);
}

// A listener may still read while the owner closes or replaces the set; the port object it
// reads must stay alive for the length of that read.
TEST_F(SerialPortSetTest, ReadsAndWritesRacingCloseAndReplaceStaySafe) {
    KVSerialPortSet set;
    set.setPorts({kComA, kComB});
    ASSERT_TRUE(set.openAll());
    std::atomic<bool> stop{false};
    // Mixes reads and writes by number with the round-robin read and the write to every port.
    // Results are ignored, since a port may be absent or closed at that moment.
    std::thread reader([&] {
        char buffer[64];
        int from = 0;
        while (!stop.load()) {
            set.readPort(buffer, sizeof(buffer), kComA);
            set.readAny(buffer, sizeof(buffer), &from);
            set.write("w", 1, kComB);
            set.write("w", 1, -1);
        }
    });
    for (int round = 0; round < 50; ++round) {
        set.closeAll();
        // Even rounds drop A while the reader may be using it, and odd rounds bring it back. The
        // last round is 49, so the set ends with both ports.
        set.setPorts(round % 2 == 0 ? std::vector<int>{kComB} : std::vector<int>{kComA, kComB});
        set.openAll();
    }
    stop = true;
    reader.join();
    // True requires that both ports were open after the last round.
    EXPECT_TRUE(set.closeAll());
}

}  // namespace
