// The calibration and dark table dialog against a simulated controller: download, save, import,
// edit, upload and read back; a failed download keeps the table; the dark table and its plot;
// the import and upload refusals.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "../utilities/QtTestPrinters.h"
#include "AppSimulatorSession.h"
#include "AppTestSupport.h"
#include "DialogSession.h"
#include "FactoryTestSupport.h"
#include "FileSizeLimit.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVCurveBaseDlg.h"
#include "ZRQVProtocolImpl.h"
#include "qcustomplot.h"

namespace {

// Runs the dialog against one simulated controller that is started once for the whole suite, while
// dialog and temporary folder are new for each test. Tables, faults and the frame log live in that
// controller and carry over, so a test has to clear or avoid what another may have left.
class CurveDialog : public ::testing::Test {
  protected:
    // The order matters: the simulator must run before controller 0 can be connected, and the
    // dialog session is created once that link exists.
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(session().start({}, &error)) << error;
        ASSERT_EQ(session().connect(0), ZRQV_SUCCESS);
        links = std::make_unique<DialogSession>();
    }
    // Undone in reverse: no current device first, then the session that holds the link, and the
    // simulator last.
    static void TearDownTestSuite() {
        currentDevice()->currentDeviceId = -1;
        links.reset();
        session().stop();
    }
    static AppSimulatorSession& session() { return AppSimulatorSession::shared(); }
    // The program's session, which holds the link the dialog checks.
    static inline std::unique_ptr<DialogSession> links;

    void SetUp() override {
        // A refusal set by an earlier test would otherwise hit this test's downloads, since the
        // controller is shared.
        session().controller(0).clearFaults();
        currentDevice()->currentDeviceId = session().deviceId(0);
        dialog = std::make_unique<ZRQVCurveBaseDlg>();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }

    template <typename T>
    T* child(const char* name) {
        T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void click(const char* button) {
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
    }
    QTableWidget* table() { return child<QTableWidget>("m_pTwgtDataTable"); }
    QCustomPlot* plot() { return child<QCustomPlot>("m_pCpltWidget"); }
    void setPath(const QString& path) {
        QLineEdit* edit = child<QLineEdit>("m_pLedtFilePath");
        edit->clear();
        QTest::keyClicks(edit, path);
    }
    void writeFile(const QString& path, const QByteArray& content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    // The controller's calibration table of an install mode, in millimetres.
    static QVector<double> controllerTable(std::uint8_t mode) {
        QVector<double> values;
        auto tables = session().controller(0).tables();
        for (std::int32_t raw : tables.calibrationTable(mode)) {
            // The controller keeps integers in millionths of a millimetre: a raw 6000 reads as
            // 0.006.
            values.append(raw / 1e6);
        }
        return values;
    }
    // The texts are compared right after the click, without waiting, so the result box must have
    // been opened and answered before the click returns. Exactly one box is accepted.
    void download(const QString& expectedBox) {
        MessageBoxAnswerer boxes;
        click("m_pBtnDownloadDataFromController");
        ASSERT_EQ(boxes.texts, QStringList{expectedBox});
    }

    QTemporaryDir folder;
    std::unique_ptr<ZRQVCurveBaseDlg> dialog;
};

// Takes one table through every path in turn: controller, file, cleared dialog, import, a keyboard
// edit, upload and download again. Each step starts from the state the one before it left, hence
// the fatal checks on the values.
TEST_F(CurveDialog, CalibrationTableRoundTripsThroughFileEditAndController) {
    download(QStringLiteral("曲线下载成功"));
    ASSERT_EQ(dialog->curveValues(), controllerTable(0));
    EXPECT_EQ(table()->rowCount(), 512);
    EXPECT_EQ(table()->item(3, 0)->text(), QStringLiteral("0.006"));
    EXPECT_EQ(plot()->graph(0)->dataCount(), 512);
    // The horizontal axis counts pixels from 1, while table rows and values count from 0.
    EXPECT_EQ(plot()->xAxis->range().lower, 1);
    EXPECT_EQ(plot()->xAxis->range().upper, 512);

    const QString file = folder.filePath(QStringLiteral("calibration.txt"));
    setPath(file);
    {
        MessageBoxAnswerer boxes;
        click("m_pBtnSaveToDisk");
        EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("数据保存成功")});
    }
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    EXPECT_TRUE(text.startsWith("0\n0.002\n0.004\n"));
    // The values rise by 0.002 per row, so the last of the 512 is 511 * 0.002 = 1.022.
    EXPECT_TRUE(text.endsWith("1.022\n"));
    EXPECT_EQ(text.count('\n'), 512);

    // A table cut by a full disk is not saved: the file ends on a whole value and the box says
    // which file, why and how many values it keeps.
    {
        MessageBoxAnswerer boxes;
        const QString cut = folder.filePath(QStringLiteral("cut.txt"));
        setPath(cut);
        {
            // The limit lives only around the click, so that it cannot affect files written later
            // in the test.
            FileSizeLimit limit(1000);
            ASSERT_TRUE(limit.active());
            click("m_pBtnSaveToDisk");
        }
        ASSERT_TRUE(waitUntil([&] { return boxes.count() > 0; }, 15000));
        QFile cutFile(cut);
        ASSERT_TRUE(cutFile.open(QIODevice::ReadOnly));
        const QByteArray kept = cutFile.readAll();
        // The 1000 bytes may end in the middle of a value. That partial line has to go, so the
        // file can be shorter than the limit but must end with a line feed.
        EXPECT_LE(kept.size(), 1000);
        EXPECT_TRUE(kept.endsWith('\n'));
        // The system's own text for EFBIG is expected as the reason. Path and reason are filled in
        // by one call, so a percent sign in either is not taken for a placeholder; the line count
        // then fills the third.
        EXPECT_EQ(boxes.texts,
                  QStringList{QStringLiteral("文件%1写入失败：%2。文件保留%3行完整数据")
                                  .arg(cut, QString::fromLocal8Bit(std::strerror(EFBIG)))
                                  .arg(kept.count('\n'))});
        // The import below must read the complete file, not the cut one.
        setPath(file);
    }

    click("m_pBtnClearTable");
    EXPECT_TRUE(dialog->curveValues().isEmpty());
    // Clearing removes the columns as well, so the import has to build the table again from
    // nothing.
    EXPECT_EQ(table()->columnCount(), 0);
    {
        MessageBoxAnswerer boxes;
        click("m_pBtnImportFromDisk");
        processEventsFor(50);
        EXPECT_EQ(boxes.count(), 0);  // an import that fits says nothing
    }
    ASSERT_EQ(dialog->curveValues(), controllerTable(0));
    EXPECT_EQ(table()->rowCount(), 512);

    // Edit one cell with the keyboard as an operator would.
    table()->scrollToItem(table()->item(10, 0));
    // The rectangle is in viewport coordinates, which is why the row had to be scrolled into view
    // first and why the clicks go to the viewport.
    const QRect cell = table()->visualItemRect(table()->item(10, 0));
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    // The open cell editor is a child of the viewport, and finding it proves that the double click
    // started editing.
    auto* editor = table()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Selecting the old text first makes 1.5 replace it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("1.5"));
    EXPECT_EQ(editor->text(), QStringLiteral("1.5"));
    QTest::keyClick(editor, Qt::Key_Return);
    processEventsFor(50);  // the view commits the editor's text queued
    EXPECT_EQ(table()->item(10, 0)->text(), QStringLiteral("1.5"));
    ASSERT_EQ(dialog->curveValues().at(10), 1.5);
    EXPECT_EQ(plot()->graph(0)->data()->at(10)->value, 1.5);

    // The upload goes to the table of install mode 1. Mode 0 keeps its contents, which this test
    // compared with the download above.
    child<QComboBox>("m_pCbxInstallMode")->setCurrentIndex(1);
    const QVector<double> edited = dialog->curveValues();
    {
        MessageBoxAnswerer boxes;
        click("m_pBtnUploadData");
        EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("曲线上传成功")});
    }
    const QVector<double> stored = controllerTable(1);
    ASSERT_EQ(stored.size(), 512);
    for (int i = 0; i < 512; ++i) {
        // The controller stores whole millionths, so a value may lose up to one such step on the
        // way, while 1.5 fits exactly as 1500000.
        ASSERT_NEAR(stored[i], edited[i], 1e-6) << i;
    }
    // With the table emptied, the values checked below can only come from the download.
    click("m_pBtnClearTable");
    download(QStringLiteral("曲线下载成功"));
    for (int i = 0; i < 512; ++i) {
        ASSERT_NEAR(dialog->curveValues().at(i), edited[i], 1e-6) << i;
    }
}

// The refusal comes in the middle of the transfer, when three packets have already arrived.
// Values, table and plot must all still show the earlier download, so nothing may be replaced
// until the last packet is in.
TEST_F(CurveDialog, AFailedDownloadKeepsTheTableTheDialogHeld) {
    download(QStringLiteral("曲线下载成功"));
    const QVector<double> before = dialog->curveValues();
    zrqvsim::CommandFault refuse;
    refuse.status = 1;
    refuse.skip = 3;  // the fourth packet fails
    session().controller(0).setFault(0x0C11, refuse);
    {
        MessageBoxAnswerer boxes;
        click("m_pBtnDownloadDataFromController");
        EXPECT_EQ(boxes.texts, QStringList{errCodeToString(-1)});
    }
    EXPECT_EQ(dialog->curveValues(), before);
    EXPECT_EQ(table()->rowCount(), 512);
    EXPECT_EQ(plot()->graph(0)->dataCount(), 512);
}

TEST_F(CurveDialog, DarkTableIsDownloadedAndPlottedButNeverImportedOrUploaded) {
    // Type 1 is the dark table. It has 1024 values against 512 for calibration, and they are
    // compared unscaled.
    dialog->setCurveType(1);
    EXPECT_FALSE(child<QPushButton>("m_pBtnUploadData")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("m_pBtnImportFromDisk")->isEnabled());
    download(QStringLiteral("曲线下载成功"));
    ASSERT_EQ(dialog->curveValues().size(), 1024);
    // Kept in a named local because dark may refer into it.
    auto tables = session().controller(0).tables();
    const auto& dark = tables.darkTable(0, 0);
    for (int i = 0; i < 1024; ++i) {
        ASSERT_EQ(dialog->curveValues().at(i), dark[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_EQ(table()->rowCount(), 1024);
    EXPECT_EQ(plot()->graph(0)->dataCount(), 1024);
    EXPECT_EQ(plot()->graph(1)->dataCount(), 0);
    // The vertical axis must span exactly the smallest to the largest value, with no margin.
    const auto [low, high] = std::minmax_element(dark.begin(), dark.end());
    EXPECT_EQ(plot()->yAxis->range().lower, *low);
    EXPECT_EQ(plot()->yAxis->range().upper, *high);

    // Back to calibration: the table and values go, the plot stays until the next drawing.
    dialog->setCurveType(0);
    EXPECT_TRUE(dialog->curveValues().isEmpty());
    EXPECT_EQ(table()->rowCount(), 0);
    EXPECT_EQ(plot()->graph(0)->dataCount(), 1024);
    EXPECT_TRUE(child<QPushButton>("m_pBtnUploadData")->isEnabled());
}

TEST_F(CurveDialog, ImportTakesTheFirstColumnAndRefusesAnotherLength) {
    // The expected length comes from this box, so four lines make a fitting file.
    child<QSpinBox>("m_pSbxCMOSPixel")->setValue(4);
    struct Case {
        const char* what;
        QByteArray content;
        QVector<double> values;  // what the dialog holds afterwards
        bool warned;
        int tableRows;
    };
    // Only the text before a comma counts, so the x in the second column does no harm, and text
    // that is no number reads as 0. With a wrong length the warning comes but the dialog still
    // holds all five values, while the table shows only the four rows the box asks for.
    const Case cases[] = {
        {"one value per line", "1\n2\n3\n4\n", {1, 2, 3, 4}, false, 4},
        {"pixel and value", "1,0.5\r\n2,0.25\r\n3,x\r\n4,1\r\n", {1, 2, 3, 4}, false, 4},
        {"no final line feed", "4\n3\n2\n1", {4, 3, 2, 1}, false, 4},
        {"a header line reads 0", "mm\n1\n2\n3\n", {0, 1, 2, 3}, false, 4},
        {"an empty last line is one more value", "1\n2\n3\n4\n\n", {1, 2, 3, 4, 0}, true, 4},
        {"one line more", "1\n2\n3\n4\n5\n", {1, 2, 3, 4, 5}, true, 4},
    };
    const QString file = folder.filePath(QStringLiteral("import.txt"));
    setPath(file);
    for (const Case& c : cases) {
        writeFile(file, c.content);
        // A new answerer per case keeps the boxes of one file from being counted for the next.
        MessageBoxAnswerer boxes;
        click("m_pBtnImportFromDisk");
        processEventsFor(30);
        EXPECT_EQ(dialog->curveValues(), c.values) << c.what;
        EXPECT_EQ(boxes.texts, c.warned ? QStringList{QStringLiteral("数据长度与像素点数不一致")}
                                        : QStringList{})
            << c.what;
        EXPECT_EQ(table()->rowCount(), c.tableRows) << c.what;
    }
    // A missing file changes nothing and says nothing.
    setPath(folder.filePath(QStringLiteral("absent.txt")));
    MessageBoxAnswerer boxes;
    click("m_pBtnImportFromDisk");
    processEventsFor(30);
    EXPECT_EQ(boxes.count(), 0);
    // The five values are those of the last case, which the failed import left in place.
    EXPECT_EQ(dialog->curveValues().size(), 5);
}

TEST_F(CurveDialog, EditsAndConstantCurvesDrawSensibly) {
    child<QSpinBox>("m_pSbxCMOSPixel")->setValue(3);
    const QString file = folder.filePath(QStringLiteral("flat.txt"));
    writeFile(file, "2\n2\n2\n");
    setPath(file);
    click("m_pBtnImportFromDisk");
    // A constant curve has no height of its own, so the axis is widened around it: for 2 it runs
    // from 1.9 to 2.1.
    EXPECT_DOUBLE_EQ(plot()->yAxis->range().lower, 1.9);
    EXPECT_DOUBLE_EQ(plot()->yAxis->range().upper, 2.1);

    // Setting the item's text reaches the dialog like an edit. The value and the plot take 0 for
    // it, while the cell keeps what was typed.
    table()->item(1, 0)->setText(QStringLiteral("no number"));
    EXPECT_EQ(dialog->curveValues(), (QVector<double>{2, 0, 2}));
    EXPECT_EQ(plot()->graph(0)->data()->at(1)->value, 0);
    EXPECT_EQ(table()->item(1, 0)->text(), QStringLiteral("no number"));
}

TEST_F(CurveDialog, NothingToSaveAndUploadsOfTheWrongLengthAreRefused) {
    click("m_pBtnClearTable");
    const QString file = folder.filePath(QStringLiteral("never.txt"));
    setPath(file);
    // One answerer covers the whole test, so the box counts add up: the empty save and the import
    // add nothing, and each refused upload adds one.
    MessageBoxAnswerer boxes;
    click("m_pBtnSaveToDisk");
    processEventsFor(30);
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_FALSE(QFile::exists(file));

    // The controller is shared and downloads use command 0x0C11 too, so the log is emptied to let
    // the final count show only what this test sent.
    session().controller(0).clearFrameLog();
    click("m_pBtnUploadData");
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("数据长度与像素点数不一致")});

    // As many values as the pixel box asks, but not the 512 a calibration table holds.
    child<QSpinBox>("m_pSbxCMOSPixel")->setValue(3);
    writeFile(file, "1\n2\n3\n");
    // Three values match the pixel box, so the first length check passes and the upload reaches
    // the check for 512.
    click("m_pBtnImportFromDisk");
    click("m_pBtnUploadData");
    ASSERT_EQ(boxes.count(), 2);
    EXPECT_EQ(boxes.texts.last(), QStringLiteral("标定表必须有512个数据"));
    // Both refusals must come before anything is sent to the controller.
    EXPECT_EQ(session().controller(0).countFrames(0x0C11), 0u);
}

// Needs no controller: the table comes from a file. Every language gets a dialog built after the
// language is set.
TEST(CurveDialogScreens, InEveryLanguage) {
    for (Language language : AppLanguage::all()) {
        ASSERT_TRUE(AppLanguage::set(language));
        ZRQVCurveBaseDlg dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("c.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < 512; ++i) {
            // A falling line from 4.0 to 1.0 with a ripple of 0 to 0.2 on top; row 0 is 4, and row
            // 511 is 1.0 + 0.02 * 9 = 1.18.
            file.write(QByteArray::number(4.0 - 3.0 * i / 511.0 + 0.02 * ((i * 37) % 11), 'g', 6) +
                       "\n");
        }
        // Closing writes out what is still buffered, so the import sees all 512 lines.
        file.close();
        auto* path = dialog.findChild<QLineEdit*>(QStringLiteral("m_pLedtFilePath"));
        path->setText(file.fileName());
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("m_pBtnImportFromDisk")),
                          Qt::LeftButton);
        // The temporary folder's name differs from run to run; a fixed name keeps it out of the
        // screenshot.
        path->setText(QStringLiteral("calibration.txt"));
        EXPECT_FALSE(
            saveScreenshot(&dialog, "curve_dialog_" + AppLanguage::suffix(language)).isEmpty());
    }
    // Later tests expect the Chinese messages, and the language applies to the whole program.
    AppLanguage::set(Language::Chinese);
}

}  // namespace
