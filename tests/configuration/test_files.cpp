// Configuration files, the whole-configuration write-back and the factory restore, against
// simulated controllers: what a file holds, what a second controller holds after loading it,
// files that are refused before anything is sent, the order of the sampling interval and the
// output-data selection, and the first refused step being reported.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DistinctiveRecord.h"
#include "FileSizeLimit.h"
#include "SdkCommandTest.h"
#include "SdkSimulatorTest.h"
#include "ZRQVPixelLimits.h"
#include "zrqvsim/Faults.h"
#include "zrqvsim/ParameterBlock.h"

namespace {

namespace fs = std::filesystem;

// Thirteen bytes open every configuration file and the parameter block follows with nothing
// between, so block byte n sits at file offset 13 + n. The array's terminating zero is dropped
// when it is joined to or converted into a std::string, so it never reaches a file.
constexpr char kSignature[] = "KELVAROTHZRQV";
using sdktest::kRead;
using sdktest::kWrite;
using sdktest::replyStatus;

// Reads in binary mode to the end, zero bytes included. A file that cannot be opened gives an
// empty string, the same as an empty file, so tests that care about existence ask fs::exists
// instead.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is closed at the end of the statement, so the bytes are on file before the
// SDK opens the path. A failed write is not reported.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The distinctive record with values every setter of the write-back accepts and must send: manual
// exposure (whose write sends the automatic limits as 1000 us, 100 % and 0.5 %), the light source
// off, a third peak window, the first ROI entry, the other invalid-hold mask and the second
// statistic's software switch on; so a parameter the write-back forgets or mixes up shows as a
// difference.
void makeDistinctive(zrqvsim::ControllerRecord& r) {
    // The shared record comes first because the lines below replace some of its values. The
    // namespace must be written out: an unqualified call would find this function again and
    // recurse without end.
    sdktest::makeDistinctive(r);
    r.invalidMaskWire = 4;
    r.statistics[1] = {2, 1, 0, 1};
    r.peakWindows = {{20, 500}, {510, 1000}, {30, 40}};
    r.lightSource = 0;
    r.exposureMode = 0;
    // Exposure is held in fortieths of a microsecond and power in tenths of a percent: 40000 / 40
    // is 1000 us, 1000 is 100 % and 5 is 0.5 %. They match what a manual-mode write sends,
    // otherwise source and target would differ after a correct load.
    r.autoExposureUpper = 40000;
    r.laserPowerUpper = 1000;
    r.laserPowerLower = 5;
    r.rois[0] = {100, 800, 1};
}

// The parameters a write-back sends, compared between two cached records.
void expectWrittenFieldsEqual(const ZRQV_DeviceConfig& a, const ZRQV_DeviceConfig& b) {
    // Nearly all checks are non-fatal, so one run lists every parameter that differs. Fields that
    // stay with the device, such as the serial number, unique id and network address, are left out
    // on purpose; a setter added to the write-back needs its line here, or its loss goes
    // unnoticed.
    EXPECT_EQ(a.installMode, b.installMode);
    EXPECT_EQ(a.baudRate, b.baudRate);
    EXPECT_EQ(a.outputDataSelection, b.outputDataSelection);
    EXPECT_EQ(a.analogOutputSetting.enable, b.analogOutputSetting.enable);
    EXPECT_EQ(a.analogOutputSetting.range, b.analogOutputSetting.range);
    EXPECT_EQ(a.analogOutputSetting.dataSource, b.analogOutputSetting.dataSource);
    // Floating-point fields are compared with gtest's tolerance of four units in the last place,
    // since they are conversions of integer wire values.
    EXPECT_DOUBLE_EQ(a.analogOutputSetting.mapStart, b.analogOutputSetting.mapStart);
    EXPECT_DOUBLE_EQ(a.analogOutputSetting.mapEnd, b.analogOutputSetting.mapEnd);
    EXPECT_EQ(a.analogOutputSetting.invalidOutput, b.analogOutputSetting.invalidOutput);
    EXPECT_EQ(a.timeDomainSampleSetting.mode, b.timeDomainSampleSetting.mode);
    EXPECT_EQ(a.timeDomainSampleSetting.subSampleNum, b.timeDomainSampleSetting.subSampleNum);
    EXPECT_EQ(a.syncPortResistanceEnable, b.syncPortResistanceEnable);
    EXPECT_EQ(a.syncPortMode, b.syncPortMode);
    EXPECT_EQ(a.syncTriggerCountSetting.downSampling, b.syncTriggerCountSetting.downSampling);
    EXPECT_EQ(a.syncTriggerCountSetting.filterWidth, b.syncTriggerCountSetting.filterWidth);
    EXPECT_EQ(a.syncTriggerCountSetting.validLevel, b.syncTriggerCountSetting.validLevel);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("channel " + std::to_string(i));
        EXPECT_EQ(a.digitalHoldTime[i], b.digitalHoldTime[i]);
        EXPECT_EQ(a.statisticSetting[i].dataSource, b.statisticSetting[i].dataSource);
        EXPECT_EQ(a.statisticSetting[i].statisticType, b.statisticSetting[i].statisticType);
        EXPECT_EQ(a.statisticSoftwareEnable[i], b.statisticSoftwareEnable[i]);
        EXPECT_EQ(a.comparerSetting[i].dataSource, b.comparerSetting[i].dataSource);
        EXPECT_DOUBLE_EQ(a.comparerSetting[i].upperLimit, b.comparerSetting[i].upperLimit);
        EXPECT_DOUBLE_EQ(a.comparerSetting[i].upperHysteresis,
                         b.comparerSetting[i].upperHysteresis);
        EXPECT_DOUBLE_EQ(a.comparerSetting[i].lowerLimit, b.comparerSetting[i].lowerLimit);
        EXPECT_DOUBLE_EQ(a.comparerSetting[i].lowerHysteresis,
                         b.comparerSetting[i].lowerHysteresis);
        EXPECT_EQ(a.comparerEnable[i].enableMode, b.comparerEnable[i].enableMode);
        EXPECT_EQ(a.comparerEnable[i].polarity, b.comparerEnable[i].polarity);
        EXPECT_EQ(a.npnOutputFunc[i], b.npnOutputFunc[i]);
    }
    // The entry for ZRQV_MAP_DISTANCE_2 is skipped because the block does not carry it and a load
    // leaves the target's own value in place.
    for (const int source : {ZRQV_MAP_DISTANCE_1, ZRQV_MAP_THICKNESS}) {
        EXPECT_DOUBLE_EQ(a.mapSetting[source].slope, b.mapSetting[source].slope);
        EXPECT_DOUBLE_EQ(a.mapSetting[source].offset, b.mapSetting[source].offset);
    }
    EXPECT_EQ(a.filterSetting.medianWidth, b.filterSetting.medianWidth);
    EXPECT_EQ(a.filterSetting.frequencyFilter, b.filterSetting.frequencyFilter);
    EXPECT_EQ(a.filterSetting.cutOff, b.filterSetting.cutOff);
    EXPECT_EQ(a.filterSetting.movingAverageWidth, b.filterSetting.movingAverageWidth);
    EXPECT_EQ(a.invalidDataHoldSetting.mask, b.invalidDataHoldSetting.mask);
    EXPECT_EQ(a.invalidDataHoldSetting.holdPoints, b.invalidDataHoldSetting.holdPoints);
    EXPECT_EQ(a.peakSelectionMode, b.peakSelectionMode);
    EXPECT_EQ(a.peakDetection.heightThreshold, b.peakDetection.heightThreshold);
    EXPECT_EQ(a.peakDetection.sharpnessThreshold, b.peakDetection.sharpnessThreshold);
    EXPECT_EQ(a.peakDetection.minPeakSpacing, b.peakDetection.minPeakSpacing);
    EXPECT_EQ(a.expectedPeakNum, b.expectedPeakNum);
    // Fatal because the loop below is bounded by the count of one record; with unequal counts it
    // would compare entries that one side does not use. The failure ends this helper only, so the
    // fields after it are then not compared, while the calling test goes on.
    ASSERT_EQ(a.peakSelectionIndexCount, b.peakSelectionIndexCount);
    // Stops after nine entries even if a record reports a larger count, so a bad count cannot
    // carry the loop further into the array.
    for (int k = 0; k < std::min<int>(a.peakSelectionIndexCount, 9); ++k) {
        EXPECT_EQ(a.peakSelectionIndex[k], b.peakSelectionIndex[k]) << "index " << k;
    }
    ASSERT_EQ(a.peakSelectionWindowCount, b.peakSelectionWindowCount);
    for (int k = 0; k < std::min<int>(a.peakSelectionWindowCount, 9); ++k) {
        EXPECT_EQ(a.peakSelectionWindow[k].startPixel, b.peakSelectionWindow[k].startPixel);
        EXPECT_EQ(a.peakSelectionWindow[k].endPixel, b.peakSelectionWindow[k].endPixel);
    }
    EXPECT_EQ(a.samplingInterval, b.samplingInterval);
    EXPECT_EQ(a.lightSourceState, b.lightSourceState);
    EXPECT_DOUBLE_EQ(a.autoExposureTarget, b.autoExposureTarget);
    EXPECT_EQ(a.exposureSetting.mode, b.exposureSetting.mode);
    EXPECT_DOUBLE_EQ(a.exposureSetting.manualExposureTime, b.exposureSetting.manualExposureTime);
    EXPECT_DOUBLE_EQ(a.exposureSetting.autoExposureTimeUpper,
                     b.exposureSetting.autoExposureTimeUpper);
    EXPECT_DOUBLE_EQ(a.exposureSetting.manualLaserPower, b.exposureSetting.manualLaserPower);
    EXPECT_DOUBLE_EQ(a.exposureSetting.autoLaserPowerUpper, b.exposureSetting.autoLaserPowerUpper);
    EXPECT_DOUBLE_EQ(a.exposureSetting.autoLaserPowerLower, b.exposureSetting.autoLaserPowerLower);
    // For the ROI and the pixel subsampling only entry 0 is compared, the entry makeDistinctive
    // changes.
    EXPECT_EQ(a.roiSetting[0].startPixel, b.roiSetting[0].startPixel);
    EXPECT_EQ(a.roiSetting[0].pixelCount, b.roiSetting[0].pixelCount);
    EXPECT_EQ(a.pixelSubSamplingSetting[0].mode, b.pixelSubSamplingSetting[0].mode);
    EXPECT_EQ(a.saturateThresh, b.saturateThresh);
    EXPECT_EQ(a.modbusSlaveAddr, b.modbusSlaveAddr);
    EXPECT_EQ(a.npnTriggerSetting.mode, b.npnTriggerSetting.mode);
    EXPECT_EQ(a.npnTriggerSetting.level, b.npnTriggerSetting.level);
    EXPECT_EQ(a.npnTriggerSetting.edgePoints, b.npnTriggerSetting.edgePoints);
    EXPECT_EQ(a.npnTriggerSetting.filterWidth, b.npnTriggerSetting.filterWidth);
    EXPECT_EQ(a.npnInputFunc, b.npnInputFunc);
    EXPECT_EQ(a.syncTriggerSource, b.syncTriggerSource);
    EXPECT_EQ(a.rs485ResistanceEnable, b.rs485ResistanceEnable);
    EXPECT_EQ(a.syncSlaveDataChoose, b.syncSlaveDataChoose);
    EXPECT_EQ(a.syncHostMeasureDataType, b.syncHostMeasureDataType);
    EXPECT_EQ(a.mathSetting.sign1, b.mathSetting.sign1);
    EXPECT_EQ(a.mathSetting.sign2, b.mathSetting.sign2);
}

// Position of the first logged frame with this code and flag, or -1.
long positionOf(const std::vector<zrqvsim::LoggedFrame>& log, std::uint16_t code,
                std::uint8_t flag) {
    // The flag has to match as well as the code, because one code can serve two purposes: 0x0010
    // as a read fetches the parameter block, as a write it is the flash store. Callers that ask
    // whether a frame was sent test for >= 0, since position 0 is a valid hit.
    const auto it = std::find_if(log.begin(), log.end(), [&](const zrqvsim::LoggedFrame& f) {
        return f.request.code == code && f.request.flag == flag;
    });
    return it == log.end() ? -1 : static_cast<long>(it - log.begin());
}

// Gives each test its own temporary folder and a set of connected simulated controllers. The same
// index selects a controller, its device id and its entry in the list given to startConnected.
class ConfigFileTest : public SdkSimulatorTest {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string, and the
        // real folder name is known only after the call. The unique name keeps tests running at
        // the same time out of each other's files.
        std::string pattern = (fs::temp_directory_path() / "configfile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // The session is shut down before the folder goes, so nothing is still using the files.
        // Removal takes an error code because a failed cleanup should not throw out of the test.
        SdkSimulatorTest::TearDown();
        std::error_code error;
        fs::remove_all(folder, error);
    }

    // Starts controllers with the given records (changed before the SDK connects, so its cache
    // holds them) and connects every one.
    void startConnected(const std::vector<std::function<void(zrqvsim::ControllerRecord&)>>& records,
                        SdkSessionOptions options = {}) {
        // A fatal failure inside a helper returns from that helper only, so each call is wrapped
        // to stop here as well; tests wrap startConnected for the same reason. The number of
        // records decides how many controllers are started.
        ASSERT_NO_FATAL_FAILURE(startSession(static_cast<int>(records.size()), options));
        for (std::size_t i = 0; i < records.size(); ++i) {
            // A nullptr entry becomes an empty std::function and means a controller with its
            // default record. Calling it would throw, hence the test.
            if (records[i]) {
                controller(i).updateRecord(records[i]);
            }
            ASSERT_NO_FATAL_FAILURE(connectDevice(i));
        }
    }

    // The file a controller's current parameters make.
    fs::path saveFile(std::size_t index, const std::string& name) {
        const fs::path path = folder / name;
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions that return void. After a failure the path is still returned and the caller's
        // own checks fail in turn.
        EXPECT_EQ(sdk().SaveDeviceConfigToFile(deviceId(index), path.c_str()), ZRQV_SUCCESS);
        return path;
    }

    // Called just before the step under test, so that framesLogged leaves out the frames of
    // connecting and saving.
    void clearFrameLogs() {
        for (std::size_t i = 0; i < session.controllerCount(); ++i) {
            controller(i).clearFrameLog();
        }
    }
    // Adds up all controllers, so a frame sent to the wrong device also breaks an expectation of
    // zero.
    std::size_t framesLogged() {
        std::size_t frames = 0;
        for (std::size_t i = 0; i < session.controllerCount(); ++i) {
            frames += controller(i).frameLog().size();
        }
        return frames;
    }

    // Root of all files a test makes; set by SetUp and deleted with its contents by TearDown.
    fs::path folder;
};

TEST_F(ConfigFileTest, SavedFileIsTheSignatureAndTheControllersBlockReplacingOldContents) {
    ASSERT_NO_FATAL_FAILURE(startConnected({makeDistinctive}));
    const fs::path path = folder / "device.dat";
    writeFile(path, std::string(100000, 'x'));  // longer than the block: must not survive

    EXPECT_EQ(sdk().SaveDeviceConfigToFile(deviceId(0), path.c_str()), ZRQV_SUCCESS);
    // The expected bytes are built from the simulator's record and not from SDK data, so an error
    // in the SDK's own parsing cannot hide here. Comparing the whole string also shows leftovers
    // of the old contents.
    EXPECT_EQ(readFile(path), kSignature + zrqvsim::ParameterBlock::build(controller(0).record()));
    // The save reads the block from the controller, not from what the cache held.
    EXPECT_EQ(controller(0).countFrames(0x0010), 2u);  // connection and save
}

TEST_F(ConfigFileTest, SaveErrorsTouchNoFile) {
    ASSERT_NO_FATAL_FAILURE(startConnected({nullptr}));
    const fs::path missingFolder = folder / "no-such-folder" / "device.dat";

    // The cases fail at successive stages: no path, no such device, a refused block read, and last
    // a path that cannot be opened. In the middle two the file must not exist afterwards, so the
    // block has to be in hand before the file is created.
    EXPECT_EQ(sdk().SaveDeviceConfigToFile(deviceId(0), nullptr), FILE_NOT_EXIST);
    const fs::path unknown = folder / "unknown.dat";
    EXPECT_EQ(sdk().SaveDeviceConfigToFile(77, unknown.c_str()), DEVICE_NOT_EXIST);
    EXPECT_FALSE(fs::exists(unknown));

    // Status 0x02 is answered to reads of the block and comes back as PARAM_UNACCEPTED.
    controller(0).setFault(0x0010, replyStatus(0x02), kRead);
    const fs::path refused = folder / "refused.dat";
    EXPECT_EQ(sdk().SaveDeviceConfigToFile(deviceId(0), refused.c_str()), PARAM_UNACCEPTED);
    EXPECT_FALSE(fs::exists(refused));
    // Without this the next save would fail at the block read again and never get as far as
    // opening the file.
    controller(0).clearFaults();

    // The SDK prints its message to standard output. The capture starts after the earlier cases,
    // so the text found can only come from the failed open.
    testing::internal::CaptureStdout();
    EXPECT_EQ(sdk().SaveDeviceConfigToFile(deviceId(0), missingFolder.c_str()), FILE_OPEN_FAILED);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("open file fail\n"), std::string::npos);
}

// A full disk (the file size limit, /dev/full) leaves no cut configuration behind: the file is
// removed, the result is -18 and errno says why. A device given as the path stays.
TEST_F(ConfigFileTest, AFileThatCannotBeWrittenWholeIsRemovedAndErrnoSaysWhy) {
    ASSERT_NO_FATAL_FAILURE(startConnected({nullptr}));
    const fs::path cut = folder / "cut.dat";
    {
        // The limit lies just past the signature: 13 bytes of it fit and 7 bytes of the block, so
        // the file is opened and begun before the write fails. The braces end the object's life
        // before the captures and saves that follow.
        FileSizeLimit limit(20);
        ASSERT_TRUE(limit.active());
        // A call that succeeds need not reset errno, so it is cleared first; otherwise a value
        // left from earlier could pass for this result.
        errno = 0;
        EXPECT_EQ(sdk().SaveDeviceConfigToFile(deviceId(0), cut.c_str()), FILE_OPEN_FAILED);
        EXPECT_EQ(errno, EFBIG);
    }
    EXPECT_FALSE(fs::exists(cut));
    testing::internal::CaptureStdout();
    errno = 0;
    // /dev/full can be opened but every write to it fails with ENOSPC. The result code equals that
    // of a failed open, so only the printed text tells the two apart.
    EXPECT_EQ(sdk().SaveDeviceConfigToFile(deviceId(0), "/dev/full"), FILE_OPEN_FAILED);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_TRUE(fs::exists("/dev/full"));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("write file fail\n"), std::string::npos);
}

TEST_F(ConfigFileTest, FileReadsBackAsTheBlockTheControllerSent) {
    ASSERT_NO_FATAL_FAILURE(startConnected({makeDistinctive}));
    const fs::path path = saveFile(0, "device.dat");
    // Taken from the cache filled while connecting, to be compared with what the parser makes of
    // the same controller's file.
    const ZRQV_DeviceConfig cached = sdk().GetDeviceConfig(deviceId(0));

    // Fields the block does not carry keep what the caller's record held.
    ZRQV_DeviceConfig parsed{};
    // Markers that are neither zero nor the controller's values, so the checks at the end can tell
    // a kept field from one that was cleared or overwritten.
    parsed.mapSetting[ZRQV_MAP_DISTANCE_2] = {0.75, 9.0};
    parsed.analogManualSetting.outputCode = 4321;
    parsed.cmosModel = 42;
    parsed.analogOutputChipModel = 43;
    clearFrameLogs();
    ASSERT_EQ(sdk().GetConfigStructFromFile(path.c_str(), parsed), ZRQV_SUCCESS);
    // Parsing works on the file alone and must not talk to any controller.
    EXPECT_EQ(framesLogged(), 0u);

    expectWrittenFieldsEqual(parsed, cached);
    // The length is given explicitly, so the comparison covers exactly 19 characters and does not
    // rely on a terminating zero.
    EXPECT_EQ(std::string(parsed.versionInfo.serialNumber, 19),
              std::string(cached.versionInfo.serialNumber, 19));
    EXPECT_EQ(parsed.uniqueId, cached.uniqueId);
    // std::to_array copies the octets into std::array objects, which compare by content; plain
    // arrays would be compared by address.
    EXPECT_EQ(std::to_array(parsed.ethernetParam.address.octets),
              std::to_array(cached.ethernetParam.address.octets));
    // This field and the correction gain are carried by the block but not compared by
    // expectWrittenFieldsEqual, so they are checked here.
    EXPECT_EQ(parsed.syncHostDataChoose, cached.syncHostDataChoose);
    EXPECT_EQ(parsed.analogCorrection[4].gain, cached.analogCorrection[4].gain);
    EXPECT_DOUBLE_EQ(parsed.mapSetting[ZRQV_MAP_DISTANCE_2].slope, 0.75);
    EXPECT_EQ(parsed.analogManualSetting.outputCode, 4321);
    EXPECT_EQ(parsed.cmosModel, 42);
    EXPECT_EQ(parsed.analogOutputChipModel, 43);
}

TEST_F(ConfigFileTest, SavedConfigurationLoadedIntoSecondControllerGivesEqualRecords) {
    ASSERT_NO_FATAL_FAILURE(startConnected({makeDistinctive, nullptr}));
    const fs::path path = saveFile(0, "device.dat");
    // A copy taken before the load, against which the fields the load must not touch are checked
    // at the end.
    const zrqvsim::ControllerRecord targetBefore = controller(1).record();

    EXPECT_EQ(sdk().ReadDeviceConfigFromFile(deviceId(1), path.c_str(), true), ZRQV_SUCCESS);
    // The store has to be the last frame, because parameters written after it would be missing
    // from flash and lost at the next power-up.
    EXPECT_EQ(controller(1).frameLog().back().request.code, 0x0010);  // the flash store last
    EXPECT_EQ(controller(1).flashStoreCount(), 1);

    // GetDeviceConfig hands out cached records, so both are read anew first; the comparison is
    // then about what the controllers hold and not about what the SDK believes it wrote.
    ASSERT_EQ(sdk().GetAllDeviceParam(deviceId(0)), ZRQV_SUCCESS);
    ASSERT_EQ(sdk().GetAllDeviceParam(deviceId(1)), ZRQV_SUCCESS);
    const ZRQV_DeviceConfig source = sdk().GetDeviceConfig(deviceId(0));
    const ZRQV_DeviceConfig target = sdk().GetDeviceConfig(deviceId(1));
    expectWrittenFieldsEqual(target, source);

    // Identity, network and factory trimming stay the target's own.
    const zrqvsim::ControllerRecord targetAfter = controller(1).record();
    EXPECT_EQ(targetAfter.serialText(), targetBefore.serialText());
    EXPECT_EQ(targetAfter.uniqueId, targetBefore.uniqueId);
    EXPECT_EQ(targetAfter.ipAddress, targetBefore.ipAddress);
    EXPECT_EQ(targetAfter.maps[1].slope, targetBefore.maps[1].slope);
    EXPECT_EQ(targetAfter.pixelOutType, targetBefore.pixelOutType);
}

TEST_F(ConfigFileTest, UnusableFilesAreRefusedBeforeAnythingIsSent) {
    ASSERT_NO_FATAL_FAILURE(startConnected({makeDistinctive, nullptr}));
    const std::string block = zrqvsim::ParameterBlock::build(controller(0).record());
    const std::string signature = kSignature;
    fs::create_directory(folder / "a-folder");

    // One file content with the results of both readers. They differ on purpose: the parser
    // accepts any file with a whole signature, while the loader also demands a complete block,
    // since it would otherwise write values the file never held.
    struct Case {
        const char* name;
        std::string content;  // written to the file unless the case names no file
        // Separates the empty file from the missing one, as both have empty content.
        bool writeIt;
        ZRQV_ERRCODE parseResult;  // GetConfigStructFromFile
        ZRQV_ERRCODE loadResult;   // ReadDeviceConfigFromFile
    };
    // Only the first letter changes, from K to k, so the signature comparison must be exact and
    // case-sensitive.
    std::string foreign = signature + block;
    foreign[0] = 'k';
    // The comparator count of a block with one analog group of five correction pairs, two
    // hold times and two statistics; the cut leaves one and a half of its two comparators.
    constexpr std::size_t kComparatorCount = 140;
    // Guards the offset below: if the block layout or the record changes, byte 140 is no longer
    // the comparator count and the cut would land elsewhere. at() throws if the block is shorter
    // than that.
    ASSERT_EQ(block.at(kComparatorCount), 2);
    // 140 bytes before the count, 1 for the count itself, 19 for the first comparator and 10 of
    // the second give a cut after 170 bytes.
    const std::size_t comparatorCut = kComparatorCount + 1 + 19 + 10;
    const Case cases[] = {
        {"empty file", "", true, FILE_FORMAT_INCORRECT, FILE_FORMAT_INCORRECT},
        {"twelve signature bytes", signature.substr(0, 12), true, FILE_FORMAT_INCORRECT,
         FILE_FORMAT_INCORRECT},
        {"foreign signature", foreign, true, FILE_FORMAT_INCORRECT, FILE_FORMAT_INCORRECT},
        {"missing file", "", false, FILE_NOT_EXIST, FILE_NOT_EXIST},
        {"signature only", signature, true, ZRQV_SUCCESS, FILE_FORMAT_INCORRECT},
        {"last byte missing", signature + block.substr(0, block.size() - 1), true, ZRQV_SUCCESS,
         FILE_FORMAT_INCORRECT},
        {"cut inside a counted group", signature + block.substr(0, comparatorCut), true,
         ZRQV_SUCCESS, FILE_FORMAT_INCORRECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / "case.dat";
        // All cases share one path, so the previous file must go first, or the missing-file case
        // would find it. Removing a path that does not exist is no error.
        fs::remove(path);
        if (c.writeIt) {
            writeFile(path, c.content);
        }
        clearFrameLogs();
        // The flash store is requested as well, so the zero below shows that a refused file stops
        // not only the setters but also the store.
        EXPECT_EQ(sdk().ReadDeviceConfigFromFile(deviceId(1), path.c_str(), true), c.loadResult);
        EXPECT_EQ(framesLogged(), 0u);

        ZRQV_DeviceConfig parsed{};
        // A marker that shows whether a refused file changed the caller's record; it is checked
        // only for cases where parsing fails.
        parsed.uniqueId = 1234;
        EXPECT_EQ(sdk().GetConfigStructFromFile(path.c_str(), parsed), c.parseResult);
        if (c.parseResult != ZRQV_SUCCESS) {
            EXPECT_EQ(parsed.uniqueId, 1234) << "a refused file leaves the record alone";
        }
    }

    clearFrameLogs();
    EXPECT_EQ(sdk().ReadDeviceConfigFromFile(deviceId(1), nullptr, false), FILE_NOT_EXIST);
    // A folder exists but yields no signature bytes, so it is reported as a wrong format and not
    // as a missing file.
    EXPECT_EQ(sdk().ReadDeviceConfigFromFile(deviceId(1), (folder / "a-folder").c_str(), false),
              FILE_FORMAT_INCORRECT);
    ZRQV_DeviceConfig parsed{};
    EXPECT_EQ(sdk().GetConfigStructFromFile(nullptr, parsed), FILE_NOT_EXIST);
    EXPECT_EQ(framesLogged(), 0u);
}

TEST_F(ConfigFileTest, SignatureOnlyParsesAsAnEmptyBlock) {
    // No device is connected, since parsing a file needs none.
    ASSERT_NO_FATAL_FAILURE(startSession(1));
    const fs::path path = folder / "empty-block.dat";
    writeFile(path, kSignature);
    ZRQV_DeviceConfig parsed{};
    // Every field checked below starts with a nonzero value. Single numbers and counts come out as
    // zero, while the serial text and the list entries, which an empty block gives no data for,
    // stay as they were.
    std::copy_n("Z2B2401ABCDEFGHIJKL", 19, parsed.versionInfo.serialNumber);
    parsed.uniqueId = 55;
    parsed.modbusSlaveAddr = 9;
    parsed.peakSelectionIndex[0] = 4;

    ASSERT_EQ(sdk().GetConfigStructFromFile(path.c_str(), parsed), ZRQV_SUCCESS);
    EXPECT_EQ(parsed.uniqueId, 0);
    EXPECT_EQ(parsed.modbusSlaveAddr, 0);
    EXPECT_EQ(parsed.peakSelectionIndexCount, 0);
    EXPECT_EQ(std::string(parsed.versionInfo.serialNumber, 19), "Z2B2401ABCDEFGHIJKL");
    EXPECT_EQ(parsed.peakSelectionIndex[0], 4);
}

TEST_F(ConfigFileTest, BytesAfterACompleteBlockAreIgnored) {
    ASSERT_NO_FATAL_FAILURE(startConnected({makeDistinctive, nullptr}));
    const fs::path path = saveFile(0, "device.dat");
    // The argument is evaluated before the call, so the old contents are fully read before
    // writeFile truncates the same file.
    writeFile(path, readFile(path) + std::string(5000, '\x7F'));

    EXPECT_EQ(sdk().ReadDeviceConfigFromFile(deviceId(1), path.c_str(), false), ZRQV_SUCCESS);
    // Two values from the distinctive record. The sign belongs to the MATH setter, the last of the
    // write-back, so it shows that the load ran to its end despite the extra bytes.
    EXPECT_EQ(controller(1).record().modbusAddress, 7);
    EXPECT_EQ(controller(1).record().mathSign1, 1);
}

TEST_F(ConfigFileTest, AnUnknownDeviceIsReportedByTheSettersAndNothingIsSent) {
    ASSERT_NO_FATAL_FAILURE(startConnected({nullptr}));
    const fs::path path = saveFile(0, "device.dat");
    clearFrameLogs();
    // The file itself is valid and passes the file checks, so the error comes from the steps
    // behind them. The factory restore uses no file and must give the same result.
    EXPECT_EQ(sdk().ReadDeviceConfigFromFile(77, path.c_str(), true), DEVICE_NOT_EXIST);
    EXPECT_EQ(sdk().RestoreFactorySetting(77, true), DEVICE_NOT_EXIST);
    EXPECT_EQ(framesLogged(), 0u);
}

// A short interval with a small output mask loaded onto a controller at a long interval with
// a large mask, and back: each direction is a pair the controllers can run, so each must land
// whole, whichever of the two limits the other at the moment.
TEST_F(ConfigFileTest, IntervalAndOutputMaskAreAcceptedInEitherDirection) {
    const auto shortAndSmall = [](zrqvsim::ControllerRecord& r) {
        r.samplingInterval = ZRQV_SAMPLING_INTERVAL_6_25US;  // five data types at most
        r.outputMask = 0x0004;
        r.rois[0] = {0, 100, 0};  // the detector reads 102 pixels at this interval
    };
    // Eight mask bits are set here, more than the five data types the short interval allows. The
    // ROI keeps its default of 1024 pixels, which the second load must bring back.
    const auto longAndLarge = [](zrqvsim::ControllerRecord& r) {
        r.samplingInterval = ZRQV_SAMPLING_INTERVAL_32US;
        r.outputMask = 0x00FF;
    };
    ASSERT_NO_FATAL_FAILURE(startConnected({shortAndSmall, longAndLarge}));
    const fs::path shortFile = saveFile(0, "short.dat");
    const fs::path longFile = saveFile(1, "long.dat");
    clearFrameLogs();

    // The target still outputs eight data types. Writing the 6.25 us interval first would ask for
    // eight where five are allowed and be refused, so the mask 0x0004 has to shrink before the
    // interval does.
    EXPECT_EQ(sdk().ReadDeviceConfigFromFile(deviceId(1), shortFile.c_str(), false), ZRQV_SUCCESS);
    zrqvsim::ControllerRecord target = controller(1).record();
    EXPECT_EQ(target.samplingInterval, ZRQV_SAMPLING_INTERVAL_6_25US);
    EXPECT_EQ(target.outputMask, 0x0004);
    EXPECT_EQ(target.rois[0].count, 100);
    const auto toShort = controller(1).frameLog();
    EXPECT_LT(positionOf(toShort, 0x0E00, kWrite), positionOf(toShort, 0x0D00, kWrite))
        << "the smaller mask goes first";

    // The reverse case: controller 0 runs at 6.25 us with one data type, so the mask 0x00FF is
    // acceptable only once the interval is 32 us. A fixed order of the two writes would fail in
    // one of the directions.
    EXPECT_EQ(sdk().ReadDeviceConfigFromFile(deviceId(0), longFile.c_str(), false), ZRQV_SUCCESS);
    target = controller(0).record();
    EXPECT_EQ(target.samplingInterval, ZRQV_SAMPLING_INTERVAL_32US);
    EXPECT_EQ(target.outputMask, 0x00FF);
    EXPECT_EQ(target.rois[0].count, 1024);
    const auto toLong = controller(0).frameLog();
    EXPECT_LT(positionOf(toLong, 0x0D00, kWrite), positionOf(toLong, 0x0E00, kWrite))
        << "the longer interval goes first";

    // Each parameter is written once.
    EXPECT_EQ(std::count_if(toLong.begin(), toLong.end(),
                            [](const zrqvsim::LoggedFrame& f) {
                                return f.request.code == 0x0E00 && f.request.flag == kWrite;
                            }),
              1);
}

TEST_F(ConfigFileTest, FirstRefusedStepIsReportedAndTheRestIsStillWritten) {
    ASSERT_NO_FATAL_FAILURE(startConnected({makeDistinctive, nullptr}));
    const fs::path path = saveFile(0, "device.dat");

    // A command code and the status its write is answered with.
    struct Fault {
        std::uint16_t code;
        std::uint8_t status;
    };
    struct Case {
        const char* name;
        std::vector<Fault> faults;
        bool flash;
        ZRQV_ERRCODE result;
    };
    // Status 0x02 is reported as PARAM_UNACCEPTED and 0x04 as DEVICE_IS_BUSY. With two refusals
    // the earlier step, 0x0C60, decides the result, and a refused setter outranks a flash store
    // that succeeds.
    const Case cases[] = {
        {"peak selection mode refused", {{0x0C60, 0x02}}, false, PARAM_UNACCEPTED},
        {"two refusals: the first counts",
         {{0x0C60, 0x02}, {0x0C80, 0x03}},
         false,
         PARAM_UNACCEPTED},
        {"the last setter refused, flash store fine", {{0x0C80, 0x02}}, true, PARAM_UNACCEPTED},
        {"flash store refused", {{0x0010, 0x04}}, true, DEVICE_IS_BUSY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The loaded file sets this to 1. Without the reset the value would survive from the
        // previous case, and the last check would pass even if the step had not run.
        controller(1).updateRecord([](zrqvsim::ControllerRecord& r) { r.installMode = 0; });
        controller(1).clearFaults();
        for (const Fault& fault : c.faults) {
            // Only writes are faulted, so for 0x0010 the fault hits the flash store and leaves
            // reads of the block alone.
            controller(1).setFault(fault.code, replyStatus(fault.status), kWrite);
        }
        controller(1).clearFrameLog();
        EXPECT_EQ(sdk().ReadDeviceConfigFromFile(deviceId(1), path.c_str(), c.flash), c.result);

        const auto log = controller(1).frameLog();
        EXPECT_GE(positionOf(log, 0x0C80, kWrite), 0) << "the MATH setter still ran";
        // Checks both directions: the store is sent when requested, even after a refused setter,
        // and is not sent otherwise.
        EXPECT_EQ(positionOf(log, 0x0010, kWrite) >= 0, c.flash);
        EXPECT_EQ(controller(1).record().installMode, 1) << "later steps still wrote";
    }
}

TEST_F(ConfigFileTest, LocallyRefusedStepIsReported) {
    const auto noPeakIndexes = [](zrqvsim::ControllerRecord& r) {
        makeDistinctive(r);
        // Must follow makeDistinctive, which fills the record.
        r.peakIndexes.clear();  // the index setter refuses an empty list
    };
    ASSERT_NO_FATAL_FAILURE(startConnected({noPeakIndexes, nullptr}));
    const fs::path path = saveFile(0, "device.dat");
    controller(1).clearFrameLog();

    // The error arises in the SDK and not from a controller's reply, which is why no 0x0C63 write
    // may appear in the log. The window list, 0x0C64, and the last setter, 0x0C80, still have to
    // follow.
    EXPECT_EQ(sdk().ReadDeviceConfigFromFile(deviceId(1), path.c_str(), false), OUT_OF_VALID_RANGE);
    const auto log = controller(1).frameLog();
    EXPECT_EQ(positionOf(log, 0x0C63, kWrite), -1);
    EXPECT_GE(positionOf(log, 0x0C64, kWrite), 0);
    EXPECT_GE(positionOf(log, 0x0C80, kWrite), 0);
    EXPECT_EQ(controller(1).record().peakWindows.size(), 3u);
}

// Every parameter the factory set names, as the controller holds it afterwards.
void expectFactorySet(const zrqvsim::ControllerRecord& r, const zrqvsim::ControllerRecord& before,
                      int cmosModel, std::int32_t range) {
    // The record from before the restore is needed for fields that must come out unchanged; all
    // others are compared with fixed values or with values that follow from the detector model and
    // the range.
    EXPECT_EQ(r.installMode, 0);
    EXPECT_EQ(r.baudRate, 4);
    EXPECT_EQ(r.outputMask, 0x0004);
    EXPECT_EQ(r.analogOutput.enable, 0);
    EXPECT_EQ(r.analogOutput.rangeByte, 1);
    EXPECT_EQ(r.analogOutput.dataSource, 0);
    // The output spans the range evenly around zero, in millionths: a range of 5 gives -5000000 to
    // 5000000, and 650 gives 650000000, which still fits in 32 bits.
    EXPECT_EQ(r.analogOutput.mapStart, -range * 1000000);
    EXPECT_EQ(r.analogOutput.mapEnd, range * 1000000);
    EXPECT_EQ(r.analogOutput.invalidOutput, 0);
    EXPECT_EQ(r.timeDomainMode, 0);
    EXPECT_EQ(r.timeDomainCount, 1);
    EXPECT_EQ(r.syncTermination, 0);
    EXPECT_EQ(r.syncPortMode, 0);
    EXPECT_EQ(r.syncDownSampling, 1);
    EXPECT_EQ(r.syncFilterWidth, 0);
    EXPECT_EQ(r.syncValidLevel, before.syncValidLevel);
    // The extra parentheses keep the commas of the template and the braces from being taken as
    // separate macro arguments.
    EXPECT_EQ(r.holdTimes, (std::array<std::uint16_t, 2>{1, 1}));
    EXPECT_EQ(r.maps[0].slope, 0x00100000);
    EXPECT_EQ(r.maps[0].offset, 0);
    // The middle map is not part of the factory set and keeps the device's own slope.
    EXPECT_EQ(r.maps[1].slope, before.maps[1].slope);
    EXPECT_EQ(r.maps[2].slope, 0x00100000);
    EXPECT_EQ(r.maps[2].offset, 0);
    EXPECT_EQ(r.filter, (std::array<std::uint8_t, 4>{0, 0, 0, 3}));
    EXPECT_EQ(r.invalidMaskWire, 2);  // mask 5
    EXPECT_EQ(r.holdPoints, 100);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("channel " + std::to_string(i));
        EXPECT_EQ(r.statistics[i].dataSource, 0);
        EXPECT_EQ(r.statistics[i].type, 0);
        EXPECT_EQ(r.statistics[i].softwareEnable, 0);
        EXPECT_EQ(r.comparators[i].dataSource, 0);
        EXPECT_EQ(r.comparators[i].upper, 0);
        EXPECT_EQ(r.comparators[i].upperHysteresis, 0);
        EXPECT_EQ(r.comparators[i].lower, 0);
        EXPECT_EQ(r.comparators[i].lowerHysteresis, 0);
        EXPECT_EQ(r.comparators[i].enableMode, 2);
        EXPECT_EQ(r.comparators[i].polarity, 0);
        EXPECT_EQ(r.npnOutputFunctions[i], 0);
    }
    EXPECT_EQ(r.peakSelectionMode, 2);
    EXPECT_EQ(r.peakHeight, 100);
    EXPECT_EQ(r.peakSharpness, 200);
    EXPECT_EQ(r.peakSpacing, 5);
    EXPECT_EQ(r.expectedPeaks, 1);
    EXPECT_EQ(r.peakIndexes, (std::vector<std::uint8_t>{1, 2}));
    // The number of windows matters as well as their content: makeUsed leaves one window, and the
    // restore must replace the list with two equal ones.
    ASSERT_EQ(r.peakWindows.size(), 2u);
    for (const zrqvsim::PeakWindow& window : r.peakWindows) {
        EXPECT_EQ(window.start, 20);
        EXPECT_EQ(window.end, 1000);
    }
    // Interval and pixel subsampling depend on the detector model, so the expected values come
    // from helpers and not from constants.
    EXPECT_EQ(r.samplingInterval, defaultSamplingInterval(cmosModel));
    EXPECT_EQ(r.lightSource, 1);
    EXPECT_EQ(r.autoExposureTarget, 800);
    EXPECT_EQ(r.exposureMode, 1);
    // 28 us at 40 counts per microsecond, that is 1120.
    EXPECT_EQ(r.autoExposureUpper, 28 * 40);
    EXPECT_EQ(r.laserPowerUpper, 1000);
    EXPECT_EQ(r.laserPowerLower, 5);
    // In automatic mode the manual fields travel as 1000 us and 100 %.
    EXPECT_EQ(r.manualExposure, 1000 * 40);
    EXPECT_EQ(r.manualLaserPower, 1000);
    EXPECT_EQ(r.rois[0].start, 0);
    EXPECT_EQ(r.rois[0].count, 1024);
    EXPECT_EQ(r.rois[0].subSampling, defaultPixelSubSampling(cmosModel));
    EXPECT_EQ(r.saturationThreshold, 3000);
    EXPECT_EQ(r.modbusAddress, 1);
    EXPECT_EQ(r.npnTriggerMode, 0);
    EXPECT_EQ(r.npnTriggerLevel, 0);
    EXPECT_EQ(r.npnEdgePoints, 1);
    EXPECT_EQ(r.npnFilterWidth, 0);
    EXPECT_EQ(r.npnInputFunction, 0);
    EXPECT_EQ(r.syncTriggerSource, 0);
    // Written with the device's own values.
    EXPECT_EQ(r.rs485Termination, before.rs485Termination);
    EXPECT_EQ(r.syncSlaveChoice, before.syncSlaveChoice);
    EXPECT_EQ(r.syncHostMeasureType, before.syncHostMeasureType);
    EXPECT_EQ(r.mathSign1, before.mathSign1);
    EXPECT_EQ(r.mathSign2, before.mathSign2);
}

// Away from the factory set, in ways every detector model can run.
void makeUsed(zrqvsim::ControllerRecord& r) {
    // Each field the restore changes starts away from its factory value, so a step that is left
    // out shows up in expectFactorySet. A parameter added to the factory set should get a
    // differing value here too.
    r.installMode = 1;
    r.baudRate = 2;
    r.outputMask = 0x003F;
    r.analogOutput = {1, 3, 2, -100000000, 100000000, 1};
    r.timeDomainCount = 5;
    r.timeDomainMode = 2;
    r.syncTermination = 1;
    r.syncPortMode = 3;
    r.syncDownSampling = 9;
    r.syncFilterWidth = 5;
    r.syncValidLevel = 0;
    r.holdTimes = {50, 60};
    r.maps[0] = {0x00180000, 3000000};
    // The restore must leave this map alone; an unusual slope makes an accidental overwrite
    // visible.
    r.maps[1] = {0x00140000, 7000000};
    r.maps[2] = {-0x00100000, -2000000};
    r.filter = {2, 1, 4, 5};
    r.invalidMaskWire = 6;
    r.holdPoints = 7;
    r.statistics[0] = {1, 2, 1, 0};
    r.statistics[1] = {2, 1, 1, 0};
    r.comparators[0] = {3, 1500000, 100000, -1500000, 200000, 3, 1};
    r.comparators[1] = {4, 2500000, 300000, -2500000, 400000, 1, 1};
    r.peakSelectionMode = 0;
    r.peakHeight = 900;
    r.peakSharpness = 800;
    r.peakSpacing = 9;
    r.expectedPeaks = 4;
    r.peakIndexes = {3, 4, 5};
    r.peakWindows = {{30, 40}};
    r.lightSource = 0;
    r.autoExposureTarget = 500;
    r.exposureMode = 0;
    // 2000 counts are 50 us, well away from the 1000 us that an automatic-mode write sends.
    r.manualExposure = 2000;
    r.manualLaserPower = 300;
    r.rois[0].count = 512;
    r.saturationThreshold = 2000;
    r.modbusAddress = 9;
    r.npnInputFunction = 3;
    r.npnOutputFunctions = {1, 1};
    r.npnTriggerMode = 1;
    r.npnTriggerLevel = 1;
    r.npnEdgePoints = 7;
    r.npnFilterWidth = 2;
    r.syncTriggerSource = 1;
    // This and the four values below are written back as the device's own. They are nonzero so
    // that a restore which cleared them would be noticed.
    r.rs485Termination = 1;
    r.syncSlaveChoice = 1;
    r.syncHostMeasureType = 2;
    r.mathSign1 = 1;
    r.mathSign2 = 1;
}

TEST_F(ConfigFileTest, FactoryRestoreOnEveryDetectorModel) {
    SdkSessionOptions options;
    // One controller is configured for each model from 0 to 4, in order, so the model number also
    // serves as controller index further down. The list given to startConnected needs the same
    // five entries.
    for (int model = 0; model <= 4; ++model) {
        zrqvsim::ControllerConfig config;
        config.cmosModel = model;
        options.configs.push_back(config);
    }
    ASSERT_NO_FATAL_FAILURE(
        startConnected({makeUsed, makeUsed, makeUsed, makeUsed, makeUsed}, options));
    for (int model = 0; model <= 4; ++model) {
        SCOPED_TRACE("detector model " + std::to_string(model));
        const zrqvsim::ControllerRecord before = controller(model).record();
        controller(model).clearFrameLog();
        EXPECT_EQ(sdk().RestoreFactorySetting(deviceId(model), true), ZRQV_SUCCESS);
        const zrqvsim::ControllerRecord after = controller(model).record();
        expectFactorySet(after, before, model, 5);  // serial numbers Z21...: sensor model 0x21
        EXPECT_EQ(controller(model).flashStoreCount(), 1);
        // Flash must hold the finished set, which is the case only if the store follows the last
        // setter. Comparing the built blocks covers every parameter the block carries.
        EXPECT_EQ(zrqvsim::ParameterBlock::build(controller(model).flashRecord()),
                  zrqvsim::ParameterBlock::build(after));
    }
}

TEST_F(ConfigFileTest, FactoryAnalogRangeFollowsTheSerialNumber) {
    struct Case {
        const char* serialNumber;
        std::int32_t range;  // 0: the range cannot be written
    };
    // The two characters after the Z choose the range: 21 gives 5, 22 gives 15. Text that is not
    // decimal there, and an empty serial number, end at 650. For 0x28 the span would be 2 * 2147 =
    // 4294 millions, more than a signed 32-bit number holds.
    const Case cases[] = {
        {"Z212401", 5},   {"Z222401", 15},  {"Z232401", 40}, {"Z242401", 100},
        {"Z252401", 250}, {"Z262401", 650}, {"Z272401", 50}, {"Z2A2401", 650},  // not decimal
        {"", 650},        {"Z282401", 0},  // model 0x28: +-2147, a span the output cannot take
    };
    std::vector<std::function<void(zrqvsim::ControllerRecord&)>> records;
    for (const Case& c : cases) {
        const std::string text = c.serialNumber;
        // The text is captured by value because the function runs later, in startConnected, when
        // the loop variable no longer exists.
        records.push_back([text](zrqvsim::ControllerRecord& r) {
            makeUsed(r);
            r.setSerialText(text);
        });
    }
    ASSERT_NO_FATAL_FAILURE(startConnected(records));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string("serial number \"") + c.serialNumber + "\"");
        const zrqvsim::ControllerRecord before = controller(i).record();
        controller(i).clearFrameLog();
        if (c.range != 0) {
            EXPECT_EQ(sdk().RestoreFactorySetting(deviceId(i), false), ZRQV_SUCCESS);
            // Model 0 is passed because this test starts its controllers with default options.
            expectFactorySet(controller(i).record(), before, 0, c.range);
        } else {
            // Refused before sending; the rest of the set is still written.
            EXPECT_EQ(sdk().RestoreFactorySetting(deviceId(i), false), INVALID_ARG);
            // Counts frames of either kind, so the SDK refuses the range without asking the
            // controller. The checks below show that the old range stays while the rest, up to the
            // last setter, is written.
            EXPECT_EQ(controller(i).countFrames(0x0B30), 0u);
            EXPECT_EQ(controller(i).record().analogOutput.mapEnd, before.analogOutput.mapEnd);
            EXPECT_EQ(controller(i).record().outputMask, 0x0004);
            EXPECT_GE(positionOf(controller(i).frameLog(), 0x0C80, kWrite), 0);
        }
        // The restore was called without the flash store in both branches, so the new values live
        // only in working memory.
        EXPECT_EQ(controller(i).flashStoreCount(), 0);
    }
}

TEST_F(ConfigFileTest, FlashStoreWaitsForTheLongWindowOnlyForItself) {
    ASSERT_NO_FATAL_FAILURE(startConnected({nullptr}));
    // The settings are read, changed and put back as a whole, so that only the delay differs.
    zrqvsim::ControllerSettings settings = controller(0).settings();
    settings.flashStoreDelayMs = 1000;  // beyond the usual 300 ms window
    controller(0).setSettings(settings);
    // Changed behind the SDK's back after connecting: the controller now holds 33 while the cache
    // still holds 1. The store must therefore save the controller's own values, not send the
    // cached ones.
    controller(0).updateRecord([](zrqvsim::ControllerRecord& r) { r.modbusAddress = 33; });

    EXPECT_EQ(sdk().SetAllDeviceParam(deviceId(0)), ZRQV_SUCCESS);
    EXPECT_EQ(controller(0).flashRecord().modbusAddress, 33);
    EXPECT_EQ(sdk().GetDeviceConfig(deviceId(0)).modbusSlaveAddr, 1) << "the cache is not touched";

    // A command that is never answered lets the full waiting time run out, which makes the window
    // in force after the store measurable.
    zrqvsim::CommandFault silent;
    silent.ignore = true;
    controller(0).setFault(0x0A19, silent);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sdk().GetModbusSlaveAddr(deviceId(0), nullptr), TIMEOUT);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The SDK counts its window in whole milliseconds of its steady clock.
    EXPECT_GE(waited, std::chrono::milliseconds(299));
    // The store above waited longer than 1000 ms for its reply. Had that long window stayed in
    // force, this read would have taken more than 900 ms; the gap above 300 ms leaves room for a
    // slow machine.
    EXPECT_LT(waited, std::chrono::milliseconds(900));
}

}  // namespace
