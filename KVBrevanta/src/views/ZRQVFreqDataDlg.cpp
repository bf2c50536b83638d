/*
 * Turns batches of position samples into live curves of raw and filtered values, an amplitude
 * spectrum, a small table of spectrum values and an optional recording. Batches enter on the
 * sampling thread through receiveFrom, which filters them, feeds the sliding window and the
 * recorder under processLock, then hands one batch at a time to the GUI thread, where drawBatch
 * updates the widgets. processLock guards the filters, the window and the spectrum, while atomics
 * carry the refresh flag, window width, sample interval and active filter type between the
 * threads. subscribe has to run before batches arrive during a refresh, because it sets the
 * display queue that receiveFrom uses.
 */
#include "ZRQVFreqDataDlg.h"

#include <QCloseEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextStream>
#include <QToolButton>
#include <QtDebug>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iterator>
#include <vector>

#include <qcustomplot.h>

#include "ButterworthDesign.h"
#include "ColumnTextFile.h"
#include "KVDataFileRecordWidget.h"
#include "KVFileHelpers.h"
#include "KVFilePathReserve.h"
#include "KVFileWriteFailure.h"
#include "KVMessageSink.h"
#include "KVMessageTitles.h"
#include "KVPlotHelpers.h"
#include "KVTimeAxisTicker.h"
#include "NoDataNote.h"
#include "ZRQVAcquisitionSession.h"
#include "ZRQVAppGlobals.h"
#include "ui_ZRQVFreqDataDlg.h"

namespace {

// Filter type code by index of the filter combo; an index outside the table means no filter.
constexpr int kFilterTypeByIndex[] = {0, 1, 2, 3, 4};

// The dialog analyses position 1, data channel 2.
constexpr int kPositionChannel = 2;

const QString kStateFile = QStringLiteral("./cfg/freqDataSetting.wsr");
const QString kStartIcon = QStringLiteral(":/Resources/Icon/Start.png");
const QString kStopIcon = QStringLiteral(":/Resources/Icon/Stop.png");

QList<double> toList(const QVector<double>& values) {
    return QList<double>(values.begin(), values.end());
}

std::vector<double> toStd(const QVector<double>& values) {
    return std::vector<double>(values.begin(), values.end());
}

}  // namespace

// The saved settings are restored before the signals are connected, so restoring them runs no slot
// on half-set widgets. The handlers are then called by hand further down, which brings the dialog
// into line with the restored choices.
ZRQVFreqDataDlg::ZRQVFreqDataDlg(QWidget* parent)
    : QDialog(parent), form(std::make_unique<Ui::ZRQVFreqDataDlgClass>()) {
    registerDataInfoNodeMetaType();
    form->setupUi(this);

    QCustomPlot* spectrumPlot = form->m_pCpltSpectrum;
    QCustomPlot* originPlot = form->m_pCpltOriginData;
    QCustomPlot* filterPlot = form->m_pCpltFilterData;
    const QColor background(34, 43, 46);
    for (QCustomPlot* plot : {spectrumPlot, originPlot, filterPlot}) {
        applyPlotTheme(plot, background, Qt::white);
        // The curves are 1.5 px wide and redrawn forty times a second: drawn as separate
        // segments they need no joins, whose angles cost more than the segments themselves.
        plot->setPlottingHint(QCP::phFastPolylines, true);
    }

    spectrumPlot->addGraph();
    spectrumPlot->yAxis2->setVisible(true);
    spectrumPlot->graph(0)->setPen(QPen(curveColors().at(0), 1.5));

    for (QCustomPlot* plot : {spectrumPlot, originPlot, filterPlot}) {
        plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
        const QList<QCPAxis*> axes{plot->xAxis, plot->yAxis, plot->yAxis2};
        plot->axisRect()->setRangeDragAxes(axes);
        plot->axisRect()->setRangeZoomAxes(axes);
    }

    // Read once for the starting view; drawBatch reads the box again for each batch, so a later
    // change takes effect while refreshing.
    const int displayCount = static_cast<int>(form->m_pSbxDisplayRange->value());
    const std::pair<QCustomPlot*, int> curves[] = {{filterPlot, 2}, {originPlot, 3}};
    for (const auto& [plot, colour] : curves) {
        plot->addGraph();
        plot->graph(0)->setPen(QPen(curveColors().at(colour), 1.5));
        auto ticker = QSharedPointer<QCPAxisTickerText>::create();
        ticker->setTickCount(5);
        ticker->setTickStepStrategy(QCPAxisTicker::tssReadability);
        plot->xAxis->setTicker(ticker);
        // The time labels are spaced by the axis width the first batch finds; starting at the
        // display width keeps them from crowding the first view.
        plot->xAxis->setRange(0, displayCount);
    }

    // These five widgets are the whole of the remembered state: read here, written back in the
    // destructor.
    stateStore.setFilePath(kStateFile);
    stateStore.addWidgets({form->m_pCbxSlideWindowWidth, form->m_pCbxFilterType,
                           form->m_pDsbxHighFreq, form->m_pDsbxLowFreq, form->m_pDsbxPeakThresh});
    stateStore.restore();

    peakModel = std::make_unique<QStandardItemModel>(2, 6);
    peakModel->setHorizontalHeaderLabels({QStringLiteral("1"), QStringLiteral("2"),
                                          QStringLiteral("3"), QStringLiteral("4"),
                                          QStringLiteral("5"), QStringLiteral("6")});
    peakModel->setVerticalHeaderLabels({tr("频率"), tr("幅值")});
    // Every cell gets an item now, because updatePeakTable writes through item(row, column)
    // without a null check and an unset cell would return null.
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 6; ++column) {
            peakModel->setItem(row, column, new QStandardItem(QString()));
        }
    }
    QTableView* peakTable = form->m_pTblvSpectrumPeak;
    peakTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    peakTable->setModel(peakModel.get());
    // Both rows always in sight, whatever the font of the language makes of the header.
    peakTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    peakTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Header, two rows and the frame above and below: a header of 24, rows of 30 and a frame of 1
    // give 24 + 60 + 2 = 86 pixels.
    peakTable->setFixedHeight(peakTable->horizontalHeader()->sizeHint().height() +
                              2 * peakTable->verticalHeader()->defaultSectionSize() +
                              2 * peakTable->frameWidth());

    connect(form->m_pTbtnSaveSpectrum, &QToolButton::clicked, this,
            &ZRQVFreqDataDlg::onSaveSpectrum);
    connect(form->m_pTbtnRefreshSpectrum, &QToolButton::clicked, this,
            &ZRQVFreqDataDlg::onSwitchRefreshState);
    connect(form->m_pCbxFilterType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ZRQVFreqDataDlg::onFilterTypeChanged);
    connect(form->m_pCbxXFmt, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ZRQVFreqDataDlg::onSpectrumXAxisTypeChanged);
    connect(form->m_pCbxYFmt, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ZRQVFreqDataDlg::onSpectrumYAxisTypeChanged);
    // Both cut-off boxes lead to the same slot, which reads the two values itself and redesigns
    // the filter in use.
    connect(form->m_pDsbxLowFreq, &KVDoubleSpinBox::sigValueChanged, this,
            &ZRQVFreqDataDlg::onCutOffFreqChanged);
    connect(form->m_pDsbxHighFreq, &KVDoubleSpinBox::sigValueChanged, this,
            &ZRQVFreqDataDlg::onCutOffFreqChanged);
    connect(form->m_pKbxSaveSnapShot, &QCheckBox::stateChanged, this,
            &ZRQVFreqDataDlg::onSnapShotStateChanged);
    connect(form->m_pKbxXAxisFixed, &QCheckBox::stateChanged, this,
            &ZRQVFreqDataDlg::onXAxisFixedStateChanged);

    // The sampling thread reads the window width from here, never from the combo.
    windowWidth.store(slideWindowWidth());
    // The width can change during a refresh. Nothing is rebuilt here; the next batch sees the new
    // number in pushToSpectrumWindowLocked and resizes the window there, on its own thread and
    // under the lock.
    connect(form->m_pCbxSlideWindowWidth, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { windowWidth.store(slideWindowWidth()); });
    // Escape and reject() hide a dialog without a close event; refresh must stop all the same,
    // or the main window would go on feeding a hidden dialog.
    connect(this, &QDialog::finished, this, [this] {
        if (isRefreshing()) {
            onSwitchRefreshState();
        }
        // A reopened dialog starts with no draw awaited and the spectrum not frozen. If the
        // snapshot box is still ticked, the next spectrum drawn writes a new snapshot.
        displayPending.store(false);
        spectrumHold = false;
    });

    // Besides showing the right cut-off boxes, this designs the restored filter and publishes its
    // type.
    onFilterTypeChanged(form->m_pCbxFilterType->currentIndex());

    displayPending.store(false);
    // One group of three columns: timestamp, raw value, filtered value.
    recordTable.setColumnCounts({3});
    // Named at every start: the current controller may have changed since the last one.
    form->m_recordWidget->setRecordCallbacks([this] { nameRecording(); }, [] {});

    // The combos and the check box signal only changes, so their present state is applied once by
    // hand.
    onSpectrumXAxisTypeChanged(form->m_pCbxXFmt->currentIndex());
    onSpectrumYAxisTypeChanged(form->m_pCbxYFmt->currentIndex());
    onXAxisFixedStateChanged(form->m_pKbxXAxisFixed->checkState());

    keepLayoutWhileRefreshing();

    // Nothing drawn yet: the boxes and curves say so, not 0.00000.
    for (QDoubleSpinBox* box : {static_cast<QDoubleSpinBox*>(form->m_pDsbxOriginData),
                                static_cast<QDoubleSpinBox*>(form->m_pDsbxFilterData)}) {
        NoDataNote::prepare(box);
    }
    showState();

    // The form's size leaves the peak table no room for its rows once the interface font is
    // larger than the one it was drawn with; open at least as large as the layout asks.
    resize(size().expandedTo(sizeHint()));
}

void ZRQVFreqDataDlg::keepLayoutWhileRefreshing() {
    // Refreshing shows the spectrum's state and turns the refresh button's text: both get the
    // room of their widest look from the start, or the columns would trade width when the first
    // data arrive.
    QLabel* state = form->m_pLblSpectrumState;
    state->setMinimumWidth(state->fontMetrics().horizontalAdvance(tr("未就绪")));
    QSizePolicy statePolicy = state->sizePolicy();
    // The state label is hidden whenever the refresh is off; without this its space would collapse
    // and the neighbours would move at every start and stop.
    statePolicy.setRetainSizeWhenHidden(true);
    state->setSizePolicy(statePolicy);
    QToolButton* refresh = form->m_pTbtnRefreshSpectrum;
    // A size hint covers only the text the button carries at that moment, so the other text is set
    // briefly, measured and replaced. The minimum is the wider of the two.
    const QString idleText = refresh->text();
    refresh->setText(tr("停止刷新"));
    const int refreshingWidth = refresh->sizeHint().width();
    refresh->setText(idleText);
    refresh->setMinimumWidth(std::max(refreshingWidth, refresh->sizeHint().width()));

    // Qt breaks Chinese and Japanese text between any two characters, inside a word as well:
    // a note without spaces is given the width of its longest clause (after "，", or a line of
    // its translation), so it breaks only there.
    QLabel* note = form->label_6;
    // A note with spaces can wrap between words and needs no minimum width.
    if (!note->text().contains(QLatin1Char(' '))) {
        int widest = 0;
        const QStringList lines = note->text().split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            const QStringList clauses = line.split(QChar(0xFF0C));
            for (int i = 0; i < clauses.size(); ++i) {
                // split() drops the comma, yet on screen it stays at the end of its clause, so it
                // is added back to all but the last: "AB，CD" is measured as "AB，" and "CD".
                const QString shown =
                    i + 1 < clauses.size() ? clauses[i] + QChar(0xFF0C) : clauses[i];
                widest = std::max(widest, note->fontMetrics().horizontalAdvance(shown));
            }
        }
        // Two pixels for the fractions of a pixel that the whole-pixel advances leave out.
        note->setMinimumWidth(widest + 2 + 2 * note->margin() + 2 * note->frameWidth());
    }

    // The value labels of empty axes are narrower than those of a signal: the axis rectangles
    // start with margins that hold labels as wide as "-0000.00" and a line of labels below, so
    // they stay put as the first values come in (wider labels still widen the margin).
    for (QCustomPlot* plot :
         {form->m_pCpltOriginData, form->m_pCpltFilterData, form->m_pCpltSpectrum}) {
        const QFontMetrics labels(plot->yAxis->tickLabelFont());
        // The distance from the axis line to the far edge of its labels; the same sum, taken from
        // the y axis, also serves for the bottom margin.
        const int axisRoom = plot->yAxis->padding() + plot->yAxis->tickLabelPadding() +
                             plot->yAxis->tickLengthOut() + plot->yAxis->offset();
        plot->axisRect()->setMinimumMargins(
            QMargins(labels.horizontalAdvance(QStringLiteral("-0000.00")) + axisRoom, 0, 0,
                     labels.height() + axisRoom));
    }
}

// Saving in the destructor body works because the child widgets still exist here; the QWidget base
// deletes them only afterwards.
ZRQVFreqDataDlg::~ZRQVFreqDataDlg() {
    stateStore.save();
}

// Called through the record widget's start callback. The controller's name, or its number if it
// has none, becomes a prefix ending in a dash: controller 7 without a name gives "7-". With no
// current controller (-1) and no name the prefix stays empty.
void ZRQVFreqDataDlg::nameRecording() {
    // The file carries the controller's panel name as the device page's recording does, so the
    // operator finds the two recordings of one controller side by side.
    const int deviceId = currentDevice()->currentDeviceId.load();
    QString name = currentDevice()->nameOf(deviceId);
    if (name.isEmpty() && deviceId != -1) {
        name = QString::number(deviceId);
    }
    kvc::KVDataFileRecorderGroup& recorders = form->m_recordWidget->recorders;
    recorders[0].setName(
        (name.isEmpty() ? QString() : name + QLatin1Char('-')).toLocal8Bit().toStdString());
    // The columns of recordTable, in the order receiveData fills them.
    recorders.setHeader(tr("时间戳(us),原始值,滤波值").toLocal8Bit().toStdString(), 0);
}

// A zero, negative or NaN interval is replaced by 1.0, so that the sampling rate 1 / interval
// stays finite in showSpectrum.
void ZRQVFreqDataDlg::setSampleInterval(double seconds) {
    sampleInterval.store(seconds > 0 ? seconds : 1.0);
}

// Reads a widget, so it belongs to the GUI thread; other threads use the windowWidth atomic. Text
// that is not a number gives 0.
int ZRQVFreqDataDlg::slideWindowWidth() const {
    return form->m_pCbxSlideWindowWidth->currentText().toInt();
}

double ZRQVFreqDataDlg::lowCutOffValue() const {
    return form->m_pDsbxLowFreq->value();
}

double ZRQVFreqDataDlg::highCutOffValue() const {
    return form->m_pDsbxHighFreq->value();
}

// A combo with nothing selected reports index -1, which falls under the bounds check and means no
// filter.
int ZRQVFreqDataDlg::filterType() const {
    const int index = form->m_pCbxFilterType->currentIndex();
    if (index < 0 || index >= static_cast<int>(std::size(kFilterTypeByIndex))) {
        return 0;
    }
    return kFilterTypeByIndex[index];
}

// Leaves the result in the member filtered; for type 0 that is a plain copy of the input. The
// caller must hold processLock. The filters are recursive, so each output depends on earlier
// samples: batches have to pass through in order, and two threads must not run the same filter at
// once.
void ZRQVFreqDataDlg::filterBatch(const QVector<double>& values, int type) {
    filtered = values;
    IirFilter* filter = nullptr;
    switch (type) {
        case 1:
            filter = &lowPassFilter;
            break;
        case 2:
            filter = &highPassFilter;
            break;
        case 3:
            filter = &bandPassFilter;
            break;
        case 4:
            filter = &bandStopFilter;
            break;
        default:
            return;
    }
    for (double& value : filtered) {
        value = filter->process(value);
    }
}

// For callers that do not hold processLock. The mutex is not recursive, so code already inside the
// lock, such as receiveFrom, has to call the Locked variant or it would block on itself.
void ZRQVFreqDataDlg::pushToSpectrumWindow(const QVector<double>& values) {
    const std::lock_guard<std::mutex> lock(processLock);
    pushToSpectrumWindowLocked(values);
}

void ZRQVFreqDataDlg::pushToSpectrumWindowLocked(const QVector<double>& values) {
    const int width = windowWidth.load();
    // The test counts on resize(width) giving a capacity of width + 1. Compared with the plain
    // width, it would rebuild the window and prepare the spectrum again on every batch.
    if (slidingWindow.capacity() != width + 1) {
        std::puts("resize slide window");
        std::fflush(stdout);
        slidingWindow.resize(width);
        spectrum.prepare(width);
    }
    // Ready is withdrawn first and set again only after a full window has been transformed. A
    // newly sized window of 1024 fed with batches of 200 is still short after five batches (1000
    // samples) and gives its first spectrum with the sixth; until then drawBatch shows the
    // not-ready text.
    spectrumReady.store(false);
    slidingWindow.pushArray(values.constData(), static_cast<int>(values.size()));
    if (slidingWindow.isFull()) {
        spectrum.compute(slidingWindow.window(), width);
        spectrumReady.store(true);
    }
}

// Connects the dialog to a session: the session can ask whether the view is refreshing, and the
// dialog gets batches and state changes. The display queue and the state model are borrowed, not
// owned.
void ZRQVFreqDataDlg::subscribe(ZRQVAcquisitionSession& session) {
    session.run().setFrequencyViewRefreshing([this] { return isRefreshing(); });
    displayQueue = &session.run().displayQueue();
    states = &session.states();
    // The direct connection runs the handler on the emitting thread, so filtering and recording do
    // not wait for the GUI thread. Column 0 holds the timestamps.
    connect(
        &session, &ZRQVAcquisitionSession::frequencyBatchReady, this,
        [this](const ZRQVDataBatch& batch) {
            receiveFrom(batch.deviceId, batch.column(kPositionChannel), batch.column(0),
                        batch.node);
        },
        Qt::DirectConnection);
    // Changes of other controllers are ignored: only those whose values were drawn last, or the
    // current one, can alter what the boxes and notes show.
    connect(states.data(), &ControllerStateModel::changed, this, [this](int deviceId) {
        if (deviceId == valuesFrom || deviceId == filteredFrom ||
            deviceId == currentDevice()->currentDeviceId.load()) {
            showState();
        }
    });
    showState();
}

bool ZRQVFreqDataDlg::showsValues() const {
    return valuesKept && judgedShown(valuesFrom);
}

// A drawn value counts only while its controller is still the current one and the state model has
// a value for the position channel. An id of -1 means no controller is selected, and then nothing
// is shown.
bool ZRQVFreqDataDlg::judgedShown(int deviceId) const {
    if (!states) {
        return true;  // nobody judges: what was drawn stands
    }
    const int current = currentDevice()->currentDeviceId.load();
    return current != -1 && deviceId == current && states->hasValue(current, kPositionChannel);
}

// Brings the value boxes and the no-data notes on the plots into line with what was last drawn and
// whether it still stands. Calling it repeatedly is cheap, since a plot is redrawn only when its
// note changes.
void ZRQVFreqDataDlg::showState() {
    // Once its controller loses the value, the filtered one is dropped for good, until drawBatch
    // draws a filtered batch again. If it were only hidden and the operator had since switched the
    // filter off, an old value would come back with the controller and no batch would replace it.
    if (filteredKept && states && !states->hasValue(filteredFrom, kPositionChannel)) {
        filteredKept = false;
    }
    const bool rawShown = showsValues();
    const bool filteredShown = filteredKept && judgedShown(filteredFrom);
    struct View {
        QDoubleSpinBox* box;
        QCustomPlot* plot;
        bool shown;
        double value;
    };
    const View views[] = {
        {form->m_pDsbxOriginData, form->m_pCpltOriginData, rawShown, lastRaw},
        {form->m_pDsbxFilterData, form->m_pCpltFilterData, filteredShown, lastFiltered}};
    for (const View& view : views) {
        if (view.shown) {
            NoDataNote::showValueOn(view.box, view.value);
        } else {
            NoDataNote::showOn(view.box);
        }
        NoDataNote* note = NoDataNote::of(view.plot);
        // The note is the opposite of a shown value, so equal flags mean it is out of date. A
        // value that is shown while the note is also shown, for instance, takes the note away and
        // redraws once.
        if (note->isShown() == view.shown) {
            note->setShown(!view.shown);
            view.plot->replot(QCustomPlot::rpQueuedReplot);
        }
    }
}

// currentDeviceId is read, not watched, so it may have changed while the dialog was hidden;
// judging again here keeps another controller's values from appearing as the current one's.
void ZRQVFreqDataDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    showState();
}

// Entry for batches that come without a controller id; they are credited to the controller that is
// current at this moment.
void ZRQVFreqDataDlg::receiveData(const QVector<double>& values, const QVector<double>& timestamps,
                                  const DataInfoNode& info) {
    receiveFrom(currentDevice()->currentDeviceId.load(), values, timestamps, info);
}

// Does the work of one batch on the caller's thread. While the refresh is off the batch is dropped
// whole, so a running recording grows only during a refresh. Widgets that show values are left to
// drawBatch.
void ZRQVFreqDataDlg::receiveFrom(int deviceId, const QVector<double>& values,
                                  const QVector<double>& timestamps, const DataInfoNode& info) {
    if (values.isEmpty() || !isRefreshing()) {
        return;
    }
    int type = 0;
    QVector<double> batchFiltered;
    {
        // One lock covers filtering, the window and the record, so the filter cannot be redesigned
        // halfway through a batch. The type is read inside it and travels with the batch, telling
        // drawBatch whether the filtered values really are filtered.
        const std::lock_guard<std::mutex> lock(processLock);
        type = activeFilterType.load();
        filterBatch(values, type);
        pushToSpectrumWindowLocked(filtered);
        // A copy that belongs to this batch: the next one overwrites filtered, possibly before
        // this one has been drawn.
        batchFiltered = filtered;

        // A recording takes every batch, also one the display has to skip.
        KVDataFileRecordWidget* recorder = form->m_recordWidget;
        if (recorder->isRecording()) {
            // A fresh table rather than the emptied last one: the recorder's worker may still
            // be reading that one, and emptying it in place would race with the read.
            recordTable = SampleTable();
            recordTable.setColumnCounts({3});
            recordTable.append(0, 0, toList(timestamps));
            recordTable.append(0, 1, toList(values));
            // With filter type 0 filterBatch has only copied its input, so this column repeats the
            // raw values.
            recordTable.append(0, 2, toList(batchFiltered));
            recorder->addData(recordTable, 0);
            recorder->refreshRecordCount(0);
        }
    }

    const auto rows = static_cast<quint64>(values.size());
    // exchange() claims the single display slot and tells whether it was taken already. With
    // batches every 25 ms and a draw finished after 60 ms, those at 25 and 50 ms are counted as
    // skipped and the one at 75 ms is drawn. Skipped batches are missing from the curves but not
    // from the spectrum or the recording.
    if (displayPending.exchange(true)) {
        displayQueue->countSkipped(rows);
        return;
    }
    // The draw runs later, so it carries its own data and a guarded pointer that turns null if the
    // dialog has been destroyed by then.
    displayQueue->handOver(
        [dialog = QPointer<ZRQVFreqDataDlg>(this),
         batch = PendingDisplay{values, batchFiltered, info, type, deviceId}] {
            if (dialog) {
                dialog->drawBatch(batch);
            }
        },
        rows, [this] { displayPending.store(false); });
}

// Runs on the GUI thread for a batch that receiveFrom handed over: extends the curves, updates the
// boxes, then shows the newest spectrum. That spectrum may already include batches that arrived
// after this one.
void ZRQVFreqDataDlg::drawBatch(const PendingDisplay& batch) {
    // An exception must not skip the reset of displayPending at the end: with the flag left set,
    // receiveFrom would treat each further batch as skipped and the view would stand still.
    try {
        const int displayCount = static_cast<int>(form->m_pSbxDisplayRange->value());
        const bool autoY = form->m_pKbxAutoY->isChecked();
        // Without a filter there is no filtered value to show: curve and box stay as they are.
        if (batch.filterType != 0 && !batch.filtered.isEmpty()) {
            appendToPlot(form->m_pCpltFilterData, batch.filtered, batch.info, displayCount);
            if (autoY) {
                rescaleValueAxis(form->m_pCpltFilterData, 0, 1, 1.0);
            }
            lastFiltered = batch.filtered.last();
            filteredKept = true;
            filteredFrom = batch.deviceId;
        }
        if (!batch.values.isEmpty()) {
            appendToPlot(form->m_pCpltOriginData, batch.values, batch.info, displayCount);
            if (autoY) {
                rescaleValueAxis(form->m_pCpltOriginData, 0, 1, 1.0);
            }
            lastRaw = batch.values.last();
            valuesKept = true;
            valuesFrom = batch.deviceId;
        }
        // Comes after the last values and their controller have been stored, since it decides from
        // those what to show.
        showState();

        bool ready = false;
        QVector<double> amplitudes;
        {
            // The amplitudes are copied out under the lock because the sampling thread overwrites
            // them with each batch; plotting the copy then needs no lock and does not hold up
            // sampling.
            const std::lock_guard<std::mutex> lock(processLock);
            ready = spectrumReady.load();
            if (ready) {
                const std::vector<double>& source = spectrum.amplitudes();
                amplitudes = QVector<double>(source.begin(), source.end());
            }
        }
        if (ready) {
            // Bin 0 is the constant part of the signal. A position far from zero makes it tower
            // over the other bins and flattens them under automatic scaling, so it is cleared
            // unless the operator keeps it.
            if (!form->m_pKbxKeepDirect->isChecked() && !amplitudes.isEmpty()) {
                amplitudes[0] = 0;
            }
            showSpectrum(amplitudes, sampleInterval.load());
            form->m_pLblSpectrumState->setText(QString());
        } else {
            form->m_pLblSpectrumState->setText(tr("未就绪"));
            form->m_pLblSpectrumState->setStyleSheet(QStringLiteral("color:#ff6600;"));
        }
        form->m_pCpltOriginData->replot(QCustomPlot::rpRefreshHint);
        form->m_pCpltFilterData->replot(QCustomPlot::rpRefreshHint);
    } catch (const std::exception& error) {
        qWarning() << "frequency view: drawing a batch failed:" << error.what();
    }
    displayPending.store(false);
}

// Adds a batch to graph 0 with the running sample index as key, trims old points and moves the
// view. A batch of 200 starting at 5000 gets keys 5000 to 5199, and lastIndex becomes 5200.
void ZRQVFreqDataDlg::appendToPlot(QCustomPlot* plot, const QVector<double>& data,
                                   const DataInfoNode& info, int displayCount) {
    QCPGraph* graph = plot->graph(0);
    const int n = static_cast<int>(data.size());
    QVector<double> keys(n);
    for (int i = 0; i < n; ++i) {
        keys[i] = static_cast<double>(static_cast<quint64>(i) + info.startIndex);
    }
    graph->addData(keys, data, true);

    const quint64 lastIndex = info.startIndex + static_cast<quint64>(n);

    const QSharedPointer<QCPGraphDataContainer> points = graph->data();
    // Keeps the graph from growing without limit. With 1200 points and a display count of 1000,
    // the points up to the key at position 200 are removed, leaving roughly the newest 1000.
    if (displayCount > 0 && points->size() >= displayCount) {
        const double firstKey = points->constBegin()->key;
        const double cutKey = (points->constBegin() + (points->size() - displayCount))->key;
        points->remove(firstKey, cutKey);
    }
    // Right-aligned, so the newest sample sits at the right edge: lastIndex 5200 and a count of
    // 1000 show 4200 to 5200.
    plot->xAxis->setRange(static_cast<double>(lastIndex), displayCount, Qt::AlignRight);
    // Labelled at the range shown: the label step follows it.
    setTimeAxisTicksForBatch(plot->xAxis, lastIndex, static_cast<quint64>(n), info.lastTime,
                             info.samplePeriod, sampleInterval.load());
}

void ZRQVFreqDataDlg::setTimeAxisTicksForBatch(QCPAxis* axis, quint64 lastIndex, quint64 count,
                                               double lastTime, double samplePeriod,
                                               double interval) {
    // lastIndex is one past the batch's last key.
    KVTimeAxisTicker::BatchTimes times;
    // The indices are unsigned, so a count larger than lastIndex would wrap round to a huge key;
    // it starts at 0 instead, and rows shrinks to match. Normally 5200 and 200 give first key 5000
    // and 200 rows.
    times.firstKey = lastIndex >= count ? lastIndex - count : 0;
    times.rows = lastIndex - times.firstKey;
    times.lastTime = lastTime;
    times.samplePeriod = samplePeriod;
    times.interval = interval;
    KVTimeAxisTicker::labelBatchAndTitle(axis, times, {});
}

// Fits a value axis to all points the graph holds, not just the visible ones. With factor 1.0 the
// margin on each side equals the full span: values from 2 to 4 give a range of 0 to 6, the curve
// filling the middle third. Fewer than two points leave the range alone.
void ZRQVFreqDataDlg::rescaleValueAxis(QCustomPlot* plot, int graphIndex, int axisSelector,
                                       double factor) {
    QCPGraph* graph = plot->graph(graphIndex);
    if (graph == nullptr || graph->data()->size() < 2) {
        return;
    }
    const auto points = graph->data();
    double low = points->constBegin()->value;
    double high = low;
    for (auto it = points->constBegin(); it != points->constEnd(); ++it) {
        low = std::min(low, it->value);
        high = std::max(high, it->value);
    }
    // A flat signal has no span, and a range of zero height cannot be drawn; a constant 5 gets 4.9
    // to 5.1.
    const double margin = high == low ? 0.1 : (high - low) * factor;
    QCPAxis* axis = axisSelector == 1 ? plot->yAxis : plot->yAxis2;
    axis->setRange(low - margin, high + margin);
}

// Plots the amplitudes over frequency, scales the axes as the check boxes ask, and refreshes the
// table. While a snapshot holds the spectrum, the call returns at once and plot and table stay as
// they were saved.
void ZRQVFreqDataDlg::showSpectrum(const QVector<double>& amplitudes, double interval) {
    if (spectrumHold) {
        return;
    }
    const int count = static_cast<int>(amplitudes.size());
    const double period = interval > 0 ? interval : 1.0;
    // The last bin is taken as half the sampling rate. With 513 bins and an interval of 0.001 s
    // the step is 1000 / 1024 = 0.9765625 Hz, and bin 512 lands on 500 Hz.
    const double step = 1.0 / period / (2.0 * count - 2.0);
    QVector<double> frequencies(count);
    double frequency = 0;
    for (int i = 0; i < count; ++i) {
        frequencies[i] = frequency;
        frequency += step;
    }

    QCustomPlot* plot = form->m_pCpltSpectrum;
    QCPGraph* graph = plot->graph(0);
    graph->setData(frequencies, amplitudes, false);
    // The fixed range wins over automatic scaling. With neither box ticked the axis is left alone,
    // so the operator's zoom survives new data.
    if (form->m_pKbxXAxisFixed->isChecked()) {
        plot->xAxis->setRange(form->m_pDsbxXAxisStart->value(), form->m_pDsbxXAxisEnd->value());
    } else if (form->m_pKbxFrameAutoX->isChecked() && graph->data()->size() > 1) {
        plot->xAxis->setRange(graph->data()->constBegin()->key,
                              (graph->data()->constEnd() - 1)->key);
    }
    if (form->m_pKbxFrameAutoY->isChecked()) {
        rescaleValueAxis(plot, 0, 1, 1.0);
    }
    plot->replot(QCustomPlot::rpRefreshHint);
    updatePeakTable(frequencies, amplitudes);
}

// Lists the first six bins above the threshold in order of rising frequency; they are not compared
// with their neighbours or sorted by height. With threshold 0.5 and amplitudes 0, 0.7, 0.9, 0.2,
// 0.6, bins 1, 2 and 4 fill the first three columns. A bin equal to the threshold does not count.
void ZRQVFreqDataDlg::updatePeakTable(const QVector<double>& frequencies,
                                      const QVector<double>& amplitudes) {
    if (frequencies.size() != amplitudes.size()) {
        return;
    }
    const double threshold = form->m_pDsbxPeakThresh->value();
    constexpr int kMaxPeaks = 6;
    QVector<QPair<double, double>> peaks;
    for (int i = 0; i < amplitudes.size() && peaks.size() < kMaxPeaks; ++i) {
        if (amplitudes[i] > threshold) {
            peaks.append({frequencies[i], amplitudes[i]});
        }
    }
    // Cleared first, or columns filled by an earlier spectrum with more hits would keep their old
    // numbers.
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < kMaxPeaks; ++column) {
            peakModel->item(row, column)->setText(QString());
        }
    }
    for (int j = 0; j < peaks.size(); ++j) {
        // Frequencies get four significant digits, amplitudes four decimals: 123.456 reads 123.5,
        // 12345.6 reads 1.235e+04, and an amplitude of 0.12346 reads 0.1235.
        peakModel->item(0, j)->setText(QString::number(peaks[j].first, 'g', 4));
        peakModel->item(1, j)->setText(QString::number(peaks[j].second, 'f', 4));
    }

    if (form->m_pKbxSaveSnapShot->isChecked()) {
        // Freezes the spectrum before the file is written, and does so whether or not the write
        // succeeds. One tick of the box therefore gives one file or one failure message, not one
        // per batch, and the plot keeps showing the data of the snapshot until the box is cleared.
        spectrumHold = true;
        const QString path =
            QStringLiteral("data/%1-%2").arg(QString(), QStringLiteral("snapshot.csv"));
        TextFileOutcome outcome;
        if (writeColumnsToTextFile({toStd(frequencies), toStd(amplitudes)},
                                   path.toLocal8Bit().toStdString(), fixedFormatter(6), &outcome)) {
            KVMessageSink::instance().log(tr("保存频谱快照至%1").arg(path));
        } else {
            // The row count tells how much reached the file; -1 stands for a file that could not
            // be opened at all.
            KVFileWriteFailure::report(
                this,
                KVFileWriteFailure::text(path, KVFileWriteFailure::reason(outcome.error),
                                         outcome.opened ? static_cast<qint64>(outcome.rows) : -1));
        }
    }
}

void ZRQVFreqDataDlg::showInformation(const QString& text) {
    qInfo().noquote() << text;
    QMessageBox::information(this, KVMessageTitles::information(), text, QMessageBox::Ok);
}

// Writes the spectrum now in the plot as "frequency,amplitude" lines, so a frozen snapshot or a
// view whose refresh has stopped can be saved too. An empty path from the chooser ends it without
// a message.
void ZRQVFreqDataDlg::onSaveSpectrum() {
    QCPGraph* graph = form->m_pCpltSpectrum->graph(0);
    if (graph->data()->isEmpty()) {
        showInformation(tr("当前无数据"));
        return;
    }
    const QString path = KVFilePathReserve::instance().chooseSaveFileWithStamp(
        objectName() + QStringLiteral("ZRQVFreqDataDlg::onSaveSpectrum"),
        QStringLiteral("Freq-Spectrum-"), QStringLiteral("yyyy-MM-dd-hh-mm-ss"),
        QStringLiteral("*.csv"));
    if (path.isEmpty()) {
        return;
    }
    WholeLineFile file;
    const bool opened =
        file.open(QFile::encodeName(path).toStdString(), WholeLineFile::OpenMode::Replace);
    bool written = opened;
    // Lines go out in blocks; a full disk leaves the file on its last whole line.
    constexpr int kBlockLength = 32 * 1024;
    QString block;
    QTextStream stream(&block);
    for (auto it = graph->data()->constBegin(); written && it != graph->data()->constEnd(); ++it) {
        stream << it->key << "," << it->value << "\n";
        // Checked only after a complete line, so a block handed to the file never ends in the
        // middle of one.
        if (block.size() >= kBlockLength) {
            written = writeUtf8(file, block);
            block.clear();
        }
    }
    if (written && !block.isEmpty()) {
        written = writeUtf8(file, block);
    }
    // close() stands first so that it runs even after a failed write, and its own failure counts
    // as a failed save as well.
    written = file.close() && written;
    if (!written) {
        const QString text =
            KVFileWriteFailure::text(path, KVFileWriteFailure::reason(file.error()),
                                     opened ? static_cast<qint64>(file.lines()) : -1);
        qWarning().noquote() << text;
        KVFileWriteFailure::report(this, text);
        return;
    }
    showInformation(tr("保存频谱到%1成功").arg(path));
}

// Toggles the refresh. Callers that only want it stopped have to test isRefreshing() first, or
// they would start it.
void ZRQVFreqDataDlg::onSwitchRefreshState() {
    const QList<QWidget*> filterWidgets{form->m_pCbxFilterType, form->m_pDsbxLowFreq,
                                        form->m_pDsbxHighFreq};
    if (isRefreshing()) {
        setButtonIcon(form->m_pTbtnRefreshSpectrum, kStartIcon);
        form->m_pTbtnRefreshSpectrum->setText(tr("刷新频谱"));
        setWidgetsEnabled(filterWidgets, true);
        form->m_pLblSpectrumState->hide();
        refreshing.store(false, std::memory_order_release);
        return;
    }
    const int type = filterType();
    // A cut-off of 0 designs a low-pass that passes nothing (filtered data and spectrum flat
    // zero) and a high-pass that passes everything: no filter the operator meant.
    const bool zeroCutOff = (type == 1 && form->m_pDsbxLowFreq->value() <= 0.0) ||
                            (type == 2 && form->m_pDsbxHighFreq->value() <= 0.0);
    if (zeroCutOff) {
        const QString text = tr("截止频率应大于0");
        qWarning().noquote() << text;
        QMessageBox::warning(this, KVMessageTitles::warning(), text, QMessageBox::Ok);
        return;
    }
    if ((type == 3 || type == 4) &&
        !(form->m_pDsbxLowFreq->value() < form->m_pDsbxHighFreq->value())) {
        const QString text = tr("带通/带阻滤波时低频应小于高频");
        qWarning().noquote() << text;
        QMessageBox::warning(this, KVMessageTitles::warning(), text, QMessageBox::Ok);
        return;
    }
    setButtonIcon(form->m_pTbtnRefreshSpectrum, kStopIcon);
    form->m_pTbtnRefreshSpectrum->setText(tr("停止刷新"));
    // Designs the filter from the present values before refreshing is set, because a batch may
    // arrive and be filtered as soon as the flag is up. The filter boxes are then locked so the
    // design stays fixed for the whole run.
    onCutOffFreqChanged();
    setWidgetsEnabled(filterWidgets, false);
    form->m_pLblSpectrumState->show();
    refreshing.store(true, std::memory_order_release);
}

// Shows only the cut-off boxes the chosen filter uses. A single cut-off reads simply as the
// cut-off frequency, while the band filters label the two boxes as low and high.
void ZRQVFreqDataDlg::onFilterTypeChanged(int /*index*/) {
    const int type = filterType();
    const QList<QWidget*> lowPair{form->m_pLblLowFreq, form->m_pDsbxLowFreq};
    const QList<QWidget*> highPair{form->m_pLblHighFreq, form->m_pDsbxHighFreq};
    switch (type) {
        case 1:
            setWidgetsVisible(lowPair, true);
            setWidgetsVisible(highPair, false);
            form->m_pLblLowFreq->setText(tr("截止频率"));
            break;
        case 2:
            setWidgetsVisible(lowPair, false);
            setWidgetsVisible(highPair, true);
            form->m_pLblHighFreq->setText(tr("截止频率"));
            break;
        case 3:
        case 4:
            setWidgetsVisible(lowPair, true);
            setWidgetsVisible(highPair, true);
            form->m_pLblLowFreq->setText(tr("低频"));
            form->m_pLblHighFreq->setText(tr("高频"));
            break;
        default:
            setWidgetsVisible(lowPair, false);
            setWidgetsVisible(highPair, false);
            break;
    }
    onCutOffFreqChanged();
}

// Redesigns only the filter selected at the moment; the others are designed when they are chosen.
// Type and coefficients change under the same lock, so receiveFrom cannot pair the new type with a
// filter that is not designed yet.
void ZRQVFreqDataDlg::onCutOffFreqChanged() {
    const int type = filterType();
    const double low = form->m_pDsbxLowFreq->value();
    const double high = form->m_pDsbxHighFreq->value();
    const std::lock_guard<std::mutex> lock(processLock);
    switch (type) {
        case 1:
            designButterworthFilter(lowPassFilter, type, low, high);
            break;
        case 2:
            designButterworthFilter(highPassFilter, type, low, high);
            break;
        case 3:
            designButterworthFilter(bandPassFilter, type, low, high);
            break;
        case 4:
            designButterworthFilter(bandStopFilter, type, low, high);
            break;
        default:
            break;
    }
    activeFilterType.store(type);
}

void ZRQVFreqDataDlg::onSpectrumXAxisTypeChanged(int index) {
    form->m_pCpltSpectrum->xAxis->setScaleType(index == 1 ? QCPAxis::stLogarithmic
                                                          : QCPAxis::stLinear);
}

void ZRQVFreqDataDlg::onSpectrumYAxisTypeChanged(int index) {
    form->m_pCpltSpectrum->yAxis->setScaleType(index == 1 ? QCPAxis::stLogarithmic
                                                          : QCPAxis::stLinear);
}

// Ticking the box needs no action here, as the next spectrum drawn takes the snapshot; clearing it
// lets the spectrum move again.
void ZRQVFreqDataDlg::onSnapShotStateChanged(int state) {
    if (state == Qt::Unchecked) {
        spectrumHold = false;
    }
}

void ZRQVFreqDataDlg::onXAxisFixedStateChanged(int state) {
    const bool fixed = state == Qt::Checked;
    form->m_pDsbxXAxisStart->setEnabled(fixed);
    form->m_pDsbxXAxisEnd->setEnabled(fixed);
}

// Runs the first column of a text file through a spectrum object of its own, leaving the live
// window and its result untouched, and shows it like live data. An unreadable or empty file only
// logs a warning.
void ZRQVFreqDataDlg::onCalcFreq() {
    std::vector<std::vector<double>> columns;
    readColumnsFromTextFile("./Resources/org_data.txt", ",", columns);
    if (columns.empty() || columns.front().empty()) {
        qWarning() << "frequency view: no test data in ./Resources/org_data.txt";
        return;
    }
    const std::vector<double>& x = columns.front();
    const int n = static_cast<int>(x.size());
    QVector<double> amplitudes;
    {
        // FFTW plans on one thread at a time; the sampling thread may be planning too.
        const std::lock_guard<std::mutex> lock(processLock);
        AmplitudeSpectrum local;
        local.prepare(n);
        local.compute(x.data(), n);
        amplitudes = QVector<double>(local.amplitudes().begin(), local.amplitudes().end());
    }
    // The interval is 1/128 s, a rate of 128 Hz, so the frequency axis ends at 64 Hz. The call is
    // made after the lock is released, since plotting needs only the copy.
    showSpectrum(amplitudes, 0.0078125);
}

// QDialog::closeEvent goes on to reject(), whose finished signal runs the same steps again. The
// isRefreshing() test in both places keeps the second pass from switching the refresh back on.
void ZRQVFreqDataDlg::closeEvent(QCloseEvent* event) {
    if (isRefreshing()) {
        onSwitchRefreshState();
    }
    displayPending.store(false);
    spectrumHold = false;
    event->accept();
    QDialog::closeEvent(event);
}

void ZRQVFreqDataDlg::setButtonIcon(QAbstractButton* button, const QString& path) {
    QIcon icon;
    icon.addFile(path, QSize(), QIcon::Normal, QIcon::Off);
    button->setIcon(icon);
}

void ZRQVFreqDataDlg::setWidgetsEnabled(const QList<QWidget*>& widgets, bool enabled) {
    for (QWidget* widget : widgets) {
        widget->setEnabled(enabled);
    }
}

void ZRQVFreqDataDlg::setWidgetsVisible(const QList<QWidget*>& widgets, bool visible) {
    for (QWidget* widget : widgets) {
        widget->setVisible(visible);
    }
}
