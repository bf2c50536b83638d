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

namespace {

constexpr std::uint16_t kDataCode = 0x0E02;
constexpr int kLinkedId = 1;

// A data frame of count samples of mask's channels, numbered from first (the timestamp and the
// position follow from the number, so no two frames are alike).
std::string dataFrame(int id, std::uint16_t mask, int count, std::int32_t first) {
    std::vector<std::vector<std::int32_t>> samples;
    for (std::int32_t n = first; n < first + count; ++n) {
        std::vector<std::int32_t> sample;
        for (int channel = 0; channel < 16; ++channel) {
            if ((mask >> channel) & 1) {
                sample.push_back(channel == 1 ? n : n * 37 + channel);
            }
        }
        samples.push_back(sample);
    }
    return replyFrame(id, kDataCode, 0, coretest::measurePayload(mask, samples));
}

// Samples of mask's channels that fill a 2,048-byte frame, as a controller sends them.
int fullFrameSamples(std::uint16_t mask) {
    const int channels = __builtin_popcount(mask);
    return (ZRQVFrameParser::kMaxFrameBytes - 15 - 4) / (4 * channels);
}

// Each datagram parsed on its own, its end told to the parser.
std::vector<Seen> parseDatagrams(const std::vector<std::string>& datagrams, bool linked,
                                 std::string& printed) {
    ManualClock clock;
    coretest::SinkCapture sink;
    ZRQVFrameParser parser(&clock);
    parser.setLink(linked, kLinkedId, -1);
    std::vector<Seen> frames;
    for (const std::string& datagram : datagrams) {
        const auto* raw = reinterpret_cast<const std::uint8_t*>(datagram.data());
        for (std::size_t offset = 0; offset < datagram.size();) {
            const std::size_t used = parser.parse(raw + offset, datagram.size() - offset, true);
            EXPECT_TRUE(used > 0 && used <= datagram.size() - offset);
            if (used == 0) {
                break;
            }
            offset += used;
            if (parser.frameReady()) {
                const ZRQVFrameParser::Frame& f = parser.frame();
                frames.push_back({f.deviceId, f.cmd, f.status, std::string(f.payload)});
            }
        }
    }
    parser.reportPending();
    printed = sink.text();
    return frames;
}

}  // namespace

TEST(FrameParser, HeadsInStrayBytesInFrontOfADatagramsFrameCostNoFrame) {
    // Stray bytes that make a head whose frame would end inside the datagram, not right before
    // another head (3F F3 00 then the frame's own head reads as a 63-byte frame), or whose length
    // no frame has; in front of every datagram or of some, with small and full frames. Whole
    // datagrams: the end rule alone finds every frame, link or not. Datagrams cut in two (the
    // frame running on into the next one) while linked: where the stray frame would end beyond
    // the first piece, the device id it would carry gives it away.
    struct Pattern {
        const char* what;
        std::string stray;
        int every;
    };
    const Pattern patterns[] = {
        {"3F F3 00 before each", bytes({0x3F, 0xF3, 0x00}), 1},
        {"3F F3 00 0B 00 00 00 01 before each",
         bytes({0x3F, 0xF3, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x01}), 1},
        {"3F F3 00 40 before every second", bytes({0x3F, 0xF3, 0x00, 0x40}), 2},
        {"3F F3 00 00 before each", bytes({0x3F, 0xF3, 0x00, 0x00}), 1},
        {"3F F3 FF FF before each", bytes({0x3F, 0xF3, 0xFF, 0xFF}), 1},
        {"3F F3 08 00 before every third", bytes({0x3F, 0xF3, 0x08, 0x00}), 3},
    };
    constexpr int kFrames = 6;
    for (const Pattern& pattern : patterns) {
        for (const std::uint16_t mask : {std::uint16_t{0x0006}, std::uint16_t{0x0007}}) {
            for (const int samples : {50, fullFrameSamples(mask)}) {
                std::vector<std::string> frames;
                std::vector<Seen> expected;
                for (int k = 0; k < kFrames; ++k) {
                    frames.push_back(dataFrame(kLinkedId, mask, samples, k * samples));
                    expected.push_back({kLinkedId, kDataCode, 0,
                                        frames.back().substr(11, frames.back().size() - 13)});
                }
                // 0: whole datagrams; otherwise the cut, counted from the datagram's start.
                for (const std::size_t cut : {std::size_t{0}, std::size_t{12}, std::size_t{200}}) {
                    for (const bool linked : {false, true}) {
                        // Without a link a cut datagram's stray frame may run on into the
                        // next datagram; so may one naming the linked controller itself
                        // (00 00 00 01), which nothing before the frame's end gives away.
                        if (cut != 0 && (!linked || (cut < 2 * pattern.stray.size() + 4 &&
                                                     pattern.stray.size() == 8))) {
                            continue;
                        }
                        std::vector<std::string> datagrams;
                        std::string dropped;
                        for (int k = 0; k < kFrames; ++k) {
                            std::string datagram = frames[static_cast<std::size_t>(k)];
                            if (k % pattern.every == 0) {
                                datagram.insert(0, pattern.stray);
                                dropped += pattern.stray;
                            }
                            if (cut == 0) {
                                datagrams.push_back(datagram);
                            } else {
                                datagrams.push_back(datagram.substr(0, cut));
                                datagrams.push_back(datagram.substr(cut));
                            }
                        }
                        const std::string where =
                            std::string(pattern.what) + ", mask " + std::to_string(mask) + ", " +
                            std::to_string(samples) + " samples, cut at " + std::to_string(cut) +
                            (linked ? ", linked" : ", no link");
                        std::string printed;
                        EXPECT_EQ(parseDatagrams(datagrams, linked, printed), expected) << where;
                        expectReportsOf(printed, dropped, where);
                    }
                }
            }
        }
    }
}

TEST(FrameParser, FramesThatFitTheirDatagramAreTakenWhateverTheyCarry) {
    // What a controller sends is never refused: frames back to back in one datagram, a frame
    // cut over two datagrams at every byte, and a linked controller's reply under another id
    // when that reply is the one awaited (a controller told to take a new id answers under it).
    const std::string reply = replyFrame(7, 0x0A10, 0, bytes({0x3F, 0xF3, 0x00, 0x0B}));
    const std::string data = dataFrame(kLinkedId, 0x0007, 3, 100);
    const std::vector<Seen> both = {{7, 0x0A10, 0, bytes({0x3F, 0xF3, 0x00, 0x0B})},
                                    {kLinkedId, kDataCode, 0, data.substr(11, data.size() - 13)}};
    std::string printed;
    EXPECT_EQ(parseDatagrams({reply + data}, false, printed), both);
    EXPECT_EQ(printed, "");
    for (std::size_t cut = 1; cut < data.size(); ++cut) {
        EXPECT_EQ(parseDatagrams({reply + data.substr(0, cut), data.substr(cut)}, false, printed),
                  both)
            << "cut at " << cut;
        EXPECT_EQ(printed, "") << "cut at " << cut;
    }

    ManualClock clock;
    coretest::SinkCapture sink;
    ZRQVFrameParser parser(&clock);
    const std::string foreign = replyFrame(7, 0x0A10, 0, bytes({0x01, 0x02, 0x03, 0x04}));
    const auto raw = reinterpret_cast<const std::uint8_t*>(foreign.data());
    parser.setLink(true, kLinkedId, 0x0A10);
    EXPECT_EQ(parser.parse(raw, foreign.size(), true), foreign.size());
    EXPECT_TRUE(parser.frameReady()) << "the awaited reply under the new id";
    // Not awaited: a frame of another device is stray on a linked controller's address, on a
    // serial line (no datagram end) too, where the id arrives byte by byte.
    parser.setLink(true, kLinkedId, -1);
    EXPECT_EQ(parser.parse(raw, foreign.size(), true), foreign.size());
    EXPECT_FALSE(parser.frameReady());
    for (std::size_t i = 0; i < foreign.size(); ++i) {
        EXPECT_EQ(parser.parse(raw + i, 1), 1u);
        EXPECT_FALSE(parser.frameReady()) << "byte " << i;
    }
    parser.reportPending();
    expectReportsOf(sink.text(), foreign + foreign, "a foreign frame twice");
}

TEST(FrameParser, AHeadRefusedAfterADatagramsEndLeavesTheNextDatagramToItsOwnEnd) {
    // A head cut by a datagram's end is refused only when the next datagram's bytes come; the
    // bytes after its first head byte are then looked at again, some of the next datagram among
    // them. A head found there whose frame lies whole in that datagram is held to its end like
    // any other: a stray byte behind the frame makes it stray. A head found in the earlier
    // datagram's bytes has its frame cut by that datagram's end, which the end rule leaves alone.
    const std::string frame = replyFrame(kLinkedId, 0x0A04, 0, {});
    const std::string strayByte = bytes({0x55});
    // 3F F3 08 and the next datagram's 3F: a length of 0x083F, more than a datagram holds.
    const std::string tooLong = bytes({0x3F, 0xF3, 0x08});
    // A head naming device 2, its command cut after its first byte.
    const std::string foreign = bytes({0x3F, 0xF3, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x02, 0x0A});
    const Seen seen = {kLinkedId, 0x0A04, 0, {}};
    struct Case {
        const char* what;
        std::vector<std::string> datagrams;
        bool linkedOnly;
        std::vector<Seen> expected;
    };
    const Case cases[] = {
        {"a refused length, then a frame with a stray byte behind it",
         {tooLong, frame + strayByte},
         false,
         {}},
        {"a refused length cut over two datagrams, then a frame with a stray byte behind it",
         {bytes({0x3F, 0xF3}), bytes({0x08}), frame + strayByte},
         false,
         {}},
        {"a refused length, then a frame", {tooLong, frame}, false, {seen}},
        {"a refused length, then two frames", {tooLong, frame + frame}, false, {seen, seen}},
        {"a refused length, then a frame and the next one's first head byte",
         {tooLong, frame + bytes({0x3F}), frame.substr(1)},
         false,
         {seen, seen}},
        {"a head of another device, then a frame with a stray byte behind it",
         {foreign, frame + strayByte},
         true,
         {}},
        {"a head of another device, then a frame", {foreign, frame}, true, {seen}},
        {"a refused length whose low byte begins a frame cut by the datagram's end",
         {bytes({0x3F, 0xF3, 0x3F}), frame.substr(1) + strayByte},
         false,
         {seen}},
    };
    for (const Case& c : cases) {
        // Every byte but those of the frames taken, in order.
        std::string dropped;
        for (const std::string& datagram : c.datagrams) {
            dropped += datagram;
        }
        for (std::size_t k = 0; k < c.expected.size(); ++k) {
            dropped.erase(dropped.find(frame), frame.size());
        }
        for (const bool linked : {false, true}) {
            if (c.linkedOnly && !linked) {
                continue;
            }
            const std::string where = std::string(c.what) + (linked ? ", linked" : ", no link");
            std::string printed;
            EXPECT_EQ(parseDatagrams(c.datagrams, linked, printed), c.expected) << where;
            expectReportsOf(printed, dropped, where);
        }
    }
}

TEST(FrameParser, OnASerialLineALinkedControllersIdUnmasksHeadsInStrayBytes) {
    // No datagram ends on a serial line: a stray head whose length fits is told apart by the
    // device id it would carry, once linked. The patterns whose bytes make no such id are left
    // to the length rule, which is the same as on a network.
    const std::string stray[] = {
        bytes({0x3F, 0xF3, 0x00}),       bytes({0x3F, 0xF3, 0x00, 0x40}),
        bytes({0x3F, 0xF3, 0x00, 0x00}), bytes({0x3F, 0xF3, 0xFF, 0xFF}),
        bytes({0x3F, 0xF3, 0x08, 0x00}), bytes({0x3F, 0xF3, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x02})};
    for (const std::string& s : stray) {
        std::string line;
        std::vector<Seen> expected;
        for (int k = 0; k < 4; ++k) {
            const std::string frame = dataFrame(kLinkedId, 0x0006, 50, 50 * k);
            line += s + frame;
            expected.push_back({kLinkedId, kDataCode, 0, frame.substr(11, frame.size() - 13)});
        }
        for (const std::size_t chunk :
             {std::size_t{1}, std::size_t{7}, std::size_t{64}, line.size()}) {
            ManualClock clock;
            coretest::SinkCapture sink;
            ZRQVFrameParser parser(&clock);
            parser.setLink(true, kLinkedId, -1);
            std::vector<Seen> frames;
            const auto* raw = reinterpret_cast<const std::uint8_t*>(line.data());
            for (std::size_t at = 0; at < line.size(); at += chunk) {
                const std::size_t n = std::min(chunk, line.size() - at);
                for (std::size_t offset = 0; offset < n;) {
                    offset += parser.parse(raw + at + offset, n - offset);
                    if (parser.frameReady()) {
                        const ZRQVFrameParser::Frame& f = parser.frame();
                        frames.push_back({f.deviceId, f.cmd, f.status, std::string(f.payload)});
                    }
                }
            }
            parser.reportPending();
            EXPECT_EQ(frames, expected) << hex(s) << ", chunks of " << chunk;
            expectReportsOf(sink.text(), s + s + s + s, hex(s));
        }
    }
}
