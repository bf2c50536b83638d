// Loading the current controller's configuration into every page (the hidden ones included) and
// adapting the pages to what the controller supports, against two simulated controllers with
// different detector models, firmware versions and analog output chips; and the advanced page:
// install mode, the ROI recommendation and MAC dialogs.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <string>

#include "AppTestSupport.h"
#include "ConfigDialogFixture.h"
#include "KVDoubleSpinBox.h"
#include "KVIPAddrWidget.h"
#include "KVSpinBox.h"
#include "MACLineEdit.h"
#include "SwitchButton.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVComboRows.h"
#include "ZRQVMACSettingDlg.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVROISearchDlg.h"

namespace {

using namespace operatorActions;

// Command code the install mode test uses both to make controller 0 refuse a write and to count
// the write frames that reached it.
constexpr std::uint16_t kInstallMode = 0x0C14;

// Controller 0: detector 0, firmware without the MAC and branch commands, analog chip 0 (all five
// ranges). Controller 1: detector 2, firmware with them, analog chip 1 ("±10V" and "4~20mA").
void giveDistinctSettings(zrqvsim::ControllerRecord& r, int which) {
    // The two branches give different values to each setting they share, so a widget left over
    // from the previously loaded controller cannot match the new record by chance. A setting added
    // to one branch needs a different value in the other.
    if (which == 0) {
        r.ipAddress = {192, 168, 5, 77};
        r.subnetMask = {255, 255, 0, 0};
        r.gateway = {192, 168, 5, 1};
        r.modbusAddress = 23;
        r.installMode = 1;
        r.baudRate = 2;
        r.analogChipModel = 0;
        // Distances are stored as integers in millionths of the displayed unit: -12500000 must
        // appear as -12.5 and 40250000 as 40.25. The negative start also covers the sign.
        r.analogOutput = {1, 2, 2, -12500000, 40250000, 1};
        r.comparators[0] = {3, 5500000, 250000, -3750000, 500000, 3, 1};
        r.comparators[1] = {1, 100000000, 0, 20000000, 1000000, 0, 0};  // mode 0: no row
        r.syncTermination = 1;
        r.syncPortMode = 3;
        r.syncTriggerSource = 1;
        // The tick fields hold the displayed value minus one, so the 2 here must appear as 3 in
        // the spin box, and the 0 used for the other controller as 1.
        r.syncHostTickMinus1 = 2;
        r.syncLocalTickMinus1 = 1;
        // Bits 0 and 2 are set, so measured data and sample number are ticked and the time stamp
        // is not. The other controller's 0x02 is the exact opposite, which makes each of the three
        // boxes change between the two loads.
        r.syncHostMask = 0x05;
        r.syncDownSampling = 321;
        r.syncFilterWidth = 5;
        r.syncValidLevel = 0;
        r.syncHostMeasureType = 2;
        r.mathSign1 = 1;
        r.mathSign2 = 0;
        r.syncSlaveChoice = 1;
        r.npnInputFunction = 2;
        r.npnOutputFunctions = {1, 0};
        r.holdTimes = {250, 4000};
        r.npnTriggerMode = 0;
        r.npnTriggerLevel = 1;
        r.npnEdgePoints = 77;
        r.npnFilterWidth = 6;
        // Splits into model 17 (0x11), year 24 and number 1, using the same layout as the id of
        // the other controller. The model agrees with the hexadecimal "11" in the serial text
        // below.
        r.uniqueId = 0x11300001;
        r.rs485Termination = 1;
        r.saturationThreshold = 2345;
        r.hardwareVersion = 7;
        r.fpgaVersion = {2, 0, 1, 0x1f};
        r.setSerialText("C112407005S");
    } else {
        r.ipAddress = {10, 1, 2, 3};
        r.subnetMask = {255, 255, 255, 128};
        r.gateway = {10, 1, 2, 126};
        r.modbusAddress = 200;
        r.installMode = 0;
        r.baudRate = 0;
        r.analogChipModel = 1;
        r.analogOutput = {0, 10, 4, 1000000, 3500000, 0};  // 4~20mA on the wire
        r.comparators[0] = {0, -1000000, 100000, -2000000, 0, 1, 0};
        r.comparators[1] = {4, 7000000, 2000000, 6000000, 300000, 2, 1};
        r.syncTermination = 0;
        r.syncPortMode = 2;
        r.syncTriggerSource = 2;
        r.syncHostTickMinus1 = 0;
        r.syncLocalTickMinus1 = 3;
        r.syncHostMask = 0x02;
        r.syncDownSampling = 9;
        r.syncFilterWidth = 1;
        r.syncValidLevel = 1;
        r.syncHostMeasureType = 1;
        r.mathSign1 = 0;
        r.mathSign2 = 1;
        r.syncSlaveChoice = 0;
        r.npnInputFunction = 1;
        r.npnOutputFunctions = {0, 1};
        // Zero and 65535 are the two ends of an unsigned 16-bit value, so a spin box with a
        // narrower range would clamp one of them and fail the comparison.
        r.holdTimes = {0, 65535};
        r.npnTriggerMode = 1;
        r.npnTriggerLevel = 0;
        r.npnEdgePoints = 4000;
        r.npnFilterWidth = 2;
        r.uniqueId = 0x2B30C350;  // model 43, year 24, index 50000
        r.rs485Termination = 0;
        r.saturationThreshold = 900;
        r.hardwareVersion = 3;
        r.fpgaVersion = {1, 2, 3, 4};
        // Reads as type P, model 0x2b (43), year 23, week 52, index 999 and feature A. Year and
        // index differ from those in uniqueId above, so filling one composer from the other's
        // source would show up.
        r.setSerialText("P2b2352999A");
        // Set for this controller alone; the branch file is expected to hold this byte as "2a"
        // after its load.
        r.branchVersion = 0x2A;
    }
}

QString dotted(const std::array<std::uint8_t, 4>& octets) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(octets[0])
        .arg(octets[1])
        .arg(octets[2])
        .arg(octets[3]);
}

// Fixture for tests that drive one configuration dialog against two simulated controllers. A test
// picks a controller with load(), then compares the widgets with the simulator's record, which
// serves as the reference; the SDK's own copy is not consulted for the expected values.
class ConfigLoading : public ConfigDialogTest {
  protected:
    // Googletest runs this once, before the first test of the suite. The records are therefore not
    // filled again here between tests, and a test that relies on a particular setting must load or
    // write it itself.
    static void SetUpTestSuite() {
        zrqvsim::ControllerConfig oldFirmware;
        oldFirmware.cmosModel = 0;
        oldFirmware.softwareVersion = {1, 1, 2, 13};
        zrqvsim::ControllerConfig newFirmware;
        newFirmware.cmosModel = 2;
        newFirmware.softwareVersion = {1, 1, 2, 19};
        startSession(2, {oldFirmware, newFirmware});
        for (int i = 0; i < 2; ++i) {
            // The record has to be filled before the connect call below, because connecting is
            // what reads the parameters; settings written afterwards would not be part of that
            // read.
            session().controller(i).updateRecord(
                [i](zrqvsim::ControllerRecord& r) { giveDistinctSettings(r, i); });
            // Connecting again reads every parameter, the detector and the output chip.
            ASSERT_EQ(connectController(i), ZRQV_SUCCESS) << i;
        }
    }

    // Switches the application to a controller the way a selection does. The signal carries no
    // argument, so the current id must be stored before it is emitted; the short event loop run
    // afterwards lets queued work finish before a test looks at the widgets.
    void load(std::size_t index) {
        currentDevice()->currentDeviceId = deviceId(index);
        emit ZRQVGlobalSignalSender::instance()->deviceChanged();
        processEventsFor(10);
    }

    // Every widget a device fills, compared with the simulator's own record.
    void expectWidgetsShow(const zrqvsim::ControllerRecord& r) {
        EXPECT_EQ(find<KVIPAddrWidget>("m_pIPWdgtAddress")->text(), dotted(r.ipAddress));
        EXPECT_EQ(find<KVIPAddrWidget>("m_pIPWdgtSubnetMask")->text(), dotted(r.subnetMask));
        EXPECT_EQ(find<KVIPAddrWidget>("m_pIPWdgtGateway")->text(), dotted(r.gateway));
        EXPECT_EQ(find<QSpinBox>("m_pSbxModbusAddr")->value(), r.modbusAddress);
        // For the plain combo boxes the row number is the stored value itself, so inserting or
        // reordering rows in the dialog changes the meaning of a setting and breaks these
        // comparisons.
        EXPECT_EQ(find<QComboBox>("m_pCbxInstallMode")->currentIndex(), r.installMode);
        EXPECT_EQ(find<QComboBox>("m_pCbxBaudRate")->currentIndex(), r.baudRate);
        EXPECT_EQ(find<QLineEdit>("m_pLedtDeviceID2")->text(), QString::number(r.uniqueId));
        EXPECT_EQ(find<SwitchButton>("m_pSbtnRS485ResistanceEnable")->isChecked(),
                  r.rs485Termination != 0);

        // Output page.
        EXPECT_EQ(find<SwitchButton>("m_pSbtnAnalogOutputEn1")->isChecked(),
                  r.analogOutput.enable != 0);
        EXPECT_EQ(find<QComboBox>("m_pCbxAnalogOutputDataSrc1")->currentIndex(),
                  r.analogOutput.dataSource);
        EXPECT_DOUBLE_EQ(find<KVDoubleSpinBox>("m_pSbxAnalogSOutputDistanceStart1")->value(),
                         r.analogOutput.mapStart / 1e6);
        EXPECT_DOUBLE_EQ(find<KVDoubleSpinBox>("m_pSbxAnalogSOutputDistanceEnd1")->value(),
                         r.analogOutput.mapEnd / 1e6);
        EXPECT_EQ(find<QComboBox>("m_pCbxAnalogOutputInvalidData1")->currentIndex(),
                  r.analogOutput.invalidOutput);
        for (int row = 0; row < 2; ++row) {
            SCOPED_TRACE(row);
            const zrqvsim::ComparatorEntry& c = r.comparators[row];
            // The record counts comparators from 0 while the widget names end in 1 and 2, so
            // record row 0 is checked against names such as "m_pSbxUpperLimit1".
            const std::string n = std::to_string(row + 1);
            const auto box = [&](const char* name) {
                return find<KVDoubleSpinBox>((std::string(name) + n).c_str())->value();
            };
            EXPECT_EQ(find<QComboBox>(("m_pCbxComparerDataSrc" + n).c_str())->currentIndex(),
                      c.dataSource);
            EXPECT_DOUBLE_EQ(box("m_pSbxUpperLimit"), c.upper / 1e6);
            EXPECT_DOUBLE_EQ(box("m_pSbxUpperHysteresis"), c.upperHysteresis / 1e6);
            EXPECT_DOUBLE_EQ(box("m_pSbxLowerLimit"), c.lower / 1e6);
            EXPECT_DOUBLE_EQ(box("m_pSbxLowerHysteresis"), c.lowerHysteresis / 1e6);
            // Enable modes 1 to 3 map to combo rows 0 to 2, and any other mode leaves the box
            // without a selection (-1). For controller 0 the first comparator has mode 3 and
            // expects row 2, the second has mode 0 and expects -1.
            const int enableRow = c.enableMode >= 1 && c.enableMode <= 3 ? c.enableMode - 1 : -1;
            EXPECT_EQ(find<QComboBox>(("m_pCbxComparerEnable" + n).c_str())->currentIndex(),
                      enableRow);
            EXPECT_EQ(find<QComboBox>(("m_pCbxComparerPolar" + n).c_str())->currentIndex(),
                      c.polarity);
        }
        EXPECT_EQ(find<QSpinBox>("m_pSbxDigitalHoldTime1")->value(), r.holdTimes[0]);
        EXPECT_EQ(find<QSpinBox>("m_pSbxDigitalHoldTime2")->value(), r.holdTimes[1]);

        // Trigger page.
        EXPECT_EQ(find<SwitchButton>("m_pSbtnPortResistanceEnable")->isChecked(),
                  r.syncTermination != 0);
        EXPECT_EQ(find<QComboBox>("m_pCbxSyncPortMode")->currentIndex(), r.syncPortMode);
        EXPECT_EQ(find<QComboBox>("m_pCbxSyncTrigSource")->currentIndex(), r.syncTriggerSource);
        // Group availability must follow the loaded values and not just user input: the trigger
        // settings need source 1, the host group port mode 3 and the slave group port mode 2. With
        // controller 0 (source 1, mode 3) the first two are enabled, with controller 1 (source 2,
        // mode 2) just the slave group is.
        EXPECT_EQ(find<QGroupBox>("m_pGbxSyncTrigSetting")->isEnabled(), r.syncTriggerSource == 1);
        EXPECT_EQ(find<QGroupBox>("m_pGbxSyncHostConfig")->isEnabled(), r.syncPortMode == 3);
        EXPECT_EQ(find<QGroupBox>("m_pGbxSyncSlaveConfig")->isEnabled(), r.syncPortMode == 2);
        EXPECT_EQ(find<QSpinBox>("m_pSbxSyncHostSampleTick")->value(), r.syncHostTickMinus1 + 1);
        EXPECT_EQ(find<QSpinBox>("m_pSbxSyncLocalSampleTick")->value(), r.syncLocalTickMinus1 + 1);
        EXPECT_EQ(find<QCheckBox>("m_pKbxSyncHostMeasureData")->isChecked(),
                  (r.syncHostMask & 1) != 0);
        EXPECT_EQ(find<QCheckBox>("m_pKbxSyncHostTimeStamp")->isChecked(),
                  (r.syncHostMask & 2) != 0);
        EXPECT_EQ(find<QCheckBox>("m_pKbxSyncHostSampleNum")->isChecked(),
                  (r.syncHostMask & 4) != 0);
        EXPECT_EQ(find<QSpinBox>("m_pSbxSyncTriggerDownSampleFactor")->value(), r.syncDownSampling);
        EXPECT_EQ(find<QComboBox>("m_pCbxSyncTriggerFilterWidth")->currentIndex(),
                  r.syncFilterWidth);
        EXPECT_EQ(find<QComboBox>("m_pCbxSyncValidLevel")->currentIndex(), r.syncValidLevel);
        EXPECT_EQ(find<QComboBox>("m_pCbxSyncHostMeasureDataType")->currentIndex(),
                  r.syncHostMeasureType);
        EXPECT_EQ(find<QComboBox>("m_pCbxMathSign1")->currentIndex(), r.mathSign1);
        EXPECT_EQ(find<QComboBox>("m_pCbxMathSign2")->currentIndex(), r.mathSign2);
        EXPECT_EQ(find<QComboBox>("m_pCbxSyncSlaveDataChoose")->currentIndex(), r.syncSlaveChoice);

        // NPN page.
        EXPECT_EQ(find<QComboBox>("m_pCbxNPNInputFunc")->currentIndex(), r.npnInputFunction);
        EXPECT_EQ(find<QGroupBox>("m_pGbxNPNInputpara")->isEnabled(), r.npnInputFunction == 2);
        EXPECT_EQ(find<QComboBox>("m_pCbxNPNOutputFuncCH1")->currentIndex(),
                  r.npnOutputFunctions[0]);
        EXPECT_EQ(find<QComboBox>("m_pCbxNPNOutputFuncCH2")->currentIndex(),
                  r.npnOutputFunctions[1]);
        EXPECT_EQ(find<QComboBox>("m_pCbxNPNTrigMode")->currentIndex(), r.npnTriggerMode);
        EXPECT_EQ(find<QComboBox>("m_pCbxNPNTrigPolar")->currentIndex(), r.npnTriggerLevel);
        EXPECT_EQ(find<KVDoubleSpinBox>("m_pSbxNPNEdgeTriggerPoints")->value(), r.npnEdgePoints);
        // The edge point count is editable in trigger mode 0 alone, but its value is loaded in
        // either mode, which is why the line above compares it unconditionally.
        EXPECT_EQ(find<KVDoubleSpinBox>("m_pSbxNPNEdgeTriggerPoints")->isEnabled(),
                  r.npnTriggerMode == 0);
        EXPECT_EQ(find<QComboBox>("m_pCbxNPNFilterWidth")->currentIndex(), r.npnFilterWidth);

        // Internal and factory pages.
        EXPECT_EQ(find<KVDoubleSpinBox>("m_pSbxSaturateThresh")->value(), r.saturationThreshold);
        EXPECT_EQ(find<QSpinBox>("m_pSbxHardwareVersion")->value(), r.hardwareVersion);
        EXPECT_EQ(find<QLineEdit>("m_pLedtSoftwareVersion")->text(),
                  QStringLiteral("%1.%2.%3.%4")
                      .arg(r.softwareVersion[0])
                      .arg(r.softwareVersion[1])
                      .arg(r.softwareVersion[2])
                      .arg(r.softwareVersion[3]));
        // Each byte is formatted in base 16 without padding or prefix, unlike the software version
        // above, which is decimal.
        EXPECT_EQ(find<QLineEdit>("m_pLedtFPGAVersion")->text(), QStringLiteral("%1.%2.%3.%4")
                                                                     .arg(r.fpgaVersion[0], 0, 16)
                                                                     .arg(r.fpgaVersion[1], 0, 16)
                                                                     .arg(r.fpgaVersion[2], 0, 16)
                                                                     .arg(r.fpgaVersion[3], 0, 16));
        // The serial is eleven characters cut at fixed positions: type (1), model (2,
        // hexadecimal), year (2), week (2), index (3) and feature (1). "C112407005S" gives C, 0x11
        // = 17, 24, 7, 5 and S.
        const QString serial = QString::fromStdString(r.serialText());
        EXPECT_EQ(find<QLineEdit>("m_pLedtSerialNumber")->text(), serial);
        EXPECT_EQ(find<QLineEdit>("m_pLedtDeviceID")->text(), QString::number(r.uniqueId));
        // The composers hold the decoded fields.
        EXPECT_EQ(find<QComboBox>("m_pCbxSensorTypeNameSN")->currentData().toString(),
                  serial.left(1));
        EXPECT_EQ(find<QComboBox>("m_pCbxSensorModelNameSN")->currentData().toInt(),
                  serial.mid(1, 2).toInt(nullptr, 16));
        EXPECT_EQ(find<QSpinBox>("m_pSbxSensorProductionYearSN")->value(),
                  serial.mid(3, 2).toInt());
        EXPECT_EQ(find<QSpinBox>("m_pSbxSensorProductionWeekSN")->value(),
                  serial.mid(5, 2).toInt());
        EXPECT_EQ(find<QSpinBox>("m_pSbxSensorIndexSN")->value(), serial.mid(7, 3).toInt());
        EXPECT_EQ(find<QComboBox>("m_pCbxSensorFeatureSN")->currentData().toString(),
                  serial.mid(10, 1));
        // The id packs the model in the top 8 bits, the year in the next 7 and the number in the
        // low 17. For 0x2B30C350 that is 43, 24 and 50000. The unsigned type keeps the shift by 24
        // from spreading a sign bit into the model.
        const auto uniqueId = static_cast<quint32>(r.uniqueId);
        EXPECT_EQ(find<QComboBox>("m_pCbxSensorModelName")->currentData().toInt(),
                  static_cast<int>(uniqueId >> 24));
        EXPECT_EQ(find<QSpinBox>("m_pSbxSensorProductionYear")->value(),
                  static_cast<int>((uniqueId >> 17) & 0x7F));
        EXPECT_EQ(find<QSpinBox>("m_pSbxSensorNumber")->value(),
                  static_cast<int>(uniqueId & 0x1FFFF));

        // Header.
        EXPECT_EQ(find<QLabel>("m_pLblCMOSModel")->text(), QString::number(r.cmosModel));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("当前设备: %1").arg(serial));
    }

    // Returns the file's bytes as lowercase hexadecimal, so a single byte 0x2A reads "2a". A file
    // that cannot be opened gives "missing", which cannot be confused with hexadecimal digits. The
    // path is relative to the working directory of the test process.
    QString branchFile() {
        QFile file(QStringLiteral("cfg/branch.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().toHex())
                                              : QStringLiteral("missing");
    }
};

// Loads the controllers in the order 0, 1, 0 and after each load checks the widgets, the traffic
// on both controllers, the log and the parts that depend on firmware or chip. Going back to
// controller 0 proves that rows and groups hidden for one device are restored for the other.
TEST_F(ConfigLoading, EveryWidgetShowsTheControllersRecordAndThePagesAdaptToIt) {
    // A file left by an earlier run could already contain the expected byte, so it is removed
    // before the loads that should write it.
    QFile::remove(QStringLiteral("cfg/branch.txt"));
    auto* range = find<QComboBox>("m_pCbxAnalogOutputRange1");
    auto* applyAnalog = find<QPushButton>("m_pBtnSetAnalogOutputSetting1");
    auto* macGroup = find<QGroupBox>("m_pGbxMACRevamp");
    auto* macLine = find<QFrame>("m_pLineMACRevamp");
    // Before any device is loaded the MAC group is offered.
    showPage(5);
    EXPECT_TRUE(macGroup->isVisible());

    // 0, then 1 (the other detector, firmware and chip), then 0 again: nothing of the other
    // device may stay behind.
    for (std::size_t index : {0u, 1u, 0u}) {
        SCOPED_TRACE("controller " + std::to_string(index));
        // Puts the caption back to its unmarked form, so that a "*" seen after the load was set by
        // this load and not left from the previous pass.
        applyAnalog->setText(QStringLiteral("设置"));
        // Both logs are emptied, not just that of the controller being loaded, because a frame
        // sent to the device that was current before would be an error too.
        controller(0).clearFrameLog();
        controller(1).clearFrameLog();
        log->clear();
        load(index);
        // Taken after the load, so the comparison uses what the simulated controller holds now,
        // including any change a load might have caused.
        const zrqvsim::ControllerRecord r = controller(index).record();
        expectWidgetsShow(r);

        // Loading sends nothing back and logs no setting.
        for (std::size_t c : {0u, 1u}) {
            for (const zrqvsim::LoggedFrame& frame : controller(c).frameLog()) {
                // Fails on a request whose flag is 0x10, the mark of a setting being written.
                // Filling widgets from code can fire the same change signals as a user's edit, and
                // this catches such a signal turning into a write; reads are allowed.
                EXPECT_NE(frame.request.flag, 0x10) << std::hex << frame.request.code;
            }
        }
        EXPECT_TRUE(log->paneLines().isEmpty()) << log->paneLines().join('\n').toStdString();
        EXPECT_TRUE(answers->seen.isEmpty());

        if (index == 0) {
            // Chip 0: every range, the device's own selected, nothing to apply.
            for (int row = 0; row < range->count(); ++row) {
                EXPECT_FALSE(isComboRowHidden(range, row)) << row;
            }
            // The row equals the range byte here because the device's own range is offered; for
            // chip 1 the selection is a proposal and differs from the byte.
            EXPECT_EQ(range->currentIndex(), r.analogOutput.rangeByte);
            EXPECT_EQ(applyAnalog->text(), QStringLiteral("设置"));
            // Firmware 1.1.2.13: no MAC commands, no branch version.
            EXPECT_FALSE(macGroup->isVisible());
            EXPECT_FALSE(macLine->isVisible());
        } else {
            // Chip 1: only "±10V" and "4~20mA", "±10V" proposed although the device has
            // 4~20mA; the row's button shows the pending change.
            for (int row = 0; row < range->count(); ++row) {
                // Rows are hidden and not removed, so the remaining ones keep their numbers: of
                // the five ranges, rows 0 to 2 disappear and rows 3 and 4 stay.
                EXPECT_EQ(isComboRowHidden(range, row), row < 3) << row;
            }
            EXPECT_EQ(range->currentText(), QStringLiteral("±10V"));
            EXPECT_EQ(applyAnalog->text(), QStringLiteral("设置*"));
            EXPECT_TRUE(macGroup->isVisible());
            EXPECT_TRUE(macLine->isVisible());
            EXPECT_EQ(branchFile(), QStringLiteral("2a"));
            EXPECT_EQ(find<QLabel>("m_pLblSoftwareVersion")->text(), QStringLiteral("1.1.2.19"));
        }
    }
    // Controller 0 reports no branch version: the file keeps controller 1's byte.
    EXPECT_EQ(branchFile(), QStringLiteral("2a"));
}

// Checks that groups are enabled or hidden by what a load finds. The modes are written through the
// SDK and not through the dialog, so the dialog's own change handlers cannot be what sets the
// groups.
TEST_F(ConfigLoading, GroupsFollowTheLoadedModesAndTheMathPage) {
    const int id = deviceId(0);
    ZRQVProtocolImpl* sdk = sdkInstance();
    struct PortCase {
        ZRQV_SYNC_PORT_MODE mode;
        bool host;
        bool slave;
    };
    // Host and slave groups exclude each other, and the unused and trigger input modes enable
    // neither. The order ends on host after slave, so the slave group must also be switched off
    // again.
    for (const PortCase& c : {PortCase{ZRQV_SYNC_PORT_UNUSED, false, false},
                              PortCase{ZRQV_SYNC_PORT_TRIGGER_INPUT, false, false},
                              PortCase{ZRQV_SYNC_PORT_SLAVE, false, true},
                              PortCase{ZRQV_SYNC_PORT_HOST, true, false}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // The write is repeated when it times out, so a lost answer on the simulated link does not
        // fail the test; any other error still stops it.
        ASSERT_EQ(retryOnTimeout([&] { return sdk->SetSyncPortMode(id, c.mode); }), ZRQV_SUCCESS);
        load(0);
        EXPECT_EQ(find<QGroupBox>("m_pGbxSyncHostConfig")->isEnabled(), c.host);
        EXPECT_EQ(find<QGroupBox>("m_pGbxSyncSlaveConfig")->isEnabled(), c.slave);
    }
    for (int source : {0, 1, 2}) {
        ASSERT_EQ(retryOnTimeout([&] {
                      return sdk->SetSyncTriggerSource(id,
                                                       static_cast<ZRQV_SYNC_TRIG_SOURCE>(source));
                  }),
                  ZRQV_SUCCESS);
        load(0);
        EXPECT_EQ(find<QGroupBox>("m_pGbxSyncTrigSetting")->isEnabled(), source == 1) << source;
    }

    // The slave set-up leaves the trigger page while the main window shows the MATH page.
    showPage(1);
    auto* slave = find<QGroupBox>("m_pGbxSyncSlaveConfig");
    auto* slaveLine = find<QFrame>("m_pLineSyncSlaveConfig");
    currentDevice()->mathMode = 1;
    load(0);
    EXPECT_FALSE(slave->isVisible());
    EXPECT_FALSE(slaveLine->isVisible());
    // Besides checking that the group comes back, this returns the shared device state to 0. The
    // mode has no signal of its own here, so each change is followed by a load.
    currentDevice()->mathMode = 0;
    load(0);
    EXPECT_TRUE(slave->isVisible());
    EXPECT_TRUE(slaveLine->isVisible());
}

TEST_F(ConfigLoading, WithoutADeviceOnlyTheHeaderChangesAndAnUnknownOneShowsZeros) {
    load(0);
    auto* address = find<KVIPAddrWidget>("m_pIPWdgtAddress");
    // Kept to show that losing the device leaves the page contents as they were; the title and the
    // detector label alone are reset.
    const QString shown = address->text();

    currentDevice()->currentDeviceId = -1;
    // The checks follow directly without running the event loop, so the dialog has to react within
    // the emit itself.
    emit ZRQVGlobalSignalSender::instance()->deviceChanged();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("当前设备: 无"));
    EXPECT_EQ(find<QLabel>("m_pLblCMOSModel")->text(), QStringLiteral("------------"));
    EXPECT_EQ(address->text(), shown);

    // An id the SDK holds nothing for reads as an all-zero record.
    currentDevice()->currentDeviceId = deviceId(1) + 50;
    emit ZRQVGlobalSignalSender::instance()->deviceChanged();
    EXPECT_EQ(address->text(), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(find<QLineEdit>("m_pLedtDeviceID2")->text(), QStringLiteral("0"));
    for (const char* name : {"m_pCbxBaudRate", "m_pCbxSyncPortMode", "m_pCbxNPNInputFunc",
                             "m_pCbxComparerPolar1", "m_pCbxAnalogOutputRange1"}) {
        EXPECT_EQ(find<QComboBox>(name)->currentIndex(), 0) << name;
    }
    // Mode 0 lies outside 1 to 3, so these two boxes show no selection where the other boxes in
    // this check fall on row 0.
    EXPECT_EQ(find<QComboBox>("m_pCbxComparerEnable1")->currentIndex(), -1);
    EXPECT_EQ(find<QComboBox>("m_pCbxComparerEnable2")->currentIndex(), -1);
    EXPECT_FALSE(find<SwitchButton>("m_pSbtnAnalogOutputEn1")->isChecked());
    EXPECT_FALSE(find<SwitchButton>("m_pSbtnRS485ResistanceEnable")->isChecked());
    EXPECT_TRUE(answers->seen.isEmpty());
}

// ---- advanced page ----------------------------------------------------------------------

TEST_F(ConfigLoading, InstallModeReachesTheControllerAndARejectedRowStaysUntilTheNextLoad) {
    load(0);
    showPage(5);
    auto* mode = find<QComboBox>("m_pCbxInstallMode");
    const QString refused = errCodeToString(PARAM_UNACCEPTED);
    // One user choice and its expected results. row is both the row chosen and the row that must
    // still be selected afterwards, writes counts frames that reached the controller even if
    // refused, and an empty fileLine skips the log file check.
    struct Case {
        const char* what;
        int deviceShift;  // 0: controller 0; otherwise no device (-1)
        bool refuse;
        int row;
        std::size_t writes;
        QStringList boxes;
        QStringList pane;
        QString fileLine;
        int recordAfter;
    };
    // The record starts at 1, goes to 0 and back to 1. The refused choice of 0 must leave it at 1
    // while the box shows 0, so the last case again picks a row different from the one displayed.
    const std::vector<Case> cases{
        {"vertical accepted", 0, false, 0, 1, {}, {"设置安装方式成功"}, "安装方式为垂直安装", 0},
        {"reflective accepted", 0, false, 1, 1, {}, {"设置安装方式成功"}, "安装方式为反射安装", 1},
        {"refused: the row stays on the choice", 0, true, 0, 1, {refused}, {}, "", 1},
        {"no device: nothing sent, the row stays", -1, false, 1, 0, {"请先选择设备"}, {}, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the refusal set by an earlier case; otherwise it would also reject the writes of
        // the cases after it.
        controller(0).clearFaults();
        if (c.refuse) {
            refuseWrites(kInstallMode);
        }
        currentDevice()->currentDeviceId = c.deviceShift == 0 ? deviceId(0) : -1;
        // Frames, log and answers are cleared immediately before the choice, so the counts and
        // texts below belong to this case alone.
        controller(0).clearFrameLog();
        log->clear();
        answers->seen.clear();
        chooseRow(mode, c.row);
        EXPECT_EQ(writes(kInstallMode), c.writes);
        EXPECT_EQ(answers->boxTexts(), c.boxes);
        EXPECT_EQ(log->paneLines(), c.pane);
        if (!c.fileLine.isEmpty()) {
            // Exactly one line of the log file may contain the text, so a setting logged twice
            // fails as well.
            EXPECT_EQ(log->fileLines().filter(c.fileLine).size(), 1)
                << log->fileLines().join('\n').toStdString();
        }
        EXPECT_EQ(mode->currentIndex(), c.row);
        EXPECT_EQ(controller(0).record().installMode, c.recordAfter);
    }
    controller(0).clearFaults();
    // The next load shows the device's own mode again, without writing it.
    controller(0).clearFrameLog();
    load(0);
    EXPECT_EQ(mode->currentIndex(), 1);
    // Selecting the row during a load must not count as a user's choice, or viewing a device would
    // write its own setting back to it.
    EXPECT_EQ(writes(kInstallMode), 0u);
}

TEST_F(ConfigLoading, MacDialogOpensOnlyForAConnectedDeviceAndShowsItsAddress) {
    showPage(5);
    // The dialog is looked up by type as a child of the configuration dialog, so it must already
    // exist before its button is pressed.
    auto* mac = dialog->findChild<ZRQVMACSettingDlg*>();
    ASSERT_NE(mac, nullptr);

    currentDevice()->currentDeviceId = deviceId(1) + 50;  // selected, not connected
    click(find<QPushButton>("m_pBtnMAC"));
    EXPECT_EQ(answers->boxTexts(), QStringList{"设备未连接"});
    EXPECT_FALSE(mac->isVisible());

    // Changed after the connection made in the suite set-up, so the address expected below differs
    // from what the controller held then. The first octet has a leading zero, which must survive
    // in the displayed text.
    controller(1).updateRecord([](zrqvsim::ControllerRecord& r) {
        r.macAddress = {0x02, 0xAB, 0x10, 0x20, 0x30, 0xFE};
        r.macSource = 2;
    });
    // Controller 1 is used because its firmware has the MAC commands; for controller 0 the group
    // with this button is hidden.
    load(1);
    answers->seen.clear();
    click(find<QPushButton>("m_pBtnMAC"));
    EXPECT_TRUE(answers->seen.isEmpty());
    EXPECT_TRUE(waitUntil([mac] { return mac->isVisible(); }, 15000));
    // The address is shown as twelve lowercase hexadecimal digits without separators, and the mode
    // row below equals the stored macSource.
    EXPECT_EQ(mac->findChild<MACLineEdit*>()->text(), QStringLiteral("02ab102030fe"));
    EXPECT_EQ(mac->findChild<QComboBox*>("m_pCbxMACMode")->currentIndex(), 2);
    mac->close();
}

TEST_F(ConfigLoading, RoiButtonShowsTheRecommendationDialogWithoutADevice) {
    // Unlike the MAC button, this one must work with no device selected: the dialog opens and no
    // message box appears.
    currentDevice()->currentDeviceId = -1;
    showPage(5);
    auto* roi = dialog->findChild<ZRQVROISearchDlg*>();
    ASSERT_NE(roi, nullptr);
    click(find<QPushButton>("m_pBtnOpenROISearchDlg"));
    EXPECT_TRUE(waitUntil([roi] { return roi->isVisible(); }, 15000));
    EXPECT_TRUE(answers->seen.isEmpty());
    roi->close();
}

// The advanced page with and without the MAC group, in the three languages.
TEST_F(ConfigLoading, ScreensOfTheAdvancedPage) {
    for (Language language : AppLanguage::all()) {
        // The language is set before the dialog is opened again, so its texts are created in that
        // language.
        ASSERT_TRUE(AppLanguage::set(language));
        openDialog();
        showPage(5);
        for (std::size_t index : {0u, 1u}) {
            load(index);
            processEventsFor(20);
            // An empty result counts as a failed screenshot. Each language yields two images,
            // "nomac" from controller 0 and "mac" from controller 1, with the language suffix
            // keeping the names apart.
            EXPECT_FALSE(saveScreenshot(dialog.get(), QStringLiteral("config_advanced_%1_%2")
                                                          .arg(index == 0 ? "nomac" : "mac")
                                                          .arg(AppLanguage::suffix(language)))
                             .isEmpty());
        }
    }
    // The language is shared by the whole process and the other tests compare Chinese texts, so it
    // has to be put back.
    ASSERT_TRUE(AppLanguage::set(Language::Chinese));
}

}  // namespace
