// What the data sub-window's value box and title tell the operator in every language: the
// longest value the box can show reads whole at every number of decimals, with the window at its
// least width; a timestamp source names its unit.

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QTest>

#include <memory>

#include "AppTestSupport.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDataSubWindow.h"

namespace {

class DataSubWindowTexts : public ::testing::Test {
  protected:
    void TearDown() override {
        AppLanguage::set(Language::Chinese);
        currentDevice()->names.clear();
    }
};

// Values as the controller sends them: a timestamp in microseconds past the box's top (it stops
// there), the one a Japanese window cut, a sample number, and the invalid position marker.
TEST_F(DataSubWindowTexts, TheValueBoxShowsItsLongestValueWholeAtTheWindowsLeastWidth) {
    const double values[] = {2147483647.0, 5081153.0, 1073741823.0, -2147.483647};
    for (const Language language : AppLanguage::all()) {
        ASSERT_TRUE(AppLanguage::set(language));
        SCOPED_TRACE(AppLanguage::suffix(language).toStdString());
        ZRQVDataSubWindow window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto* box = window.findChild<QDoubleSpinBox*>(QStringLiteral("m_pSbxRealTimeData"));
        ASSERT_NE(box, nullptr);
        for (int decimals = 1; decimals <= 6; ++decimals) {
            window.changeDecimals(decimals);
            window.resize(window.minimumSizeHint());
            processEventsFor(20);
            const QLineEdit* edit = box->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            for (const double value : values) {
                box->setValue(value);
                const QString text = box->text();
                // QLineEdit keeps two pixels free on either side of its text.
                const int room = edit->contentsRect().width() - 2 * 2;
                EXPECT_LE(edit->fontMetrics().horizontalAdvance(text), room)
                    << text.toStdString() << " in " << room << " px, " << decimals << " decimals";
            }
        }
    }
}

TEST_F(DataSubWindowTexts, ATimestampSourceNamesItsUnitInTheTitle) {
    currentDevice()->names = {{7, QStringLiteral("Z-7")}};
    const struct {
        Language language;
        const char* timestamp;
        const char* position;
    } cases[] = {
        {Language::Chinese, "当前设备:Z-7，当前数据：时间戳(us)", "当前设备:Z-7，当前数据：位置1"},
        {Language::English, "Device: Z-7, Data: Timestamp (µs)",
         "Device: Z-7, Data: Peak 1 Distance"},
        {Language::Japanese, "機器：Z-7、データ：タイムスタンプ(µs)", "機器：Z-7、データ：位置1"},
    };
    ZRQVDataSubWindow timestamp;
    timestamp.setDataSource({7, 0});
    ZRQVDataSubWindow position;
    position.setDataSource({7, 2});
    for (const auto& c : cases) {
        ASSERT_TRUE(AppLanguage::set(c.language));
        EXPECT_EQ(timestamp.windowTitle(), QString::fromUtf8(c.timestamp));
        EXPECT_EQ(position.windowTitle(), QString::fromUtf8(c.position));
    }
}

}  // namespace
