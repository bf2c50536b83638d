#pragma once
// The factory self-check dialog: runs the one-click self-check of the current controller and
// its factory report, makes a report from a saved device configuration file, and keeps the
// folder the reports go to. Progress goes to its own log pane.

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

#include "FactoryReport.h"
#include "ZRQVDeviceConfig.h"

namespace Ui {
class ZRQVFactorySettingInspectorClass;
}

class ZRQVFactorySettingInspector : public QDialog {
    Q_OBJECT

  public:
    explicit ZRQVFactorySettingInspector(QWidget* parent = nullptr);
    ~ZRQVFactorySettingInspector() override;

    // Checks the current controller against its factory state; each finding is a warning line.
    void checkFactorySetting();

    // Fills the report template with the record and converts it to "配置表.pdf" in folder.
    // True when both the document and the PDF were made.
    bool createFactoryReport(ZRQV_DeviceConfig config, const QString& folder,
                             const QString& calibrationText);
    // "<report root>/<serial>-<yyyy-MM-dd-hh-mm-ss>/".
    QString reportFolder(const QString& serialText);
    // Writes "config.dat" of the current device into folder.
    void saveConfigDat(const QString& folder);
    // Draws the table as a curve over its index and writes the picture.
    bool saveCalibrationCurveImage(const QList<double>& values, const QString& path);

    // A warning line "[warning] text"; marks the run as having found an anomaly.
    void logWarning(const QString& text);
    // A warning box (and a warning in the log file).
    void showWarning(const QString& text);
    // An OK/Cancel question; true unless Cancel was chosen.
    bool confirmAction(const QString& text);

    bool anomalyFound() const { return m_anomalyFound; }

  signals:
    void sendLog(QString line);

  public slots:
    void onCheckFactorySetting();
    void onCreateReportFromFile();
    void onChangeSaveFolder();
    void onAddLog(QString line);

  private:
    // The current device when one is selected and connected; otherwise -1 after a warning box.
    int connectedCurrentDevice();
    // The check itself, on a device that passed the guard.
    void checkFactorySettingOf(int id);

    void runSelfCheckReport();
    void createReportFromFile(const QString& path);
    bool createReport(const ZRQV_DeviceConfig& config, const QString& folder,
                      FactoryReportInputs inputs);
    void setReportControlsEnabled(bool enabled);

    std::unique_ptr<Ui::ZRQVFactorySettingInspectorClass> ui;
    bool m_anomalyFound = false;
};
