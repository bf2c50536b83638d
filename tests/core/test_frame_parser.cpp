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
                EXPECT_TRUE((used > 0 || parser.frameReady()) && used <= n - offset)
                    << "chunk " << chunk;
                if (used == 0 && !parser.frameReady()) {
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

// What a case parses with: a parser linked to kLinkedId awaiting no reply, on a frozen clock of
// its own, its log lines captured.
struct LinkedParser {
    explicit LinkedParser(int id = kLinkedId) { parser.setLink(true, id, -1); }
    ManualClock clock;
    coretest::SinkCapture sink;
    ZRQVFrameParser parser{&clock};
};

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
            EXPECT_TRUE((used > 0 || parser.frameReady()) && used <= datagram.size() - offset);
            if (used == 0 && !parser.frameReady()) {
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
    // The end rule reads frames without a CRC (trailing bytes 00 00): a frame whose CRC holds is
    // taken wherever it lies.
    std::string frame = replyFrame(kLinkedId, 0x0A04, 0, {});
    frame.replace(frame.size() - 2, 2, 2, '\0');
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
            LinkedParser linked;
            ZRQVFrameParser& parser = linked.parser;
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
            expectReportsOf(linked.sink.text(), s + s + s + s, hex(s));
        }
    }
}

namespace {

// Feeds bytes to parser in chunks of at most chunk bytes (datagram: each chunk is one whole
// datagram) and collects the frames it hands out.
void feedChunks(ZRQVFrameParser& parser, const std::string& data, std::size_t chunk, bool datagram,
                std::vector<Seen>& frames) {
    const auto* raw = reinterpret_cast<const std::uint8_t*>(data.data());
    for (std::size_t at = 0; at < data.size(); at += chunk) {
        const std::size_t n = std::min(chunk, data.size() - at);
        for (std::size_t offset = 0; offset < n;) {
            const std::size_t used = parser.parse(raw + at + offset, n - offset, datagram);
            ASSERT_TRUE((used > 0 || parser.frameReady()) && used <= n - offset);
            offset += used;
            if (parser.frameReady()) {
                const ZRQVFrameParser::Frame& f = parser.frame();
                frames.push_back({f.deviceId, f.cmd, f.status, std::string(f.payload)});
            }
        }
    }
}

Seen seenOf(const std::string& frame) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(frame.data());
    return {static_cast<std::int32_t>((std::uint32_t{b[4]} << 24) | (std::uint32_t{b[5]} << 16) |
                                      (std::uint32_t{b[6]} << 8) | b[7]),
            static_cast<std::uint16_t>((b[8] << 8) | b[9]), b[10],
            frame.substr(11, frame.size() - 13)};
}

// The same frame with its trailing bytes no CRC: as firmware that leaves them unset sends it, or
// with its CRC broken.
std::string withTrailer(std::string frame, std::uint8_t high, std::uint8_t low) {
    frame[frame.size() - 2] = static_cast<char>(high);
    frame[frame.size() - 1] = static_cast<char>(low);
    return frame;
}
std::string withBrokenCrc(std::string frame) {
    frame.back() = static_cast<char>(frame.back() ^ 0x01);
    return frame;
}

// A parser that has seen the controller's first frames whole, as a link's first exchanges give
// them (distinct replies): from then on it checks every frame.
void trustCrc(ZRQVFrameParser& parser, int id = kLinkedId) {
    std::vector<Seen> frames;
    for (int k = 0; k < ZRQVFrameParser::kFramesToTrustCrc; ++k) {
        feedChunks(parser, replyFrame(id, static_cast<std::uint16_t>(0x0D00 + k), 0, {}), 2048,
                   true, frames);
    }
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(ZRQVFrameParser::kFramesToTrustCrc));
    ASSERT_TRUE(parser.checksCrc());
}

// Each frame as a datagram of its own, or all of them as a serial line read in small pieces.
void feedFrames(ZRQVFrameParser& parser, const std::vector<std::string>& frames, bool datagrams,
                std::vector<Seen>& seen) {
    if (datagrams) {
        for (const std::string& frame : frames) {
            feedChunks(parser, frame, frame.size(), true, seen);
        }
        return;
    }
    std::string line;
    for (const std::string& frame : frames) {
        line += frame;
    }
    feedChunks(parser, line, 5, false, seen);
}

}  // namespace

TEST(FrameParser, OnceFramesAreCheckedAFrameWhoseCrcFailsCostsOnlyItself) {
    // Once frames are checked, a frame is taken wherever it lies when its CRC holds and is stray
    // when it fails, however the bytes are cut: in datagrams (whole, and cut at every byte) and
    // on a serial line (in chunks of every size). A frame cut short by a line that dropped bytes
    // announces a length that runs into the frames behind it; those are found all the same.
    const std::string a = dataFrame(kLinkedId, 0x0006, 20, 0);
    const std::string b = dataFrame(kLinkedId, 0x0006, 20, 20);
    const std::string c = dataFrame(kLinkedId, 0x0006, 20, 40);
    const std::string d = dataFrame(kLinkedId, 0x0006, 60, 60);
    const std::string junk = bytes({0x41, 0x3F, 0x42, 0x00});
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> taken;
    };
    const Case cases[] = {
        {"a frame whose CRC fails between two", a + withBrokenCrc(b) + c, {a, c}},
        {"junk behind a frame", a + junk, {a}},
        {"junk between two frames", a + junk + c, {a, c}},
        {"a frame whose end a line dropped, its length running into the next two",
         a + b.substr(0, b.size() - 30) + c + d,
         {a, c, d}},
        {"a frame whose middle a line dropped", a + b.substr(0, 40) + b.substr(60) + c, {a, c}},
        {"the tail of a frame whose head a line dropped", b.substr(30) + c, {c}},
        {"a frame of another device whose CRC holds", a + replyFrame(2, 0x0A04, 0, {}) + c, {a, c}},
    };
    for (const Case& k : cases) {
        std::vector<Seen> expected;
        std::string dropped = k.bytes;
        for (const std::string& frame : k.taken) {
            expected.push_back(seenOf(frame));
            dropped.erase(dropped.find(frame), frame.size());
        }
        // On a line: chunks of every size. In datagrams: the case whole (cut 0) and cut in two
        // at every byte.
        for (const bool datagram : {false, true}) {
            for (std::size_t n = datagram ? 0 : 1; n < k.bytes.size() + (datagram ? 0 : 1); ++n) {
                LinkedParser linked;
                ZRQVFrameParser& parser = linked.parser;
                ASSERT_NO_FATAL_FAILURE(trustCrc(parser));
                std::vector<Seen> frames;
                if (!datagram) {
                    feedChunks(parser, k.bytes, n, false, frames);
                } else if (n == 0) {
                    feedChunks(parser, k.bytes, k.bytes.size(), true, frames);
                } else {
                    feedChunks(parser, k.bytes.substr(0, n), n, true, frames);
                    feedChunks(parser, k.bytes.substr(n), k.bytes.size(), true, frames);
                }
                parser.reportPending();
                const std::string where = std::string(k.what) +
                                          (datagram ? ", datagrams cut at " : ", chunks of ") +
                                          std::to_string(n);
                EXPECT_EQ(frames, expected) << where;
                EXPECT_EQ(parser.state(), ZRQVFrameParser::State::HeadFirst) << where;
                expectReportsOf(linked.sink.text(), dropped, where);
            }
        }
    }
}

TEST(FrameParser, FramesWithoutACrcAreTakenAsTheyCameBefore) {
    // Firmware that leaves the trailing bytes unset: however many frames come, none is checked,
    // and the rules that held before any CRC was checked still decide (in a datagram, a frame
    // with junk behind it is stray; on a line, it is taken).
    LinkedParser linked;
    ZRQVFrameParser& parser = linked.parser;
    std::vector<Seen> frames;
    std::vector<Seen> expected;
    for (int k = 0; k < 50; ++k) {
        const std::string frame = withTrailer(dataFrame(kLinkedId, 0x0006, 10, 10 * k), 0, 0);
        feedChunks(parser, frame, k % 2 == 0 ? frame.size() : 7, k % 2 == 0, frames);
        expected.push_back(seenOf(frame));
    }
    EXPECT_EQ(frames, expected);
    EXPECT_FALSE(parser.checksCrc());
    EXPECT_EQ(parser.framesTaken(), 50u);

    const std::string frame = withTrailer(dataFrame(kLinkedId, 0x0006, 10, 500), 0, 0);
    const std::string junk = bytes({0x41, 0x42});
    frames.clear();
    feedChunks(parser, frame + junk, 2048, true, frames);
    EXPECT_TRUE(frames.empty()) << "junk behind a frame in a datagram";
    feedChunks(parser, frame + junk, 2048, false, frames);
    EXPECT_EQ(frames, std::vector<Seen>{seenOf(frame)}) << "junk behind a frame on a line";
}

TEST(FrameParser, TrustRestsOnThreeDistinctFramesInARowWhoseCrcHolds) {
    // A frame sent again alike (a heartbeat reply every 800 ms) holds or fails every time alike:
    // however often it comes, it is one piece of evidence. A repeat neither counts nor breaks the
    // row; a frame whose CRC fails breaks it.
    const std::string a = replyFrame(kLinkedId, 0x0A04, 0, {});
    const std::string b = replyFrame(kLinkedId, 0x0D00, 0, bytes({0x05, 0x00}));
    const std::string c = replyFrame(kLinkedId, 0x0D23, 0, bytes({0x00, 0x00, 0x10, 0x00}));
    const std::string d = dataFrame(kLinkedId, 0x0006, 10, 0);
    const std::string failed = withBrokenCrc(d);
    struct Case {
        const char* what;
        std::vector<std::string> frames;
        bool checked;
    };
    const Case cases[] = {
        {"one frame three times", {a, a, a}, false},
        {"one frame fifty times", std::vector<std::string>(50, a), false},
        {"two frames, each again and again", {a, b, a, b, b, a, a, b}, false},
        {"three distinct frames", {a, b, c}, true},
        {"repeats between three distinct frames", {a, a, b, a, b, b, c}, true},
        {"a frame whose CRC fails breaks the row", {a, b, failed, c}, false},
        {"a new row after the break", {a, b, failed, c, a, b}, true},
        {"a repeat after the break", {a, b, failed, b, b, b}, false},
    };
    for (const Case& k : cases) {
        for (const bool datagrams : {true, false}) {
            LinkedParser linked;
            ZRQVFrameParser& parser = linked.parser;
            std::vector<Seen> seen;
            feedFrames(parser, k.frames, datagrams, seen);
            const std::string where = std::string(k.what) + (datagrams ? ", datagrams" : ", line");
            EXPECT_EQ(seen.size(), k.frames.size()) << where;
            EXPECT_EQ(parser.checksCrc(), k.checked) << where;
        }
    }
}

TEST(FrameParser, FirmwareThatLeavesTheTrailer0000IsNeverTrustedByFramesWhoseCrcIs0000) {
    // The heartbeat replies of these ids (status 0) have the CRC 0000: with the trailer left
    // 00 00 each of them holds, distinct frames all. A stream without CRC must stay unchecked
    // however they come: checked, it would refuse every other frame of the controller.
    std::vector<std::string> frames;
    for (int round = 0; round < 5; ++round) {
        for (const int id : {1568, 71169, 140898}) {
            const std::string frame = replyFrame(id, 0x0A04, 0, {});
            ASSERT_EQ(frame.substr(frame.size() - 2), bytes({0x00, 0x00})) << "id " << id;
            frames.push_back(frame);
        }
    }
    for (const bool datagrams : {true, false}) {
        ManualClock clock;
        coretest::SinkCapture sink;
        ZRQVFrameParser parser(&clock);
        std::vector<Seen> seen;
        feedFrames(parser, frames, datagrams, seen);
        EXPECT_EQ(seen.size(), frames.size());
        EXPECT_FALSE(parser.checksCrc()) << (datagrams ? "datagrams" : "line");
        // The unchecked frames taken: a firmware without CRC sends them all the time.
        const std::string noCrc = withTrailer(dataFrame(1568, 0x0006, 10, 0), 0, 0);
        feedFrames(parser, {noCrc}, datagrams, seen);
        EXPECT_EQ(seen.size(), frames.size() + 1);
        EXPECT_EQ(parser.untrustedFrames(), 1u);
    }
}

TEST(FrameParser, AFreshJudgementForgetsTrustAndTakesFramesWithoutCrcAgain) {
    // A checked controller restarted as firmware without a CRC: its frames fail until the owner
    // asks for a new judgement (a search, a new link), then they are taken unchecked, and trust
    // is earned again from the start.
    const std::string withoutCrc = withTrailer(replyFrame(kLinkedId, 0x0A01, 0, "Z21"), 0, 0);
    const std::string a = replyFrame(kLinkedId, 0x0A04, 0, {});
    const std::string b = replyFrame(kLinkedId, 0x0A01, 0, "Z21");
    const std::string c = replyFrame(kLinkedId, 0x0A02, 0, {});
    for (const bool datagrams : {true, false}) {
        const std::string where = datagrams ? "datagrams" : "line";
        LinkedParser linked;
        ZRQVFrameParser& parser = linked.parser;
        ASSERT_NO_FATAL_FAILURE(trustCrc(parser));
        parser.setLink(true, kLinkedId, 0x0A01);  // its reply is awaited
        std::vector<Seen> seen;
        feedFrames(parser, {withoutCrc, withoutCrc}, datagrams, seen);
        EXPECT_TRUE(seen.empty()) << where;
        EXPECT_EQ(parser.failedInARow(), 2) << where;

        parser.judgeAfresh();
        EXPECT_FALSE(parser.checksCrc()) << where;
        EXPECT_EQ(parser.failedInARow(), 0) << where;
        feedFrames(parser, {withoutCrc, withoutCrc}, datagrams, seen);
        EXPECT_EQ(seen.size(), 2u) << where;
        EXPECT_EQ(parser.untrustedFrames(), 2u) << where;

        feedFrames(parser, {a, a, a, b, b}, datagrams, seen);
        EXPECT_FALSE(parser.checksCrc()) << where;
        feedFrames(parser, {c}, datagrams, seen);
        EXPECT_TRUE(parser.checksCrc()) << where;
        // A new judgement forgets what the last one counted against the CRC too.
        parser.judgeAfresh();
        EXPECT_EQ(parser.untrustedFrames(), 0u) << where;
    }
}

TEST(FrameParser, CheckedFramesThatFailAreCountedInARowUntilFramesThatHoldEndThem) {
    // The row a controller's failing is judged by. Id 1568: its heartbeat reply has the CRC
    // 0000, so it holds also when the firmware left the trailer 00 00. Any frame whose CRC holds
    // ends a row shorter than three: a frame sent again alike (a heartbeat reply, a setting read
    // again) and one whose CRC is 0000 too. They are no evidence that the controller computes its
    // CRC, but they came through the line whole, so failures on either side of them are apart.
    // A row of three, which fails, ends only with three frames in a row that hold, repeats
    // included: a whole heartbeat reply between the failing frames of a stream once ended it at
    // every heartbeat. No time ends the row.
    constexpr int kId = 1568;
    struct Sent {
        std::string bytes;
        bool holds;
    };
    const Sent heartbeat{replyFrame(kId, 0x0A04, 0, {}), true};
    const Sent damagedHeartbeat{withBrokenCrc(heartbeat.bytes), false};
    const Sent good{replyFrame(kId, 0x0D00, 0, bytes({0x05, 0x00})), true};
    const Sent damagedRead{withBrokenCrc(good.bytes), false};
    const Sent other{dataFrame(kId, 0x0006, 10, 0), true};
    const Sent broken{withBrokenCrc(dataFrame(kId, 0x0006, 10, 10)), false};
    const Sent noCrc{withTrailer(dataFrame(kId, 0x0006, 10, 20), 0, 0), false};
    ASSERT_EQ(heartbeat.bytes.substr(heartbeat.bytes.size() - 2), bytes({0x00, 0x00}));
    ASSERT_NE(good.bytes.substr(good.bytes.size() - 2), bytes({0x00, 0x00}));
    ASSERT_NE(other.bytes.substr(other.bytes.size() - 2), bytes({0x00, 0x00}));
    ASSERT_NE(dataFrame(kId, 0x0006, 10, 20).substr(noCrc.bytes.size() - 2), bytes({0x00, 0x00}));

    struct Step {
        const Sent& frame;
        std::int64_t afterMs;  // since the step before
        int row;               // failedInARow after it
        std::int64_t sinceMs;  // failingSinceMs after it, from the case's start (row > 0)
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"frames that fail, counted from the first until one holds",
         {{broken, 0, 1, 0}, {broken, 800, 2, 0}, {good, 0, 0, 0}, {broken, 100, 1, 900}}},
        {"failures far apart in a row add up",
         {{broken, 0, 1, 0},
          {broken, 3000, 2, 0},
          {damagedRead, 3000, 3, 0},
          {other, 0, 3, 0},
          {good, 0, 3, 0},
          {heartbeat, 0, 0, 0}}},
        {"a frame whose CRC is 0000 between frames that fail",
         {{broken, 0, 1, 0}, {heartbeat, 800, 0, 0}, {broken, 100, 1, 900}, {good, 0, 0, 0}}},
        {"a damaged read reply, then two damaged heartbeat replies in a row much later",
         {{good, 0, 0, 0},
          {damagedRead, 0, 1, 0},
          {heartbeat, 900, 0, 0},
          {heartbeat, 900, 0, 0},
          {heartbeat, 15000, 0, 0},
          {damagedHeartbeat, 900, 1, 17700},
          {damagedHeartbeat, 900, 2, 17700},
          {heartbeat, 900, 0, 0}}},
        {"three damaged heartbeat replies in a row",
         {{heartbeat, 0, 0, 0},
          {damagedHeartbeat, 900, 1, 900},
          {damagedHeartbeat, 900, 2, 900},
          {damagedHeartbeat, 900, 3, 900},
          {heartbeat, 900, 3, 900},
          {heartbeat, 800, 3, 900},
          {heartbeat, 800, 0, 0}}},
        {"a read again alike ends failures of any code",
         {{good, 0, 0, 0},
          {broken, 0, 1, 0},
          {damagedHeartbeat, 300, 2, 0},
          {good, 500, 0, 0},
          {damagedHeartbeat, 300, 1, 1100}}},
        {"firmware that stopped sending its CRC, its heartbeat reply holding by 0000",
         {{noCrc, 0, 1, 0},
          {heartbeat, 300, 0, 0},
          {noCrc, 300, 1, 600},
          {noCrc, 20, 2, 600},
          {noCrc, 20, 3, 600},
          {heartbeat, 300, 3, 600},
          {noCrc, 20, 4, 600},
          {heartbeat, 800, 4, 600},
          {heartbeat, 800, 4, 600},
          {noCrc, 20, 5, 600}}},
        {"a burst of three damaged frames in a stream, then the stream whole",
         {{broken, 0, 1, 0},
          {broken, 1, 2, 0},
          {broken, 1, 3, 0},
          {other, 1, 3, 0},
          {other, 1, 3, 0},
          {other, 1, 0, 0}}},
        {"frames that hold between failures of a row that fails: only three in a row end it",
         {{broken, 0, 1, 0},
          {broken, 20, 2, 0},
          {broken, 20, 3, 0},
          {good, 20, 3, 0},
          {other, 20, 3, 0},
          {damagedRead, 20, 4, 0},
          {good, 20, 4, 0},
          {heartbeat, 800, 4, 0},
          {heartbeat, 800, 0, 0},
          {broken, 20, 1, 1740}}},
        {"one heartbeat reply in two damaged on an idle link",
         {{heartbeat, 0, 0, 0},
          {damagedHeartbeat, 800, 1, 800},
          {heartbeat, 800, 0, 0},
          {damagedHeartbeat, 800, 1, 2400},
          {heartbeat, 800, 0, 0},
          {damagedHeartbeat, 800, 1, 4000}}},
        {"damaged heartbeat replies whole again: three whole ones in a row end them",
         {{damagedHeartbeat, 0, 1, 0},
          {damagedHeartbeat, 800, 2, 0},
          {damagedHeartbeat, 800, 3, 0},
          {heartbeat, 800, 3, 0},
          {heartbeat, 800, 3, 0},
          {heartbeat, 800, 0, 0}}},
    };
    for (const Case& k : cases) {
        for (const bool datagrams : {true, false}) {
            const std::string where = std::string(k.what) + (datagrams ? ", datagrams" : ", line");
            LinkedParser linked(kId);
            ZRQVFrameParser& parser = linked.parser;
            ASSERT_NO_FATAL_FAILURE(trustCrc(parser, kId));
            parser.setLink(true, kId, -1, 0x0D00);  // reads of 0x0D00, each waiter gone by now
            EXPECT_EQ(parser.failedInARow(), 0) << where;
            const std::int64_t start = linked.clock.milliseconds();
            std::vector<Seen> seen;
            for (std::size_t i = 0; i < k.steps.size(); ++i) {
                const Step& step = k.steps[i];
                const std::string at = where + ", step " + std::to_string(i + 1);
                linked.clock.advanceMs(step.afterMs);
                const std::size_t before = seen.size();
                feedFrames(parser, {step.frame.bytes}, datagrams, seen);
                EXPECT_EQ(seen.size(), before + (step.frame.holds ? 1 : 0)) << at;
                EXPECT_EQ(parser.failedInARow(), step.row) << at;
                if (step.row > 0) {
                    EXPECT_EQ(parser.failingSinceMs(), start + step.sinceMs) << at;
                }
            }
            EXPECT_TRUE(parser.checksCrc()) << where;
        }
    }
}

TEST(FrameParser, WhileLinkedOnlyFramesTheControllerSendsCountAgainstItsCrc) {
    // A linked controller sends heartbeat replies, measurement frames, pixel packets and the
    // reply to the last request. A frame under another code that fails is no frame of its own:
    // mostly bytes that only look like a head naming it. Without a link, every code counts.
    constexpr int kId = 1568;
    const auto failing = [](std::uint16_t cmd) {
        return withBrokenCrc(replyFrame(kId, cmd, 0, bytes({0x01})));
    };
    const std::string heartbeat = replyFrame(kId, 0x0A04, 0, {});
    for (const bool datagrams : {true, false}) {
        const std::string where = datagrams ? "datagrams" : "line";
        LinkedParser linked(kId);
        ZRQVFrameParser& parser = linked.parser;
        ASSERT_NO_FATAL_FAILURE(trustCrc(parser, kId));
        parser.setLink(true, kId, 0x0D30, 0x0D30);
        std::vector<Seen> seen;
        feedFrames(parser, {failing(0x0A05), failing(0x0D31), failing(0x0A04)}, datagrams, seen);
        EXPECT_EQ(parser.failedInARow(), 1) << where;
        feedFrames(parser, {failing(0x0E02), failing(0x0E11), failing(0x0D30)}, datagrams, seen);
        EXPECT_EQ(parser.failedInARow(), 4) << where;
        // A reply that came after its waiter gave up: the reply to the last request all the same.
        parser.setLink(true, kId, -1, 0x0D30);
        feedFrames(parser, {failing(0x0D30), failing(0x0D31)}, datagrams, seen);
        EXPECT_EQ(parser.failedInARow(), 5) << where;
        // Nor does a failing frame of another code break the whole frames that end the row.
        feedFrames(parser, {heartbeat, heartbeat, failing(0x0D31), heartbeat}, datagrams, seen);
        EXPECT_EQ(parser.failedInARow(), 0) << where;

        parser.setLink(false, kId, -1);
        feedFrames(parser, {failing(0x0A05), failing(0x0D31), failing(0x0C07)}, datagrams, seen);
        EXPECT_EQ(parser.failedInARow(), 3) << where;
        feedFrames(parser, {heartbeat, heartbeat, heartbeat}, datagrams, seen);
        EXPECT_EQ(parser.failedInARow(), 0) << where;
    }
}

TEST(FrameParser, OnASerialLineAHeadNamingTheLinkedControllerCostsNoCheckedFrame) {
    // 3F F3 00 0B 00 00 00 01 in front of each frame: a head of a 15-byte frame naming the linked
    // controller, which reaches 7 bytes into the real frame. Nothing but the CRC tells it apart.
    const std::string stray = bytes({0x3F, 0xF3, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x01});
    std::string line;
    std::vector<Seen> expected;
    for (int k = 0; k < 4; ++k) {
        const std::string frame = dataFrame(kLinkedId, 0x0006, 50, 50 * k);
        line += stray + frame;
        expected.push_back(seenOf(frame));
    }
    for (const std::size_t chunk :
         {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{100}, line.size()}) {
        LinkedParser linked;
        ZRQVFrameParser& parser = linked.parser;
        ASSERT_NO_FATAL_FAILURE(trustCrc(parser));
        std::vector<Seen> frames;
        feedChunks(parser, line, chunk, false, frames);
        parser.reportPending();
        EXPECT_EQ(frames, expected) << "chunks of " << chunk;
        expectReportsOf(linked.sink.text(), stray + stray + stray + stray,
                        "chunks of " + std::to_string(chunk));
    }
}

TEST(FrameParser, ALineThatDropsBytesYieldsOnlyFramesTheControllerSent) {
    // A serial line whose reader comes too late loses runs of bytes. Whatever runs go and however
    // the rest is read, every frame taken is one the controller sent (its sample numbers never
    // go backwards or jump), and every frame the line left whole is taken.
    constexpr int kFrames = 400;
    std::vector<std::string> sent;
    std::string line;
    std::vector<std::size_t> starts;
    for (int k = 0; k < kFrames; ++k) {
        sent.push_back(dataFrame(kLinkedId, 0x0007, 1 + k % 40, 1000 * k));
        starts.push_back(line.size());
        line += sent.back();
    }
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::uint32_t random = seed * 2654435761u;
        const auto next = [&random](std::uint32_t bound) {
            random = random * 1664525u + 1013904223u;
            return (random >> 8) % bound;
        };
        // Runs of 1 to 600 bytes dropped, about one every 1,500 bytes; what is left is read in
        // pieces of 1 to 4,096 bytes.
        std::string received;
        std::vector<bool> intact(kFrames, true);
        std::size_t frame = 0;
        for (std::size_t at = 0; at < line.size();) {
            if (next(1500) == 0) {
                const std::size_t run = std::min<std::size_t>(1 + next(600), line.size() - at);
                for (std::size_t i = at; i < at + run; ++i) {
                    while (frame + 1 < starts.size() && starts[frame + 1] <= i) {
                        ++frame;
                    }
                    intact[frame] = false;
                }
                at += run;
            } else {
                received.push_back(line[at++]);
            }
        }
        // The line goes on: a head the last drop left open is decided by what follows.
        received.append(ZRQVFrameParser::kMaxFrameBytes, '\0');
        LinkedParser linked;
        ZRQVFrameParser& parser = linked.parser;
        ASSERT_NO_FATAL_FAILURE(trustCrc(parser));
        std::vector<Seen> frames;
        const auto* raw = reinterpret_cast<const std::uint8_t*>(received.data());
        for (std::size_t at = 0; at < received.size();) {
            const std::size_t n = std::min<std::size_t>(1 + next(4096), received.size() - at);
            std::vector<Seen> piece;
            feedChunks(parser, std::string(reinterpret_cast<const char*>(raw + at), n), n, false,
                       piece);
            frames.insert(frames.end(), piece.begin(), piece.end());
            at += n;
        }
        std::size_t searchFrom = 0;
        for (const Seen& taken : frames) {
            const auto it =
                std::find_if(sent.begin() + static_cast<std::ptrdiff_t>(searchFrom), sent.end(),
                             [&](const std::string& s) { return seenOf(s) == taken; });
            ASSERT_NE(it, sent.end())
                << "seed " << seed << ": a frame nobody sent, or out of order";
            searchFrom = static_cast<std::size_t>(it - sent.begin()) + 1;
        }
        std::vector<Seen> expected;
        for (int k = 0; k < kFrames; ++k) {
            if (intact[static_cast<std::size_t>(k)]) {
                expected.push_back(seenOf(sent[static_cast<std::size_t>(k)]));
            }
        }
        // Frames cut by a drop are never taken: with intact ones alone taken, the two agree.
        EXPECT_EQ(frames, expected) << "seed " << seed;
    }
}
