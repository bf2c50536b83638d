/*
 * Checks the process-wide logger through a capturing sink: text given to print reaches the
 * callback installed for Sink1, which gathers it under its own mutex so that a test can read it
 * back. Because the logger is shared by the whole process, each test builds its own CapturedSink
 * before it prints, and that object's destructor takes the callback out again. The threaded test
 * holds printLock across all the print calls of a line, then splits the captured text to see that
 * no line was mixed.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZRQVLogger.h"

namespace {

// Collects what the sink receives; restores the discarding sink afterwards.
class CapturedSink {
  public:
    CapturedSink() {
        // The callback keeps a raw this, so the destructor has to replace it before the members
        // are destroyed.
        ZRQVLogger::instance().setSink(ZRQVLogger::Sink1, [this](const std::string& text) {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_text += text;
            ++m_pieces;
        });
    }
    ~CapturedSink() { ZRQVLogger::instance().setSink(ZRQVLogger::Sink1, nullptr); }
    std::string text() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_text;
    }
    int pieces() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_pieces;
    }

  private:
    std::mutex m_mutex;
    std::string m_text;
    int m_pieces = 0;
};

TEST(Logger, FormatsAndReturnsLength) {
    CapturedSink sink;
    EXPECT_EQ(ZRQVLogger::instance().print("%02X ", 0x41), 3);
    EXPECT_EQ(ZRQVLogger::instance().print("FRAME HEAD1 ERROR !\n"), 20);
    EXPECT_EQ(sink.text(), "41 FRAME HEAD1 ERROR !\n");
    EXPECT_EQ(sink.pieces(), 2);
}

TEST(Logger, CutsTextLongerThan4095Characters) {
    CapturedSink sink;
    const std::string longText(5000, 'a');
    EXPECT_EQ(ZRQVLogger::instance().print("%s", longText.c_str()), 4095);
    EXPECT_EQ(sink.text().size(), 4095u);
}

TEST(Logger, DumpLinesHeldByPrintLockNeverMix) {
    CapturedSink sink;
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int line = 0; line < kLines; ++line) {
                std::lock_guard hold(printLock);
                ZRQVLogger::instance().print("Command Sent to %d is: ", t);
                for (int b = 0; b < 12; ++b) {
                    ZRQVLogger::instance().print("%02X ", t);
                }
                ZRQVLogger::instance().print("\n");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const std::string text = sink.text();
    int lines = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // A missing newline must stop the test here: npos + 1 wraps to 0, and the loop would start
        // over without end.
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(start, end - start);
        // The prefix fills indexes 0 to 15, so the thread number is at 16; it must stay one digit,
        // which limits kThreads to 10.
        const char owner = line.at(16);
        std::string expected = std::string("Command Sent to ") + owner + " is: ";
        for (int b = 0; b < 12; ++b) {
            expected += std::string("0") + owner + " ";
        }
        EXPECT_EQ(line, expected);
        ++lines;
        start = end + 1;
    }
    EXPECT_EQ(lines, kThreads * kLines);
}

TEST(Logger, StandardOutputIsInstalledOncePerProcess) {
    // The first SDK object installs standard output; a sink chosen afterwards survives the
    // construction of further SDK objects.
    ZRQVLogger::useStandardOutputOnce();
    CapturedSink sink;
    // If this call installed standard output again, "kept" would bypass the capture and the text
    // would be empty.
    ZRQVLogger::useStandardOutputOnce();
    ZRQVLogger::instance().print("kept");
    EXPECT_EQ(sink.text(), "kept");
}

}  // namespace
