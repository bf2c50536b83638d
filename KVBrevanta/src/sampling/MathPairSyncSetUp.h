#pragma once
// The MATH pair's SYNC set-up: probe 2 becomes the SYNC protocol host that sends its position 1,
// probe 1 the protocol slave that takes it as its second distance and runs at the host's sampling
// interval with the host's filter, and (when asked) streams positions 1 and 2 and the thickness.
//
// One sequence for both of its senders: the pairing dialog's confirm on the GUI thread, and the
// recovery's check on its own thread when the pair lost it. No widget and no translation here:
// what the set-up reports is what the shower turns into words, in the interface language, on the
// GUI thread. A refused step is reported by its source text, marked for translation in the
// pairing dialog's context "ZRQVMathDeviceSelectDlg".
//
// Any thread; each exchange waits for its controller's reply as the SDK's calls do.

#include <functional>
#include <vector>

#include "ZRQVDeviceConfig.h"
#include "ZRQVErrorCode.h"

class OutputSelectionWrites;
class ZRQVProtocolImpl;

class MathPairSyncSetUp {
  public:
    struct Options {
        // The slave's output data take positions 1 and 2 and the thickness ("自动选择输出数据").
        bool selectMathOutputs = true;
        // Asked right before every exchange (inside the step of the selection write too, so a
        // write that waited for another writer still asks); the set-up stops where it says no.
        std::function<bool()> goOn;
    };

    struct Report {
        // The first step the controller refused: its source text (context
        // "ZRQVMathDeviceSelectDlg") and the code; none when no step was refused.
        const char* refusedStep = nullptr;
        ZRQV_ERRCODE refusal = ZRQV_SUCCESS;
        bool stopped = false;  // goOn said no before an exchange
        // The host's interval lets its detector read only part of its line.
        bool rangeShrinks = false;
        // MATH channels the interval left out of the slave's outputs, in the order they went.
        std::vector<int> channelsLeftOut;
    };

    // writes carries every write of the slave's output-data selection, one at a time with the
    // program's other writers of it; it must write through sdk.
    MathPairSyncSetUp(ZRQVProtocolImpl& sdk, OutputSelectionWrites& writes);

    // Makes hostId the SYNC protocol host and slaveId its slave, the slave following the host's
    // cached interval and filter. What was written stays on the controllers when a later step
    // fails. True when every step was taken.
    bool send(int hostId, int slaveId, const Options& options, Report* report) const;
    // The same after a restart: the host's interval and filter are read first, as the host runs
    // them now (a host that restarted runs what it stored, which its cached copy may not hold).
    bool sendAgain(int hostId, int slaveId, const Options& options, Report* report) const;

    // Whether each controller holds its part: the slave a protocol slave taking the host's data,
    // the host the protocol host.
    static bool slaveHolds(const ZRQV_DeviceConfig& slave);
    static bool hostHolds(const ZRQV_DeviceConfig& host);
    static bool holds(const ZRQV_DeviceConfig& slave, const ZRQV_DeviceConfig& host) {
        return slaveHolds(slave) && hostHolds(host);
    }

    // Limits of a sampling-interval code: output data channels, and fields a SYNC host sends.
    static int maxOutputDataCount(int intervalCode);
    static int maxSyncDataCount(int intervalCode);

  private:
    // Adds positions 1 and 2 and the thickness to the slave's output data as far as the host's
    // sampling interval allows; the channels it had to leave out again. False when goOn said no.
    bool selectMathOutputData(int slaveId, int hostId, const std::function<bool()>& goOn,
                              std::vector<int>* leftOut) const;

    ZRQVProtocolImpl& sdk;
    OutputSelectionWrites& writes;
};
