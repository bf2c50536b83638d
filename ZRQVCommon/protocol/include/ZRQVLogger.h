#pragma once
// The SDK's diagnostic text sink. Frame dumps, framing errors and listener notes go through
// ZRQVLogger::print to a replaceable sink; until an SDK object installs standard output, the
// sink discards. Multi-piece lines (the hex dumps) hold printLock from prefix to line end.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class ZRQVLogger {
  public:
    using Sink = std::function<void(const std::string&)>;
    enum SinkSlot { Sink1 = 1, Sink2 = 2 };

    static ZRQVLogger& instance();

    // Replaces one sink; sink 2 is kept but never called by the SDK.
    void setSink(int slot, Sink sink);

    // Points both sinks at standard output, once per process: later calls do nothing, so a
    // test or client that replaced the sink keeps it when another SDK object is built.
    static void useStandardOutputOnce();

    // printf-style formatting into 4096 bytes (longer text is cut to 4095 characters); hands the
    // text to sink 1 and returns its length.
    int print(const char* format, ...) __attribute__((format(printf, 2, 3)));

    static void standardOutputSink(const std::string& text);

    // Text made from received bytes, safe to print: printable ASCII stays, a backslash becomes
    // "\\" and every other byte "\xHH" (so a forged frame cannot put terminal control sequences
    // or a NUL that ends the text into the output).
    static std::string printable(std::string_view bytes);

  private:
    ZRQVLogger();
    std::atomic<std::shared_ptr<const Sink>> m_sink1;
    std::atomic<std::shared_ptr<const Sink>> m_sink2;
};

// Process-wide dump lock: one multi-piece line at a time.
extern std::mutex printLock;
