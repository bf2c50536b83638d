#pragma once
// The MATH pairing dialog: joins two connected controllers for the MATH page of the main window.
// Probe 1 computes and streams the combined result, probe 2 is its partner. With "同步测厚" the
// pair measures in sync: probe 2 becomes the SYNC protocol host that sends its position 1, probe
// 1 the protocol slave that takes it as its second distance; with "自动配置同步参数" the confirm
// also sets both controllers up that way (ZRQVMathDeviceSelectDlgSync.cpp).
//
// The main window builds one instance for its whole run, calls exec when the operator asks for
// the MATH page and reads the pair and isSyncMeasure afterwards. The three check boxes are kept
// in "./cfg/MathDeviceSelectDlg.wsr" between runs.

#include <QDialog>

#include <functional>
#include <memory>

#include "ZRQVErrorCode.h"
#include "ZRQVPixelLimits.h"

class KVWidgetStateReserveBinary;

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

    // What the controllers of the last confirmed pairing hold of the SYNC set-up now, read from
    // them (a controller that restarted holds what it stored, not what the confirm sent):
    // probe 1 a protocol slave taking the host's data, probe 2 the protocol host. Unreadable
    // gives the failed read's code in failure.
    enum class SyncSetUp { InPlace, Missing, Unreadable };
    SyncSetUp readSyncSetUp(ZRQV_ERRCODE* failure = nullptr) const;
    // Whether the last accepted confirm sent the set-up ("自动配置同步参数" checked then).
    bool sentSyncSetUp() const { return syncSetUpSent; }
    // A step of the set-up the controller refused: the step's text, translated, and the code.
    using StepRefusal = std::function<void(const QString& step, ZRQV_ERRCODE code)>;
    // Sends the set-up of the last confirmed pairing again as the confirm does, the slave
    // following the host's sampling interval and filter as the host runs them now. The first
    // refused step goes to refused (no box) and ends it; true when every step was taken.
    bool resendSyncSetUp(const StepRefusal& refused);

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

    // Makes hostId the SYNC protocol host and slaveId its slave; sets syncConfigOk only when
    // every step succeeded. What was written stays on the controllers when a later step fails;
    // a refused step is shown in a box.
    void configureSyncMeasure(int hostId, int slaveId);
    // The steps of the set-up; true when every step succeeded.
    bool runSyncSetUp(int hostId, int slaveId, const StepRefusal& refused);
    // Adds positions 1 and 2 and the thickness to the slave's output data as far as the host's
    // sampling interval allows.
    void autoSelectMathOutputData(int slaveId, int hostId);

    std::unique_ptr<Ui::ZRQVMathDeviceSelectDlgClass> ui;
    bool syncConfigOk = false;
    bool syncSetUpSent = false;

  public:
    int mathDevice2Id = -1;  // probe 2, the SYNC host; -1 until a pairing was confirmed
    int mathDevice1Id = -1;  // probe 1, the MATH device and SYNC slave; -1 until confirmed

  private:
    bool firstRefresh = true;  // until a refresh finds exactly two connected devices
    std::unique_ptr<KVWidgetStateReserveBinary> stateReserve;
};
