/*
 * Checks helpers that work on files relative to the current folder, then the plot theme and a
 * table that looks pairs up both ways. The file cases write bytes or strings into a temporary
 * folder, call a helper, and compare the returned value with what is then on disk. They share the
 * process-wide working directory, so the fixture enters the temporary folder before each case and
 * restores the old one afterwards. The last two tests touch no files and run without the fixture.
 */
#include "KVFileHelpers.h"
#include "KVPlotHelpers.h"
#include "TwoWayTable.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Runs each case in a fresh working directory, since the library writes relative to it.
class FreshWorkingDirectory : public ::testing::Test {
  protected:
    // The old directory is saved before the switch, because TearDown needs it to find the way
    // back.
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(temp.path()));
    }
    // This runs before the members are destroyed, so the process has left the temporary folder
    // when QTemporaryDir deletes it.
    void TearDown() override { QDir::setCurrent(previous); }

    // QDataStream puts a byte count before the UTF-16 text of each string, which is the layout
    // readStringList has to parse.
    static void writeStrings(const QString& path, const QStringList& strings) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QDataStream out(&file);
        for (const QString& s : strings) {
            out << s;
        }
    }
    static void writeBytes(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A file that cannot be opened gives the same empty array as an empty file, so callers that
    // need to tell them apart must check existence too.
    static QByteArray readBytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir temp;
    QString previous;
};

}  // namespace

TEST_F(FreshWorkingDirectory, CheckFileCreatesTheFolderUntilTheFileExists) {
    // The result speaks of the file, not the folder: the first call makes cfg and still returns
    // false.
    EXPECT_FALSE(checkFileAndMakeDir("cfg/searchMode.wsr"));
    EXPECT_TRUE(QDir("cfg").exists());
    EXPECT_FALSE(QFile::exists("cfg/searchMode.wsr"));
    writeBytes("cfg/searchMode.wsr", "x");
    EXPECT_TRUE(checkFileAndMakeDir("cfg/searchMode.wsr"));

    ensureParentDir("a/b/c/file.bin");
    EXPECT_TRUE(QDir("a/b/c").exists());
}

TEST_F(FreshWorkingDirectory, SharedFileOpensOnlyWhatCanBeOpened) {
    EXPECT_TRUE(openSharedFile(QString(), QIODevice::ReadOnly).isNull());
    EXPECT_TRUE(openSharedFile("missing.bin", QIODevice::ReadOnly).isNull());
    EXPECT_FALSE(QDir("deep").exists()) << "reading must not create folders";

    auto written = openSharedFile("deep/er/out.bin", QIODevice::WriteOnly);
    ASSERT_FALSE(written.isNull());
    EXPECT_TRUE(written->isOpen());
    written->write("abc");
    // Dropping the last reference closes the file and flushes its buffer; before that the three
    // bytes might not be on disk yet.
    written.reset();
    EXPECT_EQ(readBytes("deep/er/out.bin"), QByteArray("abc"));
}

TEST_F(FreshWorkingDirectory, StringListChecksTheHeader) {
    writeStrings("list.bin", {"PUBLISHER-INFO", "name", "1.0"});
    EXPECT_EQ(readStringList("list.bin", "PUBLISHER-INFO"), (QStringList{"name", "1.0"}));
    // An empty header switches the check off, so the first string is returned as data instead of
    // being consumed.
    EXPECT_EQ(readStringList("list.bin", ""), (QStringList{"PUBLISHER-INFO", "name", "1.0"}));
    EXPECT_TRUE(readStringList("list.bin", "publisher-info").isEmpty())
        << "a wrong header hides the strings that follow it";
    EXPECT_TRUE(readStringList("nothing.bin", "").isEmpty());
    writeBytes("empty.bin", {});
    EXPECT_TRUE(readStringList("empty.bin", "").isEmpty());
}

TEST_F(FreshWorkingDirectory, StringListToleratesDamagedFiles) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList expected;
    };
    // "ab" is 00000004 0061 0062; a null string is FFFFFFFF.
    const QByteArray ab = QByteArray::fromHex("0000000400610062");
    // Each tail promises more than it holds: 8 bytes with 1 present, 3 bytes where UTF-16 needs an
    // even count, 0x7FFFFFFE bytes with 2 present, or 1 byte of a 4-byte count. The reader keeps
    // "ab", adds one empty string for the failed read and stops. In the null case QString()
    // compares equal to "", so that row does not tell null from empty.
    const Case cases[] = {
        {"cut short", ab + QByteArray::fromHex("0000000800"), {"ab", ""}},
        {"null string", QByteArray::fromHex("FFFFFFFF") + ab, {QString(), "ab"}},
        {"odd byte count", ab + QByteArray::fromHex("00000003006100"), {"ab", ""}},
        {"huge count", ab + QByteArray::fromHex("7FFFFFFE0061"), {"ab", ""}},
        {"stray bytes", ab + QByteArray::fromHex("00"), {"ab", ""}},
    };
    for (const Case& c : cases) {
        writeBytes("damaged.bin", c.bytes);
        EXPECT_EQ(readStringList("damaged.bin", ""), c.expected) << c.name;
    }
}

TEST_F(FreshWorkingDirectory, PlotExportFollowsTheExtension) {
    QCustomPlot plot;
    plot.resize(160, 120);
    plot.addGraph();
    plot.graph(0)->setData({0, 1, 2}, {1, 3, 2});
    plot.rescaleAxes();

    struct Case {
        const char* path;
        bool known;
        QByteArray magic;
    };
    // The leading bytes prove that the format follows the extension. Extensions are matched by
    // case, so PNG and Pdf are refused just as gif is.
    const Case cases[] = {
        {"img/a.png", true, QByteArray::fromHex("89504E47")},
        {"img/a.jpg", true, QByteArray::fromHex("FFD8FF")},
        {"img/a.bmp", true, "BM"},
        {"img/a.pdf", true, "%PDF"},
        {"upper/a.PNG", false, {}},
        {"upper/a.Pdf", false, {}},
        {"other/a.gif", false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(savePlotImage(&plot, c.path), c.known) << c.path;
        EXPECT_TRUE(QFileInfo(c.path).dir().exists()) << "folder made first: " << c.path;
        if (c.known) {
            EXPECT_TRUE(readBytes(c.path).startsWith(c.magic)) << c.path;
        } else {
            // A refused extension leaves the folder behind but no file.
            EXPECT_FALSE(QFile::exists(c.path)) << c.path;
        }
    }
    EXPECT_FALSE(savePlotImage(&plot, QString()));
}

TEST(PlotTheme, ColoursAxesAndLeavesTopAndRightHidden) {
    QCustomPlot plot;
    const QColor background(34, 43, 46);
    applyPlotTheme(&plot, background, Qt::white);
    // The hidden top and right axes are coloured too, so showing one later needs no new theme
    // call.
    for (QCPAxis* axis : {plot.xAxis, plot.xAxis2, plot.yAxis, plot.yAxis2}) {
        EXPECT_EQ(axis->tickLabelColor(), QColor(Qt::white));
        EXPECT_EQ(axis->labelColor(), QColor(Qt::white));
        EXPECT_EQ(axis->basePen().color(), QColor(Qt::white));
        EXPECT_EQ(axis->tickPen().color(), QColor(Qt::white));
        EXPECT_EQ(axis->subTickPen().color(), QColor(Qt::white));
    }
    EXPECT_TRUE(plot.xAxis->visible());
    EXPECT_FALSE(plot.xAxis2->visible());
    EXPECT_FALSE(plot.yAxis2->visible());
    EXPECT_FALSE(plot.xAxis2->tickLabels());
    EXPECT_FALSE(plot.yAxis2->tickLabels());
    EXPECT_EQ(plot.interactions(), QCP::Interactions(QCP::iRangeDrag | QCP::iRangeZoom));

    plot.resize(40, 30);
    // The plot is rendered to an image because single pixels can be read from a QImage but not
    // from a QPixmap.
    const QImage image = plot.toPixmap(40, 30).toImage();
    EXPECT_EQ(image.pixelColor(1, 1), background);
}

TEST(TwoWayTable, LastPairWinsInEachDirection) {
    const TwoWayTable units({{1, "us"}, {1000, "ms"}, {1000000, "s"}});
    EXPECT_EQ(units.names().value(1000), QByteArray("ms"));
    EXPECT_EQ(units.values().value("s"), 1000000);

    // Two names for one number: the later pair replaces "A" in names(), while values() keeps both.
    // Looking up "A" gives 5, and 5 leads back to "B".
    const TwoWayTable clash({{5, "A"}, {5, "B"}});
    EXPECT_EQ(clash.names().value(5), QByteArray("B"));
    EXPECT_EQ(clash.names().size(), 1);
    EXPECT_EQ(clash.values().value("A"), 5);
    EXPECT_EQ(clash.values().value("B"), 5);
}
