/*
 * Formats printf-style text and passes it to a replaceable output function, and turns raw bytes
 * into readable text. setSink swaps a shared pointer and print loads its own copy, so a sink
 * replaced during a print stays alive until that call returns. Until a sink is set, output goes to
 * a function that drops it.
 */
#include "ZRQVLogger.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

std::mutex printLock;

namespace {
void discard(const std::string&) {}
}  // namespace

ZRQVLogger::ZRQVLogger()
    : m_sink1(std::make_shared<const Sink>(discard)),
      m_sink2(std::make_shared<const Sink>(discard)) {}

ZRQVLogger& ZRQVLogger::instance() {
    // Never destroyed: listener threads of SDK objects that outlive main may still print.
    static ZRQVLogger* logger = new ZRQVLogger();
    return *logger;
}

// Any slot other than Sink2 sets the first sink, the one print uses. An empty function becomes
// discard, so print can call its sink unchecked.
void ZRQVLogger::setSink(int slot, Sink sink) {
    auto shared = std::make_shared<const Sink>(sink ? std::move(sink) : Sink(discard));
    (slot == Sink2 ? m_sink2 : m_sink1).store(std::move(shared));
}

void ZRQVLogger::useStandardOutputOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        instance().setSink(Sink1, standardOutputSink);
        instance().setSink(Sink2, standardOutputSink);
    });
}

void ZRQVLogger::standardOutputSink(const std::string& text) {
    std::fputs(text.c_str(), stdout);  // up to the first NUL, no line end added
}

std::string ZRQVLogger::printable(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Doubling the backslash keeps literal text such as \x41 distinct from an escaped byte.
        if (byte == '\\') {
            text += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            text.push_back(c);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

int ZRQVLogger::print(const char* format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length < 0) {
        return length;
    }
    // vsnprintf returns the untruncated length: for 5000 characters the buffer holds 4095, and a
    // longer count would read past it.
    if (length > static_cast<int>(sizeof buffer) - 1) {
        length = static_cast<int>(sizeof buffer) - 1;
    }
    const std::shared_ptr<const Sink> sink = m_sink1.load();
    (*sink)(std::string(buffer, static_cast<std::size_t>(length)));
    return length;
}
