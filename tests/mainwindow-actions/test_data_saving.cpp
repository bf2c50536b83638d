// Data and image saving of the main window: the CSV form, the saved rows against what the
// recorders took from the same batches (nothing lost, nothing of another controller), saving
// while acquisition runs, the progress shown, a save that cannot be written, the window waiting
// for a save that still writes, and plot images in every format with failures reported.

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMetaObject>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include "ActionsTestSupport.h"
#include "AppTestSupport.h"
#include "KVDataFileRecordWidget.h"
#include "KVFilePathReserve.h"
#include "SampleTable.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVSaveTable.h"
#include "ZRQVSingleDataSampleThrd.h"
#include "qcustomplot.h"

namespace {

// A file the file dialog offers, but that cannot be created: a link into a folder that does
// not exist (permissions would not stop a test run as root).
QString unwritablePath(const QString& folder, const QString& suffix) {
    // Counts over the whole run, so every call makes a link of its own, such as denied-1.csv and
    // then denied-2.png.
    static int count = 0;
    const QString path = folder + QStringLiteral("/denied-%1").arg(++count) + suffix;
    // Opening the link for writing follows it to the missing folder and fails. The suffix is kept
    // on the link's own name, since savePlotImage goes by the ending and would otherwise refuse
    // the file for a different reason.
    QFile::link(QStringLiteral("/brevanta-no-such-folder/x") + suffix, path);
    return path;
}

// The held values tell whose rows a file holds. Both are exact in binary, so they print as "1.5"
// and "2.75" and can also serve as keys of a hash, whichever way a file wrote them.
constexpr double kPosition1 = 1.5;   // controller 1 holds position 1 here
constexpr double kPosition2 = 2.75;  // controller 2

// Full paths sorted by name. The files of an all-device save begin with the controller's number,
// so two saves list them in the same order.
QStringList csvFilesIn(const QString& folder) {
    QStringList files;
    for (const QString& name :
         QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name)) {
        files << folder + QLatin1Char('/') + name;
    }
    return files;
}

// Column of a CSV file's rows (the header line skipped).
QStringList columnOf(const QStringList& lines, int column) {
    QStringList values;
    for (int i = 1; i < lines.size(); ++i) {
        // value() gives an empty text for a field the row does not have, so the result keeps one
        // entry per row and a short row shows up in the comparison.
        values << csvFields(lines[i]).value(column);
    }
    return values;
}

// A result with a single member shows that every row carries the same text; a file without rows
// gives an empty set and so fails such a comparison.
QSet<QString> distinct(const QStringList& values) {
    return QSet<QString>(values.begin(), values.end());
}

// The same as numbers (the recorder writes fixed-point text, the save the shortest form).
QVector<double> numbersOf(const QStringList& lines, int column) {
    // Text that is not a number turns into 0, and the entry stays in its place.
    QVector<double> values;
    for (const QString& text : columnOf(lines, column)) {
        values << text.toDouble();
    }
    return values;
}

// ---- The file form ------------------------------------------------------------------------

struct CsvCase {
    // Printed with a failure through SCOPED_TRACE, to tell which case it was.
    const char* name;
    QVector<QList<double>> columns;  // one group
    QStringList expected;            // lines after the header
};

// A column without values is left out altogether, while a column that is merely short leaves empty
// fields: values 1.23456789012345 and 2 beside a single 7 give "1.23456789012,7," and "2,,".
// Leading zeros do not count as digits, so -0.000123456789012345 keeps twelve digits after them,
// and 123456789012345 needs the exponent form. Every row ends in a comma.
TEST(CsvTable, RowsHoldTheNonEmptyColumnsWithTwelveSignificantDigits) {
    const CsvCase cases[] = {
        {"empty table: header only", {{}, {}}, {}},
        {"empty column left out, short column leaves its field empty",
         {{1.23456789012345, 2.0}, {}, {7.0}},
         {QStringLiteral("1.23456789012,7,"), QStringLiteral("2,,")}},
        {"only the first column of three has a value",
         {{5.0, 6.0}, {8.0}, {9.0}},
         {QStringLiteral("5,8,9,"), QStringLiteral("6,,,")}},
        {"large and small values",
         {{123456789012345.0, -0.000123456789012345}},
         {QStringLiteral("1.23456789012e+14,"), QStringLiteral("-0.000123456789012,")}},
    };
    const QString folder = appTestWorkingDirectory() + QStringLiteral("/csvform");
    QDir().mkpath(folder);
    for (const CsvCase& c : cases) {
        SCOPED_TRACE(c.name);
        SampleTable table;
        // One group with as many columns as the case has, empty ones included, so the writer
        // itself has to leave those out.
        table.setColumnCounts({static_cast<int>(c.columns.size())});
        for (int i = 0; i < c.columns.size(); ++i) {
            table.append(0, i, c.columns[i]);
        }
        // The same file for each case: rows left over from an earlier, longer one would show if
        // the writer did not replace the content.
        const QString path = folder + QStringLiteral("/t.csv");
        QVector<double> progress;
        ASSERT_TRUE(ZRQVMainWindow::writeTableCsv(table, path, QStringLiteral("名,值"),
                                                  [&](double p) { progress << p; }));
        const QStringList lines = readLines(path);
        ASSERT_FALSE(lines.isEmpty());
        // The header is written exactly as handed over, and its Chinese characters also check the
        // encoding on the way out and back.
        EXPECT_EQ(lines.first(), QStringLiteral("名,值"));
        EXPECT_EQ(lines.mid(1), c.expected);
        // Below a thousand rows the only report is the closing 100, and it comes for the empty
        // table too.
        EXPECT_EQ(progress, QVector<double>{100.0});
    }
}

// With 2500 rows the reports come at row index 999 and 1999, that is 39.96 and 79.96 percent, and
// then the closing 100. A file that cannot be opened gives a single -1 and no 100, so a listener
// can tell the two endings apart.
TEST(CsvTable, ProgressComesEveryThousandRowsAndAFailedOpenReportsMinusOne) {
    SampleTable table;
    table.setColumnCounts({1});
    QList<double> values;
    for (int i = 0; i < 2500; ++i) {
        values << i;
    }
    table.append(0, 0, values);
    QVector<double> progress;
    const QString path = appTestWorkingDirectory() + QStringLiteral("/progress.csv");
    ASSERT_TRUE(ZRQVMainWindow::writeTableCsv(table, path, QStringLiteral("h"),
                                              [&](double p) { progress << p; }));
    ASSERT_EQ(progress.size(), 3);
    EXPECT_DOUBLE_EQ(progress[0], 999.0 / 2500 * 100);
    EXPECT_DOUBLE_EQ(progress[1], 1999.0 / 2500 * 100);
    EXPECT_DOUBLE_EQ(progress[2], 100.0);
    // 2500 rows and the header line.
    EXPECT_EQ(readLines(path).size(), 2501);

    for (const QString& bad :
         {QString(), unwritablePath(appTestWorkingDirectory(), QStringLiteral(".csv"))}) {
        // Emptied each time, so the comparison sees the reports of this attempt only.
        progress.clear();
        EXPECT_FALSE(ZRQVMainWindow::writeTableCsv(table, bad, QStringLiteral("h"),
                                                   [&](double p) { progress << p; }));
        EXPECT_EQ(progress, QVector<double>{-1.0});
    }
}

// ---- The bounded table a save reads --------------------------------------------------------

QList<double> range(int from, int to) {
    // The upper end is left out: range(3, 6) is 3, 4, 5. Adjoining ranges therefore continue each
    // other with no value twice, and the length is to minus from.
    QList<double> values;
    for (int v = from; v < to; ++v) {
        values << v;
    }
    return values;
}

// Many batches of the same length, one after the other.
QVector<QList<double>> batchesOf(int length, int count) {
    QVector<QList<double>> batches;
    for (int i = 0; i < count; ++i) {
        // Batch i starts where the one before ended: batchesOf(2000, 7) runs from 0 to 13999
        // without a gap.
        batches << range(i * length, (i + 1) * length);
    }
    return batches;
}

// Every value equals the number of its row, so the expected rest starts at the total minus the
// bound. With seven batches of 2000 and a bound of 5000 that is 14000 - 5000 = 9000: the first
// four batches go whole, and the fifth, 8000 to 9999, is cut in the middle.
TEST(SaveTable, KeepsTheNewestRowsInOrderUpToItsBound) {
    struct Case {
        const char* name;
        int bound;
        QVector<QList<double>> batches;  // appended to column 1 in turn
        QList<double> expected;
    };
    // Long batches are kept as they came, short ones gathered: the bound cuts through both.
    const Case cases[] = {
        {"fewer rows than the bound", 5, {range(0, 3)}, range(0, 3)},
        {"dropping in small batches", 5, {range(0, 3), range(3, 6), range(6, 8)}, range(3, 8)},
        {"a batch longer than the bound keeps its tail",
         5,
         {range(0, 2), range(2, 14)},
         range(9, 14)},
        {"ending exactly at the bound", 5, {range(0, 5), range(5, 10)}, range(5, 10)},
        {"long and short batches mixed",
         5000,
         {range(0, 3000), range(3000, 3010), range(3010, 6010)},
         range(1010, 6010)},
        {"short batches over several gathered chunks", 5000, batchesOf(500, 20),
         range(5000, 10000)},
        {"one long batch over the bound", 5000, {range(0, 12000)}, range(7000, 12000)},
        {"long batches dropped whole and cut", 5000, batchesOf(2000, 7), range(9000, 14000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three columns, of which only the middle one is filled, so rows put into the wrong column
        // would be noticed.
        ZRQVSaveTable table(3, c.bound);
        for (const QList<double>& batch : c.batches) {
            table.append(1, batch);
        }
        table.append(7, range(0, 4));  // outside the layout: ignored
        const SampleTable out = table.toSampleTable();
        ASSERT_EQ(out.groupCount(), 1);
        ASSERT_EQ(out.groups()[0].size(), 3);
        // A column that got nothing stays empty while its neighbour fills and drops rows.
        EXPECT_TRUE(out.groups()[0][0].isEmpty());
        EXPECT_EQ(out.groups()[0][1], c.expected);
        // Counts the rows kept, not those appended, and empty columns beside the filled one do not
        // lower it.
        EXPECT_EQ(table.rowCount(), static_cast<quint64>(c.expected.size()));
    }
}

// With a bound of 4 the original takes 0 to 5 and keeps 2 to 5, while the copy made after the
// first three rows still holds 0, 1, 2. A save thread depends on this, since the window goes on
// appending and may clear the table while the file is being written.
TEST(SaveTable, ACopyStaysAsTakenWhileTheOriginalGoesOnAndClearKeepsTheLayout) {
    ZRQVSaveTable table(2, 4);
    table.append(0, range(0, 3));
    const ZRQVSaveTable copy = table;  // what a save thread reads
    table.append(0, range(3, 6));
    EXPECT_EQ(copy.toSampleTable().groups()[0][0], range(0, 3));
    EXPECT_EQ(table.toSampleTable().groups()[0][0], range(2, 6));
    table.clear();
    EXPECT_EQ(table.rowCount(), 0u);
    EXPECT_EQ(table.columnCount(), 2);
    // The layout survived the clearing, so appending works at once, and none of the old rows come
    // back in front of the new ones.
    table.append(0, range(10, 12));
    EXPECT_EQ(table.toSampleTable().groups()[0][0], range(10, 12));
    EXPECT_EQ(copy.rowCount(), 3u);
}

// The number -1 stands for no controller. Setting the same number again keeps the rows, setting
// another one empties the table first, so rows of two controllers never lie in one table. A copy
// keeps both its rows and its number through all of this.
TEST(SaveTable, HoldsOneControllersRowsAndForgetsWhoseWhenEmptied) {
    ZRQVSaveTable table(2, 10);
    EXPECT_EQ(table.deviceId(), -1);
    table.setDeviceId(3);
    table.append(0, range(0, 4));
    table.setDeviceId(3);  // the same controller's rows go on
    table.append(0, range(4, 6));
    EXPECT_EQ(table.deviceId(), 3);
    EXPECT_EQ(table.toSampleTable().groups()[0][0], range(0, 6));
    const ZRQVSaveTable copy = table;  // what a save thread reads

    // Another controller's rows: the first one's go, never under the other's name.
    table.setDeviceId(5);
    EXPECT_EQ(table.rowCount(), 0u);
    table.append(0, range(10, 12));
    EXPECT_EQ(table.deviceId(), 5);
    EXPECT_EQ(table.toSampleTable().groups()[0][0], range(10, 12));
    EXPECT_EQ(copy.deviceId(), 3);
    EXPECT_EQ(copy.toSampleTable().groups()[0][0], range(0, 6));

    // Clearing drops the number along with the rows but keeps the columns, so the next run can set
    // its own controller.
    table.clear();
    EXPECT_EQ(table.deviceId(), -1);
    EXPECT_EQ(table.columnCount(), 2);
}

// ---- Saves of the window ------------------------------------------------------------------

class DataSaving : public ::testing::Test {
  protected:
    // The two controllers differ only in the position they hold, which is what the tests recognise
    // their rows by.
    static void SetUpTestSuite() {
        actionsSession(
            {steadyController(0x0007, 30, kPosition1), steadyController(0x0007, 30, kPosition2)},
            2);
    }

    // Each test gets a new window with empty tables, both devices connected and device 1 current,
    // and a folder of its own. Tests that need the recorders call recordFolder first and then
    // clickRecord.
    void SetUp() override {
        resetProgramFiles(Heartbeat::Off);
        driver = std::make_unique<MainWindowDriver>(MainWindowDriver::MessageBoxes::LeftToTheTest);
        driver->connectDevices({1, 2});
        driver->selectDevice(1);
        out = appTestWorkingDirectory() + QStringLiteral("/saved-%1").arg(++runCount);
        QDir().mkpath(out);
    }

    // Takes the window down here, before the members of the fixture are destroyed.
    void TearDown() override { driver.reset(); }

    ZRQVMainWindow* window() const { return driver->window(); }

    // Tells the recorder where to write, so it has to be called before clickRecord starts one.
    QString recordFolder(const char* recorder) const {
        // Beside the saves' folder, whose contents the cases count.
        const QString folder = out + QStringLiteral("-records-") + QLatin1String(recorder);
        QDir().mkpath(folder);
        // Kept by an object that outlives the test, under the recorder's widget name. Each test
        // that records enters its own folder, so none writes into that of the test before.
        KVFilePathReserve::instance().folders[QString::fromLatin1(recorder)] = folder;
        return folder;
    }
    // The same click starts and stops: call it once before streaming and once after. On a start
    // nothing is stopping, so the wait ends at once.
    void clickRecord(const char* recorder) const {
        auto* widget = driver->widget<KVDataFileRecordWidget>(recorder);
        QTest::mouseClick(widgetOf<QToolButton>(widget, "m_pBtnRecord"), Qt::LeftButton);
        // A stop returns before its files are written; the checks read them.
        ASSERT_TRUE(waitUntil([&] { return !widget->isStopping(); }, 15000));
    }

    // Streams with the button until the window took count rows of each controller (the first,
    // or both): what a controller sent may still be on its way when the button stops it. The
    // current device's rows are the keys of its position curve, which count from the start; the
    // listed devices' rows are those the all-device recorder wrote, so it must be recording.
    void streamFor(const char* button, int controllers, std::uint64_t count) {
        // Compares the texts; comparing the two pointers would depend on where the literals happen
        // to be stored.
        const bool current = std::strcmp(button, "m_pTbtnDataSample") == 0;
        QCPGraph* curve = nullptr;
        if (current) {
            driver->widget<QComboBox>("m_pCbxDataType")->setCurrentIndex(1);  // position 1
            curve = driver->widget<QCustomPlot>("m_pCpltData")->graph(1);
        } else {
            // Without a running recorder the row count of the listed devices would stay 0 and the
            // wait below could only time out.
            ASSERT_TRUE(
                driver->widget<KVDataFileRecordWidget>("m_recordWidgetMulti")->isRecording());
        }
        const auto taken = [&](int id) -> std::uint64_t {
            // Keys start at 0, so a curve ending at key 599 means 600 rows were taken. The empty
            // curve is handled first because it has no last point to look at.
            if (current) {
                return curve->dataCount() == 0
                           ? 0
                           : static_cast<std::uint64_t>((curve->data()->constEnd() - 1)->key) + 1;
            }
            auto& recorders =
                driver->widget<KVDataFileRecordWidget>("m_recordWidgetMulti")->recorders;
            // Asked for only when present: a controller that has no recorder yet counts as 0 rows.
            return recorders.contains(id) ? recorders[id].rowsWritten() : 0;
        };
        // Starts the stream, and the caller ends it with stopStreaming and the same button name.
        // On return the window has taken at least count rows of each controller asked for, often
        // more.
        QTest::mouseClick(driver->widget<QToolButton>(button), Qt::LeftButton);
        ASSERT_TRUE(waitUntil(
            [&] {
                for (int id = 1; id <= controllers; ++id) {
                    if (taken(id) < count) {
                        return false;
                    }
                }
                return true;
            },
            15000));
    }
    // Goes from the window outwards: the button, then the sampling thread, then both simulated
    // controllers. Only when all have come to rest are the tables final and fit to be compared
    // with the recorder's files.
    void stopStreaming(const char* button) {
        QTest::mouseClick(driver->widget<QToolButton>(button), Qt::LeftButton);
        ASSERT_TRUE(window()->findChild<ZRQVSingleDataSampleThrd*>()->waitUntilStopped(15000));
        ASSERT_TRUE(waitUntil(
            [] {
                return !actionsSession().controller(0).streaming() &&
                       !actionsSession().controller(1).streaming();
            },
            15000));
        // Lets the window handle what was still waiting in its event queue when the thread
        // stopped.
        processEventsFor(50);
    }

    // True means the dialog came up and the save ended in time, not that a file was written: a
    // save to an unwritable path ends too and also gives true. The answer is a file or, for all
    // devices, a folder.
    bool saveThroughDialog(const char* slot, const QString& answer) {
        FileDialogAnswer dialog(answer);
        QMetaObject::invokeMethod(window(), slot);
        return dialog.answered() && waitUntil([&] { return !window()->isSaving(); }, 30000);
    }

    // Finds a lost or doubled row as a jump, whatever number the first row has. With fewer than
    // two numbers there is nothing to compare, so the tests check the row count first.
    static void expectConsecutive(const QVector<double>& numbers) {
        for (int i = 1; i < numbers.size(); ++i) {
            ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << "row " << i;
        }
    }

    std::unique_ptr<MainWindowDriver> driver;
    QString out;
    // Shared by the tests, since the fixture is built anew for each: they write to saved-1,
    // saved-2 and so on.
    static inline int runCount = 0;
};

// The recorder is started before the stream and stopped after it, so it sees every batch the
// window takes. That is what allows the sample numbers of both files to be compared for equality
// instead of only for overlap.
TEST_F(DataSaving, CurrentDeviceSaveHoldsExactlyTheRowsItsRecorderTook) {
    const QString records = recordFolder("m_recordWidgetSingle");
    clickRecord("m_recordWidgetSingle");
    streamFor("m_pTbtnDataSample", 1, 600);
    stopStreaming("m_pTbtnDataSample");
    clickRecord("m_recordWidgetSingle");

    const QString path = out + QStringLiteral("/current.csv");
    ASSERT_TRUE(saveThroughDialog("onSaveSingleDeviceData", path));
    const QStringList saved = readLines(path);
    // The samples still in flight when the controller stopped are never fetched: fewer rows
    // than the controller sent, but exactly those the recorder took.
    ASSERT_GE(saved.size(), 301);
    // The output mask 0x0007 has three bits set, and the file has three columns.
    EXPECT_EQ(saved.first(), QStringLiteral("时间戳(us),采样编号,位置1"));
    for (int i = 1; i < saved.size(); ++i) {
        // csvFields drops the empty field after the last comma, so the count is 3 and the comma
        // itself needs the check that follows.
        ASSERT_EQ(csvFields(saved[i]).size(), 3) << saved[i].toStdString();
        ASSERT_TRUE(saved[i].endsWith(QLatin1Char(','))) << i;
    }
    // Every row carries the position controller 1 holds, so none came from controller 2.
    EXPECT_EQ(distinct(columnOf(saved, 2)), QSet<QString>{QStringLiteral("1.5")});
    expectConsecutive(numbersOf(saved, 1));

    const QStringList recorded = csvFilesIn(records);
    ASSERT_EQ(recorded.size(), 1);
    // Column 1 is the sample number. Equal lists mean that the save lost no row, added none and
    // kept their order.
    EXPECT_EQ(numbersOf(saved, 1), numbersOf(readLines(recorded.first()), 1));
}

// One save makes one folder named by its time, with a file for each controller inside. Whose rows
// a file holds is judged by the held position, and its sample numbers are then compared with the
// recorder's file holding that same position.
TEST_F(DataSaving, AllDevicesSaveGivesEachControllerItsOwnRowsInAStampedFolder) {
    const QString records = recordFolder("m_recordWidgetMulti");
    clickRecord("m_recordWidgetMulti");
    streamFor("m_pBtnDataAcq", 2, 500);
    stopStreaming("m_pBtnDataAcq");
    clickRecord("m_recordWidgetMulti");

    ASSERT_TRUE(saveThroughDialog("onSaveData", out));
    const QStringList stamped = QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Fourteen digits and nothing else: the year, checked below, and the rest of date and time.
    const QStringList folders = stamped.filter(QRegularExpression(QStringLiteral("^\\d{14}$")));
    ASSERT_EQ(folders.size(), 1) << stamped.join(' ').toStdString();
    const QString stamp = folders.first();
    EXPECT_TRUE(stamp.startsWith(QString::number(QDate::currentDate().year())));

    // The recorder files of the same acquisition, by the position each controller holds.
    QHash<double, QVector<double>> recordedByPosition;
    for (const QString& file : csvFilesIn(records)) {
        const QStringList lines = readLines(file);
        EXPECT_EQ(lines.value(0), QStringLiteral("时间戳(us),采样编号,位置1"))
            << file.toStdString();
        // Keyed by the position in the first row, so the recorder's file names do not matter. A
        // file without rows would land under 0 and be found by neither controller.
        recordedByPosition.insert(numbersOf(lines, 2).value(0), numbersOf(lines, 1));
    }

    const struct {
        int id;
        QString position;
    } devices[] = {{1, QStringLiteral("1.5")}, {2, QStringLiteral("2.75")}};
    for (const auto& device : devices) {
        SCOPED_TRACE(device.id);
        // The stamp is used twice, for the folder and in the file name: the file of controller 1
        // is its number, a hyphen, the stamp and ".csv".
        const QString path = QStringLiteral("%1/%2/%3-%2.csv").arg(out, stamp).arg(device.id);
        const QStringList saved = readLines(path);
        // Header and 250 rows, half of what was streamed for at least.
        ASSERT_GE(saved.size(), 251) << path.toStdString();
        EXPECT_EQ(saved.first(), QStringLiteral("时间戳(us),采样编号,位置1"));
        EXPECT_EQ(distinct(columnOf(saved, 2)), QSet<QString>{device.position});
        expectConsecutive(numbersOf(saved, 1));
        // A position no recorder file had gives an empty list here, which cannot equal the rows
        // just counted.
        EXPECT_EQ(numbersOf(saved, 1), recordedByPosition.value(device.position.toDouble()));
    }

    // Emptied tables save as header lines only.
    QMetaObject::invokeMethod(window(), "onClearDeviceData");
    // A folder of its own, so the stamped folder of this save is not mixed up with the first one.
    const QString again = out + QStringLiteral("/again");
    QDir().mkpath(again);
    ASSERT_TRUE(saveThroughDialog("onSaveData", again));
    const QStringList emptied = QDir(again).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(emptied.size(), 1);
    const QStringList files = csvFilesIn(again + QLatin1Char('/') + emptied.first());
    // A controller without rows still gets its file.
    ASSERT_EQ(files.size(), 2);
    for (const QString& file : files) {
        EXPECT_EQ(readLines(file), QStringList{QStringLiteral("时间戳(us),采样编号,位置1")});
    }
}

// A start that one controller refuses begins no new run: the last run's tables stay for saving.
TEST_F(DataSaving, ARefusedAllDeviceStartKeepsTheLastRunsTablesForSaving) {
    // The recorder has to run, because streamFor counts the rows of the listed devices from it.
    recordFolder("m_recordWidgetMulti");
    clickRecord("m_recordWidgetMulti");  // counts the rows the run took
    streamFor("m_pBtnDataAcq", 2, 500);
    stopStreaming("m_pBtnDataAcq");
    clickRecord("m_recordWidgetMulti");
    // Saves all devices into a new folder and returns each file's lines, in the order of the
    // controllers' numbers. It checks with EXPECT because an ASSERT cannot be used where a value
    // is returned.
    const auto saveAll = [&](const QString& name) {
        const QString folder = out + QLatin1Char('/') + name;
        QDir().mkpath(folder);
        EXPECT_TRUE(saveThroughDialog("onSaveData", folder));
        const QStringList stamped = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QVector<QStringList> files;
        for (const QString& file : csvFilesIn(folder + QLatin1Char('/') + stamped.value(0))) {
            files << readLines(file);
        }
        return files;
    };
    // The reference, taken before the refused start; the save itself must leave the tables as they
    // are for the second one to match.
    const QVector<QStringList> before = saveAll(QStringLiteral("before"));
    ASSERT_EQ(before.size(), 2);

    // The SDK no longer counts controller 2 as connected, the window still lists it: its start
    // is refused after controller 1's was accepted.
    ASSERT_EQ(sdkInstance()->SetConnectionOff(2), ZRQV_SUCCESS);
    {
        // Has to exist before the click, since the message about the refusal may come up while the
        // click is handled.
        MessageBoxCatcher boxes;
        QTest::mouseClick(driver->widget<QToolButton>("m_pBtnDataAcq"), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return !boxes.texts().isEmpty(); }, 15000));
    }
    EXPECT_FALSE(window()->findChild<ZRQVSingleDataSampleThrd*>()->isSampling());
    // Controller 1, index 0 here, had already accepted its start and has to be stopped again, or
    // it would go on sending with nobody sampling.
    EXPECT_TRUE(waitUntil([] { return !actionsSession().controller(0).streaming(); }, 15000));

    const QVector<QStringList> after = saveAll(QStringLiteral("after"));
    ASSERT_EQ(after.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Keeps the comparison below from being satisfied by two empty files.
        EXPECT_GE(after[i].size(), 251);
        EXPECT_EQ(after[i], before[i]);
    }
}

// The tables grow while the save writes. The file must nevertheless hold whole rows with
// consecutive numbers, and neither the sampling nor the controllers may be held up by it.
TEST_F(DataSaving, SavingWhileAcquisitionRunsShowsProgressAndKeepsStreaming) {
    recordFolder("m_recordWidgetMulti");
    clickRecord("m_recordWidgetMulti");  // counts the rows the run took
    streamFor("m_pBtnDataAcq", 2, 300);
    // Not done through saveThroughDialog, which would return only after the save: the progress
    // dialog is looked up while it may still be running.
    FileDialogAnswer dialog(out);
    QMetaObject::invokeMethod(window(), "onSaveData");
    ASSERT_TRUE(dialog.answered());
    auto* progress = window()->findChild<QProgressDialog*>(QStringLiteral("m_pDlgAllSaveProgress"));
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->windowTitle(), QStringLiteral("保存数据"));
    ASSERT_TRUE(waitUntil([&] { return !window()->isSaving(); }, 30000));
    EXPECT_TRUE(waitUntil([&] { return progress->isHidden(); }, 15000));

    // Acquisition went on meanwhile.
    const std::uint64_t before = actionsSession().controller(1).streamStats().samples;
    EXPECT_TRUE(waitUntil(
        [&] { return actionsSession().controller(1).streamStats().samples > before + 100; },
        15000));
    EXPECT_TRUE(window()->findChild<ZRQVSingleDataSampleThrd*>()->isSampling());
    // The stream ends before the recorder does, as in the other tests.
    stopStreaming("m_pBtnDataAcq");
    clickRecord("m_recordWidgetMulti");

    const QStringList folders = QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(folders.size(), 1);
    for (const QString& file : csvFilesIn(out + QLatin1Char('/') + folders.first())) {
        const QStringList lines = readLines(file);
        // Header and 150 rows, half of the 300 streamed for; the rest of the check goes through
        // every row for missing fields and gaps.
        ASSERT_GE(lines.size(), 151) << file.toStdString();
        for (int i = 1; i < lines.size(); ++i) {
            ASSERT_EQ(csvFields(lines[i]).size(), 3) << file.toStdString() << " row " << i;
        }
        expectConsecutive(numbersOf(lines, 1));
    }
}

TEST_F(DataSaving, NothingSampledNothingAskedAndAFileThatCannotBeWrittenIsReported) {
    // No answer is prepared for a file dialog: with nothing sampled the slot must write its line
    // to the log and return without asking for a name.
    QMetaObject::invokeMethod(window(), "onSaveSingleDeviceData");
    EXPECT_TRUE(
        waitUntil([&] { return driver->logText().contains(QStringLiteral("当前无数据")); }, 15000));

    streamFor("m_pTbtnDataSample", 1, 100);
    stopStreaming("m_pTbtnDataSample");
    // The proposed name carries the panel's text and the time; cancelled, nothing is written.
    const QRegularExpression stamp(QStringLiteral("\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d$"));
    {
        // The braces matter: with round ones this line would declare a function instead of an
        // object.
        FileDialogAnswer cancelled(QString{});
        QMetaObject::invokeMethod(window(), "onSaveSingleDeviceData");
        ASSERT_TRUE(cancelled.answered());
        const QString name = driver->panelOfDevice(1)->stateButton()->text();
        EXPECT_TRUE(cancelled.proposed().startsWith(QStringLiteral("Device-%1-").arg(name)))
            << cancelled.proposed().toStdString();
        EXPECT_TRUE(cancelled.proposed().contains(stamp)) << cancelled.proposed().toStdString();
    }
    // A cancelled dialog must not leave the window believing that a save is under way.
    EXPECT_FALSE(window()->isSaving());

    const QString bad = unwritablePath(out, QStringLiteral(".csv"));
    // The dialog is answered and the save ends, so this is true although no file comes about; the
    // failure has to show in the log.
    ASSERT_TRUE(saveThroughDialog("onSaveSingleDeviceData", bad));
    EXPECT_TRUE(waitUntil(
        [&] {
            // The line names the path as chosen and gives the missing folder as the reason, which
            // is where the link leads.
            return driver->logText().contains(
                QStringLiteral("文件%1写入失败：文件夹不存在").arg(bad));
        },
        15000))
        << driver->logText().toStdString();
    auto* progress =
        window()->findChild<QProgressDialog*>(QStringLiteral("m_pDlgSingleSaveProgress"));
    ASSERT_NE(progress, nullptr);
    // The dialog must close after a failure as well, or it would stay over the window with no save
    // left to finish it.
    EXPECT_TRUE(waitUntil([&] { return progress->isHidden(); }, 15000));
}

// The current device's table holds the rows of the last single-device run. Saved after another
// controller was made current, its file still takes the name and the header of the controller
// whose rows it holds, never those of the one current now.
TEST_F(DataSaving, ACurrentDeviceSaveNamesTheControllerWhoseRowsItHoldsNotTheCurrentOne) {
    // Controller 2 outputs position 2 as well, so its header is another than controller 1's.
    ASSERT_EQ(sdkInstance()->SetOutputDataSelection(2, 0x000F), ZRQV_SUCCESS);
    // The controllers are shared with the other tests, so the mask must go back even when an
    // ASSERT leaves early. The guard runs at the end of the test body, before TearDown takes the
    // window away.
    const auto restore = qScopeGuard([] { sdkInstance()->SetOutputDataSelection(2, 0x0007); });
    streamFor("m_pTbtnDataSample", 1, 300);
    stopStreaming("m_pTbtnDataSample");
    // Read while controller 1 is still the current one, for comparison with the name proposed
    // later.
    const QString name1 = driver->panelOfDevice(1)->stateButton()->text();
    driver->selectDevice(2);
    // If both panels showed the same text, the check of the proposed name could not tell the
    // controllers apart.
    ASSERT_NE(driver->panelOfDevice(2)->stateButton()->text(), name1);

    const QString path = out + QStringLiteral("/after-switch.csv");
    FileDialogAnswer dialog(path);
    QMetaObject::invokeMethod(window(), "onSaveSingleDeviceData");
    ASSERT_TRUE(dialog.answered());
    EXPECT_TRUE(dialog.proposed().startsWith(QStringLiteral("Device-%1-").arg(name1)))
        << dialog.proposed().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !window()->isSaving(); }, 30000));
    const QStringList saved = readLines(path);
    ASSERT_GE(saved.size(), 151);
    // Controller 1's three columns, with no fourth for position 2, and below only the position
    // controller 1 holds.
    EXPECT_EQ(saved.first(), QStringLiteral("时间戳(us),采样编号,位置1"));
    EXPECT_EQ(distinct(columnOf(saved, 2)), QSet<QString>{QStringLiteral("1.5")});
    expectConsecutive(numbersOf(saved, 1));
}

// The save is held up by the pipe, the window is destroyed, and a flag tells whether the reader
// had come by the time the destruction returned. What was read is then checked as a complete file.
TEST_F(DataSaving, ClosingTheWindowWaitsForASaveThatIsStillWriting) {
    streamFor("m_pTbtnDataSample", 1, 300);
    stopStreaming("m_pTbtnDataSample");

    // The save writes into a pipe that nobody reads yet, so its thread cannot finish before a
    // reader comes.
    const QString pipe = out + QStringLiteral("/pipe.csv");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    {
        ModalAnswer<QMessageBox> overwrite(
            [](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        FileDialogAnswer dialog(pipe);
        QMetaObject::invokeMethod(window(), "onSaveSingleDeviceData");
        ASSERT_TRUE(dialog.answered());
    }
    // Makes sure there is a save to wait for; otherwise closing at once would be correct and the
    // test would say nothing.
    ASSERT_TRUE(window()->isSaving());

    // A window that went without waiting would be gone before the reader even comes.
    std::atomic<bool> readerCame{false};
    std::string content;
    // Sleeps first, to leave time for a window that does not wait to be gone. The flag is set
    // before the pipe is opened, because opening it is what lets the writer go on: once the save
    // has finished, the flag is certainly set.
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        readerCame = true;
        std::ifstream in(QFile::encodeName(pipe).toStdString());
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    driver->destroyWindow();
    // Read before join: after it the flag would be true in any case.
    const bool waitedForTheSave = readerCame.load();
    // Also needed before content is looked at, which the reader fills, and before any check that
    // could leave the test with the thread unjoined.
    reader.join();
    EXPECT_TRUE(waitedForTheSave);
    const QStringList lines =
        QString::fromStdString(content).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Header and 150 rows: the file arrived whole although the window was on its way out.
    ASSERT_GE(lines.size(), 151);
    EXPECT_EQ(lines.first(), QStringLiteral("时间戳(us),采样编号,位置1"));
    expectConsecutive(numbersOf(lines, 1));
}

// ---- Images -------------------------------------------------------------------------------

TEST_F(DataSaving, PlotImagesInEveryFormatAndFailuresNotReportedAsSaved) {
    // The plot gets a definite size and is shown before it is drawn into files.
    window()->resize(1200, 800);
    window()->show();
    auto* plot = driver->widget<QCustomPlot>("m_pCpltData");
    const struct {
        const char* ending;
        QByteArray magic;
        bool written;
    } formats[] = {
        {".png", QByteArray("\x89PNG"), true}, {".jpg", QByteArray("\xFF\xD8"), true},
        {".bmp", QByteArray("BM"), true},      {".pdf", QByteArray("%PDF"), true},
        {".PNG", QByteArray(), false},         {".gif", QByteArray(), false},
    };
    // The format follows from the ending, and the first bytes show that the content really is of
    // that kind and not merely named so. Endings are matched by case: ".png" is written, ".PNG" is
    // refused just like ".gif", and a refused one must leave no file behind.
    for (const auto& format : formats) {
        SCOPED_TRACE(format.ending);
        const QString path = out + QStringLiteral("/plot") + QLatin1String(format.ending);
        EXPECT_EQ(window()->savePlotImage(plot, path), format.written);
        QFile file(path);
        EXPECT_EQ(file.exists(), format.written);
        if (format.written) {
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // Four bytes cover the longest signature in the list; shorter ones are compared as its
            // beginning.
            EXPECT_TRUE(file.read(4).startsWith(format.magic));
        }
    }
    // A known ending is not enough: a file that cannot be created must give false as well.
    EXPECT_FALSE(window()->savePlotImage(plot, unwritablePath(out, QStringLiteral(".png"))));

    // The image button: saved is logged, a failed save is a warning and no "saved" line.
    auto* button = driver->widget<QToolButton>("m_pTbtnSaveImage");
    const QString good = out + QStringLiteral("/button.png");
    {
        FileDialogAnswer dialog(good);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(dialog.answered());
    }
    EXPECT_TRUE(QFile::exists(good));
    EXPECT_TRUE(waitUntil(
        [&] { return driver->logText().contains(QStringLiteral("保存图片到%1").arg(good)); },
        15000));

    const QString bad = unwritablePath(out, QStringLiteral(".png"));
    // Created before the click that fails, so the warning is caught and answered instead of
    // blocking the test.
    MessageBoxCatcher boxes;
    {
        FileDialogAnswer dialog(bad);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(dialog.answered());
    }
    EXPECT_TRUE(waitUntil([&] { return !boxes.texts().isEmpty(); }, 15000));
    EXPECT_EQ(boxes.texts().value(0), QStringLiteral("图片保存失败：%1").arg(bad));
    // The log still holds the line of the successful save, so the search is for this path.
    EXPECT_FALSE(driver->logText().contains(QStringLiteral("保存图片到%1").arg(bad)));
}

TEST_F(DataSaving, OnTheMathPageTheThreePlotsAreSavedSideBySide) {
    window()->resize(1200, 800);
    window()->show();
    // Set straight on the current device, so the image button takes the branch for the pair
    // without the page being entered or anything sampled.
    currentDevice()->mathMode = 1;
    const QString chosen = out + QStringLiteral("/pair.jpg");
    {
        FileDialogAnswer dialog(chosen);
        QTest::mouseClick(driver->widget<QToolButton>("m_pTbtnSaveImage"), Qt::LeftButton);
        ASSERT_TRUE(dialog.answered());
    }
    // The chosen name is only the stem: pair.jpg turns into one file per plot, with a hyphen and
    // the plot's name before the ending. Each has its own line in the log.
    for (const QString& part :
         {QStringLiteral("探头1"), QStringLiteral("探头2"), QStringLiteral("MATH")}) {
        const QString file = out + QStringLiteral("/pair-%1.jpg").arg(part);
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
        EXPECT_TRUE(waitUntil(
            [&] { return driver->logText().contains(QStringLiteral("保存图片到%1").arg(file)); },
            15000));
    }
    // The mode belongs to the device and not to this test, so it is put back before the window is
    // taken down.
    currentDevice()->mathMode = 0;
}

}  // namespace
