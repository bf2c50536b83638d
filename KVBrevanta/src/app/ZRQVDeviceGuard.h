#pragma once
// What every command on the current controller starts and ends with, for the main window, the
// dialogs and the factory tools alike: the check that a controller is selected and connected,
// the box that shows a controller's refusal, and the log-pane line of a successful write.

#include <QString>

#include <functional>

class QWidget;

class ZRQVDeviceGuard {
  public:
    // Whose words the two refusals of the check are in. The dialogs and the main window's
    // parameter slots use the general ones; the main window's buttons and the meter dialog have
    // always had their own (the English of the two differs).
    enum class Wording { General, MainWindow, AnalogCalibration };

    using Warn = std::function<void(const QString&)>;

    ZRQVDeviceGuard() = delete;

    // The current controller's id when one is selected and connected. Otherwise -1, after warn
    // was given the reason: "请先选择设备" (none selected) or "设备未连接".
    static int connectedDevice(const Warn& warn, Wording wording = Wording::General);

    // The controller's refusal in a modal warning box (the warning title) with the text of the
    // result code; without a parent unless one is given.
    static void showRefusal(int result, QWidget* parent = nullptr);
    // The refusal as a log-pane line instead, for slots that must not stop the operator.
    static void logRefusal(int result);

    // The log-pane line of a parameter written to the controller ("设置<name>成功").
    static void reportWritten(const QString& name);
};
