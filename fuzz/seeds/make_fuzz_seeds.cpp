// Writes the seed inputs of the fuzz targets from real frames and files: controller replies,
// measurement frames and pixel packets as the simulator builds them, its all-parameters blocks,
// and widget-state files saved by the widget library.
//
// Configuration files are saved by the SDK from controllers of the simulator, on a loopback
// network of their own.
//
//   fuzz_make_seeds <corpus folder>      (writes <folder>/<target>/<name>)

#include <QApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "../core/ReceiverScript.h"
#include "../utilities/WidgetStateDialog.h"
#include "KVWidgetSnapShot.h"
#include "KVWidgetSnapShotBinary.h"
#include "SdkSimulatorSession.h"
#include "zrqvsim/CommandTable.h"
#include "zrqvsim/ControllerState.h"
#include "zrqvsim/ParameterBlock.h"
#include "zrqvsim/ReplyFrame.h"
#include "zrqvsim/StreamGenerator.h"

using namespace fuzzreceiver;
using zrqvsim::ReplyFrame;

namespace {

constexpr std::int32_t kDeviceId = 1;
constexpr std::uint16_t kMeasureFrame = 0x0E02;

QString gCorpus;
int gWritten = 0;

void writeSeed(const char* target, const char* name, const std::string& bytes) {
    const QString folder = gCorpus + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size())) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
    ++gWritten;
}

zrqvsim::ControllerState controller() {
    zrqvsim::ControllerState state(0, zrqvsim::ControllerRecord{});
    state.deviceId = kDeviceId;
    state.record.setSerialText("ZRQV2309001");
    state.now = std::chrono::steady_clock::now();
    state.settings.spectrumPixels = 48;  // small pixel frames keep the seeds small
    state.settings.pixelsPerPacket = 16;
    return state;
}

// The reply frames a controller sends for a read of code with the given payload.
std::vector<std::string> replyFrames(zrqvsim::ControllerState& state, std::uint16_t code,
                                     const std::string& payload = {}) {
    zrqvsim::Request request;
    request.deviceId = kDeviceId;
    request.code = code;
    request.payload = payload;
    const zrqvsim::CommandRow* row =
        zrqvsim::CommandTable::instance().find(code, request.flag, payload.size());
    std::vector<std::string> frames;
    if (row == nullptr) {
        return frames;
    }
    for (const zrqvsim::ReplyFrameSpec& spec : row->handler(state, request).frames) {
        frames.push_back(ReplyFrame::build(kDeviceId, spec.code, spec.status, spec.payload));
    }
    return frames;
}

std::string measureFrame(zrqvsim::StreamGenerator& stream, int count, std::uint16_t mask) {
    std::string payload;
    stream.appendSamples(payload, count, mask, zrqvsim::StreamFault{});
    return ReplyFrame::build(kDeviceId, kMeasureFrame, 0, payload);
}

void receiverSeeds() {
    zrqvsim::ControllerState state = controller();

    // Command exchanges: the reply is awaited, arrives, and is taken.
    const struct {
        const char* name;
        std::uint16_t code;
    } exchanges[] = {{"connection", 0x0A01},
                     {"all_parameters", 0x0010},
                     {"single_measurement", 0x0E01},
                     {"sampling_interval", 0x0D00}};
    for (const auto& exchange : exchanges) {
        ReceiverScript script(0, 0, 10);
        script.await(exchange.code);
        for (const std::string& frame : replyFrames(state, exchange.code)) {
            script.datagram(frame);
        }
        script.take(7);
        writeSeed("receiver", exchange.name, script.bytes());
    }

    // The reply of every command that can be read without a payload, one datagram each,
    // nobody waiting.
    {
        ReceiverScript script(0, 0, 10);
        for (const zrqvsim::CommandRow& row : zrqvsim::CommandTable::instance().rows()) {
            if (row.flag == zrqvsim::FlagMatch::Write || row.payloadLength > 0 ||
                row.code == 0x0E02 || row.code == 0x0E11) {
                continue;
            }
            try {
                for (const std::string& frame : replyFrames(state, row.code)) {
                    script.datagram(frame);
                }
            } catch (const std::exception&) {
                // A handler that needs a payload: not a seed.
            }
        }
        writeSeed("receiver", "every_read_reply", script.bytes());
    }

    // Measurement streams: into the ring, to value callbacks, to node callbacks, with readers.
    zrqvsim::StreamGenerator stream(0);
    stream.start(state.now, state.record.samplingInterval, zrqvsim::Peer{});
    {
        ReceiverScript script(kAcquiring, 0, 64);
        script.datagram(measureFrame(stream, 12, 0x0006))
            .datagram(measureFrame(stream, 3, 0x3FFF))
            .step(kTakeSamples, 8)
            .datagram(measureFrame(stream, 5, 0x0013))
            .step(kCopySamples, 4);
        writeSeed("receiver", "stream_ring", script.bytes());
    }
    {
        ReceiverScript script(kAcquiring | kValueCallback, 63, 10);
        script.datagram(measureFrame(stream, 10, 0x0036))
            .datagram(measureFrame(stream, 10, 0x0036))
            .step(kCallback, 2 | (16 << 2))
            .datagram(measureFrame(stream, 4, 0x2C06));
        writeSeed("receiver", "stream_callbacks", script.bytes());
    }
    {
        // Timed callbacks gather values between deliveries; the callback is then replaced by
        // one with a smaller buffer while values are gathered, and the next delivery falls due.
        ReceiverScript script(kAcquiring | kValueCallback | kTimedCallback, 63, 10);
        script.datagram(measureFrame(stream, 10, 0x0006))
            .datagram(measureFrame(stream, 10, 0x0006))
            .datagram(measureFrame(stream, 10, 0x0006))
            .step(kSync)
            .step(kCallback, 1 | (8 << 2))
            .take(7)
            .datagram(measureFrame(stream, 2, 0x0006))
            .step(kSync);
        writeSeed("receiver", "stream_callback_replaced", script.bytes());
    }
    {
        // Several frames in one datagram, and one frame cut over two datagrams.
        const std::string a = measureFrame(stream, 6, 0x0006);
        const std::string b = measureFrame(stream, 6, 0x0006);
        const std::string c = measureFrame(stream, 6, 0x0006);
        ReceiverScript script(kAcquiring | kNodeCallback | kTimedCallback, 31, 16);
        script.datagram(a + b).datagram(c.substr(0, 9)).datagram(c.substr(9));
        script.step(kToggleAcquiring).datagram(measureFrame(stream, 2, 0x0006));
        script.step(kResizeRing, 12).step(kToggleAcquiring).datagram(a);
        writeSeed("receiver", "stream_merged_split", script.bytes());
    }

    {
        // A linked controller whose frames are checked once three distinct replies held their
        // CRC (heartbeat replies in between count once): then a frame whose end a line dropped
        // (its length runs into the next frame), a frame whose CRC is broken, a head naming the
        // controller in front of a frame, and a frame cut over two datagrams. A new judgement
        // then takes frames that leave the trailing bytes 00 00, as firmware without a CRC does.
        const std::string heartbeat = ReplyFrame::build(kDeviceId, 0x0A04, 0, {});
        const std::string connection = replyFrames(state, 0x0A01).at(0);
        const std::string interval = replyFrames(state, 0x0D00).at(0);
        const std::string a = measureFrame(stream, 6, 0x0006);
        const std::string b = measureFrame(stream, 6, 0x0006);
        const std::string c = measureFrame(stream, 6, 0x0006);
        std::string broken = measureFrame(stream, 6, 0x0006);
        broken.back() = static_cast<char>(broken.back() ^ 0x01);
        const std::string d = measureFrame(stream, 6, 0x0006);
        const std::string e = measureFrame(stream, 6, 0x0006);
        ReceiverScript script(kAcquiring, 0, 64);
        std::string withoutCrc = e;
        withoutCrc[withoutCrc.size() - 2] = '\0';
        withoutCrc[withoutCrc.size() - 1] = '\0';
        script.step(kLink, kDeviceId).datagram(heartbeat).datagram(heartbeat);
        script.datagram(connection).datagram(heartbeat).datagram(interval);
        script.datagram(a + b.substr(0, b.size() - 20) + c)
            .datagram(broken + d)
            .datagram(std::string("\x3F\xF3\x00\x0B\x00\x00\x00\x01", 8) + e)
            .datagram(a.substr(0, 30))
            .datagram(a.substr(30))
            .datagram(withoutCrc)
            .step(kJudgeAfresh)
            .datagram(withoutCrc)
            .step(kTakeSamples, 64)
            .step(kSync);
        writeSeed("receiver", "checked_frames_behind_line_drops", script.bytes());
    }

    // A spectrum frame in several packets, read as the spectrum reader does.
    {
        ReceiverScript script(kPixelReader, 0, 10);
        for (const std::string& frame : replyFrames(state, 0x0E11)) {
            script.datagram(frame);
        }
        script.step(kReadPixels);
        writeSeed("receiver", "pixel_frame", script.bytes());
    }

    // Garbage in front of a reply, a reply split after its head, a heartbeat in between.
    {
        const std::vector<std::string> frames = replyFrames(state, 0x0D00);
        const std::string heartbeat = ReplyFrame::build(kDeviceId, 0x0A04, 0, {});
        ReceiverScript script(kDumping, 0, 10);
        script.await(0x0D00)
            .datagram(std::string("\x00\x3F\x12\x55", 4) + frames.at(0).substr(0, 3))
            .datagram(frames.at(0).substr(3) + heartbeat)
            .take(3)
            .step(kClearWait)
            .datagram(heartbeat);
        writeSeed("receiver", "garbage_split_reply", script.bytes());
    }
}

void configBlockSeeds() {
    zrqvsim::ControllerRecord record;
    record.setSerialText("ZRQV2309001");
    writeSeed("config_block", "default_record", zrqvsim::ParameterBlock::build(record));

    // Longer counted groups than the record's lists hold.
    record.peakIndexes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    record.peakWindows.assign(12, zrqvsim::PeakWindow{});
    record.installMode = 1;
    record.analogOutput.rangeByte = 10;
    writeSeed("config_block", "long_peak_lists", zrqvsim::ParameterBlock::build(record));

    const std::string block = zrqvsim::ParameterBlock::build(zrqvsim::ControllerRecord{});
    writeSeed("config_block", "cut_in_identity", block.substr(0, 20));
}

std::string fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll().toStdString();
}

void configFileSeeds() {
    SdkSessionOptions options;
    options.controllers = 2;
    options.heartbeat = false;
    options.configs.resize(2);
    options.configs[1].cmosModel = 2;
    options.configs[1].serialNumber = "Z242309001";
    options.configs[1].outputMask = 0x3FFF;
    SdkSimulatorSession session;
    std::string error;
    if (!session.start(options, &error)) {
        std::fprintf(stderr, "simulator session: %s\n", error.c_str());
        std::exit(1);
    }
    const QString folder = QDir::tempPath() + QStringLiteral("/fuzz_make_seeds");
    QDir().mkpath(folder);
    const char* names[] = {"saved_default", "saved_model_2_all_channels"};
    std::string first;
    for (std::size_t index = 0; index < 2; ++index) {
        const QString path = folder + QStringLiteral("/device.cfg");
        if (session.connect(index) != ZRQV_SUCCESS ||
            session.sdk().SaveDeviceConfigToFile(session.deviceId(index),
                                                 path.toLocal8Bit().constData()) != ZRQV_SUCCESS) {
            std::fprintf(stderr, "cannot save the configuration of controller %zu\n", index);
            std::exit(1);
        }
        const std::string bytes = fileBytes(path);
        writeSeed("config_file", names[index], bytes);
        if (index == 0) {
            first = bytes;
        }
    }
    session.stop();
    // A file cut inside the block: the record reads it, the write-back refuses it.
    writeSeed("config_file", "cut_in_peaks", first.substr(0, first.size() * 3 / 4));
    QDir(folder).removeRecursively();
}

void widgetStateSeeds() {
    fuzzwidgets::Dialog dialog;
    dialog.fill();
    const QString folder = QDir::tempPath() + QStringLiteral("/fuzz_make_seeds");
    QDir(folder).removeRecursively();

    KVWidgetSnapShot text;
    text.setFilePath(folder + QStringLiteral("/text.dat"));
    text.addWidgets(dialog.widgets);
    KVWidgetSnapShotBinary binary;
    binary.setFilePath(folder + QStringLiteral("/binary.dat"));
    binary.addWidgets(dialog.widgets);
    if (!text.save() || !binary.save()) {
        std::fprintf(stderr, "cannot save the widget-state files\n");
        std::exit(1);
    }
    for (const auto& [path, name] :
         {std::pair{text.filePath(), "text_form"}, std::pair{binary.filePath(), "binary_form"}}) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        writeSeed("widget_state", name, file.readAll().toStdString());
    }
    QDir(folder).removeRecursively();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds <corpus folder>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    gCorpus = QString::fromLocal8Bit(argv[1]);
    receiverSeeds();
    configBlockSeeds();
    configFileSeeds();
    widgetStateSeeds();
    std::printf("%d seed files written under %s\n", gWritten, argv[1]);
    return 0;
}
