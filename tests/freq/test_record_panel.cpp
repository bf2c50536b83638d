// The stand-alone record panel with an owner that records into memory and saves to a file
// through the panel's callbacks.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>

#include "ColumnTextFile.h"
#include "FreqTestSupport.h"
#include "ZRQVRecordWidget.h"

using namespace freqtest;

namespace {

// What an owner of the panel does: keeps the recorded values, clears them when asked, counts
// them against the record range and writes them to a file on save.
struct MemoryRecorder {
    std::vector<double> values;
    int clears = 0;
    int saves = 0;
    QString path;

    // The callbacks keep a bare pointer to this recorder, so the panel must not call them once the
    // recorder is gone. Set the path before a save; it is read only then.
    void attach(ZRQVRecordWidget& panel) {
        panel.clearCallback = [this] {
            values.clear();
            ++clears;
        };
        // The owner applies the limit, not the stored data: with four values and a range of 2 the
        // count is 2, while all four values stay.
        panel.recordCountSource = [this](int range) {
            return std::min(static_cast<int>(values.size()), range);
        };
        panel.saveCallback = [this] {
            ++saves;
            writeColumnsToTextFile({values}, path.toStdString(), fixedFormatter(3));
        };
    }
};

class RecordPanel : public ::testing::Test {
  protected:
    void SetUp() override {
        panel = std::make_unique<ZRQVRecordWidget>();
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }

    // ASSERT_NE needs a function returning void, so a missing widget is reported here and null
    // still goes back to the caller.
    template <class T>
    T* child(const char* name) {
        T* widget = panel->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Sends a real mouse click rather than calling the slot, so a disabled button ignores it as it
    // would for an operator.
    void click(const char* button) {
        QTest::mouseClick(child<QToolButton>(button), Qt::LeftButton);
    }

    std::unique_ptr<ZRQVRecordWidget> panel;
};

TEST_F(RecordPanel, NewPanelIsIdleAndCountsNothing) {
    EXPECT_FALSE(panel->isRecording());
    EXPECT_EQ(child<QSpinBox>("m_pSbxCounter")->value(), 0);
    EXPECT_EQ(panel->recordRange(), 100000);
    EXPECT_TRUE(child<QToolButton>("m_pBtnSaveData")->isEnabled());
    EXPECT_EQ(child<QToolButton>("m_pBtnRecord")->text(), QStringLiteral("开始记录"));
    // No owner: every button still works and nothing is called.
    click("m_pBtnRecord");
    click("m_pBtnClearData");
    click("m_pBtnRecord");
    click("m_pBtnSaveData");
    panel->refreshRecordCount();
    EXPECT_EQ(child<QSpinBox>("m_pSbxCounter")->value(), 0);
}

TEST_F(RecordPanel, RecordingThroughTheCallbacksEndsInASavedFile) {
    MemoryRecorder owner;
    owner.path = QDir::current().absoluteFilePath(QStringLiteral("panel/record.csv"));
    QFile::remove(owner.path);
    owner.attach(*panel);
    owner.values = {9.0, 9.0};  // left over from an earlier recording

    click("m_pBtnRecord");
    ASSERT_TRUE(panel->isRecording());
    EXPECT_EQ(owner.clears, 1) << "a new recording starts empty";
    EXPECT_TRUE(owner.values.empty());
    EXPECT_FALSE(child<QToolButton>("m_pBtnSaveData")->isEnabled());
    EXPECT_EQ(child<QToolButton>("m_pBtnRecord")->text(), QStringLiteral("停止记录"));

    // Values are replaced behind the panel's back; the counter learns of them only when
    // refreshRecordCount asks the owner, here min(3, 100000) = 3.
    owner.values = {1.5, 2.5, 3.5};
    panel->refreshRecordCount();
    EXPECT_EQ(child<QSpinBox>("m_pSbxCounter")->value(), 3);

    LogCapture log;
    click("m_pBtnSaveData");  // disabled while recording: the click does nothing
    // Calls the slot by name, past the disabled button, to reach the slot's own refusal: one log
    // line and no save.
    QMetaObject::invokeMethod(panel.get(), "onSaveData");
    EXPECT_EQ(owner.saves, 0);
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("正在记录数据")});

    click("m_pBtnRecord");
    ASSERT_FALSE(panel->isRecording());
    EXPECT_EQ(owner.clears, 1) << "stopping keeps the data";
    EXPECT_TRUE(child<QToolButton>("m_pBtnSaveData")->isEnabled());
    EXPECT_EQ(child<QToolButton>("m_pBtnRecord")->text(), QStringLiteral("开始记录"));
    // Added after the stop, this value leaves the counter at 3 but still reaches the file, because
    // the save writes whatever the owner holds, not the number counted.
    owner.values.push_back(4.5);
    panel->refreshRecordCount();
    EXPECT_EQ(child<QSpinBox>("m_pSbxCounter")->value(), 3) << "idle: the counter stays";

    click("m_pBtnSaveData");
    EXPECT_EQ(owner.saves, 1);
    QFile file(owner.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    // Four rows with three decimals each, so 1.5 becomes "1.500".
    EXPECT_EQ(file.readAll(), QByteArray("1.500\n2.500\n3.500\n4.500\n"));

    // Clearing sets the counter to 0 even when idle, unlike a refresh, which leaves an idle
    // counter alone.
    click("m_pBtnClearData");
    EXPECT_TRUE(owner.values.empty());
    EXPECT_EQ(child<QSpinBox>("m_pSbxCounter")->value(), 0);
}

TEST_F(RecordPanel, CounterStopsAtTheRecordRangeWhichIsKeptInTheStateFile) {
    const QString stateFile = QStringLiteral("cfg/recordPanel.wsr");
    // A file left by an earlier run would bring its own range and break the check for the default
    // below.
    QFile::remove(stateFile);
    panel->setStateFile(stateFile);
    EXPECT_EQ(panel->recordRange(), 100000) << "nothing stored yet";
    typeValue(child<QSpinBox>("m_pSbxRecordRange"), QStringLiteral("2"));
    ASSERT_EQ(panel->recordRange(), 2);

    MemoryRecorder owner;
    owner.attach(*panel);
    click("m_pBtnRecord");
    owner.values = {1, 2, 3, 4};
    panel->refreshRecordCount();
    EXPECT_EQ(child<QSpinBox>("m_pSbxCounter")->value(), 2);
    click("m_pBtnRecord");

    // The old panel is destroyed first; assignment alone would build the new one while the old
    // still lived. The new panel shows the default until it is given the state file, so the 2 can
    // only have come from there.
    panel.reset();
    panel = std::make_unique<ZRQVRecordWidget>();
    EXPECT_EQ(panel->recordRange(), 100000);
    panel->setStateFile(stateFile);
    EXPECT_EQ(panel->recordRange(), 2);
}

}  // namespace
