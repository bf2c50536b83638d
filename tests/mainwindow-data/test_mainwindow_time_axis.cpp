// The time axes of the device page's curve read true whatever the controller outputs: with its
// time stamp the labels are its times, without it (a controller's default outputs, as after a
// restart) the sample count times its sampling interval; never a row of equal labels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QComboBox>
#include <QTest>
#include <QToolButton>

#include "AppTestSupport.h"
#include "DataTestSupport.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVMainWindow.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVSingleDataSampleThrd.h"
#include "qcustomplot.h"

namespace {

constexpr int kWaitMs = 30000;
// Time stamp, sample number and position 1; the outputs a controller starts with lack the time
// stamp.
constexpr std::uint16_t kWithTimeStamp = 0x0007;
constexpr std::uint16_t kDefaultOutputs = 0x0006;

// Why the labels do not read as increasing numbers, or empty when they do.
QString labelFault(const AxisLabels& labels) {
    if (labels.texts.size() < 3) {
        return QStringLiteral("fewer than three labels: ") + labels.texts.join(QLatin1Char(' '));
    }
    double previous = 0.0;
    for (int i = 0; i < labels.texts.size(); ++i) {
        bool number = false;
        const double value = labels.texts[i].toDouble(&number);
        if (!number) {
            return QStringLiteral("not a number: ") + labels.texts[i];
        }
        if (i > 0 && !(value > previous)) {
            return QStringLiteral("not increasing: ") + labels.texts.join(QLatin1Char(' '));
        }
        previous = value;
    }
    return {};
}

class MainWindowTimeAxis : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Both stream every 1 ms (code 30).
        ASSERT_TRUE(
            dataSession({controllerConfig(kWithTimeStamp), controllerConfig(kWithTimeStamp)})
                .running());
    }
    void SetUp() override { resetProgramFiles(Heartbeat::Off); }

    // Samples the current controller on the device page until its curve's axis shows at least
    // three labels past `fromKey`, and returns them; sampling stops again.
    static AxisLabels sampleAndRead(MainWindowDriver& driver, double fromKey = 0.0) {
        ZRQVMainWindow* window = driver.window();
        QCustomPlot* plot = widgetOf<QCustomPlot>(window, "m_pCpltData");
        auto* sample = widgetOf<QToolButton>(window, "m_pTbtnDataSample");
        QTest::mouseClick(sample, Qt::LeftButton);
        AxisLabels labels;
        const bool shown = waitUntil(
            [&] {
                labels = shownLabels(plot);
                return labels.keys.size() >= 3 && labels.keys.first() > fromKey;
            },
            kWaitMs);
        QTest::mouseClick(sample, Qt::LeftButton);
        EXPECT_TRUE(window->findChild<ZRQVSingleDataSampleThrd*>()->waitUntilStopped(kWaitMs));
        EXPECT_TRUE(shown) << labels.texts.join(QLatin1Char(' ')).toStdString();
        return labels;
    }
};

TEST_F(MainWindowTimeAxis, LabelsDifferAndIncreaseWithAndWithoutTheTimeStampAndAfterARestart) {
    MainWindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1, 2}));
    ZRQVMainWindow* window = driver.window();
    widgetOf<QComboBox>(window, "m_pCbxDataType")->setCurrentIndex(1);  // position 1
    QCustomPlot* plot = widgetOf<QCustomPlot>(window, "m_pCpltData");
    const double interval = 0.001;  // code 30

    struct Case {
        const char* what;
        int deviceId;
        std::uint16_t outputs;
        bool restart;
    };
    const Case cases[] = {
        {"time stamp on", 1, kWithTimeStamp, false},
        {"time stamp off", 2, kDefaultOutputs, false},
        {"time stamp on again", 2, kWithTimeStamp, false},
        {"after a restart", 1, kWithTimeStamp, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        driver.selectDevice(c.deviceId);
        ASSERT_EQ(sdkInstance()->SetOutputDataSelection(c.deviceId, c.outputs), ZRQV_SUCCESS);
        if (c.restart) {
            // The controller comes back with the outputs it last stored, unlinked; the window's
            // next start links it again as far as the program does.
            dataSession().controller(static_cast<std::size_t>(c.deviceId - 1)).restart();
        }
        const AxisLabels labels = sampleAndRead(driver);
        const QString fault = labelFault(labels);
        EXPECT_TRUE(fault.isEmpty()) << fault.toStdString();
        if (!c.restart && labels.keys.size() >= 2) {
            // Times in seconds, one sampling interval a key apart: with the time stamp the
            // controller's clock, without it the sample count; each label rounded to the decimals
            // it shows.
            const double keysApart = labels.keys[1] - labels.keys[0];
            const int decimals =
                std::max(0, int(labels.texts[1].size()) -
                                int(labels.texts[1].indexOf(QLatin1Char('.'))) - 1);
            const double rounding =
                labels.texts[1].contains(QLatin1Char('.')) ? std::pow(10.0, -decimals) : 1.0;
            EXPECT_NEAR(labels.texts[1].toDouble() - labels.texts[0].toDouble(),
                        keysApart * interval, rounding + 1e-6)
                << labels.texts.join(QLatin1Char(' ')).toStdString();
        }
        EXPECT_TRUE(plot->xAxis->label().isEmpty()) << plot->xAxis->label().toStdString();
    }
}

TEST_F(MainWindowTimeAxis, ScreensOfTheCurveWithoutTheTimeStampInEveryLanguage) {
    const QSize sizes[] = {{1366, 768}, {1920, 1080}};
    for (const Language language : AppLanguage::all()) {
        // A language takes effect at the program's next start: the window opens in it.
        ASSERT_TRUE(AppLanguage::set(language));
        MainWindowDriver driver;
        ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1, 2}));
        ZRQVMainWindow* window = driver.window();
        widgetOf<QComboBox>(window, "m_pCbxDataType")->setCurrentIndex(1);  // position 1
        QCustomPlot* plot = widgetOf<QCustomPlot>(window, "m_pCpltData");
        driver.selectDevice(2);
        ASSERT_EQ(sdkInstance()->SetOutputDataSelection(2, kDefaultOutputs), ZRQV_SUCCESS);
        for (const QSize& size : sizes) {
            SCOPED_TRACE(QStringLiteral("%1 %2x%3")
                             .arg(AppLanguage::suffix(language))
                             .arg(size.width())
                             .arg(size.height())
                             .toStdString());
            window->resize(size);
            QTest::mouseClick(widgetOf<QToolButton>(window, "m_pTbtnClearDisplay"), Qt::LeftButton);
            processEventsFor(50);
            const QString name = QStringLiteral("time_axis_%1_%2x%3")
                                     .arg(AppLanguage::suffix(language))
                                     .arg(size.width())
                                     .arg(size.height());
            EXPECT_FALSE(saveScreenshot(window, name + QStringLiteral("_empty")).isEmpty());
            const AxisLabels labels = sampleAndRead(driver);
            EXPECT_TRUE(labelFault(labels).isEmpty()) << labelFault(labels).toStdString();
            EXPECT_TRUE(touchingTickLabels(plot->xAxis).isEmpty())
                << touchingTickLabels(plot->xAxis).toStdString();
            EXPECT_FALSE(saveScreenshot(window, name + QStringLiteral("_filled")).isEmpty());
        }
    }
    ASSERT_TRUE(AppLanguage::set(Language::Chinese));
}

}  // namespace
