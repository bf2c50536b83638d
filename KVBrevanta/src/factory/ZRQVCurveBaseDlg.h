#pragma once
// Calibration and dark tables of the current controller, shown as a one-column table and as a
// curve over the pixel number: calibration tables (curve type 0, 512 distances per install mode)
// are downloaded, imported, edited, saved and uploaded; dark tables (curve type 1, 1024 values)
// are only downloaded, edited for display and saved.

#include <QDialog>
#include <QVector>

#include <memory>

namespace Ui {
class ZRQVCurveBaseDlgClass;
}

class ZRQVCurveBaseDlg : public QDialog {
    Q_OBJECT

  public:
    explicit ZRQVCurveBaseDlg(QWidget* parent = nullptr);
    ~ZRQVCurveBaseDlg();

    // Selects the curve type row (0 calibration, 1 dark); a change empties the table and values.
    void setCurveType(int index);

    // The values the dialog holds, in pixel order.
    const QVector<double>& curveValues() const { return m_curveValues; }

  private slots:
    void onCurveTypeChanged(int index);
    void onCellChange(int row, int col);
    void onImportDataFromDisk();
    void onUploadDataToController();
    void onDownloadDataFromController();
    void onSaveDataToDisk();

  private:
    void plotCurve();
    void rescaleCurvePlot();
    void clearPlotData();
    void fillDataTable();
    void clearTable();
    void showWarning(const QString& text);
    static void showSuccessInfo(QWidget* parent, const QString& text, unsigned kind);

    std::unique_ptr<Ui::ZRQVCurveBaseDlgClass> ui;
    QVector<double> m_curveValues;
    QVector<double> m_pixelNumbers;
    // Counts table fills: a fill that lets the event loop run stops when a newer one started.
    quint64 m_fillGeneration = 0;
};
