// The frequency-domain dialog fed from a thread of its own with signals of known tones, driven
// with real key and mouse events on the offscreen platform.

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextStream>
#include <QToolButton>

#include <utility>

#include <qcustomplot.h>

#include "ColumnTextFile.h"
#include "FreqTestSupport.h"
#include "KVDataFileRecordWidget.h"
#include "KVDoubleSpinBox.h"
#include "KVFilePathReserve.h"
#include "NoDataNote.h"
#include "ZRQVAcquisitionSession.h"
#include "ZRQVAppGlobals.h"

using namespace freqtest;

namespace {

// 1 kHz sampling and the narrowest window: bins are 1000 / 256 = 3.90625 Hz apart, and a tone
// on bin k completes k whole periods in every window, so it shows without leakage.
constexpr double kRate = 1000.0;
constexpr double kBin = kRate / 256.0;

// Gives each test a shown dialog that starts without kept settings or files in the data folder.
// Tests find the widgets by object name, work them with clicks and keys, hand over samples through
// feed or sendPosition1, and then read the result back from the graphs, boxes and peak table. A
// drawing needs this thread's event loop, so a result is read only after feed or waitUntil has let
// it run.
class FreqDialog : public ::testing::Test {
  protected:
    // The removals must come before openDialog, because a new dialog takes over the settings an
    // earlier one kept. With a leftover window width of 2048, for example, 400 samples would not
    // fill the window, and the tests that expect 129 points would get none.
    void SetUp() override {
        QFile::remove(QStringLiteral("cfg/freqDataSetting.wsr"));
        QDir(QStringLiteral("data")).removeRecursively();
        openDialog();
    }

    // The new dialog is built before the assignment destroys the one held so far. A test that
    // needs the old dialog gone first, as the settings test does, resets the pointer before
    // calling this.
    void openDialog() {
        dialog = std::make_unique<ZRQVFreqDataDlg>();
        // One sample per millisecond, matching kRate. The frequency axis follows from it: the bins
        // of a 256-sample window run from 0 to 128 * 3.90625 = 500 Hz.
        dialog->setSampleInterval(1.0 / kRate);
        dialog->show();
        // Checks of isVisible on child widgets mean something only once the window itself is up,
        // since a child of a hidden window counts as not visible.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }

    // The search goes through all levels of child widgets and matches T or a class derived from
    // it, which is why m_pSbxDisplayRange can be asked for as a plain QDoubleSpinBox. A missing
    // widget is reported with EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    template <class T>
    T* child(const char* name) {
        T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // The same button starts and stops the refresh, so a test has to keep track of which of the
    // two its click does. Filter settings can be changed with the keyboard only while the refresh
    // is off.
    void clickRefresh() {
        QTest::mouseClick(child<QToolButton>("m_pTbtnRefreshSpectrum"), Qt::LeftButton);
    }

    // Returns a copy, so a curve taken before further batches can be compared with the one drawn
    // after them. QCustomPlot keeps a graph's points sorted by key, so first() is the oldest
    // sample or lowest bin and last() the newest or highest.
    QVector<QCPGraphData> points(const char* plot) {
        const auto data = child<QCustomPlot>(plot)->graph(0)->data();
        return QVector<QCPGraphData>(data->constBegin(), data->constEnd());
    }

    // Two samples of position 1 on the frequency road, the last one `last`, sent as the session
    // sends them: the model hears of the batch's channels, the dialog gets the batch.
    void sendPosition1(ZRQVAcquisitionSession& session, double last) {
        // The second sample is the one the raw value box has to show. With last = 1.5 the batch
        // carries 1.25 and 1.5, so a box showing the first sample would fail the tests.
        auto columns = std::make_shared<ZRQVDataBatch::Columns>();
        (*columns)[0] = {1000.0, 2000.0};
        (*columns)[2] = {last - 0.25, last};
        ZRQVDataBatch batch;
        batch.deviceId = 1;
        batch.columns = columns;
        // Batches follow on from each other without a gap: the first starts at sample 0, the
        // second at 2, the third at 4.
        batch.node.startIndex = nextSample;
        nextSample += 2;
        // The model is told before the batch goes out, so that position 1 already counts as live
        // when the dialog comes to draw it. The dialog shows only values the model holds.
        session.states().noteBatch(1, ControllerStateModel::channelsOf(batch));
        emit session.frequencyBatchReady(batch);
    }

    // Row 0 holds the frequency and row 1 the amplitude, with one column per peak. A cell without
    // an item and an index outside the model both read as an empty string, so an empty result
    // means that no peak is listed there.
    QString peakCell(int row, int column) {
        return child<QTableView>("m_pTblvSpectrumPeak")
            ->model()
            ->index(row, column)
            .data()
            .toString();
    }

    std::unique_ptr<ZRQVFreqDataDlg> dialog;
    quint64 nextSample = 0;
};

// Gives a position in the curve, which equals the bin number because the spectrum holds every bin
// from 0 up. Of equal values the lowest bin wins. An empty curve also gives 0, so the tests
// compare the result with a bin other than 0.
int largestPoint(const QVector<QCPGraphData>& spectrum) {
    int best = 0;
    for (int i = 1; i < spectrum.size(); ++i) {
        if (spectrum[i].value > spectrum[best].value) {
            best = i;
        }
    }
    return best;
}

TEST_F(FreqDialog, SinePeakShowsAtItsFrequencyAndAmplitudeWithTheDcTermOnlyWhenKept) {
    // The threshold lies between the tone's 2.5 and the near-zero rest, so exactly one peak gets
    // into the table and its second column stays empty.
    typeValue(child<KVDoubleSpinBox>("m_pDsbxPeakThresh"), QStringLiteral("1"));
    clickRefresh();
    ASSERT_TRUE(dialog->isRefreshing());

    // Four batches of 100 make 400 samples, more than the 256 of the window. The offset of 1.0 is
    // the mean that should turn up in bin 0 only after the box for it is checked.
    ToneSignal signal(kRate, 1.0, {{20 * kBin, 2.5}});
    ASSERT_TRUE(feed(*dialog, signal, 4, 100));

    QVector<QCPGraphData> spectrum = points("m_pCpltSpectrum");
    // A real signal of 256 samples has 256 / 2 + 1 = 129 bins, from 0 up to half the sampling
    // rate.
    ASSERT_EQ(spectrum.size(), 129);
    EXPECT_NEAR(spectrum[1].key, kBin, 1e-12);
    const int peak = largestPoint(spectrum);
    EXPECT_EQ(peak, 20);
    EXPECT_NEAR(spectrum[peak].key, 78.125, 1e-9);
    EXPECT_NEAR(spectrum[peak].value, 2.5, 1e-9);
    EXPECT_EQ(spectrum[0].value, 0.0) << "the mean of 1.0 is left out unless kept";
    // The bound can be this tight only because the tone completes exactly 20 periods in a window.
    // A tone between two bins would spread over its neighbours.
    for (int i = 1; i < spectrum.size(); ++i) {
        if (i != peak) {
            ASSERT_LT(spectrum[i].value, 1e-9) << "bin " << i;
        }
    }
    // The table writes rounded text, so the frequency is compared with a tolerance: four digits of
    // 78.125 are off by at most 0.005.
    EXPECT_NEAR(peakCell(0, 0).toDouble(), 78.125, 0.01);
    EXPECT_EQ(peakCell(1, 0), QStringLiteral("2.5000"));
    EXPECT_TRUE(peakCell(0, 1).isEmpty());

    // Without a filter the filtered curve and value stay as they were: nothing filtered yet.
    EXPECT_EQ(child<QCustomPlot>("m_pCpltFilterData")->graph(0)->dataCount(), 0);
    EXPECT_EQ(child<KVDoubleSpinBox>("m_pDsbxFilterData")->text(), QStringLiteral("NoData"));
    const QVector<QCPGraphData> raw = points("m_pCpltOriginData");
    // The raw curve keeps all 400 samples although the spectrum uses only the last 256. Its keys
    // are sample indices, hence 0 to 399.
    ASSERT_EQ(raw.size(), 400);
    EXPECT_EQ(raw.first().key, 0.0);
    EXPECT_EQ(raw.last().key, 399.0);
    EXPECT_NEAR(child<KVDoubleSpinBox>("m_pDsbxOriginData")->value(), raw.last().value, 1e-5);

    toggle(child<QCheckBox>("m_pKbxKeepDirect"));
    // The mean of 1.0 would sit right at the old threshold of 1, where rounding decides. At 0.5 it
    // is clearly above, takes the first column as the lowest frequency, and moves the tone to the
    // second.
    typeValue(child<KVDoubleSpinBox>("m_pDsbxPeakThresh"), QStringLiteral("0.5"));
    ASSERT_TRUE(feed(*dialog, signal, 1, 100));
    spectrum = points("m_pCpltSpectrum");
    EXPECT_NEAR(spectrum[0].value, 1.0, 1e-9);
    EXPECT_EQ(peakCell(0, 0), QStringLiteral("0"));
    EXPECT_EQ(peakCell(1, 0), QStringLiteral("1.0000"));
    EXPECT_NEAR(peakCell(0, 1).toDouble(), 78.125, 0.01);
}

// Subscribed to the acquisition session, the two value boxes and curves show the current
// controller's position 1 only while the session's state model holds it live or held: "NoData"
// and the no-data note before the first batch (never 0.00000), and again when a new run starts
// or the run ends for any cause but the operator's. Without a filter no filtered value comes.
TEST_F(FreqDialog, TheValuesShownAreThoseTheStateModelHolds) {
    ZRQVAcquisitionSession session;
    dialog->subscribe(session);
    ControllerStateModel& states = session.states();
    auto* raw = child<KVDoubleSpinBox>("m_pDsbxOriginData");
    auto* filtered = child<KVDoubleSpinBox>("m_pDsbxFilterData");
    // All five conditions have to hold together: both boxes read NoData, both plots carry the
    // note, and the dialog itself reports that it shows no values. A check of the boxes alone
    // would miss a curve left standing without its note.
    const auto showsNothing = [&] {
        return raw->text() == QStringLiteral("NoData") &&
               filtered->text() == QStringLiteral("NoData") &&
               NoDataNote::of(child<QCustomPlot>("m_pCpltOriginData"))->isShown() &&
               NoDataNote::of(child<QCustomPlot>("m_pCpltFilterData"))->isShown() &&
               !dialog->showsValues();
    };
    EXPECT_TRUE(showsNothing()) << raw->text().toStdString();

    // The current controller is state shared beyond this test, so it is set back to -1 at the end.
    // Otherwise the next test would start with controller 1 selected.
    currentDevice()->currentDeviceId.store(1);
    states.setLinkedControllers({{1, QStringLiteral("Z-1")}});
    states.runStarted({1});
    child<QComboBox>("m_pCbxFilterType")->setCurrentIndex(0);
    clickRefresh();
    ASSERT_TRUE(dialog->isRefreshing());
    const auto send = [&](double last) { sendPosition1(session, last); };
    send(1.5);
    // The batch is drawn later from the event loop, so the box has to be waited for. Waiting for
    // the text to leave NoData avoids reading a number the box may hold behind that text.
    ASSERT_TRUE(waitUntil([&] { return raw->text() != QStringLiteral("NoData"); }, 5000));
    EXPECT_DOUBLE_EQ(raw->value(), 1.5);
    EXPECT_EQ(filtered->text(), QStringLiteral("NoData"));
    EXPECT_FALSE(NoDataNote::of(child<QCustomPlot>("m_pCpltOriginData"))->isShown());
    EXPECT_TRUE(NoDataNote::of(child<QCustomPlot>("m_pCpltFilterData"))->isShown());

    // Read back without a wait, as after the other run changes here: the dialog has to follow the
    // model within the call itself and not with a later drawing.
    states.runStopped(true);  // the operator's stop: held
    EXPECT_DOUBLE_EQ(raw->value(), 1.5);
    // The new run has no batch yet, so the 1.5 that was held a moment ago must not pass for one of
    // its values.
    states.runStarted({1});
    EXPECT_TRUE(showsNothing());
    send(2.5);
    ASSERT_TRUE(waitUntil([&] { return raw->value() == 2.5; }, 5000));
    states.runStopped(false);
    EXPECT_TRUE(showsNothing());
    clickRefresh();
    currentDevice()->currentDeviceId.store(-1);
}

// Without a filter nothing is filtered: the filtered box and curve stay as they are. Chosen from
// the start, the box reads "NoData"; after a filter drew values, it keeps the last one, raw values
// going on beside it, under the state model's judgement like every value shown: held by the
// operator's stop, gone with the run that made it, and not back with a new run's raw values.
TEST_F(FreqDialog, WithoutAFilterTheFilteredValueStaysAsItWas) {
    ZRQVAcquisitionSession session;
    dialog->subscribe(session);
    ControllerStateModel& states = session.states();
    auto* type = child<QComboBox>("m_pCbxFilterType");
    auto* raw = child<KVDoubleSpinBox>("m_pDsbxOriginData");
    auto* filtered = child<KVDoubleSpinBox>("m_pDsbxFilterData");
    auto* filterPlot = child<QCustomPlot>("m_pCpltFilterData");
    const QString noData = QStringLiteral("NoData");

    currentDevice()->currentDeviceId.store(1);
    states.setLinkedControllers({{1, QStringLiteral("Z-1")}});
    states.runStarted({1});
    // Waits for the raw box to reach the value just sent, which proves that this batch has been
    // drawn before anything is said about the filtered side. Each call needs a value different
    // from the previous one, or the old drawing would satisfy the wait at once.
    const auto send = [&](double last) {
        sendPosition1(session, last);
        return waitUntil([&] { return raw->text() != noData && raw->value() == last; }, 5000);
    };

    chooseItem(type, 0);
    clickRefresh();
    ASSERT_TRUE(send(1.5));
    EXPECT_EQ(filtered->text(), noData);
    EXPECT_TRUE(NoDataNote::of(filterPlot)->isShown());
    EXPECT_EQ(filterPlot->graph(0)->dataCount(), 0);
    // Refresh goes off before the filter type is changed, because the combo is disabled while
    // refreshing and would not take the keys.
    clickRefresh();

    chooseItem(type, 1);
    typeValue(child<KVDoubleSpinBox>("m_pDsbxLowFreq"), QStringLiteral("0.1"));
    clickRefresh();
    ASSERT_TRUE(dialog->isRefreshing());
    ASSERT_TRUE(send(2.5));
    ASSERT_TRUE(send(3.5));
    const QVector<QCPGraphData> filteredCurve = points("m_pCpltFilterData");
    // Two batches of two samples were sent since the filter was chosen. The batch of 1.5, sent
    // without a filter, added nothing to this curve.
    ASSERT_EQ(filteredCurve.size(), 4);
    // The expected value comes from the drawn curve, so the test checks that box and curve agree
    // and does not depend on how the filter is computed.
    const double lastFiltered = filteredCurve.last().value;
    EXPECT_NE(filtered->text(), noData);
    EXPECT_NEAR(filtered->value(), lastFiltered, 1e-5);
    EXPECT_FALSE(NoDataNote::of(filterPlot)->isShown());
    clickRefresh();

    chooseItem(type, 0);
    clickRefresh();
    ASSERT_TRUE(dialog->isRefreshing());
    ASSERT_TRUE(send(7.5));
    EXPECT_NEAR(filtered->value(), lastFiltered, 1e-5);
    EXPECT_FALSE(NoDataNote::of(filterPlot)->isShown());
    // Comparing keys as well as values shows that the old curve was neither extended by the raw
    // samples of 7.5 nor moved along with them.
    const QVector<QCPGraphData> afterNoFilter = points("m_pCpltFilterData");
    ASSERT_EQ(afterNoFilter.size(), filteredCurve.size());
    for (int i = 0; i < afterNoFilter.size(); ++i) {
        EXPECT_EQ(afterNoFilter[i].key, filteredCurve[i].key) << i;
        EXPECT_EQ(afterNoFilter[i].value, filteredCurve[i].value) << i;
    }

    states.runStopped(true);  // the operator's stop holds it
    EXPECT_NEAR(filtered->value(), lastFiltered, 1e-5);
    EXPECT_FALSE(NoDataNote::of(filterPlot)->isShown());

    states.runStarted({1});  // a new run: the earlier run's values are gone, for good
    EXPECT_EQ(filtered->text(), noData);
    EXPECT_TRUE(NoDataNote::of(filterPlot)->isShown());
    // A new raw value makes position 1 live again. The filtered value must still not return, since
    // it came from the earlier run.
    ASSERT_TRUE(send(8.5));
    EXPECT_EQ(filtered->text(), noData);
    EXPECT_TRUE(NoDataNote::of(filterPlot)->isShown());
    clickRefresh();
    currentDevice()->currentDeviceId.store(-1);
}

TEST_F(FreqDialog, PeakTableListsTheSixLowestPointsAboveTheThreshold) {
    typeValue(child<KVDoubleSpinBox>("m_pDsbxPeakThresh"), QStringLiteral("0.5"));
    clickRefresh();
    // Eight tones; the two highest in frequency are the strongest, yet they are not listed.
    std::vector<Tone> tones;
    // The tones sit on bins 4, 8 and so on up to 32, which is 15.625 to 125 Hz. The six of
    // amplitude 1.0 fill the table. Those on bins 28 and 32 have amplitude 3.0, so a table sorted
    // by strength would list them first and fail.
    for (int k = 1; k <= 8; ++k) {
        tones.push_back({4 * k * kBin, k <= 6 ? 1.0 : 3.0});
    }
    ToneSignal signal(kRate, 0.0, tones);
    ASSERT_TRUE(feed(*dialog, signal, 3, 100));
    for (int j = 0; j < 6; ++j) {
        EXPECT_NEAR(peakCell(0, j).toDouble(), 4 * (j + 1) * kBin, 0.01) << j;
        EXPECT_EQ(peakCell(1, j), QStringLiteral("1.0000")) << j;
    }

    // No tone reaches 5, so the cells filled before have to be emptied. Peaks left over from the
    // previous drawing would show here.
    typeValue(child<KVDoubleSpinBox>("m_pDsbxPeakThresh"), QStringLiteral("5"));
    ASSERT_TRUE(feed(*dialog, signal, 1, 100));
    for (int j = 0; j < 6; ++j) {
        EXPECT_TRUE(peakCell(0, j).isEmpty()) << j;
        EXPECT_TRUE(peakCell(1, j).isEmpty()) << j;
    }
}

TEST_F(FreqDialog, SpectrumWaitsForAFullWindowAndRefillsAfterAWidthChange) {
    auto* width = child<QComboBox>("m_pCbxSlideWindowWidth");
    auto* state = child<QLabel>("m_pLblSpectrumState");
    chooseItem(width, 2);
    ASSERT_EQ(width->currentText(), QStringLiteral("1024"));
    clickRefresh();
    // A window of 1024 has bins four times as close, 1000 / 1024 Hz or kBin / 4 apart, so this
    // tone of 97.65625 Hz lies exactly on bin 100.
    ToneSignal signal(kRate, 0.0, {{100 * kBin / 4, 1.0}});

    // Ten batches give 1000 samples, 24 short of the window, so there is no spectrum yet. The
    // eleventh brings 1100 and the curve gets its 1024 / 2 + 1 = 513 points.
    ASSERT_TRUE(feed(*dialog, signal, 10, 100));
    EXPECT_EQ(state->text(), QStringLiteral("未就绪"));
    EXPECT_EQ(state->styleSheet(), QStringLiteral("color:#ff6600;"));
    EXPECT_TRUE(state->isVisible());
    EXPECT_EQ(points("m_pCpltSpectrum").size(), 0);

    ASSERT_TRUE(feed(*dialog, signal, 1, 100));
    EXPECT_TRUE(state->text().isEmpty());
    EXPECT_EQ(points("m_pCpltSpectrum").size(), 513);

    // Stopping and restarting with the same width keeps the window full.
    clickRefresh();
    EXPECT_FALSE(state->isVisible());
    clickRefresh();
    // A single batch of 100 is enough to tell the two cases apart: had the restart emptied the
    // window, it would be far from full and the label would be back.
    ASSERT_TRUE(feed(*dialog, signal, 1, 100));
    EXPECT_TRUE(state->text().isEmpty());

    // The width can change while refreshing; the window then fills again.
    chooseItem(width, 0);
    // Two batches are 200 samples, short of 256, and the third makes 300. If the samples of the
    // wider window were carried over, the state would already be ready here.
    ASSERT_TRUE(feed(*dialog, signal, 2, 100));
    EXPECT_EQ(state->text(), QStringLiteral("未就绪"));
    ASSERT_TRUE(feed(*dialog, signal, 1, 100));
    EXPECT_TRUE(state->text().isEmpty());
    EXPECT_EQ(points("m_pCpltSpectrum").size(), 129);
}

TEST_F(FreqDialog, LowPassFilterRemovesTheHigherTone) {
    auto* type = child<QComboBox>("m_pCbxFilterType");
    auto* low = child<KVDoubleSpinBox>("m_pDsbxLowFreq");
    chooseItem(type, 1);
    EXPECT_TRUE(low->isVisible());
    EXPECT_FALSE(child<KVDoubleSpinBox>("m_pDsbxHighFreq")->isVisible());
    EXPECT_EQ(child<QLabel>("m_pLblLowFreq")->text(), QStringLiteral("截止频率"));
    // The edge is a fraction of the sampling rate: 0.1 at 1 kHz cuts off at 100 Hz.
    typeValue(low, QStringLiteral("0.1"));
    ASSERT_DOUBLE_EQ(low->value(), 0.1);

    clickRefresh();
    ASSERT_TRUE(dialog->isRefreshing());
    // The filter's inputs are locked for as long as the refresh runs and are released again when
    // it stops.
    EXPECT_FALSE(type->isEnabled());
    EXPECT_FALSE(low->isEnabled());
    EXPECT_EQ(child<QToolButton>("m_pTbtnRefreshSpectrum")->text(), QStringLiteral("停止刷新"));

    // 39 Hz passes a 100 Hz low-pass, 391 Hz does not.
    ToneSignal signal(kRate, 0.0, {{10 * kBin, 1.0}, {100 * kBin, 1.0}});
    // 2000 samples are many times the window, so the spectrum covers only the last 256, long after
    // the filter has settled from its start.
    ASSERT_TRUE(feed(*dialog, signal, 20, 100));
    const QVector<QCPGraphData> spectrum = points("m_pCpltSpectrum");
    ASSERT_EQ(spectrum.size(), 129);
    EXPECT_NEAR(spectrum[10].value, 1.0, 0.02);
    EXPECT_LT(spectrum[100].value, 1e-3);

    const QVector<QCPGraphData> filtered = points("m_pCpltFilterData");
    ASSERT_EQ(filtered.size(), 2000);
    EXPECT_NEAR(child<KVDoubleSpinBox>("m_pDsbxFilterData")->value(), filtered.last().value, 1e-5);
    // The raw curve still carries both tones: its swing reaches well beyond the filtered one.
    double rawSwing = 0;
    double filteredSwing = 0;
    for (const QCPGraphData& point : points("m_pCpltOriginData")) {
        rawSwing = std::max(rawSwing, std::abs(point.value));
    }
    // The first 1000 points are skipped because the start of a filter's output can swing
    // differently from its steady state. The limit of 1.05 then leaves room for the tone of
    // amplitude 1 that passes but not for a noticeable part of the second one.
    for (int i = 1000; i < filtered.size(); ++i) {
        filteredSwing = std::max(filteredSwing, std::abs(filtered[i].value));
    }
    EXPECT_GT(rawSwing, 1.5);
    EXPECT_LT(filteredSwing, 1.05);

    clickRefresh();
    EXPECT_TRUE(type->isEnabled());
    EXPECT_TRUE(low->isEnabled());
    EXPECT_EQ(child<QToolButton>("m_pTbtnRefreshSpectrum")->text(), QStringLiteral("刷新频谱"));
}

TEST_F(FreqDialog, CurvesKeepTheDisplayCountAndTimeLabelsStayWithinTheSamples) {
    typeValue(child<QDoubleSpinBox>("m_pSbxDisplayRange"), QStringLiteral("100"));
    clickRefresh();
    ToneSignal signal(kRate, 0.0, {{50.0, 1.0}});
    // Five batches of 60 end at sample 299, so with a display count of 100 the axis runs from 200
    // to 300. The curve has 100 points if key 200 is kept and 99 if it is cut, and both are
    // accepted.
    ASSERT_TRUE(feed(*dialog, signal, 5, 60));

    auto* plot = child<QCustomPlot>("m_pCpltOriginData");
    const QVector<QCPGraphData> raw = points("m_pCpltOriginData");
    EXPECT_LE(raw.size(), 100);
    EXPECT_GE(raw.size(), 99);
    EXPECT_EQ(raw.last().key, 299.0);
    EXPECT_DOUBLE_EQ(plot->xAxis->range().upper, 300.0);
    EXPECT_DOUBLE_EQ(plot->xAxis->range().lower, 200.0);

    const auto ticker = plot->xAxis->ticker().dynamicCast<QCPAxisTickerText>();
    ASSERT_TRUE(ticker);
    const QMap<double, QString> ticks = ticker->ticks();
    ASSERT_FALSE(ticks.isEmpty());
    EXPECT_EQ(ticks.firstKey(), 0.0) << "labels reach index 0 and no further";
    for (auto it = ticks.constBegin(); it != ticks.constEnd(); ++it) {
        EXPECT_LE(it.key(), 300.0);
        // Index p reads its own sample's time, to the last digit the label writes.
        bool number = false;
        const double seconds = it.value().toDouble(&number);
        ASSERT_TRUE(number) << it.value().toStdString();
        // The tolerance follows from the label's own precision, half a unit of its last digit. A
        // label of 0.25 has two decimals and may be off by 0.005 s; one without a point may be off
        // by 0.5 s.
        const int point = static_cast<int>(it.value().indexOf(QLatin1Char('.')));
        const int decimals = point < 0 ? 0 : static_cast<int>(it.value().size()) - point - 1;
        EXPECT_NEAR(seconds, it.key() / kRate, 0.5 * std::pow(10.0, -decimals) + 1e-9)
            << it.key() << " " << it.value().toStdString();
        EXPECT_FALSE(it.value().startsWith(QLatin1Char('-'))) << it.value().toStdString();
    }
}

TEST_F(FreqDialog, SpectrumAxesFollowTheFixedRangeAndTheScaleChoices) {
    auto* start = child<KVDoubleSpinBox>("m_pDsbxXAxisStart");
    auto* end = child<KVDoubleSpinBox>("m_pDsbxXAxisEnd");
    auto* plot = child<QCustomPlot>("m_pCpltSpectrum");
    EXPECT_FALSE(start->isEnabled());
    EXPECT_FALSE(end->isEnabled());
    clickRefresh();
    ToneSignal signal(kRate, 0.0, {{20 * kBin, 2.5}});
    ASSERT_TRUE(feed(*dialog, signal, 3, 100));
    EXPECT_DOUBLE_EQ(plot->xAxis->range().lower, 0.0) << "automatic: first to last bin";
    // The last bin of the 256-sample window is 128 * 3.90625 = 500 Hz, half the sampling rate.
    EXPECT_DOUBLE_EQ(plot->xAxis->range().upper, 500.0);

    toggle(child<QCheckBox>("m_pKbxXAxisFixed"));
    ASSERT_TRUE(start->isEnabled());
    ASSERT_TRUE(end->isEnabled());
    typeValue(start, QStringLiteral("50"));
    typeValue(end, QStringLiteral("100"));
    // The typed limits are read back after one more batch, so that a drawing has taken place with
    // the fixed range switched on. The scale choices further down are checked without one and have
    // to act at once.
    ASSERT_TRUE(feed(*dialog, signal, 1, 100));
    EXPECT_DOUBLE_EQ(plot->xAxis->range().lower, 50.0);
    EXPECT_DOUBLE_EQ(plot->xAxis->range().upper, 100.0);

    // The range is 50 to 100 at this point. A logarithmic axis needs limits above zero, which the
    // automatic range starting at 0 would not give.
    chooseItem(child<QComboBox>("m_pCbxXFmt"), 1);
    chooseItem(child<QComboBox>("m_pCbxYFmt"), 1);
    EXPECT_EQ(plot->xAxis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_EQ(plot->yAxis->scaleType(), QCPAxis::stLogarithmic);
    chooseItem(child<QComboBox>("m_pCbxXFmt"), 0);
    EXPECT_EQ(plot->xAxis->scaleType(), QCPAxis::stLinear);
}

// A new dialog's edges filter as they stand: every filter type starts refreshing at once, and a
// low-pass passes the lower tone instead of flattening everything to zero.
TEST_F(FreqDialog, NewEdgesFilterWithoutAnyEntry) {
    EXPECT_DOUBLE_EQ(child<KVDoubleSpinBox>("m_pDsbxLowFreq")->value(), 0.1);
    EXPECT_DOUBLE_EQ(child<KVDoubleSpinBox>("m_pDsbxHighFreq")->value(), 0.2);
    // The defaults 0.1 and 0.2 suit every type: each is above 0 for the low-pass and high-pass,
    // and the low one is below the high one for the two bands.
    for (int type = 1; type <= 4; ++type) {
        SCOPED_TRACE(type);
        chooseItem(child<QComboBox>("m_pCbxFilterType"), type);
        clickRefresh();
        EXPECT_TRUE(dialog->isRefreshing());
        if (type == 1) {
            ToneSignal signal(kRate, 0.0, {{10 * kBin, 1.0}});
            ASSERT_TRUE(feed(*dialog, signal, 20, 100));
            EXPECT_NEAR(points("m_pCpltSpectrum")[10].value, 1.0, 0.02);
        }
        clickRefresh();
    }
}

// Refresh starts only with edges that filter: a band's low edge below its high edge, a
// cut-off above 0; otherwise a warning names the edge and refresh stays off.
TEST_F(FreqDialog, RefreshStartsOnlyWithEdgesThatFilter) {
    const QString bandText = QStringLiteral("带通/带阻滤波时低频应小于高频");
    const QString cutOffText = QStringLiteral("截止频率应大于0");
    struct Case {
        int type;
        const char* low;
        const char* high;
        // Points to one of the two texts above, which live as long as the table does. The expected
        // warning is thus stored with its case.
        const QString* refusal;  // nullptr: refresh starts
    };
    // Equal band edges are refused just like reversed ones. Types 1 and 2 look at one edge only,
    // the low and the high one respectively: type 1 with 0.001 and 0 starts although the high edge
    // is 0, and type 2 with 0 and 0.001 is the mirror case.
    const Case cases[] = {
        {3, "0.2", "0.1", &bandText}, {4, "0.1", "0.1", &bandText}, {3, "0.1", "0.2", nullptr},
        {4, "0.05", "0.3", nullptr},  {1, "0", "0.2", &cutOffText}, {2, "0.1", "0", &cutOffText},
        {1, "0.001", "0", nullptr},   {2, "0", "0.001", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.low << " " << c.high);
        chooseItem(child<QComboBox>("m_pCbxFilterType"), c.type);
        if (c.type >= 3) {
            EXPECT_EQ(child<QLabel>("m_pLblLowFreq")->text(), QStringLiteral("低频"));
            EXPECT_EQ(child<QLabel>("m_pLblHighFreq")->text(), QStringLiteral("高频"));
        }
        // Only the boxes of the type are shown; the others keep what they hold.
        for (const auto& [name, value] :
             {std::pair{"m_pDsbxLowFreq", c.low}, std::pair{"m_pDsbxHighFreq", c.high}}) {
            auto* box = child<KVDoubleSpinBox>(name);
            // A hidden box takes no focus and no typing, so its value is set directly. It still
            // has to be set, because the cases also show that the edge a type does not use has no
            // say.
            if (box->isVisible()) {
                typeValue(box, QString::fromLatin1(value));
            } else {
                box->setValue(QString::fromLatin1(value).toDouble());
            }
        }
        if (c.refusal == nullptr) {
            clickRefresh();
            EXPECT_TRUE(dialog->isRefreshing());
            clickRefresh();
            continue;
        }
        // The answer has to be armed before the click. The warning may keep the click from
        // returning until it is closed, and then only a timer already running can press its
        // button.
        MessageBoxAnswer box;
        clickRefresh();
        ASSERT_TRUE(waitUntil([&] { return box.answered->load(); }, 20000));
        EXPECT_EQ(*box.title, QStringLiteral("警告"));
        EXPECT_EQ(*box.text, *c.refusal);
        EXPECT_FALSE(dialog->isRefreshing());
        EXPECT_TRUE(child<QComboBox>("m_pCbxFilterType")->isEnabled());
        EXPECT_EQ(child<QToolButton>("m_pTbtnRefreshSpectrum")->text(), QStringLiteral("刷新频谱"));
    }
}

TEST_F(FreqDialog, SnapshotFreezesTheSpectrumUntilUncheckedAndWritesItToTheDataFolder) {
    LogCapture log;
    typeValue(child<KVDoubleSpinBox>("m_pDsbxPeakThresh"), QStringLiteral("1"));
    // Checked before the refresh starts, so the first spectrum that can be drawn is the one that
    // freezes. That happens with the third batch, when 300 samples have filled the window of 256.
    toggle(child<QCheckBox>("m_pKbxSaveSnapShot"));
    clickRefresh();
    ToneSignal signal(kRate, 0.0, {{20 * kBin, 2.5}});
    ASSERT_TRUE(feed(*dialog, signal, 3, 100));

    const QVector<QCPGraphData> frozen = points("m_pCpltSpectrum");
    ASSERT_EQ(largestPoint(frozen), 20);
    std::vector<std::vector<double>> columns;
    readColumnsFromTextFile("data/-snapshot.csv", ",", columns);
    ASSERT_EQ(columns.size(), 2u);
    ASSERT_EQ(columns[0].size(), 129u);
    for (int i = 0; i < frozen.size(); ++i) {
        ASSERT_NEAR(columns[0][i], frozen[i].key, 1e-6) << i;
        ASSERT_NEAR(columns[1][i], frozen[i].value, 1e-6) << i;
    }
    EXPECT_TRUE(log.lines().contains(QStringLiteral("保存频谱快照至data/-snapshot.csv")))
        << log.lines().join('\n').toStdString();

    // Another tone: curves go on, spectrum, table and file stay.
    QFile file(QStringLiteral("data/-snapshot.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();
    signal.setTones({{40 * kBin, 2.5}});
    // These 300 samples push the first tone out of the window completely. Without the freeze the
    // largest bin would now be 40, so a peak still at 20 shows that the spectrum really stood
    // still.
    ASSERT_TRUE(feed(*dialog, signal, 3, 100));
    EXPECT_EQ(largestPoint(points("m_pCpltSpectrum")), 20);
    EXPECT_NEAR(peakCell(0, 0).toDouble(), 20 * kBin, 0.01);
    EXPECT_EQ(points("m_pCpltOriginData").size(), 600);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), written);
    file.close();

    toggle(child<QCheckBox>("m_pKbxSaveSnapShot"));
    // One batch is enough, since the window went on filling behind the frozen picture and already
    // holds only the second tone.
    ASSERT_TRUE(feed(*dialog, signal, 1, 100));
    EXPECT_EQ(largestPoint(points("m_pCpltSpectrum")), 40);
    EXPECT_NEAR(peakCell(0, 0).toDouble(), 40 * kBin, 0.1);  // four digits
}

TEST_F(FreqDialog, SavedSpectrumReadsBackLineByLineAndAFailedSaveIsReported) {
    {
        MessageBoxAnswer box;
        // Nothing has been refreshed yet, so there is no spectrum to save. The dialog must say so
        // and not open a file dialog, for which no answer is armed.
        QTest::mouseClick(child<QToolButton>("m_pTbtnSaveSpectrum"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return box.answered->load(); }, 20000));
        EXPECT_EQ(*box.title, QStringLiteral("提示"));
        EXPECT_EQ(*box.text, QStringLiteral("当前无数据"));
    }

    clickRefresh();
    ToneSignal signal(kRate, 0.0, {{20 * kBin, 2.5}});
    ASSERT_TRUE(feed(*dialog, signal, 3, 100));
    clickRefresh();
    const QVector<QCPGraphData> spectrum = points("m_pCpltSpectrum");
    ASSERT_EQ(spectrum.size(), 129);

    const QString path = QDir::current().absoluteFilePath(QStringLiteral("saved-spectrum.csv"));
    {
        // Both answers are armed before the click and wait side by side. Each reacts only to a
        // modal widget of its own type, so the file dialog is answered first and the message box
        // that follows it second, without one taking the other's turn.
        auto chosen = answerFileDialog(path);
        MessageBoxAnswer box;
        QTest::mouseClick(child<QToolButton>("m_pTbtnSaveSpectrum"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return box.answered->load(); }, 20000));
        EXPECT_TRUE(chosen->load());
        EXPECT_EQ(*box.text, QStringLiteral("保存频谱到%1成功").arg(path));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), spectrum.size());
    EXPECT_EQ(lines.first(), QStringLiteral("0,0"));
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(',');
        ASSERT_EQ(fields.size(), 2) << lines[i].toStdString();
        // Six significant digits.
        EXPECT_NEAR(fields[0].toDouble(), spectrum[i].key, 1e-5 * (1 + spectrum[i].key));
        // The tolerance scales with the value because six significant digits are a relative
        // precision. The tiny term added keeps it above zero for bin 0, whose value is exactly 0.
        EXPECT_NEAR(fields[1].toDouble(), spectrum[i].value, 1e-5 * (1e-9 + spectrum[i].value));
    }

    // A file that cannot be created (its folder is a plain file) is reported, not claimed.
    QFile blocker(QStringLiteral("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString blocked =
        QDir::current().absoluteFilePath(QStringLiteral("not-a-folder/spectrum.csv"));
    {
        auto chosen = answerFileDialog(blocked);
        MessageBoxAnswer box;
        QTest::mouseClick(child<QToolButton>("m_pTbtnSaveSpectrum"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return box.answered->load() || !box.text->isEmpty(); }, 20000));
        EXPECT_EQ(*box.title, QStringLiteral("警告"));
        // The file, and why it could not be written.
        EXPECT_EQ(*box.text, QStringLiteral("文件%1写入失败：路径中有一项不是文件夹").arg(blocked));
    }
}

// The spectrum's save dialog opens in the application's folder while none is remembered, then
// in the folder of the last save; a name typed without a suffix is saved with the ".csv" of the
// filter, as the native dialogs of other systems do.
TEST_F(FreqDialog, TheSpectrumSaveStartsInItsFolderAndAddsTheFiltersSuffix) {
    const QString key = dialog->objectName() + QStringLiteral("ZRQVFreqDataDlg::onSaveSpectrum");
    // The folders are kept for the whole process, and the other save test may have left one under
    // this key. Without the removal the first dialog might not open in the application's folder.
    KVFilePathReserve::instance().folders.remove(key);
    clickRefresh();
    ToneSignal signal(kRate, 0.0, {{20 * kBin, 2.5}});
    ASSERT_TRUE(feed(*dialog, signal, 3, 100));
    clickRefresh();

    QDir::current().mkpath(QStringLiteral("spectra"));
    const QString folder = QDir::current().absoluteFilePath(QStringLiteral("spectra"));
    // The order matters: the first save, with a full path, is what makes the folder remembered,
    // and the second one types a bare name that lands there only if the dialog opened in it.
    const struct {
        QString typed;
        QString start;
        QString written;
    } saves[] = {
        {folder + QStringLiteral("/spectrum1"), QCoreApplication::applicationDirPath(),
         folder + QStringLiteral("/spectrum1.csv")},
        // Typed as the operator does, a bare name in the folder the dialog shows.
        {QStringLiteral("spectrum2"), folder, folder + QStringLiteral("/spectrum2.csv")},
    };
    for (const auto& save : saves) {
        auto shown = std::make_shared<QString>();
        // Captures by value, since it runs later from a timer. The directory is read before any
        // typing so that it is the one the dialog opened with.
        auto chosen = answerNextModal<QFileDialog>([save, shown](QFileDialog* fileDialog) {
            *shown = fileDialog->directory().absolutePath();
            auto* name = fileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name == nullptr) {
                fileDialog->reject();
                return;
            }
            name->selectAll();
            QTest::keyClicks(name, save.typed);
            QTest::keyClick(name, Qt::Key_Return);
        });
        MessageBoxAnswer box;
        QTest::mouseClick(child<QToolButton>("m_pTbtnSaveSpectrum"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return box.answered->load(); }, 20000));
        EXPECT_TRUE(chosen->load());
        EXPECT_EQ(QDir(*shown), QDir(save.start)) << shown->toStdString();
        EXPECT_EQ(*box.text, QStringLiteral("保存频谱到%1成功").arg(save.written));
        EXPECT_TRUE(QFileInfo::exists(save.written)) << save.written.toStdString();
    }
}

TEST_F(FreqDialog, ClosingStopsRefreshSoTheMainWindowStopsFeeding) {
    const std::function<void(ZRQVFreqDataDlg&)> closers[] = {
        [](ZRQVFreqDataDlg& d) { d.close(); },
        [](ZRQVFreqDataDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); },
    };
    // Both ways of closing are tried on the same dialog, so each turn shows it again and starts a
    // refresh of its own. The main window asks isRefreshing before handing over a batch, so a flag
    // left on would keep the data coming to a hidden dialog.
    for (const auto& close : closers) {
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        clickRefresh();
        ASSERT_TRUE(dialog->isRefreshing());
        close(*dialog);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_FALSE(dialog->isRefreshing());
        EXPECT_TRUE(child<QComboBox>("m_pCbxFilterType")->isEnabled());
        EXPECT_EQ(child<QToolButton>("m_pTbtnRefreshSpectrum")->text(), QStringLiteral("刷新频谱"));
    }
}

TEST_F(FreqDialog, WindowFilterAndThresholdSettingsComeBackInTheNextDialog) {
    chooseItem(child<QComboBox>("m_pCbxSlideWindowWidth"), 3);
    // The type goes first, because the two edge boxes can take typing only when the type shows
    // them. Type 4 shows both.
    chooseItem(child<QComboBox>("m_pCbxFilterType"), 4);
    typeValue(child<KVDoubleSpinBox>("m_pDsbxLowFreq"), QStringLiteral("0.05"));
    typeValue(child<KVDoubleSpinBox>("m_pDsbxHighFreq"), QStringLiteral("0.3"));
    typeValue(child<KVDoubleSpinBox>("m_pDsbxPeakThresh"), QStringLiteral("12.5"));
    typeValue(child<QDoubleSpinBox>("m_pSbxDisplayRange"), QStringLiteral("500"));
    toggle(child<QCheckBox>("m_pKbxAutoY"));
    // The old dialog has to be gone before the next is built, so that whatever it keeps at its end
    // is there to be read. openDialog alone would build the new one first.
    dialog.reset();

    openDialog();
    EXPECT_EQ(child<QComboBox>("m_pCbxSlideWindowWidth")->currentText(), QStringLiteral("2048"));
    EXPECT_EQ(child<QComboBox>("m_pCbxFilterType")->currentIndex(), 4);
    EXPECT_DOUBLE_EQ(child<KVDoubleSpinBox>("m_pDsbxLowFreq")->value(), 0.05);
    EXPECT_DOUBLE_EQ(child<KVDoubleSpinBox>("m_pDsbxHighFreq")->value(), 0.3);
    EXPECT_DOUBLE_EQ(child<KVDoubleSpinBox>("m_pDsbxPeakThresh")->value(), 12.5);
    EXPECT_TRUE(child<QLabel>("m_pLblLowFreq")->isVisible());
    EXPECT_TRUE(child<QLabel>("m_pLblHighFreq")->isVisible());
    // Not kept: they start from the form.
    EXPECT_EQ(child<QDoubleSpinBox>("m_pSbxDisplayRange")->value(), 10000.0);
    EXPECT_TRUE(child<QCheckBox>("m_pKbxAutoY")->isChecked());
    // The restored band-stop design is the one refresh uses.
    clickRefresh();
    EXPECT_TRUE(dialog->isRefreshing());
}

TEST_F(FreqDialog, RecordingWritesTimestampRawAndFilteredColumnsOfEveryBatch) {
    QDir folder(QDir::current().absoluteFilePath(QStringLiteral("records")));
    folder.removeRecursively();
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    auto* recorder = child<KVDataFileRecordWidget>("m_recordWidget");
    // The recorder looks up its folder under its own object name, so this entry sends its file to
    // the emptied folder, where exactly one file can then be expected.
    KVFilePathReserve::instance().folders[recorder->objectName()] = folder.absolutePath();

    chooseItem(child<QComboBox>("m_pCbxFilterType"), 1);
    typeValue(child<KVDoubleSpinBox>("m_pDsbxLowFreq"), QStringLiteral("0.1"));
    // Recording starts before the refresh, so the very first batch is in the file and row i
    // belongs to sample i.
    QTest::mouseClick(recorder->findChild<QToolButton*>(QStringLiteral("m_pBtnRecord")),
                      Qt::LeftButton);
    ASSERT_TRUE(recorder->isRecording());
    clickRefresh();
    ToneSignal signal(kRate, 1.0, {{30.0, 0.5}});
    ASSERT_TRUE(feed(*dialog, signal, 5, 100));
    const QVector<QCPGraphData> filtered = points("m_pCpltFilterData");
    QTest::mouseClick(recorder->findChild<QToolButton*>(QStringLiteral("m_pBtnRecord")),
                      Qt::LeftButton);
    ASSERT_FALSE(recorder->isRecording());
    // The recorder goes on stopping for a while after the click. Reading the file earlier could
    // miss its last rows.
    ASSERT_TRUE(waitUntil([&] { return !recorder->isStopping(); }, 15000));

    const QStringList files = folder.entryList({QStringLiteral("*.csv")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile file(folder.absoluteFilePath(files.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList rows = QString::fromLocal8Bit(file.readAll()).split('\n');
    // The column names first, then the rows.
    ASSERT_EQ(rows.takeFirst(), QStringLiteral("时间戳(us),原始值,滤波值"));
    // Drops the empty piece that split leaves behind the last line end, so that the count below is
    // of rows with data: 5 batches of 100.
    rows.removeAll(QString());
    ASSERT_EQ(rows.size(), 500);
    // A second signal with the same parameters starts again at sample 0. One batch of 500 gives
    // the same samples as five of 100, because batches continue the signal without a gap.
    ToneSignal expected(kRate, 1.0, {{30.0, 0.5}});
    QVector<double> values;
    QVector<double> timestamps;
    DataInfoNode info;
    expected.batch(500, values, timestamps, info);
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList fields = rows[i].split(',');
        ASSERT_NEAR(fields[0].toDouble(), timestamps[i], 1e-6) << i;
        ASSERT_NEAR(fields[1].toDouble(), values[i], 1e-6) << i;
        // The filtered column is held against the drawn curve, so file and plot have to agree.
        // Indexing by row works because all 500 points are below the display count of 10000.
        ASSERT_NEAR(fields[2].toDouble(), filtered[i].value, 1e-6) << i;
    }
    clickRefresh();
}

TEST_F(FreqDialog, BatchArrivingWhileTheLastOneIsDrawnIsRecordedButNotDrawn) {
    QDir folder(QDir::current().absoluteFilePath(QStringLiteral("records-busy")));
    folder.removeRecursively();
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    auto* recorder = child<KVDataFileRecordWidget>("m_recordWidget");
    KVFilePathReserve::instance().folders[recorder->objectName()] = folder.absolutePath();
    QTest::mouseClick(recorder->findChild<QToolButton*>(QStringLiteral("m_pBtnRecord")),
                      Qt::LeftButton);
    clickRefresh();

    // Two batches at once while this thread draws nothing: one waits a moment for its drawing,
    // the other finds it pending and returns without being drawn; neither waits for this
    // thread.
    ToneSignal signal(kRate, 0.0, {{25.0, 1.0}});
    QVector<double> values[2];
    QVector<double> timestamps[2];
    DataInfoNode info[2];
    signal.batch(100, values[0], timestamps[0], info[0]);
    signal.batch(100, values[1], timestamps[1], info[1]);
    std::atomic<int> returned{0};
    std::vector<std::thread> samplers;
    for (int i = 0; i < 2; ++i) {
        samplers.emplace_back([&, i] {
            dialog->receiveData(values[i], timestamps[i], info[i]);
            ++returned;
        });
    }
    // join blocks this thread, so its event loop cannot run and nothing gets drawn meanwhile. If
    // receiveData waited for a drawing without a limit, the test would hang here.
    for (std::thread& sampler : samplers) {
        sampler.join();
    }
    EXPECT_EQ(returned.load(), 2);
    EXPECT_TRUE(dialog->isDrawingPending());
    // Only now does the event loop run again and the one pending drawing take place. It leaves 100
    // points: one batch drawn, the other left out of the curve.
    EXPECT_TRUE(waitUntil([&] { return !dialog->isDrawingPending(); }, 20000));
    EXPECT_EQ(points("m_pCpltOriginData").size(), 100);

    QTest::mouseClick(recorder->findChild<QToolButton*>(QStringLiteral("m_pBtnRecord")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !recorder->isStopping(); }, 15000));
    const QStringList files = folder.entryList({QStringLiteral("*.csv")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile file(folder.absoluteFilePath(files.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList lines = QString::fromLocal8Bit(file.readAll()).split('\n');
    EXPECT_EQ(lines.takeFirst(), QStringLiteral("时间戳(us),原始值,滤波值"));
    int rows = 0;
    for (const QString& line : lines) {
        // A row of three columns has two commas, which also leaves out the empty piece at the end.
        // Only the number of rows is checked, since either thread may have been first.
        rows += line.count(',') == 2 ? 1 : 0;
    }
    EXPECT_EQ(rows, 200);
    clickRefresh();
}

TEST_F(FreqDialog, OddLengthTestInputPlacesBinsAtOneOverTTimesNMinusOne) {
    auto invokeTestEntry = [&] {
        // Called by name through Qt's meta-object system, so a slot that was renamed or removed
        // fails here when the test runs and not when it is built.
        ASSERT_TRUE(QMetaObject::invokeMethod(dialog.get(), "onCalcFreq"));
    };
    QDir().mkpath(QStringLiteral("Resources"));
    QFile::remove(QStringLiteral("Resources/org_data.txt"));
    invokeTestEntry();
    EXPECT_EQ(points("m_pCpltSpectrum").size(), 0) << "a missing test file shows nothing";

    QFile empty(QStringLiteral("Resources/org_data.txt"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    invokeTestEntry();
    EXPECT_EQ(points("m_pCpltSpectrum").size(), 0) << "an empty test file shows nothing";

    // 255 samples holding 10 whole periods of amplitude 2, read as sampled at 128 Hz.
    std::vector<double> x(255);
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Ten whole periods over the 255 samples put the tone exactly on bin 10 of a transform of
        // that length, so its amplitude of 2 shows without leakage.
        x[i] = 2.0 * std::sin(2.0 * std::numbers::pi * 10.0 * static_cast<double>(i) / 255.0);
    }
    ASSERT_TRUE(writeColumnsToTextFile({x, x}, "Resources/org_data.txt", fixedFormatter(12)));
    invokeTestEntry();
    const QVector<QCPGraphData> spectrum = points("m_pCpltSpectrum");
    // For an odd length the count is 255 / 2 + 1 = 128 with the division rounded down.
    ASSERT_EQ(spectrum.size(), 128);
    EXPECT_EQ(largestPoint(spectrum), 10);
    // The bins are spaced by 128 / 254 Hz, the rate divided by one less than the number of
    // samples, so bin 10 is at about 5.039 Hz. Dividing by 255 would give about 5.020 Hz and fail.
    EXPECT_NEAR(spectrum[10].key, 10 * 128.0 / 254.0, 1e-9);
    EXPECT_NEAR(spectrum[10].value, 2.0, 1e-6);
}

}  // namespace
