// The frequency-domain dialog fed from a simulated controller whose position 1 is a known sine:
// the values travel over UDP through the program's SDK instance and are handed to the dialog
// from a polling thread, the way the main window's single-device path does.

#include <gtest/gtest.h>

#include <QTableView>
#include <QToolButton>

#include <qcustomplot.h>

#include "AppSimulatorSession.h"
#include "FreqTestSupport.h"
#include "KVDoubleSpinBox.h"
#include "KVSharedConstants.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVProtocolImpl.h"

using namespace freqtest;

namespace {

// 1 ms sampling and a window of 256: bin 20 lies at 78.125 Hz, where the controller's
// position swings by 0.25 mm around its mean.
constexpr int kIntervalCode = 30;
constexpr double kToneHz = 78.125;
constexpr double kToneMm = 0.25;

// Polls the SDK for the device every 25 ms and hands position 1 with its timestamps to the
// dialog while it refreshes; counts what it handed over.
class PositionSampler {
  public:
    PositionSampler(ZRQVFreqDataDlg& dialog, int deviceId) : m_dialog(dialog), m_id(deviceId) {
        m_thread = std::thread([this] { run(); });
    }
    ~PositionSampler() { stop(); }
    void stop() {
        m_running = false;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    quint64 handed() const { return m_handed.load(); }
    double samplePeriod() const { return m_period.load(); }

  private:
    void run() {
        std::vector<ZRQV_DataNode> nodes(20000);
        quint64 index = 0;
        while (m_running) {
            int count = 0;
            sdkInstance()->TransferAllDataNode(m_id, nodes.data(), static_cast<int>(nodes.size()),
                                               &count);
            QVector<double> timestamps;
            QVector<double> positions;
            for (int i = 0; i < count; ++i) {
                if (nodes[i].channel == 0) {
                    timestamps.append(nodes[i].value);
                } else if (nodes[i].channel == 2) {
                    positions.append(nodes[i].value);
                }
            }
            DataInfoNode info = timeSpanOfColumn(timestamps);
            info.startIndex = index;
            index += static_cast<quint64>(std::max(timestamps.size(), positions.size()));
            if (!positions.isEmpty() && m_dialog.isRefreshing()) {
                m_period = info.samplePeriod;
                m_dialog.receiveData(positions, timestamps, info);
                m_handed += static_cast<quint64>(positions.size());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }

    ZRQVFreqDataDlg& m_dialog;
    int m_id;
    std::atomic<bool> m_running{true};
    std::atomic<quint64> m_handed{0};
    std::atomic<double> m_period{0};
    std::thread m_thread;
};

TEST(FreqDialogOnController, SpectrumShowsTheControllersPositionSine) {
    AppSimulatorSession& session = AppSimulatorSession::shared();
    AppSessionOptions options;
    zrqvsim::ControllerConfig config;
    config.samplingInterval = kIntervalCode;
    config.outputMask = 0x0005;  // timestamp and position 1
    config.settings.positionWaveHz = kToneHz;
    config.settings.positionWaveMm = kToneMm;
    options.configs = {config};
    std::string error;
    ASSERT_TRUE(session.start(options, &error)) << error;
    ASSERT_EQ(session.connect(0), ZRQV_SUCCESS);
    const int id = session.deviceId(0);

    ZRQVFreqDataDlg dialog;
    dialog.setSampleInterval(samplingIntervalUs(kIntervalCode) / 1000000.0);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    typeValue(dialog.findChild<KVDoubleSpinBox*>(QStringLiteral("m_pDsbxPeakThresh")),
              QStringLiteral("0.1"));
    QTest::mouseClick(dialog.findChild<QToolButton*>(QStringLiteral("m_pTbtnRefreshSpectrum")),
                      Qt::LeftButton);
    ASSERT_TRUE(dialog.isRefreshing());

    ASSERT_EQ(sdkInstance()->SetDataOutputOn(id), ZRQV_SUCCESS);
    PositionSampler sampler(dialog, id);
    QCPGraph* spectrum =
        dialog.findChild<QCustomPlot*>(QStringLiteral("m_pCpltSpectrum"))->graph(0);
    // Two windows' worth, so the spectrum comes from a window the stream filled completely.
    EXPECT_TRUE(
        waitUntil([&] { return sampler.handed() >= 512 && spectrum->dataCount() > 0; }, 30000))
        << sampler.handed() << " samples handed over";
    sampler.stop();
    sdkInstance()->SetDataOutputOff(id);

    EXPECT_DOUBLE_EQ(sampler.samplePeriod(), 0.001);
    ASSERT_EQ(spectrum->dataCount(), 129);
    const auto data = spectrum->data();
    int peak = 0;
    for (int i = 1; i < data->size(); ++i) {
        if ((data->constBegin() + i)->value > (data->constBegin() + peak)->value) {
            peak = i;
        }
    }
    EXPECT_EQ(peak, 20);
    EXPECT_NEAR((data->constBegin() + peak)->key, kToneHz, 1e-9);
    // Micrometre steps and a tabulated sine leave a little off the exact amplitude.
    EXPECT_NEAR((data->constBegin() + peak)->value, kToneMm, 0.002);
    EXPECT_EQ(data->constBegin()->value, 0.0) << "the mean position is left out";
    const auto* table = dialog.findChild<QTableView*>(QStringLiteral("m_pTblvSpectrumPeak"));
    EXPECT_NEAR(table->model()->index(0, 0).data().toDouble(), kToneHz, 0.01);
    EXPECT_TRUE(table->model()->index(0, 1).data().toString().isEmpty());

    QTest::mouseClick(dialog.findChild<QToolButton*>(QStringLiteral("m_pTbtnRefreshSpectrum")),
                      Qt::LeftButton);
    session.stop();
}

}  // namespace
