#pragma once
// The MATH pairing dialog: joins two connected controllers for the MATH page of the main window.
// Probe 1 computes and streams the combined result, probe 2 is its partner. With "同步测厚" the
// pair measures in sync: probe 2 becomes the SYNC protocol host that sends its position 1, probe
// 1 the protocol slave that takes it as its second distance; with "自动配置同步参数" the confirm
// also sets both controllers up that way (ZRQVMathDeviceSelectDlgSync.cpp), a sequence the
// program's recovery sends again on its own thread when the pair lost it.
//
// The main window builds one instance for its whole run, calls exec when the operator asks for
// the MATH page and reads the pair and isSyncMeasure afterwards. The three check boxes are kept
// in "./cfg/MathDeviceSelectDlg.wsr" between runs.

#include <QDialog>

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "ZRQVDeviceConfig.h"
#include "ZRQVErrorCode.h"
#include "ZRQVPixelLimits.h"

class KVWidgetStateReserveBinary;
class OutputSelectionWrites;
class ZRQVProtocolImpl;

namespace Ui {
class ZRQVMathDeviceSelectDlgClass;
}

class ZRQVMathDeviceSelectDlg : public QDialog {
    Q_OBJECT

  public:
    explicit ZRQVMathDeviceSelectDlg(QWidget* parent = nullptr);
    ~ZRQVMathDeviceSelectDlg() override;

    // Fills the probe combos with the connected devices, then runs the dialog. 1 when a pairing
    // was confirmed (both ids are then set), 0 otherwise.
    int exec() override;

    // Whether "同步测厚" is checked now (also after a cancelled dialog).
    bool isSyncMeasure() const;

    // Whether the last accepted confirm sent the SYNC set-up ("自动配置同步参数" checked then),
    // and whether that set-up chose the MATH outputs ("自动选择输出数据" checked then).
    bool sentSyncSetUp() const { return syncSetUpSent; }
    bool selectedMathOutputs() const { return mathOutputsSelected; }

    // ---- The SYNC set-up itself, without the dialog's widgets (any thread) ----------------------
    struct SyncSetUpOptions {
        bool selectMathOutputs = true;  // "自动选择输出数据"
        // Where the slave's output-data selection is written, one at a time with every other
        // writer of it; none: the program's, outputSelectionWrites(). It must write through the
        // SDK the set-up is given.
        OutputSelectionWrites* writes = nullptr;
        // Asked before every step; the set-up stops where it says no.
        std::function<bool()> goOn;
    };
    struct SyncSetUpReport {
        // The first step the controller refused: its source text (context
        // "ZRQVMathDeviceSelectDlg", see stepText) and the code; none when no step was refused.
        const char* refusedStep = nullptr;
        ZRQV_ERRCODE refusal = ZRQV_SUCCESS;
        bool stopped = false;  // goOn said no
        // The host's interval lets its detector read only part of its line.
        bool rangeShrinks = false;
        // MATH channels the interval left out of the slave's outputs, in the order they went.
        std::vector<int> channelsLeftOut;
    };
    // Makes hostId the SYNC protocol host and slaveId its slave, the slave following the host's
    // cached interval and filter. What was written stays on the controllers when a later step
    // fails. True when every step was taken.
    static bool sendSyncSetUp(ZRQVProtocolImpl& sdk, int hostId, int slaveId,
                              const SyncSetUpOptions& options, SyncSetUpReport* report);
    // The same after a restart: the host's interval and filter are read first, as the host runs
    // them now.
    static bool sendSyncSetUpAgain(ZRQVProtocolImpl& sdk, int hostId, int slaveId,
                                   const SyncSetUpOptions& options, SyncSetUpReport* report);
    // Whether two configurations hold the set-up: the slave a protocol slave taking the host's
    // data, the host the protocol host.
    static bool holdsSyncSetUp(const ZRQV_DeviceConfig& slave, const ZRQV_DeviceConfig& host);
    // GUI thread: a step's text and the log lines of what a set-up noted, in the interface
    // language.
    static QString stepText(const char* step);
    static QStringList syncSetUpNotes(const SyncSetUpReport& report);

    // Limits of a sampling-interval code: output data channels, and fields a SYNC host sends.
    static int maxOutputDataCount(int intervalCode);
    static int maxSyncDataCount(int intervalCode);
    // Largest ROI pixel count of a detector model at an interval code and pixel sub-sampling
    // mode (model 0; model 1; models 2 and 4): 1024 without limit, -1 where the model cannot
    // run. The SDK's tables.
    static int maxRoiPixelCount(int code, int mode) { return restrictPixelNum(0, code, mode); }
    static int maxRoiPixelCountKind1(int code, int mode) { return restrictPixelNum(1, code, mode); }
    static int maxRoiPixelCountKind2(int code, int mode) { return restrictPixelNum(2, code, mode); }

  private slots:
    void onConfirm();
    void onCancel();
    // "自动配置同步参数" only makes sense while "同步测厚" is checked.
    void onChangedSyncState();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void refreshProbeCombos();
    void applySyncStateRule();
    void showWarning(const QString& text);

    // Sends the set-up (sendSyncSetUp) under a busy cursor; sets syncConfigOk only when every
    // step succeeded. What it noted goes to the log pane, a refused step into a box.
    void configureSyncMeasure(int hostId, int slaveId);
    // Adds positions 1 and 2 and the thickness to the slave's output data as far as the host's
    // sampling interval allows; the channels it had to leave out again.
    static std::vector<int> selectMathOutputData(ZRQVProtocolImpl& sdk, int slaveId, int hostId,
                                                 OutputSelectionWrites& writes);

    std::unique_ptr<Ui::ZRQVMathDeviceSelectDlgClass> ui;
    bool syncConfigOk = false;
    bool syncSetUpSent = false;
    bool mathOutputsSelected = false;

  public:
    int mathDevice2Id = -1;  // probe 2, the SYNC host; -1 until a pairing was confirmed
    int mathDevice1Id = -1;  // probe 1, the MATH device and SYNC slave; -1 until confirmed

  private:
    bool firstRefresh = true;  // until a refresh finds exactly two connected devices
    std::unique_ptr<KVWidgetStateReserveBinary> stateReserve;
};
