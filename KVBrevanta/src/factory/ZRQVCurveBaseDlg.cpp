/*
 * Holds one curve as a list of doubles and shows it twice, as an editable table column and as a
 * plot. Values arrive from a text file, from the controller or from an edited cell; they are
 * stored in m_curveValues first, and the plot and table are redrawn from it. Upload and save read
 * that list, not the table text. Filling the table lets the event loop run, so m_fillGeneration
 * and the table's blocked signals together keep a running fill apart from user edits, clears and
 * newer fills.
 */
#include "ZRQVCurveBaseDlg.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QMessageBox>

#include <algorithm>
#include <string>
#include <vector>

#include "ColumnTextFile.h"
#include "KVFilePathReserve.h"
#include "KVFileWriteFailure.h"
#include "KVMessageSink.h"
#include "KVMessageTitles.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDeviceGuard.h"
#include "ZRQVProtocolImpl.h"
#include "qcustomplot.h"
#include "ui_ZRQVCurveBaseDlg.h"

namespace {

constexpr int kCalibrationValues = 512;
constexpr int kDarkValues = 1024;

// Shortest of fixed and exponent notation with six significant digits, as printf's %g writes
// it, whatever the locale.
QString formatValue(double value) {
    // 1234.5678 becomes 1234.57 and 1234567 becomes 1.23457e+06, so a value that is saved and
    // imported again keeps only six significant digits.
    return QString::number(value, 'g', 6);
}

}  // namespace

ZRQVCurveBaseDlg::ZRQVCurveBaseDlg(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ZRQVCurveBaseDlgClass>()) {
    ui->setupUi(this);

    QCustomPlot* plot = ui->m_pCpltWidget;
    // The graphs are addressed by index later, so the order of the addGraph calls matters: graph 0
    // on the left axis carries the curve, graph 1 belongs to the right axis, which QCustomPlot
    // hides by default.
    plot->addGraph(plot->xAxis, plot->yAxis);
    plot->graph(0)->setPen(QPen(Qt::blue, 2));
    plot->addGraph(plot->xAxis, plot->yAxis2);
    plot->yAxis2->setVisible(true);
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);

    // Connected after setupUi, so filling the combo box and the table there does not reach these
    // slots while the dialog is still being built.
    connect(ui->m_pCbxCurveType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ZRQVCurveBaseDlg::onCurveTypeChanged);
    connect(ui->m_pTwgtDataTable, &QTableWidget::cellChanged, this,
            &ZRQVCurveBaseDlg::onCellChange);
    connect(ui->m_pBtnImportFromDisk, &QPushButton::clicked, this,
            &ZRQVCurveBaseDlg::onImportDataFromDisk);
    connect(ui->m_pBtnUploadData, &QPushButton::clicked, this,
            &ZRQVCurveBaseDlg::onUploadDataToController);
    connect(ui->m_pBtnDownloadDataFromController, &QPushButton::clicked, this,
            &ZRQVCurveBaseDlg::onDownloadDataFromController);
    connect(ui->m_pBtnSaveToDisk, &QPushButton::clicked, this, &ZRQVCurveBaseDlg::onSaveDataToDisk);
    connect(ui->m_pBtnGetFilePath, &QPushButton::clicked, this, [this] {
        const QString path = KVFilePathReserve::instance().chooseOpenFile(
            this, tr("获取文件路径"), QString(), QString(),
            QStringLiteral("ZRQVCurveBaseDlg::getFilePath"));
        // An empty result keeps the path already entered. The same line edit names the file for
        // both import and save.
        if (!path.isEmpty()) {
            ui->m_pLedtFilePath->setText(path);
        }
    });
    connect(ui->m_pBtnRescale, &QPushButton::clicked, this, &ZRQVCurveBaseDlg::rescaleCurvePlot);
    // Three separate steps, because clearTable touches neither the held values nor the plot.
    connect(ui->m_pBtnClearTable, &QPushButton::clicked, this, [this] {
        clearTable();
        m_curveValues.clear();
        clearPlotData();
    });

    clearTable();
    m_curveValues.clear();
    ui->m_pBtnImportFromDisk->setEnabled(true);
    ui->m_pBtnUploadData->setEnabled(true);
}

ZRQVCurveBaseDlg::~ZRQVCurveBaseDlg() = default;

void ZRQVCurveBaseDlg::setCurveType(int index) {
    // The work is done by onCurveTypeChanged through the combo box's signal. Qt emits it only when
    // the index really changes, so choosing the current row again keeps table and values.
    ui->m_pCbxCurveType->setCurrentIndex(index);
}

void ZRQVCurveBaseDlg::onCurveTypeChanged(int index) {
    clearTable();
    m_curveValues.clear();
    // Only row 1, the dark table, turns these buttons off; any other row turns them on again.
    ui->m_pBtnUploadData->setEnabled(index != 1);
    ui->m_pBtnImportFromDisk->setEnabled(index != 1);
}

void ZRQVCurveBaseDlg::onCellChange(int row, int col) {
    Q_UNUSED(col);
    // After a mismatched import the table may show more rows than the dialog holds values.
    if (row < 0 || row >= m_curveValues.size()) {
        return;
    }
    // item() returns null for a cell that was never given an item, hence the check before the text
    // is read.
    const QTableWidgetItem* cell = ui->m_pTwgtDataTable->item(row, col);
    const double value = cell != nullptr ? cell->text().toDouble() : 0.0;  // no number: 0
    // Only the edited row takes the table's text. The other rows keep their full precision,
    // although the table shows them with six digits.
    m_curveValues[row] = value;
    plotCurve();
}

void ZRQVCurveBaseDlg::onImportDataFromDisk() {
    std::vector<std::vector<double>> columns;
    readColumnsFromTextFile(ui->m_pLedtFilePath->text().toStdString(), ",", columns);
    // A file that yields no column leaves values, table and plot as they were.
    if (columns.empty()) {
        return;
    }
    // Only the first column is used; further columns in the file are ignored.
    m_curveValues = QVector<double>(columns[0].begin(), columns[0].end());
    if (m_curveValues.size() == ui->m_pSbxCMOSPixel->value()) {
        fillDataTable();
        plotCurve();
    } else {
        showWarning(tr("数据长度与像素点数不一致"));
    }
}

void ZRQVCurveBaseDlg::onUploadDataToController() {
    // Two length checks apply to a calibration upload. With the pixel box at 1024 and 1024 values
    // held, this one passes and the check against 512 below stops the upload.
    if (m_curveValues.size() != ui->m_pSbxCMOSPixel->value()) {
        showWarning(tr("数据长度与像素点数不一致"));
        return;
    }
    if (ui->m_pCbxCurveType->currentIndex() != 0) {
        return;  // dark tables are never uploaded
    }
    // The controller's record holds exactly 512 distances: anything else would send values
    // that were never set or cut the table.
    if (m_curveValues.size() != kCalibrationValues) {
        showWarning(tr("标定表必须有%1个数据").arg(kCalibrationValues));
        return;
    }
    ZRQV_SensorCalibrationTable table{};
    // std::copy does not know the size of the target array; the length check above is what keeps
    // it within table.values.
    std::copy(m_curveValues.cbegin(), m_curveValues.cend(), table.values);
    // The combo box row is cast straight to the enum, so the rows must stay in the order of the
    // ZRQV_INSTALL_MODE values.
    const int code = sdkInstance()->UploadCalibrationTable(
        currentDevice()->currentDeviceId.load(),
        static_cast<ZRQV_INSTALL_MODE>(ui->m_pCbxInstallMode->currentIndex()), table);
    if (code != 0) {
        ZRQVDeviceGuard::showRefusal(code);
        return;
    }
    showSuccessInfo(this, tr("曲线上传"), 2);
}

void ZRQVCurveBaseDlg::onDownloadDataFromController() {
    const int type = ui->m_pCbxCurveType->currentIndex();
    const int id = currentDevice()->currentDeviceId.load();
    // The values are replaced only by a complete table: a failed download keeps what the
    // dialog showed and holds.
    QVector<double> values;
    if (type == 0) {
        ZRQV_SensorCalibrationTable table{};
        const int code = sdkInstance()->DownloadCalibrationTable(
            id, static_cast<ZRQV_INSTALL_MODE>(ui->m_pCbxInstallMode->currentIndex()), &table);
        if (code != 0) {
            ZRQVDeviceGuard::showRefusal(code);
            return;
        }
        values = QVector<double>(std::begin(table.values), std::end(table.values));
    } else if (type == 1) {
        ZRQV_DarkCalibrationTable table{};
        const int code = sdkInstance()->DownloadDarkCalibrationTable(id, 0, 0, &table);
        if (code != 0) {
            ZRQVDeviceGuard::showRefusal(code);
            return;
        }
        values.reserve(kDarkValues);
        // The dark table comes as 32-bit integers, which a double represents exactly, so nothing
        // is lost in the conversion.
        for (const std::int32_t value : table.values) {
            values.append(static_cast<double>(value));
        }
    } else {
        return;
    }
    // The member is set first because both calls below read it. The curve is drawn before the
    // table is filled, so it is already current while the row-by-row fill lets other events run.
    m_curveValues = values;
    plotCurve();
    fillDataTable();
    showSuccessInfo(this, tr("曲线下载"), 2);
}

void ZRQVCurveBaseDlg::onSaveDataToDisk() {
    // Nothing held means no file is created and no message is shown.
    if (m_curveValues.isEmpty()) {
        return;
    }
    const std::vector<double> column(m_curveValues.cbegin(), m_curveValues.cend());
    const QString path = ui->m_pLedtFilePath->text();
    TextFileOutcome outcome;
    // One column is written with the same formatting as the table, so the file holds the six-digit
    // text and not the full doubles.
    const bool written = writeColumnsToTextFile(
        {column}, QFile::encodeName(path).toStdString(),
        [](double value) { return formatValue(value).toStdString(); }, &outcome);
    if (!written) {
        // A table cut short by a full disk would load as a wrong calibration: say so.
        if (!path.isEmpty()) {
            // The last argument is the number of rows that were written, or -1 when the file could
            // not be opened at all.
            KVFileWriteFailure::report(
                this,
                KVFileWriteFailure::text(path, KVFileWriteFailure::reason(outcome.error),
                                         outcome.opened ? static_cast<qint64>(outcome.rows) : -1));
        }
        return;
    }
    showSuccessInfo(this, tr("数据保存"), 2);
}

void ZRQVCurveBaseDlg::plotCurve() {
    const int count = m_curveValues.size();
    // Resized on every plot so that both vectors have equal length, which rescaleCurvePlot checks
    // before it derives a range.
    m_pixelNumbers.resize(count);
    for (int i = 0; i < count; ++i) {
        // Pixel numbers start at 1: 512 values are drawn over 1 to 512.
        m_pixelNumbers[i] = i + 1;
    }
    ui->m_pCpltWidget->graph(0)->setData(m_pixelNumbers, m_curveValues);
    rescaleCurvePlot();
}

void ZRQVCurveBaseDlg::rescaleCurvePlot() {
    QCustomPlot* plot = ui->m_pCpltWidget;
    // Without values the axes keep their range: there is nothing to derive one from.
    if (!m_curveValues.isEmpty() && m_pixelNumbers.size() == m_curveValues.size()) {
        const auto [minPixel, maxPixel] =
            std::minmax_element(m_pixelNumbers.cbegin(), m_pixelNumbers.cend());
        // minmax_element returns iterators, so they are dereferenced here; the emptiness check
        // above is what makes that valid.
        plot->xAxis->setRange(*minPixel, *maxPixel);
        const auto [minValue, maxValue] =
            std::minmax_element(m_curveValues.cbegin(), m_curveValues.cend());
        // A constant curve has no height, and QCustomPlot does not accept a range of zero size.
        // With all values at 5 the axis runs from 4.9 to 5.1.
        if (*minValue == *maxValue) {
            plot->yAxis->setRange(*minValue - 0.1, *maxValue + 0.1);
        } else {
            plot->yAxis->setRange(*minValue, *maxValue);
        }
    }
    plot->replot();
}

void ZRQVCurveBaseDlg::clearPlotData() {
    QCustomPlot* plot = ui->m_pCpltWidget;
    // Empties only the plot's own data; m_curveValues is untouched, so a caller that wants the
    // values gone clears them too. The replot is needed because changed data is not drawn by
    // itself.
    plot->graph(0)->data()->clear();
    plot->graph(1)->data()->clear();
    plot->replot();
}

void ZRQVCurveBaseDlg::clearTable() {
    ++m_fillGeneration;  // a fill still running stops and leaves the signals to this
    QTableWidget* table = ui->m_pTwgtDataTable;
    table->blockSignals(true);
    table->setColumnCount(0);
    table->setRowCount(0);
    // blockSignals sets a flag and does not count calls, so this single call also lifts the block
    // that an interrupted fill left behind.
    table->blockSignals(false);
}

void ZRQVCurveBaseDlg::fillDataTable() {
    // A copy: the event loop runs between rows, and a download or clear may change the values.
    const QVector<double> values = m_curveValues;
    // Each fill takes its own number. If this one holds 5 and a clear raises the counter to 6, the
    // comparison in the loop fails and the fill stops before it touches the table again.
    const quint64 generation = ++m_fillGeneration;
    QTableWidget* table = ui->m_pTwgtDataTable;
    // Blocked for the whole fill, because setItem emits cellChanged. onCellChange would then write
    // the rounded text back over each value and redraw the plot for every row.
    table->blockSignals(true);
    table->clear();
    table->setColumnCount(1);
    table->setRowCount(values.size());
    for (int row = 0; row < values.size(); ++row) {
        // Keeps the window responsive, but it may run clearTable or another complete fill inside
        // this call; the generation has to be compared after it and before the next setItem.
        QCoreApplication::processEvents();
        if (generation != m_fillGeneration) {
            return;  // a newer fill or a clear took over the table and its signal state
        }
        // The table takes ownership of the item and deletes it when it is replaced or cleared.
        table->setItem(row, 0, new QTableWidgetItem(formatValue(values[row])));
    }
    table->blockSignals(false);
}

void ZRQVCurveBaseDlg::showWarning(const QString& text) {
    qWarning().noquote() << text;
    QMessageBox::warning(this, KVMessageTitles::warning(), text, QMessageBox::Ok);
}

void ZRQVCurveBaseDlg::showSuccessInfo(QWidget* parent, const QString& text, unsigned kind) {
    // The same text goes to the log and to the box; the box is modal, so the caller continues only
    // after it is closed.
    const QString message = KVMessageSink::operationResultText(text, kind);
    qInfo().noquote() << message;
    QMessageBox::information(parent, KVMessageTitles::information(), message, QMessageBox::Ok);
}
