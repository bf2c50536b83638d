#pragma once
// The MATH pairing dialog: joins two connected controllers for the MATH page of the main window.
// Probe 1 computes and streams the combined result, probe 2 is its partner. With "同步测厚" the
// pair measures in sync: probe 2 becomes the SYNC protocol host that sends its position 1, probe
// 1 the protocol slave that takes it as its second distance; with "自动配置同步参数" the confirm
// also sets both controllers up that way (MathPairSyncSetUp, the sequence the program's recovery
// sends again on its own thread when the pair lost it; ZRQVMathDeviceSelectDlgSync.cpp adds the
// dialog's boxes and log lines around it).
//
// The main window builds one instance for its whole run, gives it the acquisition session and
// calls exec when the operator asks for the MATH page. The links are the session's, and so is
// the pair a confirm chooses (ZRQVAcquisitionSession::pairMath); the window reads it there, and
// isSyncMeasure here. The three check boxes are kept
// in "./cfg/MathDeviceSelectDlg.wsr" between runs.

#include <QDialog>

#include <QStringList>

#include <memory>

#include "MathPairSyncSetUp.h"
#include "ZRQVPixelLimits.h"

class KVWidgetStateReserveBinary;
class ZRQVAcquisitionSession;

namespace Ui {
class ZRQVMathDeviceSelectDlgClass;
}

class ZRQVMathDeviceSelectDlg : public QDialog {
    Q_OBJECT

  public:
    explicit ZRQVMathDeviceSelectDlg(QWidget* parent = nullptr);
    ~ZRQVMathDeviceSelectDlg() override;

    // The session whose links the probe combos offer and which keeps the confirmed pair; the
    // dialog offers nothing without one.
    void setSession(ZRQVAcquisitionSession* session) { acquisition = session; }

    // Fills the probe combos with the linked controllers, then runs the dialog. 1 when a pairing
    // was confirmed (the session holds it then), 0 otherwise.
    int exec() override;

    // Whether "同步测厚" is checked now (also after a cancelled dialog).
    bool isSyncMeasure() const;

    // Whether the last accepted confirm sent the SYNC set-up ("自动配置同步参数" checked then),
    // and whether that set-up chose the MATH outputs ("自动选择输出数据" checked then).
    bool sentSyncSetUp() const { return syncSetUpSent; }
    bool selectedMathOutputs() const { return mathOutputsSelected; }

    // GUI thread: a refused step of the pair's SYNC set-up (MathPairSyncSetUp), and the log lines
    // of what a set-up noted, in the interface language.
    static QString stepText(const char* step);
    static QStringList syncSetUpNotes(const MathPairSyncSetUp::Report& report);

    // Limits of a sampling-interval code: output data channels, and fields a SYNC host sends.
    static int maxOutputDataCount(int code) { return MathPairSyncSetUp::maxOutputDataCount(code); }
    static int maxSyncDataCount(int code) { return MathPairSyncSetUp::maxSyncDataCount(code); }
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

    // Sends the set-up (MathPairSyncSetUp::send) under a busy cursor; sets syncConfigOk only
    // when every step succeeded. What it noted goes to the log pane, a refused step into a box.
    void configureSyncMeasure(int hostId, int slaveId);

    std::unique_ptr<Ui::ZRQVMathDeviceSelectDlgClass> ui;
    // Whether the session holds the controller linked now.
    bool isLinked(int deviceId) const;

    bool syncConfigOk = false;
    bool syncSetUpSent = false;
    bool mathOutputsSelected = false;
    ZRQVAcquisitionSession* acquisition = nullptr;
    bool firstRefresh = true;  // until a refresh finds exactly two connected devices
    std::unique_ptr<KVWidgetStateReserveBinary> stateReserve;
};
