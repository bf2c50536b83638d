#pragma once
// One controller in the main window's device strip: a button that connects or disconnects it
// and a checkable button, showing its serial number, that makes it the current device.
// Connecting also makes the controller stream its timestamp channel. GUI thread only; the SDK
// calls wait for their replies there.

#include <QWidget>

#include <memory>

#include "ZRQVErrorCode.h"

class QPushButton;
class QToolButton;
namespace Ui {
class ZRQVDeviceWidgetClass;
}

class ZRQVDeviceWidget : public QWidget {
    Q_OBJECT

  public:
    explicit ZRQVDeviceWidget(QWidget* parent = nullptr);
    ~ZRQVDeviceWidget() override;

    // Stores id; unless it is -1, the state button shows the device's serial number, or the id
    // when the SDK knows none.
    void setDeviceID(int id);
    int deviceID() const { return m_deviceID; }
    // Connect-button text and icon for connected, and the flag; nothing else, no signal.
    void setConnectedLook(bool connected);
    bool isDeviceConnected() const { return m_connected; }
    QToolButton* stateButton() const;
    QPushButton* connectButton() const;
    // The timestamp step of connecting on its own: read the output-data mask (its error
    // returned), wait 5 ms, write it back with bit 0 set and return that result. The write is
    // one of the program's selection writes (outputSelectionWrites()), made of what the
    // controller holds at the write: a selection another thread writes after the read stays.
    ZRQV_ERRCODE enableTimestampOutput();
    // The constructor's three connections once more.
    void initConnections();

  signals:
    void sigChangeWidgetState(bool state);
    // The state button was clicked.
    void deviceChanged(int deviceID);
    // The panel turned connected (true) or disconnected (false).
    void deviceStateChanged(int deviceID, bool state);

  public slots:
    void onChangeWidgetState(bool state);

  private slots:
    void onConnectDevice();

  private:
    std::unique_ptr<Ui::ZRQVDeviceWidgetClass> ui;
    bool m_connected = false;
    int m_deviceID = -1;
};
