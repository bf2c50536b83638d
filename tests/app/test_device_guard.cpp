// The check every command on the current controller starts with: each window keeps the words
// its operators have always read for "no device selected" and "device not connected", in every
// language; and the wait cursor of a long command never outlives it.

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QStringList>

#include "AppTestSupport.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDeviceGuard.h"
#include "ZRQVWaitCursor.h"

namespace {

using Wording = ZRQVDeviceGuard::Wording;

// No search ran in this program, so no id is connected.
constexpr int kUnconnectedId = 5;

// Provokes both refusals in a fixed order, first no selection and then an unconnected id, and
// returns the warnings as they came. Comparing the whole list also proves that each refusal warns
// exactly once.
QStringList refusalsFor(Wording wording) {
    QStringList seen;
    const auto warn = [&seen](const QString& text) { seen.append(text); };
    currentDevice()->currentDeviceId = -1;
    EXPECT_EQ(ZRQVDeviceGuard::connectedDevice(warn, wording), -1);
    currentDevice()->currentDeviceId = kUnconnectedId;
    EXPECT_EQ(ZRQVDeviceGuard::connectedDevice(warn, wording), -1);
    // The selection is shared by the whole process, so it is cleared before the next case or test
    // reads it.
    currentDevice()->currentDeviceId = -1;
    return seen;
}

TEST(DeviceGuard, EachWindowKeepsItsOwnWordsForNoDeviceAndNotConnected) {
    const struct {
        Language language;
        Wording wording;
        QStringList texts;
    } cases[] = {
        {Language::Chinese, Wording::General, {"请先选择设备", "设备未连接"}},
        {Language::Chinese, Wording::MainWindow, {"请先选择设备", "设备未连接"}},
        {Language::Chinese, Wording::AnalogCalibration, {"请先选择设备", "设备未连接"}},
        {Language::English, Wording::General, {"Select the device", "DEVICE_NOT_CONNECTED"}},
        {Language::English,
         Wording::MainWindow,
         {"Please select a device first", "Device not connected"}},
        {Language::English,
         Wording::AnalogCalibration,
         {"Please select a device first", "Device not connected"}},
        {Language::Japanese,
         Wording::General,
         {"先に機器を選択してください", "機器が接続されていません"}},
        {Language::Japanese,
         Wording::MainWindow,
         {"先に機器を選択してください", "機器が接続されていません"}},
        {Language::Japanese,
         Wording::AnalogCalibration,
         {"先に機器を選択してください", "機器が接続されていません"}},
    };
    for (const auto& c : cases) {
        // Stops the test if the language cannot be set, since the texts that follow would be
        // compared in the wrong language.
        ASSERT_TRUE(AppLanguage::set(c.language));
        EXPECT_EQ(refusalsFor(c.wording), c.texts)
            << AppLanguage::suffix(c.language).toStdString() << " " << static_cast<int>(c.wording);
    }
    // The language outlives the test, and the last case would otherwise leave Japanese behind.
    AppLanguage::set(Language::Chinese);
}

TEST(WaitCursor, NestedGuardsLeaveNoCursorBehindWhenTheCommandEnds) {
    // A cursor left over from elsewhere would make the final check for null fail for a reason
    // outside these guards.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        const ZRQVWaitCursor outer;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            const ZRQVWaitCursor inner;
            EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        // Qt keeps override cursors on a stack. The end of the inner guard may take off only its
        // own entry, so the outer one must still show here.
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    // Null means the stack is empty: each guard removed what it had pushed.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
