// The MATH page reads what its formula says: for every pair of signs with a non-zero offset, in
// SYNC measuring (probe 1, the SYNC slave, combines its own position and probe 2's, sent over
// the SYNC port) and in separate measuring (the window combines the two probes' positions), the
// MATH box equals offset ± probe 1 ± probe 2 applied to the two probe boxes of the same sample.
// The pairing is the operator's: the pairing dialog sets the SYNC port up. Also the page paired
// in SYNC measuring as pictures in Chinese, English and Japanese.

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

#include "ActionsTestSupport.h"
#include "AppTestSupport.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVProtocolImpl.h"

namespace {

// Timestamp, positions 1 and 2 and thickness; position 1 follows each controller's own wave, so
// every sample differs.
constexpr std::uint16_t kMask = 0x001D;
constexpr std::int32_t kSlopeOne = 0x00100000;
constexpr double kOffset = 0.25;
constexpr int kSyncPortSlave = 2;
constexpr int kSyncPortHost = 3;

struct Shown {
    double probe1 = 0;
    double probe2 = 0;
    double math = 0;
};

class MathFormulaTable : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        actionsSession({steadyController(kMask, 30), steadyController(kMask, 30)}, 2);
    }

    void SetUp() override {
        resetProgramFiles(Heartbeat::Off);
        for (int i = 0; i < 2; ++i) {
            zrqvsim::SimController& controller = session().controller(i);
            controller.clearFaults();
            controller.updateRecord([](zrqvsim::ControllerRecord& record) {
                record.outputMask = kMask;
                record.samplingInterval = 30;
                record.maps[2] = {kSlopeOne, 0};
                record.mathSign1 = 0;
                record.mathSign2 = 0;
                record.syncPortMode = 0;
                record.syncSlaveChoice = 0;
            });
            zrqvsim::ControllerSettings settings = controller.settings();
            settings.heldPositionMm.reset();
            controller.setSettings(settings);
        }
        driver = std::make_unique<MainWindowDriver>(MainWindowDriver::MessageBoxes::LeftToTheTest);
        driver->connectDevices({1, 2});
        driver->selectDevice(1);
        for (int id : {1, 2}) {
            if (session().controller(id - 1).streaming()) {
                sdkInstance()->SetDataOutputOff(id);
            }
        }
    }

    void TearDown() override {
        driver.reset();
        for (int i = 0; i < 2; ++i) {
            session().controller(i).updateRecord([](zrqvsim::ControllerRecord& record) {
                record.syncPortMode = 0;
                record.syncSlaveChoice = 0;
            });
        }
    }

    static AppSimulatorSession& session() { return actionsSession(); }
    template <typename T = QWidget>
    T* widget(const char* name) const {
        return driver->widget<T>(name);
    }

    // As an operator pairing two controllers: in SYNC measuring the dialog sets the SYNC port up
    // and picks the output data itself.
    void enterMathPage(bool sync) {
        ASSERT_NO_FATAL_FAILURE(driver->enterMathPage(
            1, 2, sync ? MathMeasuring::SyncSetUpByDialog : MathMeasuring::Apart));
        if (sync) {
            EXPECT_EQ(session().controller(0).record().syncPortMode, kSyncPortSlave);
            EXPECT_EQ(session().controller(1).record().syncPortMode, kSyncPortHost);
        }
    }

    // The formula the page shows, applied to the probe boxes.
    double formula(const Shown& shown) const {
        const double sign1 = widget<QComboBox>("m_pCbxMathSign1")->currentIndex() == 1 ? -1 : 1;
        const double sign2 = widget<QComboBox>("m_pCbxMathSign2")->currentIndex() == 1 ? -1 : 1;
        return widget<QDoubleSpinBox>("m_pDsbxThicknessOffset")->value() + sign1 * shown.probe1 +
               sign2 * shown.probe2;
    }

    // Each box shows its value rounded to its decimals: three roundings at most.
    double tolerance() const {
        return 2.0 * std::pow(10.0, -widget<QDoubleSpinBox>("m_pSbxRealTimeDataMath")->decimals());
    }

    // The three boxes each time the MATH box changes (it is written last of the three, from the
    // same sample as the probe boxes).
    void watchBoxes() {
        auto* math = widget<QDoubleSpinBox>("m_pSbxRealTimeDataMath");
        QObject::connect(math, qOverload<double>(&QDoubleSpinBox::valueChanged), math, [this] {
            shown.push_back({widget<QDoubleSpinBox>("m_pSbxRealTimeDataPrime")->value(),
                             widget<QDoubleSpinBox>("m_pSbxRealTimeDataMinor")->value(),
                             widget<QDoubleSpinBox>("m_pSbxRealTimeDataMath")->value()});
        });
    }

    // Types a value into a spin box and commits it with Return.
    static void typeValue(QAbstractSpinBox* box, const QString& text) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }

    std::unique_ptr<MainWindowDriver> driver;
    std::vector<Shown> shown;
};

TEST_F(MathFormulaTable, TheMathBoxIsTheShownFormulaOfTheProbeBoxesForEverySignPair) {
    const struct Pair {
        int sign1;
        int sign2;
    } pairs[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (const bool sync : {true, false}) {
        SCOPED_TRACE(sync ? "SYNC measuring" : "separate measuring");
        enterMathPage(sync);
        watchBoxes();
        typeValue(widget<QDoubleSpinBox>("m_pDsbxThicknessOffset"),
                  QString::number(kOffset, 'f', 2));
        ASSERT_TRUE(waitUntil(
            [] { return session().controller(0).record().maps[2].offset == 250000; }, 15000));
        auto* sample = widget<QToolButton>("m_pTbtnDataSample");
        QTest::mouseClick(sample, Qt::LeftButton);

        for (const Pair& pair : pairs) {
            SCOPED_TRACE(testing::Message() << "signs " << pair.sign1 << pair.sign2);
            for (const auto& [name, row] : {std::pair{"m_pCbxMathSign1", pair.sign1},
                                            std::pair{"m_pCbxMathSign2", pair.sign2}}) {
                auto* combo = widget<QComboBox>(name);
                if (combo->currentIndex() != row) {
                    chooseRow(combo, row);
                }
                ASSERT_EQ(combo->currentIndex(), row);
            }
            // Probe 1 holds what the page shows.
            ASSERT_TRUE(waitUntil(
                [&] {
                    const zrqvsim::ControllerRecord record = session().controller(0).record();
                    return record.mathSign1 == pair.sign1 && record.mathSign2 == pair.sign2;
                },
                15000));

            // Samples taken before the change may still be on their way; from the first sample
            // that reads the new formula on, every one does.
            shown.clear();
            std::size_t first = 0;
            const bool settled = waitUntil(
                [&] {
                    for (; first < shown.size(); ++first) {
                        if (std::abs(shown[first].math - formula(shown[first])) <= tolerance()) {
                            return true;
                        }
                    }
                    return false;
                },
                15000);
            ASSERT_TRUE(settled) << "never read the formula; last: "
                                 << (shown.empty() ? std::string("nothing shown")
                                                   : std::to_string(shown.back().probe1) + " " +
                                                         std::to_string(shown.back().probe2) + " " +
                                                         std::to_string(shown.back().math));
            ASSERT_TRUE(waitUntil([&] { return shown.size() >= first + 6; }, 15000));
            for (std::size_t i = first; i < shown.size(); ++i) {
                EXPECT_NEAR(shown[i].math, formula(shown[i]), tolerance())
                    << "probe 1 " << shown[i].probe1 << ", probe 2 " << shown[i].probe2;
            }
            // Different samples, not one sample shown again.
            EXPECT_NE(shown[first].probe1, shown.back().probe1);
        }

        QTest::mouseClick(sample, Qt::LeftButton);
        QTest::mouseClick(widget<QPushButton>("m_pBtnToMathWidget"), Qt::LeftButton);
        ASSERT_EQ(widget<QStackedWidget>("m_pStkWdGraph")->currentIndex(), 0);
        QObject::disconnect(widget<QDoubleSpinBox>("m_pSbxRealTimeDataMath"), nullptr, nullptr,
                            nullptr);
        shown.clear();
    }
}

class LanguageGuard {
  public:
    ~LanguageGuard() { AppLanguage::set(Language::Chinese); }
};

TEST_F(MathFormulaTable, PageInSyncMeasuringInEveryLanguage) {
    LanguageGuard guard;
    for (Language language : AppLanguage::all()) {
        SCOPED_TRACE(AppLanguage::suffix(language).toStdString());
        ASSERT_TRUE(AppLanguage::set(language));
        if (!driver) {
            SetUp();
        }
        driver->window()->resize(1600, 1000);
        enterMathPage(true);
        typeValue(widget<QDoubleSpinBox>("m_pDsbxThicknessOffset"), QStringLiteral("0.25"));
        chooseRow(widget<QComboBox>("m_pCbxMathSign1"), 1);
        watchBoxes();
        QTest::mouseClick(widget<QToolButton>("m_pTbtnDataSample"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil(
            [&] {
                return !shown.empty() &&
                       std::abs(shown.back().math - formula(shown.back())) <= tolerance() &&
                       shown.size() >= 20;
            },
            15000));
        QTest::mouseClick(widget<QToolButton>("m_pTbtnDataSample"), Qt::LeftButton);
        processEventsFor(200);
        EXPECT_FALSE(
            saveScreenshot(driver->window(),
                           QStringLiteral("math_page_sync_%1").arg(AppLanguage::suffix(language)))
                .isEmpty());
        TearDown();
        shown.clear();
    }
}

}  // namespace
