// The main window's form as the set-up builds it, before any run-time set-up: every widget the
// other parts of the window reach by name exists with its class, and the entry fields carry
// their ranges, decimals, start values and items.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QMainWindow>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTranslator>

#include <memory>

#include "AppTestSupport.h"
#include "ui_ZRQVMainWindow.h"

namespace {

// The objects of that name that the window's form made; the panels and record widgets in it
// have forms of their own.
QList<QObject*> formObjectsIn(QObject* root, const QString& name) {
    // Walks the object tree depth first and gathers matches in the order it meets them. The root's
    // own name is not compared, which is why the first test checks the window's name by itself.
    QList<QObject*> found;
    for (QObject* child : root->children()) {
        // The name is compared before the class test below, so a device panel or record widget can
        // itself be found by name, as m_deviceWidget1 is. Only its inside is skipped.
        if (child->objectName() == name) {
            found.append(child);
        }
        // inherits() compares class names as text and also accepts subclasses, so this walk needs
        // neither widget's header. Descending into these widgets would count a name that one of
        // them shares with the window's form more than once and break the count of one.
        if (!child->inherits("ZRQVDeviceWidget") && !child->inherits("KVDataFileRecordWidget")) {
            found += formObjectsIn(child, name);
        }
    }
    return found;
}

// GoogleTest builds a new fixture for each test, so a value set or a text changed on the form in
// one test does not reach the next. Nothing runs after setupUi, so the tests see the form's own
// start state.
class MainWindowForm : public ::testing::Test {
  protected:
    void SetUp() override { form.setupUi(&window); }

    // Returns every match within the form, so a caller can tell a missing name (0) from a doubled
    // one (2). Use find() where a single typed pointer is enough.
    QList<QObject*> formObjects(const char* name) {
        return formObjectsIn(&window, QString::fromLatin1(name));
    }

    // Searches all descendants, including those inside the device panels and record widgets, and
    // returns the first match or nullptr. A subclass of T also matches: find<QSpinBox> reaches the
    // fields whose class is KVSpinBox. It therefore cannot prove an exact class; the first test
    // does that through className().
    template <typename T = QObject>
    T* find(const char* name) {
        return window.findChild<T*>(QString::fromLatin1(name));
    }

    // The window owns the widgets that setupUi creates, and the form keeps only plain pointers to
    // them. Those pointers are valid from SetUp until the window is destroyed with the fixture.
    QMainWindow window;
    Ui::ZRQVMainWindowClass form;
};

// One expected class with the object names that must have it. className is compared as text with
// the name in the object's meta-object, so it has to be spelled exactly as the class is declared,
// and a base class name does not pass.
struct NamedClass {
    const char* className;
    std::vector<const char*> names;
};

// Code acting by name prefix meets these classes; the exceptions to the prefixes are listed in
// their classes on purpose (m_pSbxSampleMode, m_pSbtnStatisticReset*, m_pBtnRefreshDevice ...).
const std::vector<NamedClass> kNamedWidgets = {
    {"QToolButton",
     {"m_pTbtnCommSelect", "m_AAdminSetting", "m_AAbout", "m_pBtnRefreshDevice",
      "m_pTbtnBackMeasureFrame", "m_pTbtnSetAllDeviceParam", "m_pTbtnGetAllDeviceParam",
      "m_pTbtnDataSample", "m_pTbtnDatastatistics", "m_pTbtnClearDisplay", "m_pTbtnSaveImage",
      "m_pBtnPrecision", "m_pTbtnEnterSpectrumFrame", "m_pTbtnNewSubWindow", "m_pTbtnDefaultLayout",
      "m_pBtnDataAcq", "m_pTbtnRefreshFrame", "m_pTbtnDarkCalibration"}},
    {"QPushButton",
     {"m_pBtnToMathWidget", "m_pBtnChangeLanguage", "m_pBtnCheckFactorySetting",
      "m_pBtnSetExposureSetting", "m_pBtnSetPeakSelectWindow", "m_pBtnSetInalidDataHoldSetting",
      "m_pBtnResetZeroDist", "m_pBtnResetZeroThickness", "m_pSbtnStatisticResetCH1",
      "m_pSbtnStatisticResetCH2", "m_pBtnResetSamplingNumber", "m_pBtnResetTimeStamp",
      "m_pBtnSelectData", "m_pBtnBigNum", "m_pBtnMathConfig", "m_pBtnOpenFreqDataDlg",
      "m_pBtnOpenWarningInfoDlg", "m_pBtnMathCalibration"}},
    {"QCheckBox",
     {"m_pKbxPrintSendFrame", "m_pKbxPrintRetnFrame", "m_pKbxCheckFirmwareVersion", "m_pKbxAutoY",
      "m_pKbxKeepSubWindowDataSource", "m_pKbxPeakSaturate", "m_pKbxPeakNumUnexpected",
      "m_pKbxSharpness", "m_pKbxPeakThresh", "m_pKbxFrameAutoY", "m_pKbxFrameAutoX",
      "m_pKbxRangePixel"}},
    {"KVSpinBox",
     {"m_pSbxXStart", "m_pSbxXNum", "m_pSbxPeak1", "m_pSbxPeak2", "m_pSbxDetectionWindow1Start",
      "m_pSbxDetectionWindow1End", "m_pSbxDetectionWindow2Start", "m_pSbxDetectionWindow2End",
      "m_pSbxInvalidDataHoldPoints"}},
    {"KVDoubleSpinBox",
     {"m_pSbxAutoExposureTarget", "m_pSbxManualExpTime", "m_pSbxManualIntensity",
      "m_pSbxAutoExpTimeUpper", "m_pSbxAutoIntensityUpper", "m_pSbxAutoIntensityLower",
      "m_pSbxExpectedPeakNum", "m_pSbxPeakHeight", "m_pSbxPeakSharpness", "m_pSbxPeakMinSpace",
      "m_pSbxMapSlope", "m_pSbxMapOffset", "m_pSbxThickSlope", "m_pSbxThickOffset",
      "m_pSbxTempComp", "m_pSbxSampleNum", "m_pDsbxROIStart", "m_pDsbxROIEnd",
      "m_pDsbxThicknessOffset"}},
    {"QDoubleSpinBox",
     {"m_pSbxDisplayRange",
      "m_pDsbxWindowExpand",
      "m_pDsbxWGEThresh",
      "m_pDsbxWGESigma",
      "m_pDsbxWGEMu",
      "m_pDsbxWGEAmp",
      "m_pDsbxGaugeBlockThickness",
      "m_pSbxTimeStamp",
      "m_pSbxSampleNum2",
      "m_pSbxDist1",
      "m_pSbxDist2",
      "m_pSbxThickness",
      "m_pSbxStatistic1",
      "m_pSbxComparer1",
      "m_pSbxPeak1Area",
      "m_pSbxPeak2Area",
      "m_pSbxIntensity",
      "m_pSbxExpTime",
      "m_pSbxTemp",
      "m_pSbxStatistic2",
      "m_pSbxComparer2",
      "m_pSbxRealTimeDataPrime",
      "m_pSbxRealTimeDataMinor",
      "m_pSbxRealTimeDataMath"}},
    {"KVComboBox",
     {"m_pCbxXSub", "m_pCbxExpAutoSwitch", "m_pCbxPeakSelectionMode", "m_pCbxSamplingInterval",
      "m_pCbxMedianFilterWidth", "m_pCbxFreqFilter", "m_pCbxCutoffFreq",
      "m_pCbxMoveMeanFilterWidth", "m_pCbxStatisticSrcCH1", "m_pCbxStatisticTypeCH1",
      "m_pCbxStatisticSrcCH2", "m_pCbxStatisticTypeCH2", "m_pSbxSampleMode", "m_pCbxDataType",
      "m_pCbxMathSign1", "m_pCbxMathSign2"}},
    {"QComboBox", {"m_pCbxDeviceGroup", "m_pCbxXAxisType", "m_pCbxMeasureMethod"}},
    {"SwitchButton",
     {"m_pSbtnLightSourceState", "m_pSbtnLaserDecayState", "m_pSbtnDistZeroSwitch",
      "m_pSbtnThickZeroSwitch", "m_pSbtnStatisticEnableCH1", "m_pSbtnStatisticEnableCH2",
      "m_pSbtnAntiInterference"}},
    {"KVDoubleIndicatorSlider", {"m_pDiswROIRange"}},
    {"QCustomPlot",
     {"m_pCpltFrame", "m_pCpltData", "m_pCpltPrimeData", "m_pCpltMinorData", "m_pCpltMathData"}},
    {"QRadioButton", {"m_pRbtnPixelOrigin", "m_pRbtnPixelCalib", "m_pRbtnPixelSharp"}},
    {"QStackedWidget", {"m_pStkWdMain", "m_pStkWdGraph"}},
    {"QTabWidget", {"m_pTwFrame", "m_pTwMeasure"}},
    {"QPlainTextEdit", {"m_ptxtLog", "m_ptxtLogMulti"}},
    {"QMdiArea", {"m_pMdiAreaMeasure"}},
    {"QFrame", {"frame", "m_pFrmDeviceInfo", "frame_3", "line_2", "m_pLine01"}},
    {"QSplitter", {"splitter", "splitter_2"}},
    {"QScrollArea",
     {"scrollArea", "scrollArea_2", "scrollArea_3", "scrollArea_4", "scrollArea_5", "scrollArea_6",
      "scrollArea_7"}},
    {"QGroupBox",
     {"groupBox",
      "groupBox_2",
      "groupBox_8",
      "groupBox_11",
      "groupBox_4",
      "m_pGbxPeakNumSelect",
      "m_pGbxPeakWindowSelect",
      "groupBox_13",
      "groupBox_16",
      "groupBox_14",
      "groupBox_15",
      "groupBox_10",
      "groupBox_17",
      "groupBox_18",
      "m_pGbxTemperature",
      "groupBox_19",
      "groupBox_3",
      "groupBox_5",
      "groupBox_22",
      "m_pGbxSampleNumMode",
      "groupBox_9",
      "groupBox_23",
      "groupBox_24",
      "m_pGbxMathFormulaCalibration",
      "m_pGbxMathMethod",
      "groupBox_12",
      "groupBox_20",
      "groupBox_21"}},
    {"QWidget",
     {"centralwidget", "m_pStkWdSpectrumPage", "m_pStkWdMeasurePage", "page", "page_2", "widget_2",
      "widget_3", "widget_4", "widget_5", "m_pWdgtThicknessOffset"}},
    {"ZRQVDeviceWidget",
     {"m_deviceWidget1", "m_deviceWidget2", "m_deviceWidget3", "m_deviceWidget4", "m_deviceWidget5",
      "m_deviceWidget6", "m_deviceWidget7", "m_deviceWidget8"}},
    {"KVDataFileRecordWidget", {"m_recordWidgetSingle", "m_recordWidgetMulti"}},
    {"QStatusBar", {"statusbar"}},
    {"QAction", {"m_pTbtnDeleteAllSubWindows"}},
    {"QHBoxLayout", {"m_pHLayout01"}},
    {"QLabel",
     {"label_2",
      "label_113",
      "label_116",
      "label_120",
      "label_111",
      "label_106",
      "m_pLblLaserDecayState",
      "label_195",
      "m_pLblManualExpTime",
      "m_pLblManualIntensity",
      "m_pLblAutoExpTimeUpper",
      "m_pLblAutoIntensityUpper",
      "m_pLblAutoIntensityLower",
      "label_68",
      "label_74",
      "label_7",
      "label_8",
      "label_9",
      "label_10",
      "label_11",
      "label_12",
      "label_70",
      "label_71",
      "label_72",
      "label_95",
      "label_181",
      "label_182",
      "label_183",
      "label_184",
      "label_54",
      "label_43",
      "label_46",
      "label_50",
      "label_48",
      "m_pLblThickOffset",
      "label_51",
      "label_47",
      "label_190",
      "label_188",
      "label_189",
      "label_13",
      "label_5",
      "label_6",
      "label_91",
      "label_92",
      "m_pLblXAxisType",
      "label_114",
      "label_115",
      "m_pLblCurrentDetectedPeakNum",
      "m_pLblWindowWidth",
      "m_pLblThreshold",
      "m_pLblSigma",
      "m_pLblMu",
      "m_pLblAmp",
      "label",
      "m_pLblTimeStamp",
      "m_pLblSampleNum",
      "m_pLblDist1",
      "m_pLblDist2",
      "m_pLblThickness",
      "m_pLblStatistic1",
      "m_pLblComparer",
      "m_pLblPeak1Area",
      "m_pLblPeak2Area",
      "m_pLblIntensity",
      "m_pLblExpTime",
      "m_pLblTemp",
      "m_pLblStatistic2",
      "m_pLblWarning",
      "label_3",
      "label_14",
      "label_15",
      "m_pLblMathResult_2",
      "m_pLblSensor2_2",
      "m_pLblChannel1Math_4",
      "m_pLblSensor2",
      "m_pLblChannel1Math_5",
      "m_pLblAntiInterference",
      "m_pLblRealTimeDataPrime",
      "m_pLblRealTimeDataMinor",
      "m_pLblRealTimeDataMath",
      "m_pLblCounter_2"}},
};

// Takes the table name by name. A widget that is renamed, removed or given another class in the
// form needs the same change in kNamedWidgets.
TEST_F(MainWindowForm, EveryNamedObjectExistsOnceWithItsClass) {
    EXPECT_EQ(window.objectName(), QStringLiteral("ZRQVMainWindowClass"));
    for (const NamedClass& entry : kNamedWidgets) {
        for (const char* name : entry.names) {
            // The assertion on the count has to come before found.front(), which must not be
            // called on an empty list. It ends the whole test at the first missing or doubled
            // name, while a wrong class further down is reported and the loop goes on.
            const QList<QObject*> found = formObjects(name);
            ASSERT_EQ(found.size(), 1) << name;
            // The exact class: a plain QDoubleSpinBox readout must not be a validated entry
            // field, and a combo box named like a spin box must still be a combo box.
            EXPECT_STREQ(found.front()->metaObject()->className(), entry.className) << name;
        }
    }
}

// Page and tab numbers are plain positions in the form. Inserting or moving a page or tab shifts
// the numbers after it, and code that switches by number would then show a different one.
TEST_F(MainWindowForm, PagesTabsAndPanelsStandInTheOrderTheCodeIndexesThem) {
    EXPECT_EQ(form.m_pStkWdMain->widget(0), form.m_pStkWdSpectrumPage);
    EXPECT_EQ(form.m_pStkWdMain->widget(1), form.m_pStkWdMeasurePage);
    // These two pages are looked up by object name, so the check ties the position to the name and
    // does not depend on a form member for the page.
    EXPECT_EQ(form.m_pStkWdGraph->widget(0), find<QWidget>("page"));
    EXPECT_EQ(form.m_pStkWdGraph->widget(1), find<QWidget>("page_2"));
    // After the set-up: the device page, the first tab of the image settings, the data-correction
    // tab of the measurement settings and the spectrum/live-data graph page.
    EXPECT_EQ(form.m_pStkWdMain->currentIndex(), 0);
    EXPECT_EQ(form.m_pTwFrame->currentIndex(), 0);
    EXPECT_EQ(form.m_pTwMeasure->currentIndex(), 1);
    EXPECT_EQ(form.m_pStkWdGraph->currentIndex(), 0);

    // The tab texts are the Chinese source texts, so this comparison holds only while no English
    // catalogue is in effect. Their order in the lists is the expected tab order.
    const QStringList frameTabs = {QStringLiteral("图像采集"), QStringLiteral("曝光"),
                                   QStringLiteral("峰设置")};
    const QStringList measureTabs = {QStringLiteral("采集设置"), QStringLiteral("数据修正"),
                                     QStringLiteral("统计"), QStringLiteral("时域抽样")};
    // The counts are asserted first because the loops run over the expected lists: a fourth image
    // tab or a fifth measurement tab would otherwise pass unnoticed.
    ASSERT_EQ(form.m_pTwFrame->count(), frameTabs.size());
    ASSERT_EQ(form.m_pTwMeasure->count(), measureTabs.size());
    for (int i = 0; i < frameTabs.size(); ++i) {
        EXPECT_EQ(form.m_pTwFrame->tabText(i), frameTabs[i]);
    }
    for (int i = 0; i < measureTabs.size(); ++i) {
        EXPECT_EQ(form.m_pTwMeasure->tabText(i), measureTabs[i]);
    }
    // Ties the last tab of each widget to its page object as well as its title: index 2 of three
    // tabs, and index 3 of four.
    EXPECT_EQ(form.m_pTwFrame->widget(2), find<QWidget>("tab_7"));
    EXPECT_EQ(form.m_pTwMeasure->widget(3), find<QWidget>("tab_11"));

    // The device strip: the search button, then the eight panels 1 to 8 from the left. The
    // button stands beside the panels' scroll area, so it stays in sight when they scroll.
    EXPECT_FALSE(form.m_pScrollDeviceInfo->isAncestorOf(form.m_pBtnRefreshDevice));
    EXPECT_EQ(form.m_pBtnRefreshDevice->parentWidget(), form.m_pScrollDeviceInfo->parentWidget());
    // The order is read from the layout and not from the child list, since the layout decides
    // where the panels stand.
    QLayout* strip = form.m_pFrmDeviceInfo->layout();
    ASSERT_NE(strip, nullptr);
    for (int i = 1; i <= 8; ++i) {
        // Panel numbers start at 1 and layout positions at 0: i = 1 reads item 0 and expects
        // m_deviceWidget1, and i = 8 reads item 7 and expects m_deviceWidget8. Nothing may stand
        // before or between the panels in this layout, not even a spacer.
        EXPECT_EQ(strip->itemAt(i - 1)->widget()->objectName(),
                  QStringLiteral("m_deviceWidget%1").arg(i));
    }

    // The tall button at the right edge spans the four rows of the device page.
    auto* grid = qobject_cast<QGridLayout*>(form.m_pStkWdSpectrumPage->layout());
    ASSERT_NE(grid, nullptr);
    // The start values cannot pass the checks below. If the button is not in this grid, indexOf
    // gives -1 and getItemPosition leaves the variables untouched, so row stays -1 and rowSpan
    // stays 0.
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(form.m_pTbtnBackMeasureFrame), &row, &column, &rowSpan,
                          &columnSpan);
    // Row 0 with a span of 4 covers rows 0 to 3, in the third column. columnSpan is there because
    // the call needs it, and it is not checked.
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 2);
    EXPECT_EQ(rowSpan, 4);

    // The action belongs to the window itself and not to a page or panel inside it.
    EXPECT_EQ(form.m_pTbtnDeleteAllSubWindows->parent(), &window);
    EXPECT_EQ(form.m_pTbtnDeleteAllSubWindows->text(), QStringLiteral("删除窗口"));
}

// One row serves both kinds of spin box. A double holds every int exactly, so the integer limits
// lose nothing by being stored this way, and a negative number of decimals is free to mark the
// integer fields because no real field can have one.
struct SpinField {
    const char* name;
    double minimum;
    double maximum;
    int decimals;  // -1: an integer spin box
    double value;
};

// The table takes a selection of the form's number fields. A field that is not listed here is
// still checked for its name and class by the first test, but not for its limits.
TEST_F(MainWindowForm, EntryFieldsCarryTheirRangesDecimalsAndStartValues) {
    // Both powers of two are exact as doubles. The largest 64-bit integer, 2^63 - 1, is not: it
    // rounds up to 2^63, so the constant is written as the value a double can really hold.
    const double twoTo63 = 9223372036854775808.0;
    const double twoTo31 = 2147483648.0;
    // A Qt spin box starts at 0 and is pulled into its range, so a field with a minimum above 0
    // normally starts at that minimum, as m_pSbxXNum does at 100. Three rows expect a start value
    // of their own: m_pSbxPeak2 at 2, m_pSbxDisplayRange at 10000 and m_pDsbxWGEThresh at 0.1.
    const std::vector<SpinField> fields = {
        {"m_pSbxXStart", 0, 1023, -1, 0},
        {"m_pSbxXNum", 100, 1024, -1, 100},
        {"m_pSbxAutoExposureTarget", 20, 90, 0, 20},
        {"m_pSbxManualExpTime", 0.1, 6553, 3, 0.1},
        {"m_pSbxManualIntensity", 0.5, 100, 1, 0.5},
        {"m_pSbxAutoExpTimeUpper", 0.1, 6553, 3, 0.1},
        {"m_pSbxAutoIntensityLower", 0.5, 100, 1, 0.5},
        {"m_pSbxExpectedPeakNum", 1, 9, 0, 1},
        {"m_pSbxPeak1", 1, 9, -1, 1},
        {"m_pSbxPeak2", 1, 9, -1, 2},
        {"m_pSbxDetectionWindow2End", 20, 1023, -1, 20},
        {"m_pSbxPeakHeight", 100, 3000, 0, 100},
        {"m_pSbxPeakSharpness", 100, 3000, 0, 100},
        {"m_pSbxPeakMinSpace", 5, 65535, 0, 5},
        {"m_pSbxInvalidDataHoldPoints", 0, 65535, -1, 0},
        {"m_pSbxMapSlope", -10, 10, 5, 0},
        {"m_pSbxThickOffset", -1000, 1000, 5, 0},
        {"m_pSbxTempComp", -5, 5, 5, 0},
        {"m_pSbxSampleNum", 1, 65535, 0, 1},
        {"m_pSbxDisplayRange", 100, 200000, 0, 10000},
        {"m_pDsbxROIStart", -1000, 1000, 5, 0},
        {"m_pDsbxROIEnd", 0, 1000, 5, 0},
        {"m_pDsbxWindowExpand", 15, 20, 0, 15},
        {"m_pDsbxWGEThresh", 0, 1, 5, 0.1},
        {"m_pDsbxWGEMu", 0, 2147483647, 5, 0},
        {"m_pDsbxGaugeBlockThickness", -1, 2147, 4, 0},
        {"m_pDsbxThicknessOffset", -2148, 2148, 4, 0},
        {"m_pSbxTimeStamp", 0, twoTo63, 3, 0},
        {"m_pSbxSampleNum2", -twoTo63, twoTo63, 0, 0},
        {"m_pSbxDist1", -2150, twoTo31, 5, 0},
        {"m_pSbxComparer2", -2150, twoTo31, 0, 0},
        {"m_pSbxRealTimeDataMath", -2147283648, 2147483647, 5, 0},
    };
    for (const SpinField& field : fields) {
        // The sign of decimals chooses the type to look up. QSpinBox and QDoubleSpinBox are
        // unrelated branches below QAbstractSpinBox, so a row marked as the wrong kind finds
        // nullptr and stops at the assertion.
        if (field.decimals < 0) {
            auto* box = find<QSpinBox>(field.name);
            ASSERT_NE(box, nullptr) << field.name;
            // The int from the box is converted to double for the comparison, which is exact, so
            // plain equality is enough here. The double fields below are compared with
            // GoogleTest's small rounding tolerance.
            EXPECT_EQ(box->minimum(), field.minimum) << field.name;
            EXPECT_EQ(box->maximum(), field.maximum) << field.name;
            EXPECT_EQ(box->value(), field.value) << field.name;
            continue;
        }
        auto* box = find<QDoubleSpinBox>(field.name);
        ASSERT_NE(box, nullptr) << field.name;
        EXPECT_EQ(box->decimals(), field.decimals) << field.name;
        EXPECT_DOUBLE_EQ(box->minimum(), field.minimum) << field.name;
        EXPECT_DOUBLE_EQ(box->maximum(), field.maximum) << field.name;
        EXPECT_DOUBLE_EQ(box->value(), field.value) << field.name;
    }
    // Values come back at the field's number of decimals.
    form.m_pSbxManualIntensity->setValue(37.46);
    // The field has one decimal, so 37.46 is rounded and not cut: 37.5, not 37.4. Code that reads
    // back a value it has just set may get a slightly different number.
    EXPECT_DOUBLE_EQ(form.m_pSbxManualIntensity->value(), 37.5);
    form.m_pSbxManualExpTime->setValue(7000);
    // A value outside the range is not refused but moved to the nearest limit: 7000 lies above the
    // maximum of 6553 and becomes 6553.
    EXPECT_DOUBLE_EQ(form.m_pSbxManualExpTime->value(), 6553);
    // The readouts and the range ends are display only.
    for (const char* name : {"m_pSbxDist1", "m_pSbxRealTimeDataPrime", "m_pDsbxROIStart"}) {
        auto* box = find<QDoubleSpinBox>(name);
        EXPECT_TRUE(box->isReadOnly()) << name;
        EXPECT_EQ(box->buttonSymbols(), QAbstractSpinBox::NoButtons) << name;
    }
}

// The position of an item matters as much as its text, because the items carry no data of their
// own. Adding an item anywhere but at the end renumbers those after it.
TEST_F(MainWindowForm, CombosHoldTheirItemsInOrderAndRunTimeCombosStartEmpty) {
    // The plain literals become QString through its const char* constructor, which reads UTF-8, so
    // the Chinese texts match only if the compiler stores them as UTF-8. An empty list marks a
    // combo that the form leaves without items.
    const std::vector<std::pair<const char*, QStringList>> combos = {
        {"m_pCbxXSub", {"高分辨率模式（不抽样）", "高速模式（1/2）"}},
        {"m_pCbxExpAutoSwitch", {"手动曝光", "自动曝光"}},
        {"m_pCbxPeakSelectionMode", {"编号", "窗选取", "最大值", "最后一个峰"}},
        {"m_pCbxMedianFilterWidth", {"1", "3", "5", "9", "15", "31", "63"}},
        {"m_pCbxFreqFilter", {"无滤波", "低通", "高通"}},
        {"m_pCbxCutoffFreq", {"0.01fs", "0.02fs", "0.04fs", "0.1fs", "0.2fs", "0.4fs"}},
        {"m_pCbxMoveMeanFilterWidth", {"1", "4", "16", "64", "256", "1024"}},
        {"m_pCbxStatisticSrcCH2", {"位置1", "位置2", "厚度"}},
        {"m_pCbxStatisticTypeCH1", {"最大值", "最小值", "峰峰值"}},
        {"m_pSbxSampleMode", {"无", "最近相邻点", "平均值"}},
        {"m_pCbxXAxisType", {"像素", "距离"}},
        {"m_pCbxMeasureMethod", {"对射测厚", "同侧测高"}},
        {"m_pCbxMathSign1", {"+", "-"}},
        {"m_pCbxMathSign2", {"+", "-"}},
        {"m_pCbxSamplingInterval", {}},
        {"m_pCbxDataType", {}},
        {"m_pCbxDeviceGroup", {}},
    };
    for (const auto& [name, items] : combos) {
        auto* combo = find<QComboBox>(name);
        ASSERT_NE(combo, nullptr) << name;
        // Collecting the texts first lets one comparison cover number, order and wording together,
        // and a failure prints both lists.
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i) {
            texts << combo->itemText(i);
            // An invalid variant means no user data was attached, so the text and the index are
            // all that code can read from an item.
            EXPECT_FALSE(combo->itemData(i).isValid()) << name << " item " << i;
        }
        EXPECT_EQ(texts, items) << name;
        // Qt selects the first item when a combo gets its first entry, giving index 0. A combo
        // without items has no selection and reports -1.
        EXPECT_EQ(combo->currentIndex(), items.isEmpty() ? -1 : 0) << name;
    }
}

TEST_F(MainWindowForm, OnlyTheMarkedCheckBoxesStartCheckedAndNoRadioButtonIsChosen) {
    // Six of the twelve boxes are named here, and the loop requires the other six to be unchecked,
    // so the set has to follow a changed start state in both directions.
    const QSet<QString> checked = {
        QStringLiteral("m_pKbxAutoY"),      QStringLiteral("m_pKbxSharpness"),
        QStringLiteral("m_pKbxPeakThresh"), QStringLiteral("m_pKbxFrameAutoY"),
        QStringLiteral("m_pKbxFrameAutoX"), QStringLiteral("m_pKbxRangePixel")};
    const QList<QCheckBox*> boxes = window.findChildren<QCheckBox*>();
    // The loop alone would pass on an empty list, so the number is fixed as well. It equals the
    // number of QCheckBox names in kNamedWidgets; since findChildren also looks inside the panels,
    // a check box added there would raise it too.
    EXPECT_EQ(boxes.size(), 12);
    for (QCheckBox* box : boxes) {
        EXPECT_EQ(box->isChecked(), checked.contains(box->objectName()))
            << box->objectName().toStdString();
    }
    // With autoExclusive, radio buttons of the same parent act as one group, and choosing one
    // clears the others. None is chosen at first, so code reading the group must expect that state
    // until something selects a button.
    for (QRadioButton* button : window.findChildren<QRadioButton*>()) {
        EXPECT_FALSE(button->isChecked()) << button->objectName().toStdString();
        EXPECT_TRUE(button->autoExclusive());
    }
    // The label and its switch are disabled as a pair, so the text is greyed together with the
    // control it stands for.
    EXPECT_FALSE(form.m_pLblLaserDecayState->isEnabled());
    EXPECT_FALSE(form.m_pSbtnLaserDecayState->isEnabled());
    // A button that is not checkable keeps no on/off state: it only reports clicks, and
    // isChecked() stays false.
    EXPECT_FALSE(form.m_pTbtnDataSample->isCheckable());
}

// The retranslation puts every text through the catalogue of the window's form; the Chinese
// source texts are what the form shows without one.
TEST_F(MainWindowForm, RetranslationShowsTheEnglishTextsAndKeepsNumbersAsTheyAre) {
    // Each row holds an object with its source text and its English text. The source text must
    // match character for character: the one for m_pLblDist1 opens with a full-width bracket and
    // closes with an ASCII one.
    const std::vector<std::tuple<QObject*, QString, QString>> texts = {
        {form.m_pTbtnCommSelect, QStringLiteral("通信端口设置"), QStringLiteral("Ethernet Port")},
        {form.m_pBtnRefreshDevice, QStringLiteral("搜索\n设备"), QStringLiteral("Search\nDevices")},
        {form.m_pTbtnGetAllDeviceParam, QStringLiteral("从设备读取所有参数"),
         QStringLiteral("Read Parameters from Device")},
        {form.m_pLblDist1, QStringLiteral("位置1（mm)"), QStringLiteral("Peak 1 Distance (mm)")},
        {form.m_pKbxAutoY, QStringLiteral("Y轴自动"), QStringLiteral("Auto Y Axis")},
        {form.label_6, QStringLiteral("数据类型"), QStringLiteral("Statistic Type")},
    };
    for (const auto& [object, chinese, english] : texts) {
        // The text is read as a property because the table mixes labels with buttons, which share
        // no base class with a text() method. An object without such a property would give an
        // empty string and fail.
        EXPECT_EQ(object->property("text").toString(), chinese);
    }
    // Asserted because every English check below depends on the switch. The widgets hold finished
    // strings, so changing the language does not alter them by itself: retranslateUi has to run
    // afterwards to set each text again.
    ASSERT_TRUE(AppLanguage::set(Language::English));
    form.retranslateUi(&window);
    for (const auto& [object, chinese, english] : texts) {
        EXPECT_EQ(object->property("text").toString(), english) << chinese.toStdString();
    }
    // Tab titles, group box titles, combo items and tool tips are not in a widget's text property,
    // so they are checked one by one. Tab 3 is the one that reads 时域抽样 in Chinese.
    EXPECT_EQ(form.m_pTwMeasure->tabText(3), QStringLiteral("Downsampling"));
    EXPECT_EQ(form.groupBox_2->title(), QStringLiteral("Measurement Configuration"));
    EXPECT_EQ(form.m_pCbxStatisticSrcCH1->itemText(2), QStringLiteral("Thickness"));
    // Items made of numbers read the same in both languages, so retranslation must leave them as
    // they were: 0.01fs at index 0 and 63 at index 6, the last of seven.
    EXPECT_EQ(form.m_pCbxCutoffFreq->itemText(0), QStringLiteral("0.01fs"));
    EXPECT_EQ(form.m_pCbxMedianFilterWidth->itemText(6), QStringLiteral("63"));
    EXPECT_EQ(form.m_pBtnRefreshDevice->toolTip(),
              QStringLiteral("List the devices on the same network segment as your computer"));
    // The language is not part of the fixture, so a new fixture would not reset it. Without this
    // step, later tests in the same run that compare Chinese texts could meet English ones.
    // Translating again also shows that the change works in both directions.
    ASSERT_TRUE(AppLanguage::set(Language::Chinese));
    form.retranslateUi(&window);
    EXPECT_EQ(form.m_pTbtnCommSelect->text(), QStringLiteral("通信端口设置"));
}

}  // namespace
