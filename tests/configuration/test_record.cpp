// The cached configuration record against a simulated controller: the whole-configuration read
// of a known record, what a failed or short read leaves, the re-reads after the block, and
// copies that never mix old and new values of a parameter.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "DistinctiveRecord.h"
#include "SdkCommandTest.h"
#include "SdkTestAccess.h"
#include "zrqvsim/ParameterBlock.h"

namespace {

using Access = ZRQVProtocolImplTestAccess;

// Fixture for cases that need a connected controller whose record holds known, distinctive values.
// A case first calls startWithDistinctiveRecord, then changes the simulated controller's record or
// faults, and compares the result of GetAllDeviceParam with what GetDeviceConfig and the raw block
// hold afterwards.
class ConfigTest : public SdkSimulatorTest {
  protected:
    // The record is changed between starting the session and connecting, because connecting is
    // what fills the SDK's copy; a change made later is seen only after another GetAllDeviceParam.
    // A fatal failure in here returns from this helper alone, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void startWithDistinctiveRecord() {
        ASSERT_NO_FATAL_FAILURE(startSession(1));
        controller(0).updateRecord(sdktest::makeDistinctive);
        ASSERT_NO_FATAL_FAILURE(connectDevice(0));
        id = deviceId(0);
    }
    // Stays -1 until the device has connected; set as the helper's last step.
    int id = -1;
};

// No device is connected in this session, so 42 is unknown. The second round repeats the query to
// show that the first one left nothing behind that would change the answer.
TEST_F(ConfigTest, RecordOfAnUnknownIdIsAllZerosAndCreatesNoEntry) {
    ASSERT_NO_FATAL_FAILURE(startSession(1));
    for (int round = 0; round < 2; ++round) {
        const ZRQV_DeviceConfig config = sdk().GetDeviceConfig(42);
        const ZRQV_DeviceConfig zero{};
        // Compares the raw bytes of the whole struct, padding included, so a field added later is
        // covered without a line of its own.
        EXPECT_EQ(std::memcmp(&config, &zero, sizeof config), 0);
        EXPECT_FALSE(Access::hasConfig(sdk(), 42));
    }
}

// Connecting alone must fill the record: GetAllDeviceParam is never called here. Most expectations
// are literals, so the decoding is checked against fixed numbers and not only against the
// simulator's own record.
TEST_F(ConfigTest, ConnectionFillsTheRecordFromTheControllersBlock) {
    ASSERT_NO_FATAL_FAILURE(startWithDistinctiveRecord());
    const zrqvsim::ControllerRecord r = controller(0).record();
    const ZRQV_DeviceConfig c = sdk().GetDeviceConfig(id);

    // The raw block is kept byte for byte, two leading bytes included.
    EXPECT_EQ(Access::rawBlock(sdk(), id), zrqvsim::ParameterBlock::build(r));

    // Four different bytes, so a wrong byte order shows: reversed, this would read 0x04030201.
    EXPECT_EQ(c.versionInfo.hardwareVersion, 0x01020304);
    EXPECT_EQ(std::to_array(c.versionInfo.softwareVersion), r.softwareVersion);
    EXPECT_EQ(std::to_array(c.versionInfo.fpgaVersion), r.fpgaVersion);
    // The length is given explicitly, so the check takes exactly 19 characters and does not depend
    // on a terminator.
    EXPECT_EQ(std::string(c.versionInfo.serialNumber, 19), "Z2B2401ABCDEFGHIJKL");
    EXPECT_EQ(c.uniqueId, 0x12345678);
    EXPECT_EQ(c.installMode, 1);
    EXPECT_EQ(std::to_array(c.ethernetParam.address.octets), r.ipAddress);
    EXPECT_EQ(std::to_array(c.ethernetParam.subnetMask.octets), r.subnetMask);
    EXPECT_EQ(std::to_array(c.ethernetParam.gateway.octets), r.gateway);
    EXPECT_EQ(c.baudRate, 3);
    EXPECT_EQ(c.outputDataSelection, 0x2005);

    EXPECT_EQ(c.analogOutputSetting.enable, 1);
    EXPECT_EQ(c.analogOutputSetting.range, 4);  // the wire's 10
    EXPECT_EQ(c.analogOutputSetting.dataSource, 2);
    EXPECT_DOUBLE_EQ(c.analogOutputSetting.mapStart, -650.0);
    EXPECT_DOUBLE_EQ(c.analogOutputSetting.mapEnd, 123.456789);
    EXPECT_EQ(c.analogOutputSetting.invalidOutput, 1);
    EXPECT_EQ(c.analogManualSetting.enable, 1);
    // Each range has values of its own, so an entry stored under the wrong index shows: range 4
    // must read 60004 and 30004. The gains are also above 32767 and would come out wrong if read
    // as signed 16-bit numbers.
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(c.analogCorrection[i].gain, 60000 + i) << "range " << i;
        EXPECT_EQ(c.analogCorrection[i].offset, 30000 + i) << "range " << i;
    }

    EXPECT_EQ(c.timeDomainSampleSetting.subSampleNum, 7);
    EXPECT_EQ(c.timeDomainSampleSetting.mode, 2);
    EXPECT_EQ(c.syncPortResistanceEnable, 1);
    EXPECT_EQ(c.syncPortMode, 2);
    EXPECT_EQ(c.syncHostDataChoose, 5);
    EXPECT_EQ(c.syncHostSampleTick, 3);
    EXPECT_EQ(c.syncLocalSampleTick, 4);
    EXPECT_EQ(c.digitalHoldTime[0], 10);
    EXPECT_EQ(c.digitalHoldTime[1], 20);

    // Entries 0 and 2 hold different values, and entry 2 holds negative ones, so both the step
    // from entry to entry and the sign are checked.
    EXPECT_DOUBLE_EQ(c.mapSetting[0].slope, 1.5);
    EXPECT_DOUBLE_EQ(c.mapSetting[0].offset, 2.5);
    EXPECT_DOUBLE_EQ(c.mapSetting[2].slope, -0.5);
    EXPECT_DOUBLE_EQ(c.mapSetting[2].offset, -1.0);
    EXPECT_DOUBLE_EQ(c.temperatureCompensation, -3.0);
    EXPECT_EQ(c.filterSetting.medianWidth, 1);
    EXPECT_EQ(c.filterSetting.movingAverageWidth, 4);
    EXPECT_EQ(c.invalidDataHoldSetting.mask, 5);  // the controller keeps it complemented
    EXPECT_EQ(c.invalidDataHoldSetting.holdPoints, 300);
    EXPECT_EQ(c.statisticSetting[0].dataSource, 1);
    EXPECT_EQ(c.statisticSetting[1].statisticType, 1);
    // The two switches are opposite, so exchanged entries would fail.
    EXPECT_EQ(c.statisticSoftwareEnable[0], 1);
    EXPECT_EQ(c.statisticSoftwareEnable[1], 0);
    EXPECT_EQ(c.comparerSetting[0].dataSource, 3);
    EXPECT_DOUBLE_EQ(c.comparerSetting[0].upperLimit, 1.5);
    EXPECT_DOUBLE_EQ(c.comparerSetting[1].lowerHysteresis, 0.4);
    EXPECT_EQ(c.comparerEnable[0].enableMode, 3);
    EXPECT_EQ(c.comparerEnable[0].polarity, 1);

    EXPECT_EQ(c.peakSelectionMode, 1);
    EXPECT_EQ(c.peakDetection.heightThreshold, 500);
    EXPECT_EQ(c.peakDetection.minPeakSpacing, 7);
    EXPECT_EQ(c.expectedPeakNum, 3);
    // Fatal, because the entry checked next means something only if the count is right: with a
    // count of 3, index 2 is the last valid entry.
    ASSERT_EQ(c.peakSelectionIndexCount, 3);
    EXPECT_EQ(c.peakSelectionIndex[2], 3);
    ASSERT_EQ(c.peakSelectionWindowCount, 2);
    EXPECT_EQ(c.peakSelectionWindow[1].startPixel, 510);
    EXPECT_EQ(c.peakSelectionWindow[1].endPixel, 1000);

    EXPECT_EQ(c.samplingInterval, r.samplingInterval);
    EXPECT_EQ(c.lightSourceState, 1);
    EXPECT_DOUBLE_EQ(c.autoExposureTarget, 65.0);
    EXPECT_EQ(c.exposureSetting.mode, 1);
    EXPECT_DOUBLE_EQ(c.exposureSetting.manualExposureTime, 500.0);
    EXPECT_DOUBLE_EQ(c.exposureSetting.autoExposureTimeUpper, 28.0);
    EXPECT_DOUBLE_EQ(c.exposureSetting.manualLaserPower, 90.0);
    EXPECT_DOUBLE_EQ(c.exposureSetting.autoLaserPowerUpper, 95.0);
    EXPECT_DOUBLE_EQ(c.exposureSetting.autoLaserPowerLower, 1.5);
    EXPECT_EQ(c.roiSetting[0].startPixel, r.rois[0].start);
    EXPECT_EQ(c.roiSetting[0].pixelCount, r.rois[0].count);
    EXPECT_EQ(c.roiSetting[1].startPixel, 100);
    EXPECT_EQ(c.roiSetting[1].pixelCount, 800);
    EXPECT_EQ(c.pixelSubSamplingSetting[1].mode, 1);
    EXPECT_EQ(c.pixelOutDataType, 2);
    EXPECT_EQ(c.saturateThresh, 3333);
    EXPECT_EQ(c.modbusSlaveAddr, 7);

    EXPECT_EQ(c.npnInputFunc, 2);
    EXPECT_EQ(c.npnTriggerSetting.mode, 1);
    EXPECT_EQ(c.npnTriggerSetting.edgePoints, 9);
    EXPECT_EQ(c.npnTriggerSetting.filterWidth, 3);
    EXPECT_EQ(c.npnTriggerEventCountMode, 1);
    EXPECT_EQ(c.npnOutputFunc[0], 1);
    EXPECT_EQ(c.syncTriggerSource, 2);
    EXPECT_EQ(c.rs485ResistanceEnable, 1);
    EXPECT_EQ(c.syncHostMeasureDataType, 1);
    EXPECT_EQ(c.syncSlaveDataChoose, 1);
    EXPECT_EQ(c.mathSetting.sign1, 1);
    // Not in the block: read by their own commands when connecting.
    EXPECT_EQ(c.cmosModel, 3);
    EXPECT_EQ(c.analogOutputChipModel, 2);
}

// A read that fails must change neither the raw block nor the decoded record, whether the
// controller refuses it or stays silent.
TEST_F(ConfigTest, FailedReadKeepsTheRecordAndTheRawBlock) {
    ASSERT_NO_FATAL_FAILURE(startWithDistinctiveRecord());
    const std::string block = Access::rawBlock(sdk(), id);
    // Makes the controller differ from the cached copy. Without this, a failed read that wrongly
    // stored the new record would go unnoticed, since old and new values would be alike.
    controller(0).updateRecord([](zrqvsim::ControllerRecord& r) { r.uniqueId = 99; });
    struct Case {
        const char* name;
        zrqvsim::CommandFault fault;
        ZRQV_ERRCODE result;
    };
    const Case cases[] = {{"refused", sdktest::replyStatus(0x12), PARAM_UNACCEPTED},
                          {"no reply", sdktest::silence(), TIMEOUT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller(0).setFault(0x0010, c.fault, 0x00);
        EXPECT_EQ(sdk().GetAllDeviceParam(id), c.result);
        EXPECT_EQ(Access::rawBlock(sdk(), id), block);
        EXPECT_EQ(sdk().GetDeviceConfig(id).uniqueId, 0x12345678);
        // Removes the fault before the next case sets its own, and lets the read after the loop go
        // through.
        controller(0).clearFaults();
    }
    // The same call without a fault picks up 99, which proves that the new value was there to be
    // read during the failures.
    EXPECT_EQ(sdk().GetAllDeviceParam(id), ZRQV_SUCCESS);
    EXPECT_EQ(sdk().GetDeviceConfig(id).uniqueId, 99);
}

TEST_F(ConfigTest, ShortBlockIsNotAnErrorAndItsMissingItemsReadZero) {
    ASSERT_NO_FATAL_FAILURE(startWithDistinctiveRecord());
    controller(0).setFault(0x0010, sdktest::truncatedReply(40), 0x00);
    EXPECT_EQ(sdk().GetAllDeviceParam(id), ZRQV_SUCCESS);
    // The stored block is the short one as it came, neither padded nor merged with the longer
    // block from connecting.
    EXPECT_EQ(Access::rawBlock(sdk(), id).size(), 40u);
    const ZRQV_DeviceConfig c = sdk().GetDeviceConfig(id);
    EXPECT_EQ(c.uniqueId, 0x12345678);  // within the 40 bytes
    // These three held 0x2005, 3333 and 7 after connecting, so a zero here shows they were
    // overwritten and not merely left alone.
    EXPECT_EQ(c.outputDataSelection, 0);
    EXPECT_EQ(c.saturateThresh, 0);
    EXPECT_EQ(c.modbusSlaveAddr, 0);
    // A count past the end reads 0, and the entries of its absent group keep what they held.
    EXPECT_EQ(c.peakSelectionIndexCount, 0);
    // The old third entry is still there although the count is now 0, so code that walks this list
    // must go by the count and not by the entries.
    EXPECT_EQ(c.peakSelectionIndex[2], 3);
    EXPECT_EQ(c.digitalHoldTime[1], 20);
    // Re-read through their own commands after the block.
    EXPECT_EQ(c.samplingInterval, controller(0).record().samplingInterval);
    EXPECT_EQ(c.roiSetting[0].pixelCount, controller(0).record().rois[0].count);
}

TEST_F(ConfigTest, BlockIsFollowedByThreeRereadsAndTheFirstFailureEndsThem) {
    ASSERT_NO_FATAL_FAILURE(startWithDistinctiveRecord());
    // Drops the frames sent while connecting, so that only those of the next call are compared.
    controller(0).clearFrameLog();
    EXPECT_EQ(sdk().GetAllDeviceParam(id), ZRQV_SUCCESS);
    std::vector<std::uint16_t> codes;
    for (const zrqvsim::LoggedFrame& f : controller(0).frameLog()) {
        // The heartbeat runs on its own schedule and may fall between any two frames, so it is
        // left out of the sequence.
        if (f.request.code != 0x0A04) {
            codes.push_back(f.request.code);
        }
    }
    // Compares the order as well as the set: the block first, then the three re-reads.
    EXPECT_EQ(codes, (std::vector<std::uint16_t>{0x0010, 0x0D32, 0x0D30, 0x0D00}));

    controller(0).updateRecord([](zrqvsim::ControllerRecord& r) { r.uniqueId = 55; });
    // Silences the second of the three re-reads. The first still runs, and the third, 0x0D00, must
    // not be sent any more.
    controller(0).setFault(0x0D30, sdktest::silence(), 0x00);
    controller(0).clearFrameLog();
    EXPECT_EQ(sdk().GetAllDeviceParam(id), TIMEOUT);
    EXPECT_EQ(controller(0).countFrames(0x0D00), 0u);
    // The block was stored before the re-read failed.
    EXPECT_EQ(sdk().GetDeviceConfig(id).uniqueId, 55);
}

TEST_F(ConfigTest, CopyNeverMixesOldAndNewValuesOfOneParameter) {
    ASSERT_NO_FATAL_FAILURE(startWithDistinctiveRecord());
    // The two settings differ in their third, fifth and sixth values: 500, 90 and 1 against 20, 50
    // and 10. A copy holding 500 together with 50 therefore matches neither.
    ZRQV_ExposureSetting first{1, 1000.0, 500.0, 100.0, 90.0, 1.0};
    ZRQV_ExposureSetting second{1, 1000.0, 20.0, 100.0, 50.0, 10.0};
    std::atomic<bool> stop{false};
    // The writer uses locals of this test by reference, so it must be joined before they go. Until
    // the join below, a fatal assertion would leave the test with the thread still joinable, which
    // ends the program; the checks therefore come after it.
    std::thread writer([&] {
        for (int round = 0; !stop.load(); ++round) {
            sdk().SetExposureSetting(id, round % 2 == 0 ? first : second);
        }
    });
    // Compares only fields in which the two settings differ; the others could not tell them apart.
    const auto matches = [](const ZRQV_ExposureSetting& a, const ZRQV_ExposureSetting& b) {
        return a.autoExposureTimeUpper == b.autoExposureTimeUpper &&
               a.autoLaserPowerUpper == b.autoLaserPowerUpper &&
               a.autoLaserPowerLower == b.autoLaserPowerLower;
    };
    int mixed = 0;
    int seenFirst = 0;
    int seenSecond = 0;
    // Copies are taken until both values were seen a good number of times: on a busy machine
    // the writer may get through only a few exchanges in a second. The deadline only stops a
    // writer that never gets anywhere.
    const auto enough = [&] { return seenFirst >= 100 && seenSecond >= 100; };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!enough() && std::chrono::steady_clock::now() < end) {
        const ZRQV_ExposureSetting seen = sdk().GetDeviceConfig(id).exposureSetting;
        if (matches(seen, first)) {
            ++seenFirst;
        } else if (matches(seen, second)) {
            ++seenSecond;
        } else if (seenFirst + seenSecond > 0) {  // before the first write: the block's value
            // The block's own values, 28.0, 95.0 and 1.5, match neither setting, so a copy that
            // matches neither counts only once a written setting has been seen.
            ++mixed;
        }
    }
    stop.store(true);
    writer.join();
    EXPECT_EQ(mixed, 0);
    // If the deadline ended the loop early, zero mixed copies would prove little. These two checks
    // require that both settings were really seen.
    EXPECT_GT(seenFirst, 0);
    EXPECT_GT(seenSecond, 0);
}

}  // namespace
