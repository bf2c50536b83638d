// Firmware upgrade: upgrade mode, start, image chunks, finish with the length, read-back and
// compare, execute. Progress lines go through the SDK's text sink, in GBK like the rest of the
// vendor's console texts.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "KVClock.h"
#include "KVCtrlCmd.h"
#include "ZRQVCommandCodes.h"
#include "ZRQVDeviceReceiver.h"
#include "ZRQVLogger.h"
#include "ZRQVPayload.h"
#include "ZRQVPayloadReader.h"
#include "ZRQVProtocolImpl.h"

namespace {

constexpr std::size_t kChunkBytes = 1024;
// The controller writes each chunk to flash before it can take the next one.
constexpr auto kChunkPause = std::chrono::milliseconds(100);
// Read-back reply: chunk number, data length L, then L bytes.
constexpr std::size_t kReadBackHeader = 4;

// GBK bytes of the console texts (escapes, so the source stays UTF-8).
// "第%d帧，长度%d "
constexpr char kChunkText[] = "\xB5\xDA%d\xD6\xA1\xA3\xAC\xB3\xA4\xB6\xC8%d ";
// "发送到接收耗时 %dms 错误码：%d\n"
constexpr char kChunkTimingText[] =
    "\xB7\xA2\xCB\xCD\xB5\xBD\xBD\xD3\xCA\xD5\xBA\xC4\xCA\xB1 %dms \xB4\xED\xCE\xF3\xC2\xEB\xA3\xBA"
    "%d\n";
// "第%d帧，预计接收长度%d "
constexpr char kReadBackText[] =
    "\xB5\xDA%d\xD6\xA1\xA3\xAC\xD4\xA4\xBC\xC6\xBD\xD3\xCA\xD5\xB3\xA4\xB6\xC8%d ";
// "发送到接收耗时 %dms 错误码：%d 实际接收长度 %d\n"
constexpr char kReadBackTimingText[] =
    "\xB7\xA2\xCB\xCD\xB5\xBD\xBD\xD3\xCA\xD5\xBA\xC4\xCA\xB1 %dms \xB4\xED\xCE\xF3\xC2\xEB\xA3\xBA"
    "%d \xCA\xB5\xBC\xCA\xBD\xD3\xCA\xD5\xB3\xA4\xB6\xC8 %d\n";

// Image chunks are not dumped as hex text: both switches are cleared for the transfer and set
// afterwards, whatever they were before.
class QuietTransfer {
  public:
    QuietTransfer(std::atomic<bool>& printCommands, ZRQVDeviceReceiver& receiver)
        : m_printCommands(printCommands), m_receiver(receiver) {
        set(false);
    }
    ~QuietTransfer() { set(true); }
    QuietTransfer(const QuietTransfer&) = delete;
    QuietTransfer& operator=(const QuietTransfer&) = delete;

  private:
    void set(bool on) {
        m_receiver.setPrinting(on);
        m_printCommands.store(on, std::memory_order_relaxed);
    }
    std::atomic<bool>& m_printCommands;
    ZRQVDeviceReceiver& m_receiver;
};

int elapsedSince(std::int64_t start) {
    return static_cast<int>(steadyMilliseconds() - start);
}

}  // namespace

ZRQV_ERRCODE ZRQVProtocolImpl::SetFirmwareUpgradeMode(int id, ZRQV_FIRMWARE_UPGRADE_MODE mode) {
    return runCommand(id, zrqv::kCmdUpgradeMode, zrqv::kFlagWrite, byteOf(mode));
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetFirmwareUpgradeMode(int id, ZRQV_FIRMWARE_UPGRADE_MODE* mode) {
    return runCommand(id, zrqv::kCmdUpgradeMode, zrqv::kFlagRead, {},
                      [mode](const std::string& reply, ZRQV_DeviceConfig&) {
                          if (mode != nullptr) {
                              *mode = firstSignedByte(reply, 0);
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::StartFirmwareUpgrade(int id) {
    return runCommand(id, zrqv::kCmdStartUpgrade, zrqv::kFlagWrite, {});
}

ZRQV_ERRCODE ZRQVProtocolImpl::UploadFirmwareContent(int id, std::string image,
                                                     FirmwareProgress progress) {
    if (image.empty()) {
        return CMD_FAILED;
    }
    return withCommandLock(id, IdCheck::Connected, [&](CommandContext& context) {
        QuietTransfer quiet(printCommands, context.receiver);
        // The chunk command carries no offset, so a lost chunk shifts everything after it: the
        // first failure is what the caller must see, not whether the last chunk went through.
        ZRQV_ERRCODE firstFailure = ZRQV_SUCCESS;
        const double total = static_cast<double>(image.size());
        for (std::size_t sent = 0; sent < image.size();) {
            const std::size_t length = std::min(kChunkBytes, image.size() - sent);
            ZRQVLogger::instance().print(kChunkText, static_cast<int>(sent / kChunkBytes + 1),
                                         static_cast<int>(length));
            const std::int64_t start = steadyMilliseconds();
            std::string reply;
            const ZRQV_ERRCODE result = exchange(context, zrqv::kCmdContentChunk, zrqv::kFlagWrite,
                                                 u16Of(length) + image.substr(sent, length), reply);
            ZRQVLogger::instance().print(kChunkTimingText, elapsedSince(start),
                                         static_cast<int>(result));
            if (firstFailure == ZRQV_SUCCESS) {
                firstFailure = result;
            }
            std::this_thread::sleep_for(kChunkPause);
            if (progress) {
                progress(static_cast<double>(sent) / total * 100.0);
            }
            sent += length;
        }
        return firstFailure;
    });
}

ZRQV_ERRCODE ZRQVProtocolImpl::FinishFirmwareUpgrade(int id, std::int32_t length) {
    return withCommandLock(id, IdCheck::Connected, [&](CommandContext& context) {
        std::string reply;
        // The controller answers once the whole image is in flash.
        const ZRQV_ERRCODE result =
            exchange(context, zrqv::kCmdFinishUpgrade, zrqv::kFlagWrite, i32Of(length), reply,
                     WAIT_RESPONSE, kLongCommandWindowMs);
        const std::int32_t received = ZRQVPayloadReader(reply).i32();
        ZRQVLogger::instance().print("return content length: %d n", static_cast<int>(received));
        return result;
    });
}

ZRQV_ERRCODE ZRQVProtocolImpl::CheckFirmwareContent(int id, std::string image,
                                                    FirmwareProgress progress) {
    return withCommandLock(id, IdCheck::Connected, [&](CommandContext& context) {
        QuietTransfer quiet(printCommands, context.receiver);
        const double total = static_cast<double>(image.size());
        std::string received;
        received.reserve(image.size());
        for (std::size_t offset = 0; offset < image.size();) {
            const std::size_t length = std::min(kChunkBytes, image.size() - offset);
            const std::size_t chunk = offset / kChunkBytes;
            ZRQVLogger::instance().print(kReadBackText, static_cast<int>(chunk + 1),
                                         static_cast<int>(length));
            const std::int64_t start = steadyMilliseconds();
            std::string reply;
            const ZRQV_ERRCODE result = exchange(context, zrqv::kCmdReadBackChunk, zrqv::kFlagRead,
                                                 u16Of(chunk) + u16Of(length), reply);
            if (result != ZRQV_SUCCESS) {
                return CMD_FAILED;
            }
            // The length field counts only when both of its bytes came: a reply cut inside it
            // announces no data.
            const std::size_t dataLength = u16At(reply, 2);
            ZRQVLogger::instance().print(kReadBackTimingText, elapsedSince(start), 0,
                                         static_cast<int>(dataLength));
            // A reply that lacks the data it announces fails the check: padding it with zeros
            // would let the zero-filled regions of an image verify without being read.
            if (reply.size() < kReadBackHeader + dataLength) {
                return CMD_FAILED;
            }
            received.append(reply, kReadBackHeader, dataLength);
            offset += length;
            if (progress) {
                progress(static_cast<double>(offset) / total * 100.0);
            }
        }
        return received == image ? ZRQV_SUCCESS : CMD_FAILED;
    });
}

ZRQV_ERRCODE ZRQVProtocolImpl::ExecuteFirmware(int id) {
    // The controller restarts into the new firmware instead of answering.
    CommandOptions options;
    options.mode = NO_WAIT;
    return runCommand(id, zrqv::kCmdExecute, zrqv::kFlagWrite, {}, {}, options);
}
