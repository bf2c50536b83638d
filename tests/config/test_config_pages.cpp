// The edits of the communication, trigger, NPN and output pages, made as an operator makes them,
// against a simulated controller: what reaches the controller, what the SDK caches, what the log
// pane and the log file get, and what the widget shows after a refusal.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <vector>

#include "AppTestSupport.h"
#include "ConfigDialogFixture.h"
#include "KVDoubleSpinBox.h"
#include "KVIPAddrWidget.h"
#include "KVSpinBox.h"
#include "SwitchButton.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVProtocolImpl.h"

namespace {

using namespace operatorActions;

// Command codes of the writes these pages send.
constexpr std::uint16_t kEthernet = 0x0A10;
constexpr std::uint16_t kBaudRate = 0x0A18;
constexpr std::uint16_t kModbus = 0x0A19;
constexpr std::uint16_t kRS485 = 0x0A1A;
constexpr std::uint16_t kSyncTermination = 0x0B10;
constexpr std::uint16_t kSyncPortMode = 0x0B11;
constexpr std::uint16_t kSyncTriggerSource = 0x0B12;
constexpr std::uint16_t kSyncCount = 0x0B13;
// Three check boxes share this command. A change to one of them sends the combined mask, so two
// toggles count as two writes.
constexpr std::uint16_t kSyncHostData = 0x0B14;
constexpr std::uint16_t kSyncHostTick = 0x0B15;
constexpr std::uint16_t kSyncLocalTick = 0x0B16;
constexpr std::uint16_t kSyncCounterReset = 0x0B17;
constexpr std::uint16_t kSyncSlaveData = 0x0C81;
constexpr std::uint16_t kSyncHostMeasure = 0x0C82;
// Both MATH signs travel in this one command, so changing one sign also sends the other as it
// stands.
constexpr std::uint16_t kMath = 0x0C80;
constexpr std::uint16_t kAnalogOutput = 0x0B30;
constexpr std::uint16_t kHoldTime = 0x0B41;
constexpr std::uint16_t kNPNInput = 0x0B61;
// Trigger mode, polarity, edge points and filter width share this command. Four widgets can
// therefore raise the same count, and a test that makes several such edits has to clear the frame
// log before the one it means to count.
constexpr std::uint16_t kNPNTrigger = 0x0B62;
constexpr std::uint16_t kNPNOutput = 0x0B64;
constexpr std::uint16_t kComparer = 0x0C50;
constexpr std::uint16_t kComparerEnable = 0x0C51;

// Runs tables of operator edits against the open dialog and compares four views after each one:
// frames sent, boxes shown, log output, and whatever the edit's own check inspects. An edit starts
// from the state the previous one left behind, so the order of rows in a table is part of the
// test. Inserting, removing or moving a row can change what later rows expect.
class ConfigPages : public ConfigDialogTest {
  protected:
    // GoogleTest calls this once before the first test of the suite, so the tests here share the
    // session instead of connecting anew.
    static void SetUpTestSuite() { startSession(1); }

    // One operator edit and everything it should lead to.
    struct Edit {
        // Goes into the scoped trace, so a failed expectation inside run() names the edit it
        // belongs to.
        const char* what;
        std::function<void()> act;
        // Used twice: run() counts frames with this code, and a refused edit makes the controller
        // reject this code. Frames with other codes are not counted here, so an edit with a side
        // effect on another command must test that in its check.
        std::uint16_t code;           // the write command the edit may send
        // Zero means the edit has to be stopped before a frame leaves, by the dialog or by the
        // SDK. A write the controller refuses still counts, because it did reach the controller.
        std::size_t writes;           // how many of them reach the controller
        // Compared as a whole list, so an empty list demands that no box appears. The same holds
        // for the pane lines below.
        QStringList boxes;            // message texts the operator sees, in order
        QStringList paneLines;        // lines the log pane gets
        // An empty text skips the file check altogether; it does not assert that the file stayed
        // silent.
        QString fileLine;             // a log-file line holding this text ("" for none)
        std::function<void()> check;  // controller record, SDK cache, widgets
        // Last and defaulted, so that rows for accepted edits can leave it out.
        bool refused = false;         // the controller refuses the write
    };

    // Plays the edits in order. Expectations are non-fatal, so a failing row does not stop the
    // table, but the rows after it may then fail merely because they start from the wrong state.
    // Read the first failure first.
    void run(const std::vector<Edit>& edits) {
        for (const Edit& edit : edits) {
            SCOPED_TRACE(edit.what);
            // Faults are cleared before the new one is set, otherwise a refusal from the previous
            // row would also hit this edit.
            controller().clearFaults();
            if (edit.refused) {
                refuseWrites(edit.code);
            }
            // Frames, log and boxes are emptied right before the act, so the counts and lists
            // below belong to this edit alone. An act that makes preparatory edits has to clear
            // them again itself.
            controller().clearFrameLog();
            log->clear();
            answers->seen.clear();
            edit.act();
            EXPECT_EQ(writes(edit.code), edit.writes);
            EXPECT_EQ(answers->boxTexts(), edit.boxes);
            EXPECT_EQ(log->paneLines(), edit.paneLines);
            if (!edit.fileLine.isEmpty()) {
                // Exactly one line must hold the text, so an entry written twice fails just like a
                // missing one. The joined file lines are printed to show which case it was.
                EXPECT_TRUE(log->fileLines().filter(edit.fileLine).size() == 1)
                    << log->fileLines().join(QLatin1Char('\n')).toStdString();
            }
            // Rows without further checks pass nullptr, and calling an empty std::function would
            // throw.
            if (edit.check) {
                edit.check();
            }
        }
        // The last row may have been a refusal, and it must not reach the code that follows the
        // table.
        controller().clearFaults();
    }

    // Returns a copy taken at the moment of the call. Call it again after an edit; a copy kept
    // from before shows the old values.
    zrqvsim::ControllerRecord record() { return controller().record(); }
    // The SDK's own picture of the device, compared separately from the controller record because
    // a write could reach the controller and still leave this one behind.
    ZRQV_DeviceConfig cache() { return sdkInstance()->GetDeviceConfig(deviceId()); }

    // The text expected wherever a refused write is reported. Depending on the widget it turns up
    // in a message box or in the log pane, and the tables below pin down which.
    const QString refusedText = errCodeToString(PARAM_UNACCEPTED);
};

// Page 0 values that are sent as soon as they are edited. Accepted rows set up the refusals after
// them: 17 is committed first so that the refused 42 has a value to return to, and baud row 4 is
// accepted before row 0 is refused. Leaving the Modbus box unchanged sends nothing, whereas
// pressing Return sends 17 again.
TEST_F(ConfigPages, CommunicationValuesReachTheControllerAndRefusedOnesAreUndone) {
    showPage(0);
    auto* modbus = find<KVSpinBox>("m_pSbxModbusAddr");
    auto* baud = find<QComboBox>("m_pCbxBaudRate");
    auto* rs485 = find<SwitchButton>("m_pSbtnRS485ResistanceEnable");
    run({
        {"Modbus address committed with Return",
         [&] { commit(modbus, "17"); },
         kModbus,
         1,
         {},
         {"设置Modbus从机地址成功"},
         "Modbus从机地址为17",
         [&] {
             // Controller and SDK cache are both checked, since an accepted write has to update
             // the two of them.
             EXPECT_EQ(record().modbusAddress, 17);
             EXPECT_EQ(cache().modbusSlaveAddr, 17);
         }},
        {"Modbus address refused by the controller returns to the committed value",
         [&] { commit(modbus, "42"); },
         kModbus,
         1,
         {refusedText},
         {},
         "",
         [&] {
             // The widget goes back to 17, the last accepted value, so the page does not show an
             // address the controller does not hold.
             EXPECT_EQ(modbus->value(), 17);
             EXPECT_EQ(record().modbusAddress, 17);
         },
         true},
        {"Modbus box left without a change sends nothing",
         [&] { commit(modbus, "17", false); },
         kModbus,
         0,
         {},
         {},
         "",
         nullptr},
        {"Return without a change sends the shown value again",
         [&] { commit(modbus, "17"); },
         kModbus,
         1,
         {},
         {"设置Modbus从机地址成功"},
         "",
         nullptr},
        {"Modbus address above 247 cannot be entered",
         [&] { commit(modbus, "300"); },
         kModbus,
         1,
         {},
         {"设置Modbus从机地址成功"},
         "",
         [&] { EXPECT_LE(record().modbusAddress, 247); }},
        {"Baud rate 38400",
         [&] { chooseRow(baud, 2); },
         kBaudRate,
         1,
         {},
         {"设置波特率成功"},
         "波特率为38400",
         [&] { EXPECT_EQ(record().baudRate, 2); }},
        {"Baud rate 115200 is code 4",
         [&] { chooseRow(baud, 4); },
         kBaudRate,
         1,
         {},
         {"设置波特率成功"},
         "波特率为115200",
         [&] {
             // For the rows used here the row number is also the code sent: row 2 is 38400 and row
             // 4 is 115200. Reordering the combo would therefore change what the controller
             // receives.
             EXPECT_EQ(record().baudRate, 4);
             EXPECT_EQ(cache().baudRate, ZRQV_BAUD_115200);
         }},
        {"Refused baud rate returns the combo to its previous row",
         [&] { chooseRow(baud, 0); },
         kBaudRate,
         1,
         {refusedText},
         {},
         "",
         [&] {
             // The combo must return to row 4, the last accepted choice, and not to the 38400
             // chosen before it.
             EXPECT_EQ(baud->currentIndex(), 4);
             EXPECT_EQ(record().baudRate, 4);
         },
         true},
        {"RS-485 termination on",
         [&] { toggle(rs485); },
         kRS485,
         1,
         {},
         {"设置RS485终结电阻使能状态为开启成功"},
         "",
         [&] {
             EXPECT_EQ(record().rs485Termination, 1);
             EXPECT_TRUE(rs485->isChecked());
         }},
        {"Refused RS-485 switch moves back",
         [&] { toggle(rs485); },
         kRS485,
         1,
         {refusedText},
         {},
         "",
         [&] {
             // The switch was on, so this toggle tried to turn it off. After the refusal it reads
             // on again, matching the controller's 1.
             EXPECT_TRUE(rs485->isChecked());
             EXPECT_EQ(record().rs485Termination, 1);
         },
         true},
    });
}

// The three addresses are sent together by a button. Success is announced in a box and in the log
// file, while the log pane stays empty, which is the reverse of the values that are sent on edit.
TEST_F(ConfigPages, NetworkAddressesAreSentAsTypedAndIncompleteOnesAreRefused) {
    showPage(0);
    auto* address = find<KVIPAddrWidget>("m_pIPWdgtAddress");
    auto* mask = find<KVIPAddrWidget>("m_pIPWdgtSubnetMask");
    auto* gateway = find<KVIPAddrWidget>("m_pIPWdgtGateway");
    auto* apply = find<QPushButton>("m_pBtnSetEthernetParam");
    const QString applied = "设置设备网络参数成功，写入所有参数到Flash后，断电重启生效";
    // Varies the device address only. Mask and gateway are retyped with the same valid values, so
    // when an edit is refused the address is the cause.
    const auto typeAll = [&](const QString& a) {
        typeAddress(address, a);
        typeAddress(mask, "255.255.255.0");
        typeAddress(gateway, "192.168.0.1");
    };
    run({
        {"typed addresses go to the controller first octet first",
         [&] {
             typeAll("192.168.0.10");
             // The star marks values typed but not yet applied. It has to be checked between
             // typing and clicking, because the label is back to plain after the click.
             EXPECT_TRUE(apply->text().endsWith('*'));
             click(apply);
         },
         kEthernet,
         1,
         {applied},
         {},
         "IP地址:192.168.0.10,网关:192.168.0.1,子网掩码:255.255.255.0",
         [&] {
             const auto rec = record();
             EXPECT_EQ(rec.ipAddress, (std::array<std::uint8_t, 4>{192, 168, 0, 10}));
             EXPECT_EQ(rec.subnetMask, (std::array<std::uint8_t, 4>{255, 255, 255, 0}));
             EXPECT_EQ(rec.gateway, (std::array<std::uint8_t, 4>{192, 168, 0, 1}));
             EXPECT_EQ(cache().ethernetParam.address.octets[0], 192);
             EXPECT_EQ(apply->text(), QStringLiteral("设置"));
             EXPECT_EQ(address->text(), QStringLiteral("192.168.0.10"));
         }},
        {"an address with an empty octet is refused and nothing is sent",
         [&] {
             // The third octet is left empty. The dialog has to catch this itself: no frame may go
             // out, and the address set by the previous row stays in the controller.
             typeAll("10.0..7");
             click(apply);
         },
         kEthernet,
         0,
         {"IP地址、子网掩码和网关的每一段都须填写0到255之间的数字"},
         {},
         "",
         [&] {
             EXPECT_EQ(record().ipAddress, (std::array<std::uint8_t, 4>{192, 168, 0, 10}));
         }},
        {"a refused write shows the error and no success",
         [&] {
             // This address is complete, so it passes the dialog and the controller refuses it.
             // The typed text stays in the fields afterwards, unlike the Modbus address, which is
             // put back.
             typeAll("10.1.2.3");
             click(apply);
         },
         kEthernet,
         1,
         {refusedText},
         {},
         "",
         [&] { EXPECT_EQ(address->text(), QStringLiteral("10.1.2.3")); },
         true},
    });
}

// The largest table, because page 1 mixes settings that enable other groups with settings that
// behave differently when refused: some return to the old value with a box, some keep the new one.
// The first table ends with the port in slave mode, so the host group gets a second table after
// the mode is changed.
TEST_F(ConfigPages, TriggerPageWritesItsSettingsAndFollowsTheEnablingRules) {
    showPage(1);
    auto* source = find<QComboBox>("m_pCbxSyncTrigSource");
    auto* countGroup = find<QGroupBox>("m_pGbxSyncTrigSetting");
    // This box is worked on page 2 by the other tests. It is looked up here because choosing the
    // SYNC count as trigger source changes it from a distance.
    auto* edgePoints = find<KVDoubleSpinBox>("m_pSbxNPNEdgeTriggerPoints");
    auto* portMode = find<QComboBox>("m_pCbxSyncPortMode");
    auto* hostGroup = find<QGroupBox>("m_pGbxSyncHostConfig");
    auto* slaveGroup = find<QGroupBox>("m_pGbxSyncSlaveConfig");
    auto* termination = find<SwitchButton>("m_pSbtnPortResistanceEnable");
    auto* factor = find<KVSpinBox>("m_pSbxSyncTriggerDownSampleFactor");
    auto* filter = find<QComboBox>("m_pCbxSyncTriggerFilterWidth");
    auto* hostTick = find<KVSpinBox>("m_pSbxSyncHostSampleTick");
    auto* localTick = find<KVSpinBox>("m_pSbxSyncLocalSampleTick");
    auto* timeStamp = find<QCheckBox>("m_pKbxSyncHostTimeStamp");
    auto* sampleNum = find<QCheckBox>("m_pKbxSyncHostSampleNum");
    auto* measureData = find<QCheckBox>("m_pKbxSyncHostMeasureData");
    auto* hostType = find<QComboBox>("m_pCbxSyncHostMeasureDataType");
    auto* slaveChoice = find<QComboBox>("m_pCbxSyncSlaveDataChoose");
    auto* sign2 = find<QComboBox>("m_pCbxMathSign2");

    // Nine is put into the controller record and into the box beforehand, so that the 1 expected
    // after the first edit can only come from that edit. With a starting value of 1 the check
    // would prove nothing.
    controller().updateRecord([](zrqvsim::ControllerRecord& r) { r.npnEdgePoints = 9; });
    ASSERT_EQ(sdkInstance()->GetNPNTriggerSetting(deviceId(), nullptr), ZRQV_SUCCESS);
    edgePoints->setValue(9);

    run({
        {"SYNC high-speed count as source enables its group and sets one edge point",
         [&] { chooseRow(source, 1); },
         kSyncTriggerSource,
         1,
         {},
         {"设置SYNC触发源成功"},
         "SYNC触发源为SYNC高速计数",
         [&] {
             // The edge points drop from 9 to 1 as a side effect of the source choice. run()
             // counts just the source command, so the effect is tested through the record and the
             // box on the other page.
             EXPECT_EQ(record().syncTriggerSource, 1);
             EXPECT_EQ(record().npnEdgePoints, 1);
             EXPECT_EQ(edgePoints->value(), 1.0);
             EXPECT_TRUE(countGroup->isEnabled());
         }},
        {"changing the filter width sends the factor and level shown",
         [&] {
             // setValue enters the factor without Return, so it is the filter choice that sends
             // it. The single write expected must carry 250 along; a factor sent on its own would
             // make the count two.
             factor->setValue(250);
             chooseRow(filter, 3);
         },
         kSyncCount,
         1,
         {},
         {"设置SYNC高速计数参数配置成功"},
         "SYNC高速计数参数配置为抽稀系数:250,滤波宽度:6.4us,触发有效电平:低电平或下降沿触发",
         [&] {
             // Factor, filter row and level arrive together. Row 3 is logged as 6.4us and level 0
             // as low level or falling edge.
             EXPECT_EQ(record().syncDownSampling, 250);
             EXPECT_EQ(record().syncFilterWidth, 3);
             EXPECT_EQ(record().syncValidLevel, 0);
         }},
        {"a refused count setting returns the factor to its committed value",
         [&] { commit(factor, "77"); },
         kSyncCount,
         1,
         {refusedText},
         {},
         "",
         [&] {
             // The factor returns to 250 although 250 was never confirmed in its own box: it was
             // accepted as part of the filter write, and that makes it the value to go back to.
             EXPECT_EQ(factor->value(), 250);
             EXPECT_EQ(record().syncDownSampling, 250);
         },
         true},
        {"internal trigger disables the count group and leaves the edge points alone",
         [&] { chooseRow(source, 0); },
         kSyncTriggerSource,
         1,
         {},
         {"设置SYNC触发源成功"},
         "SYNC触发源为内部触发",
         [&] {
             // The reset of the edge points belongs to source 1. Going back to the internal
             // trigger must not send any NPN trigger write.
             EXPECT_FALSE(countGroup->isEnabled());
             EXPECT_EQ(writes(kNPNTrigger), 0u);
         }},
        {"a refused source returns the combo and keeps the group as it was",
         [&] { chooseRow(source, 1); },
         kSyncTriggerSource,
         1,
         {refusedText},
         {},
         "",
         [&] {
             // A refused source must have no consequences: the group stays disabled, and the edge
             // points write that goes with an accepted source 1 must not be sent.
             EXPECT_EQ(source->currentIndex(), 0);
             EXPECT_FALSE(countGroup->isEnabled());
             EXPECT_EQ(writes(kNPNTrigger), 0u);
         },
         true},
        {"protocol host enables only the host group",
         [&] { chooseRow(portMode, 3); },
         kSyncPortMode,
         1,
         {},
         {"设置SYNC使用用途成功"},
         "SYNC使用用途为作为协议主机",
         [&] {
             // Mode 3 opens the host group and mode 2 the slave group. Mode 1, tested next, closes
             // both.
             EXPECT_EQ(record().syncPortMode, 3);
             EXPECT_TRUE(hostGroup->isEnabled());
             EXPECT_FALSE(slaveGroup->isEnabled());
         }},
        {"port mode 1 is logged as user trigger input",
         [&] { chooseRow(portMode, 1); },
         kSyncPortMode,
         1,
         {},
         {"设置SYNC使用用途成功"},
         "SYNC使用用途为用户触发输入",
         [&] {
             EXPECT_FALSE(hostGroup->isEnabled());
             EXPECT_FALSE(slaveGroup->isEnabled());
         }},
        {"a refused port mode leaves the combo and both groups as they were",
         [&] { chooseRow(portMode, 2); },
         kSyncPortMode,
         1,
         {refusedText},
         {},
         "",
         [&] {
             // The same choice is accepted in the next row, so this one shows that the slave group
             // waits for the controller's consent and does not open on the click.
             EXPECT_EQ(portMode->currentIndex(), 1);
             EXPECT_FALSE(slaveGroup->isEnabled());
         },
         true},
        {"protocol slave enables only the slave group",
         [&] { chooseRow(portMode, 2); },
         kSyncPortMode,
         1,
         {},
         {"设置SYNC使用用途成功"},
         "SYNC使用用途为作为协议从机",
         [&] {
             EXPECT_FALSE(hostGroup->isEnabled());
             EXPECT_TRUE(slaveGroup->isEnabled());
         }},
        {"either MATH sign sends both signs",
         [&] { chooseRow(sign2, 1); },
         kMath,
         1,
         {},
         {"设置MATH符号成功"},
         "",
         [&] {
             // Sign 1 was not touched and still arrives as 0, since the command carries the pair.
             EXPECT_EQ(record().mathSign1, 0);
             EXPECT_EQ(record().mathSign2, 1);
         }},
        {"a refused MATH sign is reported in the log pane only and stays",
         [&] { chooseRow(sign2, 0); },
         kMath,
         1,
         {},
         {refusedText},
         "",
         [&] {
             // From here the combo shows 0 while the controller holds 1. This setting is not
             // undone, and the error appears in the log pane without a box.
             EXPECT_EQ(sign2->currentIndex(), 0);
             EXPECT_EQ(record().mathSign2, 1);
         },
         true},
        {"slave distance 2 from the host",
         [&] { chooseRow(slaveChoice, 1); },
         kSyncSlaveData,
         1,
         {},
         {"设置sync从机时距离2测量数据来源成功"},
         "",
         [&] { EXPECT_EQ(record().syncSlaveChoice, 1); }},
        {"SYNC termination on",
         [&] { toggle(termination); },
         kSyncTermination,
         1,
         {},
         {"设置SYNC端口终结电阻使能成功"},
         "SYNC端口终结电阻使能为开启",
         [&] { EXPECT_EQ(record().syncTermination, 1); }},
        {"a refused SYNC termination keeps its new position",
         [&] { toggle(termination); },
         kSyncTermination,
         1,
         {refusedText},
         {},
         "",
         [&] {
             // The switch stays off although the controller still holds 1. The RS-485 switch on
             // page 0 behaves the other way round and moves back.
             EXPECT_FALSE(termination->isChecked());
             EXPECT_EQ(record().syncTermination, 1);
         },
         true},
        {"counter reset",
         [&] { click(find<QPushButton>("m_pBtnResetSyncPortTriggerCounter")); },
         kSyncCounterReset,
         1,
         {},
         {"设置SYNC触发计数复位成功"},
         "",
         nullptr},
        {"host ticks travel as the value minus one",
         [&] { commit(hostTick, "3"); },
         kSyncHostTick,
         1,
         {},
         {"设置sync用于多机同步协议主机时的间隔采样节拍数成功"},
         "",
         [&] {
             // The protocol counts ticks from 0 and the page from 1: an entered 3 is sent as 2,
             // while the cache keeps the 3. The upper limit of 4 therefore appears in the record
             // as 3 at most.
             EXPECT_EQ(record().syncHostTickMinus1, 2);
             EXPECT_EQ(cache().syncHostSampleTick, 3);
         }},
        {"a refused local tick stays on the new value with the error in the log pane",
         [&] { commit(localTick, "4"); },
         kSyncLocalTick,
         1,
         {},
         {refusedText},
         "",
         [&] {
             // The box keeps the refused 4 while the record still holds 0, which means tick 1. As
             // with the MATH signs, the log pane alone reports it.
             EXPECT_EQ(localTick->value(), 4);
             EXPECT_EQ(record().syncLocalTickMinus1, 0);
         },
         true},
        {"a tick above 4 cannot be entered",
         [&] { commit(localTick, "9"); },
         kSyncLocalTick,
         1,
         {},
         {"设置间隔采样时本机所在的节拍数成功"},
         "",
         [&] { EXPECT_LE(record().syncLocalTickMinus1, 3); }},
    });

    // The host group needs the port in protocol-host mode.
    chooseRow(portMode, 3);
    // The first table left the port in slave mode. Check boxes inside a disabled group ignore
    // clicks, so going on would yield a row of misleading failures.
    ASSERT_TRUE(hostGroup->isEnabled());
    run({
        {"time stamp alone is mask 2",
         [&] { toggle(timeStamp); },
         kSyncHostData,
         1,
         {},
         {"设置sync用于多机同步协议主机时的数据选择成功"},
         "",
         [&] { EXPECT_EQ(record().syncHostMask, 2); }},
        {"all three boxes are mask 7",
         [&] {
             // Each toggle sends the whole mask, hence two writes and two pane lines. The time
             // stamp already gave 2, so these two boxes contribute the remaining 5 of the final 7.
             toggle(sampleNum);
             toggle(measureData);
         },
         kSyncHostData,
         2,
         {},
         {"设置sync用于多机同步协议主机时的数据选择成功",
          "设置sync用于多机同步协议主机时的数据选择成功"},
         "",
         [&] { EXPECT_EQ(record().syncHostMask, 7); }},
        {"a refused mask puts the box back and logs no success",
         [&] { toggle(timeStamp); },
         kSyncHostData,
         1,
         {refusedText},
         {},
         "",
         [&] {
             // The toggle tried to clear the time stamp, which would have taken the mask from 7 to
             // 5. The box is ticked again and the controller still holds 7.
             EXPECT_TRUE(timeStamp->isChecked());
             EXPECT_EQ(record().syncHostMask, 7);
         },
         true},
        {"host sends thickness",
         [&] { chooseRow(hostType, 2); },
         kSyncHostMeasure,
         1,
         {},
         {"设置sync主机时输出测量数据类型成功"},
         "",
         [&] { EXPECT_EQ(record().syncHostMeasureType, 2); }},
    });
}

// On this page the refused choices go back to the row the controller holds, and the enabling of
// dependent widgets goes back with them. The trigger settings are written as one record, so an
// edit to one of them has to resend the other three unchanged.
TEST_F(ConfigPages, NpnPageWritesWholeRecordsAndUndoesRefusals) {
    showPage(2);
    auto* input = find<QComboBox>("m_pCbxNPNInputFunc");
    auto* params = find<QGroupBox>("m_pGbxNPNInputpara");
    auto* mode = find<QComboBox>("m_pCbxNPNTrigMode");
    auto* polarity = find<QComboBox>("m_pCbxNPNTrigPolar");
    // A double spin box that holds whole counts up to 65535. Typing 12.7 must leave a value
    // without a fraction, which the table tests by comparing the value with its floor.
    auto* edgePoints = find<KVDoubleSpinBox>("m_pSbxNPNEdgeTriggerPoints");
    auto* filter = find<QComboBox>("m_pCbxNPNFilterWidth");
    auto* output2 = find<QComboBox>("m_pCbxNPNOutputFuncCH2");
    run({
        {"acquisition trigger as input function enables the parameters",
         [&] { chooseRow(input, 2); },
         kNPNInput,
         1,
         {},
         {"设置NPN输入功能选择成功"},
         "NPN输入功能选择为触发",
         [&] {
             // Function 2 is the trigger input, the choice that opens the parameter group. The
             // trigger edits further down need it.
             EXPECT_EQ(record().npnInputFunction, 2);
             EXPECT_TRUE(params->isEnabled());
         }},
        {"a refused input function returns the combo and the group follows it",
         [&] { chooseRow(input, 3); },
         kNPNInput,
         1,
         {refusedText},
         {},
         "",
         [&] {
             // After the refused row 3 the combo is back on 2, so the group must be open as well.
             // Had it followed the click and not the result, the two would disagree.
             EXPECT_EQ(input->currentIndex(), 2);
             EXPECT_TRUE(params->isEnabled());
         },
         true},
        {"65535 edge points",
         [&] { commit(edgePoints, "65535"); },
         kNPNTrigger,
         1,
         {},
         {"设置NPN输入触发功能参数配置成功"},
         "边沿触发单次触发点数:65535",
         [&] { EXPECT_EQ(record().npnEdgePoints, 65535); }},
        {"decimals cannot be entered",
         [&] { commit(edgePoints, "12.7"); },
         kNPNTrigger,
         1,
         {},
         {"设置NPN输入触发功能参数配置成功"},
         "",
         [&] { EXPECT_EQ(edgePoints->value(), std::floor(edgePoints->value())); }},
        {"the filter width sends mode, level and edge points as shown",
         [&] {
             // Edge points 40 and polarity 1 are set up first, so that the filter write has
             // something to carry along. Both edits send the same command as the filter, which is
             // why frames and log are cleared after each; what remains to be counted is the filter
             // write alone.
             commit(edgePoints, "40");
             log->clear();
             controller().clearFrameLog();
             chooseRow(polarity, 1);
             log->clear();
             controller().clearFrameLog();
             chooseRow(filter, 5);
         },
         kNPNTrigger,
         1,
         {},
         {"设置NPN输入触发功能参数配置成功"},
         "NPN输入触发功能参数配置为触发模式:边沿触发模式,极性:高电平有效,边沿触发单次触发点数:40,"
         "输入滤波宽度:102.4US",
         [&] {
             // One copy is used for the four fields, so they are compared as a single record: mode
             // 0, level 1, 40 points and filter row 5, which the log gives as 102.4US.
             const auto rec = record();
             EXPECT_EQ(rec.npnTriggerMode, 0);
             EXPECT_EQ(rec.npnTriggerLevel, 1);
             EXPECT_EQ(rec.npnEdgePoints, 40);
             EXPECT_EQ(rec.npnFilterWidth, 5);
             EXPECT_EQ(cache().npnTriggerSetting.filterWidth, 5);
         }},
        {"level trigger disables the edge points",
         [&] { chooseRow(mode, 1); },
         kNPNTrigger,
         1,
         {},
         {"设置NPN输入触发功能参数配置成功"},
         "",
         [&] {
             // Mode 1 triggers on level, where a number of edge points has no use, so that box is
             // disabled.
             EXPECT_EQ(record().npnTriggerMode, 1);
             EXPECT_FALSE(edgePoints->isEnabled());
         }},
        {"a refused mode restores the row and the edge box",
         [&] { chooseRow(mode, 0); },
         kNPNTrigger,
         1,
         {refusedText},
         {},
         "",
         [&] {
             // Row 0 would have opened the edge points box. With the refusal the row is 1 again
             // and the box must still be closed.
             EXPECT_EQ(mode->currentIndex(), 1);
             EXPECT_FALSE(edgePoints->isEnabled());
         },
         true},
        {"channel 2 as comparator output",
         [&] { chooseRow(output2, 1); },
         kNPNOutput,
         1,
         {},
         {"设置NPN输出通道2功能配置成功"},
         "NPN输出通道2功能配置为作为比较器输出",
         [&] {
             // Channel 2 is index 1 in the record. Index 0 is checked as well, to show that the
             // other channel kept its function.
             EXPECT_EQ(record().npnOutputFunctions[1], 1);
             EXPECT_EQ(record().npnOutputFunctions[0], 0);
         }},
        {"a refused output function returns the combo",
         [&] { chooseRow(output2, 0); },
         kNPNOutput,
         1,
         {refusedText},
         {},
         "",
         [&] { EXPECT_EQ(output2->currentIndex(), 1); },
         true},
    });
}

// The undo of the edge points follows the error box, which an operator may leave open for a while.
TEST_F(ConfigPages, RefusedEdgePointsReturnEvenWhenTheOperatorReadsTheBoxForAWhile) {
    showPage(2);
    // The edge points box is disabled in level mode, so edge mode is chosen before anything is
    // typed into it.
    chooseRow(find<QComboBox>("m_pCbxNPNTrigMode"), 0);
    auto* edgePoints = find<KVDoubleSpinBox>("m_pSbxNPNEdgeTriggerPoints");
    commit(edgePoints, "25");
    // 25 is the value the undo must restore. If it did not arrive, the rest of the test would be
    // meaningless, so this is fatal.
    ASSERT_EQ(record().npnEdgePoints, 25);
    // Lets anything still pending from the accepted commit finish before the refusal is set up.
    processEventsFor(400);

    refuseWrites(kNPNTrigger);
    // Keeps the error box open longer than the waits around it, so an undo that ran on a timer of
    // its own, without regard to the box, could go off while the box is still showing.
    answers->setHoldMs(700);
    commit(edgePoints, "31");
    processEventsFor(400);
    EXPECT_EQ(answers->boxTexts(), QStringList{refusedText});
    // The box must read 25 and not the refused 31, and the list above must hold exactly one
    // message.
    EXPECT_EQ(edgePoints->value(), 25.0);
    EXPECT_EQ(record().npnEdgePoints, 25);
}

// Gives the box the focus the way an operator does without the mouse: Tab from the field before it.
void tabInto(QWidget* box) {
    bringIntoView(box);
    box->window()->activateWindow();
    // A widget has keyboard focus only while its window is active. A fatal failure here leaves
    // just this helper, so the caller has to wrap the call to stop as well.
    ASSERT_TRUE(QTest::qWaitForWindowActive(box->window()));
    QWidget* before = box->previousInFocusChain();
    // Walks backwards past fields that Tab would not stop at: those without tab focus, hidden ones
    // and disabled ones. The focus chain is a ring, so reaching the box again ends the search.
    // Comparing with the full TabFocus value also accepts wider policies such as StrongFocus,
    // which include it.
    while (before != box && !((before->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
                              before->isVisible() && before->isEnabled())) {
        before = before->previousInFocusChain();
    }
    // The neighbour gets the focus directly, so the one arrival by Tab is the one at the box under
    // test.
    before->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([box] { return box->hasFocus(); }, 15000)) << "Tab did not reach the box";
}

// However a row is chosen, a refusal brings back the row the controller holds, loaded into the page
// without any press of the box; the page's enabling follows that row.
TEST_F(ConfigPages, ARefusedChoiceReturnsToTheRowLoadedWhateverKeyMadeIt) {
    const int id = deviceId();
    // The checks capture this variable by reference. It is looked up again for each case, since
    // each case opens its own dialog.
    auto* params = find<QGroupBox>("m_pGbxNPNInputpara");
    struct Case {
        const char* what;
        int page;
        const char* combo;
        std::uint16_t code;
        std::function<int()> hold;  // the controller holds the row `loaded`
        int loaded;
        std::function<void(QComboBox*)> choose;
        std::function<void()> check;
    };
    // Builds a choose function for one key. The key is captured by value because the returned
    // lambda outlives this call.
    const auto key = [](Qt::Key k) { return [k](QComboBox* box) { QTest::keyClick(box, k); }; };
    // Sets the rate through the SDK, bypassing the dialog, so the page has to learn of it by
    // loading. 38400 is row 2, which has rows on both sides: Home leads to row 0 and End to the
    // last one, so either key is a real change.
    const auto baudHeld = [id] { return sdkInstance()->SetSerialBaudRate(id, ZRQV_BAUD_38400); };
    const auto baudStays = [&] { EXPECT_EQ(record().baudRate, 2); };
    const std::vector<Case> cases{
        {"baud rate, End", 0, "m_pCbxBaudRate", kBaudRate, baudHeld, 2, key(Qt::Key_End),
         baudStays},
        {"baud rate, Home", 0, "m_pCbxBaudRate", kBaudRate, baudHeld, 2, key(Qt::Key_Home),
         baudStays},
        {"baud rate, PageDown", 0, "m_pCbxBaudRate", kBaudRate, baudHeld, 2, key(Qt::Key_PageDown),
         baudStays},
        {"baud rate, a typed digit", 0, "m_pCbxBaudRate", kBaudRate, baudHeld, 2,
         [](QComboBox* box) { QTest::keyClick(box, '9'); }, baudStays},
        {"baud rate, mouse", 0, "m_pCbxBaudRate", kBaudRate, baudHeld, 2,
         [](QComboBox* box) { chooseRow(box, 4); }, baudStays},
        {"NPN input function, End: the trigger parameters stay enabled", 2, "m_pCbxNPNInputFunc",
         kNPNInput, [id] { return sdkInstance()->SetNPNInputFunc(id, ZRQV_NPN_INPUT_TRIGGER); }, 2,
         key(Qt::Key_End),
         [&] {
             // End would have selected another function than the trigger. After the refusal the
             // row is 2 again, so its parameters have to be usable.
             EXPECT_EQ(record().npnInputFunction, 2);
             EXPECT_TRUE(params->isEnabled());
         }},
        {"NPN trigger mode, Home: the edge points stay disabled", 2, "m_pCbxNPNTrigMode",
         kNPNTrigger,
         [id] {
             // Starts from the cached setting and changes the mode alone, because the command
             // writes the whole record and would otherwise overwrite polarity, points and filter.
             ZRQV_NPNTriggerSetting level = sdkInstance()->GetDeviceConfig(id).npnTriggerSetting;
             level.mode = 1;
             return sdkInstance()->SetNPNTriggerSetting(id, level);
         },
         1, key(Qt::Key_Home),
         [&] {
             // Home aims at row 0, edge mode, which would open the edge points box. The box is
             // looked up inside the lambda so that it comes from the dialog of this case.
             EXPECT_EQ(record().npnTriggerMode, 1);
             EXPECT_FALSE(find<KVDoubleSpinBox>("m_pSbxNPNEdgeTriggerPoints")->isEnabled());
         }},
        {"NPN output channel 1, Home", 2, "m_pCbxNPNOutputFuncCH1", kNPNOutput,
         [id] {
             // The comparator function is row 1, so Home here and PageUp in the next case both
             // move to row 0.
             return sdkInstance()->SetNPNOutputFunc(id, ZRQV_NPN_CHANNEL_1,
                                                    ZRQV_NPN_OUTPUT_COMPARATOR);
         },
         1, key(Qt::Key_Home), [&] { EXPECT_EQ(record().npnOutputFunctions[0], 1); }},
        {"NPN output channel 2, PageUp", 2, "m_pCbxNPNOutputFuncCH2", kNPNOutput,
         [id] {
             return sdkInstance()->SetNPNOutputFunc(id, ZRQV_NPN_CHANNEL_2,
                                                    ZRQV_NPN_OUTPUT_COMPARATOR);
         },
         1, key(Qt::Key_PageUp), [&] { EXPECT_EQ(record().npnOutputFunctions[1], 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh dialog: no press of the box has ever been made.
        openDialog();
        // The pointer from the previous dialog must not be used any more, and the checks read this
        // variable.
        params = find<QGroupBox>("m_pGbxNPNInputpara");
        showPage(c.page);
        // The refusal of the previous case would otherwise hit the write that prepares this one.
        controller().clearFaults();
        ASSERT_EQ(retryOnTimeout(c.hold), 0);
        // The value was set behind the dialog's back, so the signal tells the pages to load it.
        // The short event loop run gives them the chance to do so.
        emit ZRQVGlobalSignalSender::instance()->deviceChanged();
        processEventsFor(10);
        auto* box = find<QComboBox>(c.combo);
        // If the page did not show the held row now, finding that row after the refusal would say
        // nothing about an undo.
        ASSERT_EQ(box->currentIndex(), c.loaded);

        refuseWrites(c.code);
        // The preparing write may use the same command code, so it is removed from the frame log
        // before the choice is counted.
        controller().clearFrameLog();
        answers->seen.clear();
        // A fatal failure inside the helper returns from the helper only. This macro passes it on,
        // so no key is sent to a box that lacks the focus.
        ASSERT_NO_FATAL_FAILURE(tabInto(box));
        c.choose(box);
        processEventsFor(10);
        // One write exactly: putting the old row back must not send it to the controller as if the
        // operator had chosen it.
        EXPECT_EQ(writes(c.code), 1U) << "the choice was sent";
        EXPECT_EQ(answers->boxTexts(), QStringList{refusedText});
        EXPECT_EQ(box->currentIndex(), c.loaded);
        c.check();
        controller().clearFaults();
    }
}

// Two kinds of edit meet on page 3. Analog and comparator values are collected and sent by a
// button, which reports success in a box; hold times and comparator enabling are sent at once and
// report in the log pane. Refused values stay in their widgets in both kinds.
TEST_F(ConfigPages, OutputPageChecksSpansAndLimitsBeforeSending) {
    showPage(3);
    auto* enable = find<SwitchButton>("m_pSbtnAnalogOutputEn1");
    auto* range = find<QComboBox>("m_pCbxAnalogOutputRange1");
    auto* start = find<KVDoubleSpinBox>("m_pSbxAnalogSOutputDistanceStart1");
    auto* end = find<KVDoubleSpinBox>("m_pSbxAnalogSOutputDistanceEnd1");
    auto* applyAnalog = find<QPushButton>("m_pBtnSetAnalogOutputSetting1");
    auto* hold2 = find<KVSpinBox>("m_pSbxDigitalHoldTime2");
    auto* upper2 = find<KVDoubleSpinBox>("m_pSbxUpperLimit2");
    auto* lower2 = find<KVDoubleSpinBox>("m_pSbxLowerLimit2");
    auto* applyComparer2 = find<QPushButton>("m_pBtnSetComparerSetting2");
    auto* enable2 = find<QComboBox>("m_pCbxComparerEnable2");
    auto* polar2 = find<QComboBox>("m_pCbxComparerPolar2");
    // The limit itself does not pass: 0 to 0.15 is refused. So is 1 to 1.15, because 1.15 - 1 in
    // double arithmetic comes out slightly below 0.15. A start above the end, such as 5 to 1, gets
    // past this check and is turned down by the SDK with INVALID_ARG, again without a frame.
    const QString spanWarning = "映射终点与映射起点之差应大于0.15mm";
    // Enters both ends and clicks the button. The commits send nothing themselves, which is why a
    // valid span counts as one write.
    const auto span = [&](const char* from, const char* to) {
        commit(start, from);
        commit(end, to);
        click(applyAnalog);
    };
    run({
        {"analog output with the button",
         [&] {
             // Neither the switch nor the range sends on its own here. Both wait for the click at
             // the end of span, so one write carries the whole configuration.
             toggle(enable);
             chooseRow(range, 4);
             span("-1", "5");
         },
         kAnalogOutput,
         1,
         {"设置模拟输出配置成功"},
         {},
         "模拟输出配置为模拟输出使能:开启,模拟量输出范围:4-20mA,数据来源:距离1,"
         "映射距离起点:-1.000000,映射距离终点:5.000000,测量数据为无效值时的模拟量输出:输出最小值",
         [&] {
             const auto analog = record().analogOutput;
             EXPECT_EQ(analog.enable, 1);
             // Range row 4 is sent as byte 10, so the row number is not the code here; the cache
             // holds the enum value instead.
             EXPECT_EQ(analog.rangeByte, 10);
             // Distances are sent as integers in millionths of the displayed unit: -1 becomes
             // -1000000, and 0.15001 in a later row becomes 150010.
             EXPECT_EQ(analog.mapStart, -1000000);
             EXPECT_EQ(analog.mapEnd, 5000000);
             EXPECT_EQ(cache().analogOutputSetting.range, ZRQV_ANALOG_4_20MA);
             EXPECT_EQ(applyAnalog->text(), QStringLiteral("设置"));
         }},
        {"a span of exactly 0.15 mm is refused before sending",
         [&] { span("0", "0.15"); },
         kAnalogOutput,
         0,
         {spanWarning},
         {},
         "",
         [&] { EXPECT_EQ(applyAnalog->text(), QStringLiteral("设置")); }},
        {"1.0 to 1.15 is just below the span in floating point",
         [&] { span("1", "1.15"); },
         kAnalogOutput,
         0,
         {spanWarning},
         {},
         "",
         nullptr},
        {"0 to 0.15001 passes",
         [&] { span("0", "0.15001"); },
         kAnalogOutput,
         1,
         {"设置模拟输出配置成功"},
         {},
         "",
         [&] { EXPECT_EQ(record().analogOutput.mapEnd, 150010); }},
        {"a start above the end passes the dialog but the SDK refuses it",
         [&] { span("5", "1"); },
         kAnalogOutput,
         0,
         {errCodeToString(INVALID_ARG)},
         {},
         "",
         [&] { EXPECT_EQ(record().analogOutput.mapEnd, 150010); }},
        {"a refused analog write keeps the values entered",
         [&] { span("-2", "2"); },
         kAnalogOutput,
         1,
         {refusedText},
         {},
         "",
         [&] {
             // The entered -2 stays for another try. The record still holds start 0 from the last
             // accepted span, 0 to 0.15001.
             EXPECT_EQ(start->value(), -2.0);
             EXPECT_EQ(record().analogOutput.mapStart, 0);
         },
         true},
        {"hold time 65535 on DO2 is channel 1",
         [&] { commit(hold2, "65535"); },
         kHoldTime,
         1,
         {},
         {"设置通道2数字输出保持时间成功"},
         "通道2数字输出保持时间为65535",
         [&] {
             // DO2 is index 1. Index 0 still holds 1, so the write did not touch the first
             // channel.
             EXPECT_EQ(record().holdTimes[1], 65535);
             EXPECT_EQ(record().holdTimes[0], 1);
         }},
        {"a refused hold time keeps the value",
         [&] { commit(hold2, "12"); },
         kHoldTime,
         1,
         {refusedText},
         {},
         "",
         [&] { EXPECT_EQ(hold2->value(), 12); },
         true},
        {"equal comparator limits are sent",
         [&] {
             // The rule is that the lower limit may not exceed the upper, so equal limits are
             // valid. The two commits send nothing until the click.
             commit(upper2, "3");
             commit(lower2, "3");
             click(applyComparer2);
         },
         kComparer,
         1,
         {"设置比较器通道2参数成功"},
         {},
         "比较器通道2参数为比较器数据源:距离1,上限:3.000000,上限滞回:0.000000,下限:3.000000",
         [&] {
             EXPECT_EQ(record().comparators[1].upper, 3000000);
             EXPECT_EQ(record().comparators[1].lower, 3000000);
         }},
        {"an upper limit below the lower is refused before sending",
         [&] {
             // The lower limit is still 3 from the previous row, so an upper limit of 2 breaks the
             // rule. The dialog stops it and the controller keeps 3000000.
             commit(upper2, "2");
             click(applyComparer2);
         },
         kComparer,
         0,
         {"比较器下限应不大于上限"},
         {},
         "",
         [&] { EXPECT_EQ(record().comparators[1].upper, 3000000); }},
        {"a limit above 2147 cannot be entered",
         [&] {
             commit(upper2, "9999");
             click(applyComparer2);
         },
         kComparer,
         1,
         {"设置比较器通道2参数成功"},
         {},
         "",
         [&] {
             // Limits are scaled by a million as well. 2147 gives 2147000000, which fits a signed
             // 32-bit integer (at most 2147483647); 2148 would not.
             EXPECT_LE(upper2->value(), 2147.0);
             EXPECT_LE(record().comparators[1].upper, 2147000000);
         }},
        {"over either limit on comparator 2 is mode 3 with the polarity shown",
         [&] { chooseRow(enable2, 2); },
         kComparerEnable,
         1,
         {},
         {"设置比较器2通道使能成功"},
         "比较器2通道使能为比较器使能条件:超上限超下限均使能,比较器使用时输出的极性:正向",
         [&] {
             // Row 2 is sent as mode 3, so the combo row must not be used as the mode directly.
             // The polarity shown goes with it.
             EXPECT_EQ(record().comparators[1].enableMode, 3);
             EXPECT_EQ(record().comparators[1].polarity, 0);
         }},
        {"the polarity sends the enable mode as well",
         [&] { chooseRow(polar2, 1); },
         kComparerEnable,
         1,
         {},
         {"设置比较器2通道使能成功"},
         "",
         [&] {
             // Polarity and enable mode share a command. Mode 3 has to be resent along with the
             // new polarity, or choosing a polarity would alter the enabling.
             EXPECT_EQ(record().comparators[1].enableMode, 3);
             EXPECT_EQ(record().comparators[1].polarity, 1);
         }},
        {"a refused enable keeps the combo where the operator put it",
         [&] { chooseRow(enable2, 0); },
         kComparerEnable,
         1,
         {refusedText},
         {},
         "",
         [&] {
             // The combo stays on row 0 while the controller still holds mode 3; this choice is
             // not undone.
             EXPECT_EQ(enable2->currentIndex(), 0);
             EXPECT_EQ(record().comparators[1].enableMode, 3);
         },
         true},
    });
}

// Each apply button carries its own star. An analog edit must mark the analog button and leave the
// comparator's alone, and a hysteresis edit must then mark the comparator's.
TEST_F(ConfigPages, EditingAnAnalogValueMarksItsButtonUntilClicked) {
    showPage(3);
    auto* apply = find<QPushButton>("m_pBtnSetAnalogOutputSetting1");
    auto* comparerApply = find<QPushButton>("m_pBtnSetComparerSetting1");
    ASSERT_EQ(apply->text(), QStringLiteral("设置"));
    chooseRow(find<QComboBox>("m_pCbxAnalogOutputDataSrc1"), 2);
    EXPECT_EQ(apply->text(), QStringLiteral("设置*"));
    EXPECT_EQ(comparerApply->text(), QStringLiteral("设置"));
    commit(find<KVDoubleSpinBox>("m_pSbxLowerHysteresis1"), "0.5");
    EXPECT_EQ(comparerApply->text(), QStringLiteral("设置*"));
    // The mark goes with the click even when the span check then refuses the values.
    click(apply);
    EXPECT_EQ(apply->text(), QStringLiteral("设置"));
}

// What the pages write to the log pane, the log file and their boxes is one sentence of the
// language: no Chinese value or name joined into an English or Japanese line, and a state or a
// result worded as such.
TEST_F(ConfigPages, EveryLineOfThePagesIsOneSentenceOfTheLanguage) {
    // Any character of the main Chinese block counts as a mistake in English. Japanese uses many
    // of the same characters, so that language gets the narrower set below.
    const QRegularExpression han(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    // Simplified characters that Japanese writes differently.
    const QRegularExpression simplifiedOnly(
        QStringLiteral("[设选备连图强启关读应为个时间样滤统计补偿饱发输从机终结电]"));
    // Catches a sentence glued together from a name that already says setting and a template that
    // says set, in either language.
    const QRegularExpression settingSet(QStringLiteral("設定を設定|[Ss]et .*setting"));
    struct Step {
        const char* what;
        int page;
        // The round is 0 for English and 1 for Japanese. Steps use it to pick a different value in
        // the second pass, so that the edit is a real change and produces a line again.
        std::function<void(int round)> act;
        // A line the pane, the file or a box holds, in English and in Japanese.
        const char* english;
        const char* japanese;
    };
    // The expected texts stop where the languages' rounds or states begin to differ. "set to 2"
    // fits both 20 and 21, and the Japanese termination text ends in the syllable that the words
    // for on and off have in common. Later steps rely on earlier ones, so keep the order.
    const std::vector<Step> steps = {
        {"Modbus address", 0,
         [&](int round) { commit(find<KVSpinBox>("m_pSbxModbusAddr"), round ? "21" : "20"); },
         "Modbus slave address set to 2", "Modbusスレーブアドレスを2"},
        {"baud rate", 0,
         [&](int round) { chooseRow(find<QComboBox>("m_pCbxBaudRate"), round ? 1 : 3); },
         "Baud rate set to ", "ボーレートを"},
        {"SYNC trigger source", 1,
         // Row 2 in both languages: the count step below leaves row 1 behind.
         [&](int) { chooseRow(find<QComboBox>("m_pCbxSyncTrigSource"), 2); },
         "SYNC trigger source set to ", "SYNCトリガソースを"},
        {"SYNC port termination", 1,
         [&](int) { toggle(find<SwitchButton>("m_pSbtnPortResistanceEnable")); },
         "SYNC port termination resistor switched ", "SYNCポート終端抵抗をオ"},
        {"SYNC port mode", 1,
         [&](int round) { chooseRow(find<QComboBox>("m_pCbxSyncPortMode"), round ? 0 : 1); },
         "SYNC port mode set to ", "SYNCポートの用途を"},
        {"SYNC count", 1,
         [&](int round) {
             // The count settings are open only while SYNC counting is the trigger source.
             chooseRow(find<QComboBox>("m_pCbxSyncTrigSource"), 1);
             // Rows 4 and 2 differ between the rounds. The source choice before it may write lines
             // of its own, and those are checked for language too.
             chooseRow(find<QComboBox>("m_pCbxSyncTriggerFilterWidth"), round ? 2 : 4);
         },
         "SYNC high-speed count parameters set: ", "SYNC高速カウントパラメータを設定しました（"},
        {"NPN input function", 2,
         [&](int round) { chooseRow(find<QComboBox>("m_pCbxNPNInputFunc"), round ? 3 : 1); },
         "NPN input function set to ", "NPN入力機能を"},
        {"NPN trigger", 2,
         [&](int round) {
             // The trigger parameters are open only while the input is a trigger.
             chooseRow(find<QComboBox>("m_pCbxNPNInputFunc"), 2);
             chooseRow(find<QComboBox>("m_pCbxNPNFilterWidth"), round ? 2 : 5);
         },
         "NPN input trigger parameters set: ", "NPN入力トリガパラメータを設定しました（"},
        {"NPN output function", 2,
         [&](int round) { chooseRow(find<QComboBox>("m_pCbxNPNOutputFuncCH2"), round ? 0 : 1); },
         "NPN output channel 2 function set to ", "NPN出力チャンネル2の機能を"},
        {"analog output", 3,
         [&](int round) {
             // A span of 0 to 5 satisfies the 0.15 mm rule, so the click leads to the success text
             // and not to the warning.
             commit(find<KVDoubleSpinBox>("m_pSbxAnalogSOutputDistanceStart1"), "0");
             commit(find<KVDoubleSpinBox>("m_pSbxAnalogSOutputDistanceEnd1"), "5");
             chooseRow(find<QComboBox>("m_pCbxAnalogOutputRange1"), round ? 1 : 4);
             click(find<QPushButton>("m_pBtnSetAnalogOutputSetting1"));
         },
         "Analog output set: ", "アナログ出力を設定しました（"},
        {"hold time", 3,
         [&](int round) { commit(find<KVSpinBox>("m_pSbxDigitalHoldTime2"), round ? "30" : "40"); },
         "Channel 2 digital output hold time set to ", "チャンネル2のデジタル出力保持時間を"},
        {"comparator", 3,
         [&](int round) {
             commit(find<KVDoubleSpinBox>("m_pSbxUpperLimit2"), round ? "3" : "4");
             click(find<QPushButton>("m_pBtnSetComparerSetting2"));
         },
         "Comparator channel 2 parameters set: ",
         "コンパレータチャンネル2のパラメータを設定しました（"},
        {"comparator enable", 3,
         [&](int round) { chooseRow(find<QComboBox>("m_pCbxComparerPolar2"), round ? 0 : 1); },
         "Comparator 2 enable condition set: ", "コンパレータ2の有効条件を設定しました（"},
    };
    for (Language language : {Language::English, Language::Japanese}) {
        SCOPED_TRACE(AppLanguage::suffix(language).toStdString());
        // The language changes while the dialog stays open, so the pages must build their texts
        // when they write them and not keep them from an earlier language.
        ASSERT_TRUE(AppLanguage::set(language));
        const int round = language == Language::English ? 0 : 1;
        const QRegularExpression& chinese = language == Language::English ? han : simplifiedOnly;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            showPage(step.page);
            log->clear();
            answers->seen.clear();
            step.act(round);
            // Where a result appears depends on the setting: in the pane, in the file or in a box.
            // The three are joined so that the step need not know which.
            const QStringList lines = log->paneLines() + log->fileLines() + answers->boxTexts();
            const QString expected =
                QString::fromUtf8(language == Language::English ? step.english : step.japanese);
            // One line with the expected text is enough, since a step can cause several.
            EXPECT_FALSE(lines.filter(expected).isEmpty())
                << lines.join(QLatin1Char('\n')).toStdString();
            // The language rules apply to the side lines as well, not just to the one that
            // matched.
            for (const QString& line : lines) {
                EXPECT_FALSE(line.contains(chinese)) << line.toStdString();
                EXPECT_FALSE(line.contains(settingSet)) << line.toStdString();
            }
        }
    }
    // The other tests of the suite compare Chinese texts, so the language is put back.
    ASSERT_TRUE(AppLanguage::set(Language::Chinese));
}

}  // namespace
