// The result-code texts in the source language and in English, the version text, and the
// saved dump switches.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

#include <atomic>

#include "ZRQVAppGlobals.h"

namespace {

// The table is walked twice: first with no catalogue installed, so the Chinese source texts come
// back, then with the English one. A code without a text of its own, such as -25, 1 or -998,
// yields its decimal number in both passes, while -999 does have a text.
TEST(ErrorCodeTexts, EveryCodeHasItsTextInChineseAndEnglish) {
    const struct {
        int code;
        const char* chinese;
        const char* english;
    } cases[] = {
        {0, "成功", " succeed"},
        {-1, "命令发送失败", "CMD_FAILED"},
        {-2, "返回命令错误", "RETN_CMD_ERR"},
        {-3, "传入参数为无效参数", "INVALID_ARG"},
        {-4, "用户无权调用", "NO_ACCESS"},
        {-5, "FPGA通信错误", "FPGA_COMM_ERR"},
        {-6, "ID对应的设备不存在", "DEVICE_NOT_EXIST"},
        {-7, "发送参数设备不接受", "PARAM_UNACCEPTED"},
        {-8, "设备无回复", "SHOULD_NOT_RESP"},
        {-9, "设备未连接", "DEVICE_NOT_CONNECTED"},
        {-10, "缓冲区中无数据", "NO_DATA_IN_BUFFER"},
        {-11, "下限值大于上限值", "LOWER_GREATER_THAN_UPPER"},
        {-12, "参数不在有效范围内", "OUT_OF_VALID_RANGE"},
        {-13, "设备正忙", "DEVICE_IS_BUSY"},
        {-14, "当前选择输出数据类型太多，采样间隔不支持", "TOO_MANY_TYPES_OF_DATA"},
        {-15, "命令超时未响应", "TIMEOUT"},
        {-16, "固件版本不支持", "FIRMWARE_NOT_SUPPORTED"},
        {-17, "文件不存在", "FILE_NOT_EXIST"},
        {-18, "文件打开失败", "FILE_OPEN_FAILED"},
        {-19, "文件格式错误", "FILE_FORMAT_INCORRECT"},
        {-20, "硬件不支持", "HARDWARE_NOT_SUPPORTED"},
        {-21, "正在采集数据", "DATA_COLLECTING"},
        {-22, "接收到的原始图像不完整", "ORIGINAL_IAMGE_INCOMPLETE"},
        {-23, "缓冲区内存分配失败", "FILE_ALLOCATE_BUFF_MEMORY"},
        {-24, "当前SYNC同步传输输出数据类型太多，采样间隔不支持", "TOO_MANY_SYNC_TYPES_OF_DATA"},
        {-999, "未知错误", "UNKNOWN_ERROR"},
        {-25, "-25", "-25"},
        {1, "1", "1"},
        {-998, "-998", "-998"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errCodeToString(c.code), QString::fromUtf8(c.chinese)) << c.code;
    }
    QTranslator english;
    // Asserted before the install, so a catalogue that fails to load ends the test with no
    // translator in place.
    ASSERT_TRUE(english.load(QStringLiteral(":/brevanta_en.qm")));
    QCoreApplication::installTranslator(&english);
    for (const auto& c : cases) {
        EXPECT_EQ(errCodeToString(c.code), QString::fromUtf8(c.english)) << c.code;
    }
    QCoreApplication::removeTranslator(&english);
}

// The lowest byte is printed first, each byte in lower-case hexadecimal without a leading zero.
// 0x01020A0B gives 0B, 0A, 02, 01 from the bottom up and reads b.a.2.1; in 0x00100000 the third
// byte is 0x10, hence 0.0.10.0.
TEST(VersionText, BytesFromTheLowestUpInHexadecimal) {
    const struct {
        quint32 word;
        const char* text;
    } cases[] = {
        {0x01020A0Bu, "b.a.2.1"}, {0u, "0.0.0.0"},           {0xFFFFFFFFu, "ff.ff.ff.ff"},
        {0x0D020101u, "1.1.2.d"}, {0x00100000u, "0.0.10.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(versionToString(c.word), QLatin1String(c.text)) << c.word;
    }
}

TEST(SavedSwitches, RestoreWritesBackTheLastSavedValueAndKeepsTheEntry) {
    std::atomic<bool> never{true};
    // A flag that was never stored has no entry under its address: restoring reports false and
    // must leave the value untouched.
    EXPECT_FALSE(restoreSavedFlag(&never));
    EXPECT_TRUE(never.load());

    std::atomic<bool> dump{true};
    savedFlagValues().store(&dump, true);
    savedFlagValues().store(&dump, false);
    // Set opposite to the last stored value, so only a real write-back of false passes; true would
    // mean the first store had won.
    dump = true;
    EXPECT_TRUE(restoreSavedFlag(&dump));
    EXPECT_FALSE(dump.load());
    // The same again, to show that the first restore did not use up the entry.
    dump = true;
    EXPECT_TRUE(restoreSavedFlag(&dump));
    EXPECT_FALSE(dump.load());
}

// Reads the shared group as the process starts with it, so a test that selects a device earlier in
// the same process would make this one fail. The last check pins that repeated calls hand out the
// same object.
TEST(DeviceGroup, StartsWithNoDeviceSelected) {
    const ZRQVDeviceGroup* group = currentDevice();
    EXPECT_EQ(group->currentDeviceId.load(), -1);
    EXPECT_TRUE(group->deviceIds.isEmpty());
    EXPECT_TRUE(group->names.empty());
    EXPECT_EQ(group->mathMode, 0);
    EXPECT_EQ(currentDevice(), group);
}

}  // namespace
