#pragma once
// A complete record-control panel: start/stop, clear, save, the count of recorded points and
// the maximum number of points to record. The panel keeps no data itself; its owner does the
// recording work through the three callbacks, assigned directly, and leaves any it does not
// need empty (an empty callback is skipped).
//
// GUI thread only.

#include <QWidget>

#include <functional>
#include <memory>

#include "KVWidgetStateReserveBinary.h"

namespace Ui {
class ZRQVRecordWidgetClass;
}

class ZRQVRecordWidget : public QWidget {
    Q_OBJECT

  public:
    explicit ZRQVRecordWidget(QWidget* parent = nullptr);
    // Keeps the record range in the file set by setStateFile; without a file nothing is written.
    ~ZRQVRecordWidget() override;

    // Where the record range is kept; restores it from there at once.
    void setStateFile(const QString& path);

    bool isRecording() const { return recording; }
    int recordRange() const;
    void setRecordCount(int n);
    // While recording, shows what recordCountSource reports for the record range.
    void refreshRecordCount();
    void invokeClearCallback();
    void invokeSaveCallback();

  private slots:
    void onSwitchRecordState();
    void onClearData();
    void onSaveData();

  private:
    std::unique_ptr<Ui::ZRQVRecordWidgetClass> form;
    bool recording = false;

  public:
    // Given the record range, the number of points to show in the counter.
    std::function<int(int)> recordCountSource;
    // Discards the recorded data; also runs when a new recording starts.
    std::function<void()> clearCallback;
    // Saves the recorded data; never called while recording.
    std::function<void()> saveCallback;

  private:
    KVWidgetStateReserveBinary stateStore;
};
