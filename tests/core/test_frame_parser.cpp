// Frame parser on its own: stray bytes that look like the start of a frame, right in front of
// real frames, fed whole and in chunks of every size.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ManualClock.h"
#include "ScriptedPeer.h"
#include "ZRQVFrameParser.h"

using coretest::bytes;
using coretest::hex;
using coretest::replyFrame;

namespace {

struct Seen {
    std::int32_t deviceId;
    std::uint16_t cmd;
    std::uint8_t status;
    std::string payload;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << "{id " << seen.deviceId << ", cmd " << seen.cmd << ", status " << int{seen.status}
               << ", payload " << hex(seen.payload) << "}";
}

struct Outcome {
    std::vector<Seen> frames;
    std::string printed;
    ZRQVFrameParser::State state;
};

// Feeds the pieces in chunks of at most chunk bytes; with pauses, the traffic pauses after each
// piece but the last (the receiver then gives up what the piece left open), so no chunk spans
// two pieces. What is still unreported at the end is printed then.
Outcome parsePieces(const std::vector<std::string>& pieces, std::size_t chunk, bool pauses) {
    ManualClock clock;  // frozen: the first report is printed at once, the rest at the end
    coretest::SinkCapture sink;
    ZRQVFrameParser parser(&clock);
    Outcome outcome;
    const auto feed = [&](const std::string& data) {
        const auto* raw = reinterpret_cast<const std::uint8_t*>(data.data());
        for (std::size_t at = 0; at < data.size(); at += chunk) {
            const std::size_t n = std::min(chunk, data.size() - at);
            for (std::size_t offset = 0; offset < n;) {
                const std::size_t used = parser.parse(raw + at + offset, n - offset);
                EXPECT_TRUE(used > 0 && used <= n - offset) << "chunk " << chunk;
                if (used == 0) {
                    return;
                }
                offset += used;
                if (parser.frameReady()) {
                    const ZRQVFrameParser::Frame& f = parser.frame();
                    outcome.frames.push_back({f.deviceId, f.cmd, f.status, std::string(f.payload)});
                }
            }
        }
    };
    if (pauses) {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            feed(pieces[i]);
            if (i + 1 < pieces.size()) {
                parser.dropPartialFrame();
            }
        }
    } else {
        std::string whole;
        for (const std::string& piece : pieces) {
            whole += piece;
        }
        feed(whole);
    }
    outcome.state = parser.state();
    parser.reportPending();
    outcome.printed = sink.text();
    return outcome;
}

// " 3F F3": as a stray-byte line shows its bytes.
std::string shownBytes(const std::string& data) {
    const std::string text = hex(data);  // "3F F3 "
    return text.empty() ? text : " " + text.substr(0, text.size() - 1);
}

// The stray-byte lines count exactly the dropped bytes and show them in order, as many as a line
// shows ("FRAME HEAD1 ERROR ! 5 bytes: 3F F3 AA 41 42").
void expectReportsOf(const std::string& printed, const std::string& dropped,
                     const std::string& where) {
    std::size_t counted = 0;
    std::size_t lineStart = 0;
    while (lineStart < printed.size()) {
        const std::size_t lineEnd = printed.find('\n', lineStart);
        ASSERT_NE(lineEnd, std::string::npos) << where << "\n" << printed;
        const std::string line = printed.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        const std::string head = line.substr(0, 20);
        ASSERT_TRUE(head == "FRAME HEAD1 ERROR ! " || head == "FRAME HEAD2 ERROR ! ")
            << where << "\n"
            << printed;
        const std::size_t count = std::stoul(line.substr(head.size()));
        const std::size_t colon = line.find(':');
        ASSERT_NE(colon, std::string::npos) << where << "\n" << printed;
        const std::string expected =
            counted < dropped.size()
                ? dropped.substr(counted,
                                 std::min<std::size_t>(count, ZRQVFrameParser::kStrayBytesShown))
                : std::string();
        const std::string more = count > expected.size() ? " ..." : "";
        EXPECT_EQ(line.substr(colon + 1), shownBytes(expected) + more) << where << "\n" << printed;
        counted += count;
    }
    EXPECT_EQ(counted, dropped.size()) << where << "\n" << printed;
}

}  // namespace

TEST(FrameParser, HeadLikeStrayBytesInFrontOfAFrameLoseNoFrameAndAreCountedExactly) {
    // Each case's bytes are all dropped, and the frame after them is parsed: a refused head or
    // length field is searched again from the byte after its first head byte, so a real frame's
    // head is found even where the stray bytes made it look like a length.
    struct Case {
        const char* what;
        std::string stray;
    };
    const Case cases[] = {
        {"a lone first head byte", bytes({0x3F})},
        {"two first head bytes", bytes({0x3F, 0x3F})},
        {"a whole head: the frame's head is read as its length", bytes({0x3F, 0xF3})},
        {"two whole heads", bytes({0x3F, 0xF3, 0x3F, 0xF3})},
        {"a head and a length high byte that a frame cannot have", bytes({0x3F, 0xF3, 0xAA})},
        {"a head and a length high byte just too large", bytes({0x3F, 0xF3, 0x08})},
        {"a head whose length high byte is a first head byte", bytes({0x3F, 0xF3, 0x3F})},
        {"stray bytes ending in 3F F3 3F", bytes({0x41, 0x00, 0x3F, 0xF3, 0x3F})},
        {"a head and a length below 9", bytes({0x3F, 0xF3, 0x00, 0x08})},
        {"a head and a length of 0", bytes({0x3F, 0xF3, 0x00, 0x00})},
        {"a head and a length above 2044", bytes({0x3F, 0xF3, 0x07, 0xFD})},
        {"a head and the largest length", bytes({0x3F, 0xF3, 0xFF, 0xFF})},
        {"a refused length whose low byte is a first head byte", bytes({0x3F, 0xF3, 0xFF, 0x3F})},
        {"a refused length of 3F 3F", bytes({0x3F, 0xF3, 0x3F, 0x3F})},
        {"a refused length of 3F and another byte", bytes({0x3F, 0xF3, 0x3F, 0x41})},
        {"a first head byte, then a refused head", bytes({0x3F, 0x3F, 0xF3, 0xAA})},
        {"a refused head, then a lone first head byte", bytes({0x3F, 0xF3, 0x00, 0x01, 0x3F})},
        {"a second head byte alone", bytes({0xF3})},
        {"plain stray bytes", bytes({0x41, 0x42, 0x43})},
    };
    // The frame the controller sent; a second one, after the same stray bytes again, shows the
    // parser is in step after the first.
    const std::string first = replyFrame(1, 0x0D00, 0, bytes({0x05, 0x00}));
    const std::string second =
        replyFrame(0x3FF33FF3, 0x3FF3, 0x3F, bytes({0x3F, 0xF3, 0x00, 0x0B, 0x3F}));
    const std::vector<Seen> expected = {
        {1, 0x0D00, 0, bytes({0x05, 0x00})},
        {0x3FF33FF3, 0x3FF3, 0x3F, bytes({0x3F, 0xF3, 0x00, 0x0B, 0x3F})}};
    for (const Case& c : cases) {
        const std::vector<std::string> pieces = {c.stray, first, c.stray, second};
        const std::size_t total = 2 * c.stray.size() + first.size() + second.size();
        for (const bool pauses : {false, true}) {
            // The whole stream in one parse: every frame lies whole in it.
            const Outcome whole = parsePieces(pieces, total, pauses);
            const std::string where =
                std::string(c.what) + (pauses ? ", pauses after the stray bytes" : "");
            EXPECT_EQ(whole.frames, expected) << where;
            EXPECT_EQ(whole.state, ZRQVFrameParser::State::HeadFirst) << where;
            expectReportsOf(whole.printed, c.stray + c.stray, where);
            for (std::size_t chunk = 1; chunk < total; ++chunk) {
                const Outcome cut = parsePieces(pieces, chunk, pauses);
                const std::string at = where + ", chunks of " + std::to_string(chunk);
                EXPECT_EQ(cut.frames, expected) << at;
                EXPECT_EQ(cut.state, ZRQVFrameParser::State::HeadFirst) << at;
                EXPECT_EQ(cut.printed, whole.printed) << at;
            }
        }
    }
}
