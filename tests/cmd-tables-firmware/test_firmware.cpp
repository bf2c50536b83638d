/*
 * Drives the SDK's firmware upgrade against a simulated controller, from setting the mode through
 * chunked upload, finish and read-back check to execution, and repeats parts of that path with
 * lost, refused, cut or late replies. Images are generated, travel in chunks of at most 1024
 * bytes, and are judged by the logged frames, the progress values kept in the fixture and the
 * console text. Upload and check leave the SDK's dump switches on, so quietDumps has to run before
 * the output of a later finish call is compared exactly.
 */
#include <iconv.h>

#include <chrono>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "KVCtrlCmd.h"
#include "SdkCommandTest.h"
#include "ZRQVLogger.h"

namespace {

using namespace sdktest;
using namespace std::chrono_literals;

// These codes select frames in the controller's log and aim the faults, so they must equal what
// the SDK sends.
constexpr std::uint16_t kCmdMode = 0x0901;
constexpr std::uint16_t kCmdStart = 0x0902;
constexpr std::uint16_t kCmdChunk = 0x0903;
constexpr std::uint16_t kCmdFinish = 0x0904;
constexpr std::uint16_t kCmdReadBack = 0x0905;
constexpr std::uint16_t kCmdExecute = 0x0906;

// Converts a whole string or returns a marker text. Failures do not throw; the marker ends up in
// the caller's comparison and shows there as a mismatch.
std::string convert(const std::string& text, const char* to, const char* from) {
    // iconv_open takes the target encoding first and the source second.
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return "<no converter>";
    }
    // iconv wants a non-const input pointer and moves it along, so it works on a copy.
    std::string in = text;
    // Four output bytes per input byte is ample for GBK to UTF-8, where a two-byte character
    // usually becomes three; the extra 16 keep the buffer non-empty for empty text.
    std::string out(text.size() * 4 + 16, '\0');
    char* inAt = in.data();
    char* outAt = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    const std::size_t converted = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
    // Closed before the result is examined, so that the failure path releases the converter too.
    iconv_close(converter);
    if (converted == static_cast<std::size_t>(-1)) {
        return "<not convertible>";
    }
    // outLeft is the unused room, so this cuts off the zero bytes behind the converted text.
    out.resize(out.size() - outLeft);
    return out;
}

// The console lines are GBK; compared after conversion, so a UTF-8 line fails the conversion.
std::string fromGbk(const std::string& gbk) {
    return convert(gbk, "UTF-8", "GBK");
}

// A linear congruential generator with a fixed seed, so each run gets the same bytes, and a
// shorter image equals the start of a longer one. The unsigned arithmetic wraps by definition.
// Bits 16 to 23 are used because the low bits of such a generator repeat after short periods.
std::string makeImage(std::size_t size, std::uint32_t seed = 12345) {
    std::string image(size, '\0');
    for (char& byte : image) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<char>(seed >> 16);
    }
    return image;
}

// The elapsed milliseconds of the timing lines vary: each becomes "#".
std::string maskElapsed(const std::string& text) {
    const std::string marker = "耗时 ";
    std::string out;
    std::size_t at = 0;
    // Each round copies the text through the marker, steps over the digits behind it and searches
    // on from there, so a time of 12ms comes out as #ms.
    for (std::size_t found = text.find(marker); found != std::string::npos;
         found = text.find(marker, at)) {
        found += marker.size();
        out += text.substr(at, found - at);
        at = found;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            ++at;
        }
        // With no digit behind the marker nothing is inserted, so a line that lacks its time still
        // differs from the expected text.
        out += at > found ? "#" : "";
    }
    return out + text.substr(at);
}

double percent(double part, double whole) {
    return part / whole * 100.0;
}

class FirmwareTest : public SdkCommandTest {
  protected:
    ZRQV_ERRCODE upload(const std::string& image) {
        // Cleared first, so the vector holds the calls of the latest transfer alone. It has no
        // lock: the tests read it once the transfer call has returned and rely on the callbacks
        // having ended by then.
        progress.clear();
        return sdk().UploadFirmwareContent(id, image, [this](double p) { progress.push_back(p); });
    }
    ZRQV_ERRCODE check(const std::string& image) {
        progress.clear();
        return sdk().CheckFirmwareContent(id, image, [this](double p) { progress.push_back(p); });
    }
    void expectProgress(const std::vector<double>& expected) {
        // A differing count leaves this helper before the loop can index past the end of progress;
        // the calling test itself goes on.
        ASSERT_EQ(progress.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_DOUBLE_EQ(progress[i], expected[i]) << "call " << i;
        }
    }
    // The transfers set both dump switches; later commands are kept quiet again.
    void quietDumps() {
        sdk().printCommands = false;
        // printData yields a reference to the switch of this id, which is why it can be assigned
        // to.
        sdk().printData(id) = false;
    }

    std::vector<double> progress;
};

// The order matters because each step uses what the former left in the simulator: finish reports
// the length stored by the upload, and the check reads those bytes back.
TEST_F(FirmwareTest, UpgradeRunsThroughEveryStep) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    // The mode travels as its low byte and reads back sign-extended.
    ASSERT_EQ(sdk().SetFirmwareUpgradeMode(id, 0x1FE), ZRQV_SUCCESS);
    EXPECT_EQ(hex(framesOf(kCmdMode).at(0).payload), hex(bytes({0xFE})));
    // 99 is not a possible result here, so an output left untouched would show. The byte FE read
    // as signed gives -2.
    ZRQV_FIRMWARE_UPGRADE_MODE mode = 99;
    ASSERT_EQ(sdk().GetFirmwareUpgradeMode(id, &mode), ZRQV_SUCCESS);
    EXPECT_EQ(mode, -2);
    ASSERT_EQ(sdk().StartFirmwareUpgrade(id), ZRQV_SUCCESS);

    const std::string image = makeImage(2500);
    testing::internal::CaptureStdout();
    const ZRQV_ERRCODE uploaded = upload(image);
    // The capture ends before the first assertion. A fatal failure with the capture still open
    // would leave standard output redirected for the following tests.
    const std::string uploadText = testing::internal::GetCapturedStdout();
    ASSERT_EQ(uploaded, ZRQV_SUCCESS);
    quietDumps();
    // Upload reports the share done before each chunk, so it starts at 0 and stops at 81.92. The
    // check below reports the share after each chunk and therefore ends at 100.
    expectProgress({0, percent(1024, 2500), percent(2048, 2500)});
    EXPECT_DOUBLE_EQ(progress[1], 40.96);

    const auto chunks = loggedOf(kCmdChunk);
    ASSERT_EQ(chunks.size(), 3u);
    // 2500 bytes split into 1024, 1024 and 452. Each length leads its chunk as two bytes, high
    // byte first: 1024 is 04 00 and 452 is 01 C4.
    const std::size_t lengths[] = {1024, 1024, 452};
    const std::string lengthFields[] = {bytes({0x04, 0x00}), bytes({0x04, 0x00}),
                                        bytes({0x01, 0xC4})};
    for (std::size_t k = 0; k < 3; ++k) {
        const std::string& payload = chunks[k].request.payload;
        SCOPED_TRACE(k);
        EXPECT_EQ(chunks[k].request.flag, zrqv::kFlagWrite);
        ASSERT_EQ(payload.size(), 2 + lengths[k]);
        EXPECT_EQ(hex(payload.substr(0, 2)), hex(lengthFields[k]));
        // Compared as a boolean, so a mismatch does not print a kilobyte of binary data.
        EXPECT_TRUE(payload.substr(2) == image.substr(k * 1024, lengths[k]));
        if (k > 0) {
            EXPECT_GE(chunks[k].time - chunks[k - 1].time, 100ms) << "pause between chunks";
        }
    }
    EXPECT_EQ(maskElapsed(fromGbk(uploadText)),
              "第1帧，长度1024 发送到接收耗时 #ms 错误码：0\n"
              "第2帧，长度1024 发送到接收耗时 #ms 错误码：0\n"
              "第3帧，长度452 发送到接收耗时 #ms 错误码：0\n");

    testing::internal::CaptureStdout();
    EXPECT_EQ(sdk().FinishFirmwareUpgrade(id, 2500), ZRQV_SUCCESS);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "return content length: 2500 n");
    // The announced length is four bytes, high byte first: 2500 is 0x09C4.
    EXPECT_EQ(hex(framesOf(kCmdFinish).at(0).payload), hex(bytes({0x00, 0x00, 0x09, 0xC4})));
    EXPECT_EQ(controller(0).firmware().announcedLength, 2500);

    testing::internal::CaptureStdout();
    const ZRQV_ERRCODE checked = check(image);
    const std::string checkText = testing::internal::GetCapturedStdout();
    EXPECT_EQ(checked, ZRQV_SUCCESS);
    quietDumps();
    expectProgress({percent(1024, 2500), percent(2048, 2500), 100});
    // A read-back request holds a two-byte chunk number and a two-byte length. The numbers on the
    // wire start at 0, while the console lines count from 1.
    const auto readBacks = framesOf(kCmdReadBack);
    ASSERT_EQ(readBacks.size(), 3u);
    EXPECT_EQ(hex(readBacks[0].payload), hex(bytes({0x00, 0x00, 0x04, 0x00})));
    EXPECT_EQ(hex(readBacks[1].payload), hex(bytes({0x00, 0x01, 0x04, 0x00})));
    EXPECT_EQ(hex(readBacks[2].payload), hex(bytes({0x00, 0x02, 0x01, 0xC4})));
    EXPECT_EQ(readBacks[2].flag, zrqv::kFlagRead);
    EXPECT_EQ(maskElapsed(fromGbk(checkText)),
              "第1帧，预计接收长度1024 发送到接收耗时 #ms 错误码：0 实际接收长度 1024\n"
              "第2帧，预计接收长度1024 发送到接收耗时 #ms 错误码：0 实际接收长度 1024\n"
              "第3帧，预计接收长度452 发送到接收耗时 #ms 错误码：0 实际接收长度 452\n");

    // SHOULD_NOT_RESP is the expected result here. The call returns without a reply, so the test
    // has to wait for the frame to arrive and then for the simulator to count the execution.
    EXPECT_EQ(sdk().ExecuteFirmware(id), SHOULD_NOT_RESP);
    EXPECT_TRUE(controller(0).waitForFrame(kCmdExecute, 2s).has_value());
    EXPECT_TRUE(SdkSimulatorSession::waitUntil(
        [&] { return controller(0).firmware().executions == 1; }, 2000));
}

TEST_F(FirmwareTest, ImageTransfersAreNotDumpedAndSwitchDumpsOnAfterwards) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    std::mutex textMutex;
    std::string sinkText;
    // The sink refers to locals of this test, so it must be replaced before the test returns. The
    // checks up to that point are non-fatal, which guarantees that the restoring line is reached.
    // The mutex covers log calls arriving from another thread.
    ZRQVLogger::instance().setSink(ZRQVLogger::Sink1, [&](const std::string& text) {
        std::lock_guard lock(textMutex);
        sinkText += text;
    });
    const auto takeSinkText = [&] {
        std::lock_guard lock(textMutex);
        // Taking the text also empties it, so each check sees what was logged since the previous
        // one.
        return std::exchange(sinkText, std::string());
    };
    const std::string image = makeImage(1500);

    sdk().printCommands = true;
    sdk().printData(id) = true;
    EXPECT_EQ(upload(image), ZRQV_SUCCESS);
    EXPECT_EQ(takeSinkText().find("Command"), std::string::npos);
    EXPECT_TRUE(sdk().printCommands);
    EXPECT_TRUE(sdk().printData(id));

    // Set afterwards even when they were off before.
    quietDumps();
    EXPECT_EQ(check(image), ZRQV_SUCCESS);
    EXPECT_EQ(takeSinkText().find("Command"), std::string::npos);
    EXPECT_TRUE(sdk().printCommands);
    EXPECT_TRUE(sdk().printData(id));

    quietDumps();
    // The counterpart to the checks above: after an upload begun with both switches off, an
    // ordinary command does get dumped. It also proves that dump text reaches this sink, without
    // which the earlier absences would mean nothing.
    EXPECT_EQ(upload(image), ZRQV_SUCCESS);
    EXPECT_EQ(sdk().StartFirmwareUpgrade(id), ZRQV_SUCCESS);
    EXPECT_NE(takeSinkText().find("Command Sent to "), std::string::npos);

    ZRQVLogger::instance().setSink(ZRQVLogger::Sink1, &ZRQVLogger::standardOutputSink);
    quietDumps();
}

// The chunk number counts from 1, as in the console lines, and says which line must carry the
// error code.
struct ChunkFaultCase {
    const char* name;
    int chunk;
    zrqvsim::CommandFault fault;
    ZRQV_ERRCODE uploadResult;
};

ChunkFaultCase refusedChunk(int chunk) {
    zrqvsim::CommandFault fault;
    // Skipping chunk - 1 requests lets the earlier chunks through: for chunk 1 nothing is skipped.
    // The reply then carries status 2, which the upload must return as PARAM_UNACCEPTED.
    fault.skip = chunk - 1;
    fault.times = 1;
    fault.status = 2;
    return {"refused", chunk, fault, PARAM_UNACCEPTED};
}

TEST_F(FirmwareTest, UploadReportsTheFirstFailedChunkNotTheLast) {
    // In both cases the last chunk succeeds, so an upload that returned its latest result would
    // report success and fail here.
    const ChunkFaultCase cases[] = {
        {"lost", 2, lostRequest(2), TIMEOUT},
        refusedChunk(1),
    };
    for (const ChunkFaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(startConnected());
        controller(0).setFault(kCmdChunk, c.fault);
        const std::string image = makeImage(2500);
        testing::internal::CaptureStdout();
        EXPECT_EQ(upload(image), c.uploadResult);
        const std::string text = maskElapsed(fromGbk(testing::internal::GetCapturedStdout()));
        quietDumps();
        // Every chunk is still sent once, and the progress goes on.
        EXPECT_EQ(framesOf(kCmdChunk).size(), 3u);
        expectProgress({0, percent(1024, 2500), percent(2048, 2500)});
        // The length 1024 in this text is right for chunks 1 and 2 only; a case aimed at chunk 3
        // would need 452.
        const std::string failed = "第" + std::to_string(c.chunk) +
                                   "帧，长度1024 发送到接收耗时 #ms 错误码：" +
                                   std::to_string(c.uploadResult) + "\n";
        EXPECT_NE(text.find(failed), std::string::npos) << text;
        // The session is stopped so that the next round can start a new one, free of this round's
        // fault and stored data.
        session.stop();
    }
}

TEST_F(FirmwareTest, LostChunkIsCaughtByTheCheck) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    ASSERT_EQ(sdk().StartFirmwareUpgrade(id), ZRQV_SUCCESS);
    controller(0).setFault(kCmdChunk, lostRequest(2));
    const std::string image = makeImage(2500);
    EXPECT_EQ(upload(image), TIMEOUT);
    quietDumps();

    // The controller holds chunks 1 and 3 back to back: 1476 bytes.
    testing::internal::CaptureStdout();
    // Finish succeeds although 2500 bytes were announced and 1476 are held. It merely prints the
    // length from the controller; the check is what compares the contents.
    EXPECT_EQ(sdk().FinishFirmwareUpgrade(id, 2500), ZRQV_SUCCESS);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "return content length: 1476 n");
    EXPECT_EQ(check(image), CMD_FAILED);
    quietDumps();
}

TEST_F(FirmwareTest, CheckFailsOnADifferentByteAfterReadingEveryChunk) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    ASSERT_EQ(sdk().StartFirmwareUpgrade(id), ZRQV_SUCCESS);
    const std::string image = makeImage(2500);
    ASSERT_EQ(upload(image), ZRQV_SUCCESS);
    std::string corrupted = image;
    // Flipping one bit guarantees a different byte. Index 1500 lies in the second chunk, so the
    // third read-back shows that a content mismatch does not stop the reading.
    corrupted[1500] = static_cast<char>(corrupted[1500] ^ 0x01);
    controller(0).clearFrameLog();
    EXPECT_EQ(check(corrupted), CMD_FAILED);
    EXPECT_EQ(framesOf(kCmdReadBack).size(), 3u);
    expectProgress({percent(1024, 2500), percent(2048, 2500), 100});
    quietDumps();
}

TEST_F(FirmwareTest, ReadBackFailures) {
    struct Case {
        const char* name;
        std::string stored;  // what the controller holds; the check compares image
        std::string image;
        zrqvsim::CommandFault fault;
        // How many read-back requests must be seen, which tells an immediate stop from a failure
        // found at the end.
        std::size_t requests;
    };
    const std::string image = makeImage(2048);
    // An image whose second chunk is padding: zeros in place of missing data would match it.
    const std::string padded = makeImage(1024) + std::string(1024, '\0');
    zrqvsim::CommandFault headerOnly;
    // Skipping one request aims the fault at the second reply. Its first four bytes are the chunk
    // number and the length, so a cut at 4 leaves the header alone.
    headerOnly.skip = 1;
    headerOnly.times = 1;
    headerOnly.truncateTo = 4;  // announces 1024 data bytes, carries none
    zrqvsim::CommandFault shortReply = headerOnly;
    // One byte less than the full 1028, with skip and times taken over from the copied fault.
    shortReply.truncateTo = 4 + 1023;
    zrqvsim::CommandFault none;
    none.times = 0;
    const Case cases[] = {
        // A reply missing announced data ends the check at once.
        {"padding not sent", padded, padded, headerOnly, 2},
        {"one byte short", image, image, shortReply, 2},
        {"lost reply", image, image, lostRequest(1), 1},
        // The controller honestly returns 1023 bytes: every chunk is read, then the lengths differ.
        {"short image", image.substr(0, 2047), image, none, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(startConnected());
        ASSERT_EQ(sdk().StartFirmwareUpgrade(id), ZRQV_SUCCESS);
        ASSERT_EQ(upload(c.stored), ZRQV_SUCCESS);
        // Set after the upload, when the data is already stored, so it affects the check alone.
        controller(0).setFault(kCmdReadBack, c.fault);
        controller(0).clearFrameLog();
        // A lost reply also comes out as CMD_FAILED here, whereas an upload passes TIMEOUT on.
        EXPECT_EQ(check(c.image), CMD_FAILED);
        EXPECT_EQ(framesOf(kCmdReadBack).size(), c.requests);
        EXPECT_TRUE(sdk().printCommands);
        quietDumps();
        session.stop();
    }
}

TEST_F(FirmwareTest, ReadBackReplyCutInsideItsLengthAnnouncesNoData) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    ASSERT_EQ(sdk().StartFirmwareUpgrade(id), ZRQV_SUCCESS);
    const std::string image = makeImage(2048);
    ASSERT_EQ(upload(image), ZRQV_SUCCESS);
    // The second reply keeps its chunk number and the high byte (04) of its length 1024 only.
    zrqvsim::CommandFault cut;
    cut.skip = 1;
    cut.times = 1;
    // Three bytes end in the middle of the length field. The remaining 04 must not be taken for
    // 1024: the length counts as 0, the line shows error code 0 with 0 bytes received, and the
    // check fails because the data is too short.
    cut.truncateTo = 3;
    controller(0).setFault(kCmdReadBack, cut);
    controller(0).clearFrameLog();
    testing::internal::CaptureStdout();
    const ZRQV_ERRCODE checked = check(image);
    const std::string text = maskElapsed(fromGbk(testing::internal::GetCapturedStdout()));
    EXPECT_EQ(checked, CMD_FAILED);
    quietDumps();
    EXPECT_EQ(framesOf(kCmdReadBack).size(), 2u);
    EXPECT_EQ(text,
              "第1帧，预计接收长度1024 发送到接收耗时 #ms 错误码：0 实际接收长度 1024\n"
              "第2帧，预计接收长度1024 发送到接收耗时 #ms 错误码：0 实际接收长度 0\n");
}

TEST_F(FirmwareTest, RefusalsSendNothing) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    // An empty image is refused before the id is looked up, so the unknown id in the next line
    // gives CMD_FAILED as well and not DEVICE_NOT_EXIST.
    EXPECT_EQ(sdk().UploadFirmwareContent(id, std::string(), {}), CMD_FAILED);
    EXPECT_EQ(sdk().UploadFirmwareContent(kUnknownId, std::string(), {}), CMD_FAILED);
    bool called = false;
    // With no bytes there is no chunk to read or compare, so the check succeeds and never calls
    // back.
    EXPECT_EQ(sdk().CheckFirmwareContent(id, std::string(), [&](double) { called = true; }),
              ZRQV_SUCCESS);
    EXPECT_FALSE(called);

    const int d = kUnknownId;
    // A value set beforehand shows that the refused read leaves the output alone.
    ZRQV_FIRMWARE_UPGRADE_MODE mode = 5;
    EXPECT_EQ(sdk().SetFirmwareUpgradeMode(d, 1), DEVICE_NOT_EXIST);
    EXPECT_EQ(sdk().GetFirmwareUpgradeMode(d, &mode), DEVICE_NOT_EXIST);
    EXPECT_EQ(mode, 5);
    EXPECT_EQ(sdk().StartFirmwareUpgrade(d), DEVICE_NOT_EXIST);
    EXPECT_EQ(sdk().UploadFirmwareContent(d, "abc", {}), DEVICE_NOT_EXIST);
    EXPECT_EQ(sdk().FinishFirmwareUpgrade(d, 3), DEVICE_NOT_EXIST);
    EXPECT_EQ(sdk().CheckFirmwareContent(d, "abc", {}), DEVICE_NOT_EXIST);
    EXPECT_EQ(sdk().ExecuteFirmware(d), DEVICE_NOT_EXIST);
    EXPECT_EQ(frames().size(), 0u);
}

TEST_F(FirmwareTest, FinishWaitsLongerOnlyForItself) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    zrqvsim::CommandFault slow;
    slow.times = 1;
    slow.delayMs = 1200;  // beyond the usual window, well inside the finish window
    controller(0).setFault(kCmdFinish, slow);
    auto start = std::chrono::steady_clock::now();
    testing::internal::CaptureStdout();
    EXPECT_EQ(sdk().FinishFirmwareUpgrade(id, 10), ZRQV_SUCCESS);
    testing::internal::GetCapturedStdout();
    // The elapsed time proves that the call really sat through the delayed reply.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1200ms);

    // Run after the finish call, so a longer window left in force would let this reply at 900 ms
    // through. The start command has to give up earlier, which the two limits on the waiting time
    // confirm.
    zrqvsim::CommandFault late;
    late.times = 1;
    late.delayMs = 900;
    controller(0).setFault(kCmdStart, late);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(sdk().StartFirmwareUpgrade(id), TIMEOUT);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The window is counted on a millisecond clock, so it may end up to 1 ms early.
    EXPECT_GE(waited, 299ms);
    EXPECT_LT(waited, 900ms);
}

}  // namespace
