#pragma once
// One controller in the main window's device strip: a button that asks for its link to begin or
// end, and a checkable button, showing its name (serial number), that makes it the current
// device. A view only: the acquisition session links and unlinks the controller and holds
// whether it is linked, and the window shows that here. GUI thread only.

#include <QWidget>

#include <memory>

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

    // The controller the panel shows, under its name.
    void setDevice(int id, const QString& name);
    int deviceID() const { return m_deviceID; }
    // The look of a linked controller (its link button reads "断开", its state button can be
    // chosen) or of an unlinked one ("连接", the state button disabled and unchecked). No signal.
    void showLinked(bool linked);
    // Whether the panel shows the controller linked.
    bool isDeviceConnected() const { return m_linkedLook; }
    QToolButton* stateButton() const;
    QPushButton* connectButton() const;

  signals:
    // The state button was clicked.
    void deviceChanged(int deviceID);
    // The link button was clicked: the link is to begin, or to end when the panel shows it on.
    void linkClicked(int deviceID);

  private:
    std::unique_ptr<Ui::ZRQVDeviceWidgetClass> ui;
    bool m_linkedLook = false;
    int m_deviceID = -1;
};
