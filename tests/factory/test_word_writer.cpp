// The Word report writer on the report template: every bookmark filled and read back from the
// document XML, a missing bookmark refused with nothing written, the picture as a real drawing
// part, and the PDF conversion by LibreOffice, missing or hanging included.

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <csignal>

#include "../utilities/QtTestPrinters.h"
#include "AppTestSupport.h"
#include "FactoryReport.h"
#include "FactoryTestSupport.h"
#include "WordDocument.h"
#include "WordReportWriter.h"

namespace {

const QString kTemplate = QStringLiteral(FACTORY_TEMPLATE);

// Parses with namespace processing switched on. A parse failure is recorded with EXPECT because
// the fatal ASSERT macros only work in functions returning void; the caller then goes on with
// whatever document there is.
QDomDocument documentXml(const QString& docx) {
    QDomDocument document;
    EXPECT_TRUE(document.setContent(readZipPart(docx, QStringLiteral("word/document.xml")), true))
        << docx.toStdString();
    return document;
}

// Sets an environment variable for one scope.
class ScopedEnvironment {
  public:
    // The old state is read in the initialiser list, before qputenv() overwrites it. m_had is
    // needed because qgetenv() returns an empty array both for an unset variable and for one set
    // to nothing.
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        qputenv(name, value);
    }
    // Puts back the old value, or removes the variable if there was none, so later tests in the
    // same process see the environment they would have had anyway.
    ~ScopedEnvironment() {
        if (m_had) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// GoogleTest builds a new fixture for each test, so files made by one test are never seen by
// another.
class WordWriter : public ::testing::Test {
  protected:
    QString path(const QString& name) const { return folder.filePath(name); }
    // Every template bookmark with a distinct text, the picture a small PNG made here.
    QVector<WordBookmarkEntry> allEntries() {
        const QString picture = path(QStringLiteral("curve.png"));
        QImage image(300, 120, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(QPen(QColor(17, 138, 178), 3));
        painter.drawLine(0, 100, 299, 10);
        // Painting has to be finished before the image is saved.
        painter.end();
        EXPECT_TRUE(image.save(picture));
        // Default inputs are enough, because only the bookmark names and picture flags are kept;
        // the contents are replaced below.
        QVector<WordBookmarkEntry> entries =
            factoryReportEntries(ZRQV_DeviceConfig{}, FactoryReportInputs{});
        for (int i = 0; i < entries.size(); ++i) {
            // Text entries get V1000, V1001 and so on by index. The equal length keeps one value
            // from being found inside another, as "V1" would be inside "V10", which matters when
            // the PDF text is searched.
            entries[i].content =
                entries[i].isPicture != 0 ? picture : QStringLiteral("V%1").arg(i + 1000);
        }
        return entries;
    }
    // Removes the folder and its contents when the fixture is destroyed.
    QTemporaryDir folder;
};

TEST_F(WordWriter, EveryBookmarkOfTheTemplateIsFilledAndReadsBack) {
    const QVector<WordBookmarkEntry> entries = allEntries();
    // The folder "out" does not exist yet, so filling has to create it, and the file name goes
    // beyond ASCII on purpose.
    const QString docx = path(QStringLiteral("out/配置表.docx"));
    QString error;
    ASSERT_TRUE(fillWordTemplate(kTemplate, entries, docx, &error)) << error.toStdString();
    const QDomDocument document = documentXml(docx);
    for (const WordBookmarkEntry& e : entries) {
        // The picture entry holds a file path, which is not expected as text in the document.
        if (e.isPicture == 0) {
            EXPECT_EQ(bookmarkText(document, e.bookmark), e.content);
        }
    }
    // A filled template is a document, not a template any more.
    const QString types =
        QString::fromUtf8(readZipPart(docx, QStringLiteral("[Content_Types].xml")));
    EXPECT_TRUE(types.contains(QStringLiteral("wordprocessingml.document.main+xml")));
    EXPECT_FALSE(types.contains(QStringLiteral("wordprocessingml.template.main+xml")));
}

TEST_F(WordWriter, ThePictureBecomesADrawingPartWithItsRelationship) {
    const QString docx = path(QStringLiteral("picture.docx"));
    ASSERT_TRUE(fillWordTemplate(kTemplate, allEntries(), docx));
    ASSERT_TRUE(zipPartNames(docx).contains(QStringLiteral("word/media/image1.png")));
    const QImage stored =
        QImage::fromData(readZipPart(docx, QStringLiteral("word/media/image1.png")));
    EXPECT_EQ(stored.size(), QSize(300, 120));

    QDomDocument rels;
    ASSERT_TRUE(rels.setContent(readZipPart(docx, QStringLiteral("word/_rels/document.xml.rels"))));
    QString id;
    // Follows the package's own link: the relationship whose target is the image supplies the id
    // that the drawing must refer to further down.
    for (QDomElement r = rels.documentElement().firstChildElement(); !r.isNull();
         r = r.nextSiblingElement()) {
        if (r.attribute(QStringLiteral("Target")) == QStringLiteral("media/image1.png")) {
            EXPECT_TRUE(r.attribute(QStringLiteral("Type")).endsWith(QStringLiteral("/image")));
            id = r.attribute(QStringLiteral("Id"));
        }
    }
    ASSERT_FALSE(id.isEmpty());
    EXPECT_TRUE(QString::fromUtf8(readZipPart(docx, QStringLiteral("[Content_Types].xml")))
                    .contains(QStringLiteral("Extension=\"png\"")));

    // The drawing sits in the picture bookmark's paragraph and embeds that relationship (read
    // by qualified names, as the package writes them).
    QDomDocument plain;
    // With namespace processing off, the prefix stays part of the name, which is what lets the
    // lookups for "w:bookmarkStart" and "a:blip" match.
    ASSERT_TRUE(plain.setContent(readZipPart(docx, QStringLiteral("word/document.xml")), false));
    const QDomNodeList starts = plain.elementsByTagName(QStringLiteral("w:bookmarkStart"));
    QDomElement paragraph;
    for (int i = 0; i < starts.size(); ++i) {
        if (starts.at(i).toElement().attribute(QStringLiteral("w:name")) ==
            QStringLiteral("calibration_data_image")) {
            // The parent of the bookmark start is the paragraph; searching only below it proves
            // that the drawing is at the bookmark and not elsewhere in the document.
            paragraph = starts.at(i).parentNode().toElement();
        }
    }
    ASSERT_FALSE(paragraph.isNull());
    const QDomNodeList blips = paragraph.elementsByTagName(QStringLiteral("a:blip"));
    ASSERT_EQ(blips.size(), 1);
    EXPECT_EQ(blips.at(0).toElement().attribute(QStringLiteral("r:embed")), id);
    const QDomNodeList extents = paragraph.elementsByTagName(QStringLiteral("wp:extent"));
    ASSERT_EQ(extents.size(), 1);
    // Drawing extents are in EMU, 914400 to the inch, so one pixel at 96 dpi is 9525. The
    // 300-pixel width becomes 2857500, meaning the picture is placed unscaled.
    EXPECT_EQ(extents.at(0).toElement().attribute(QStringLiteral("cx")).toLongLong(), 300 * 9525);
}

TEST_F(WordWriter, AMissingBookmarkEndsTheFillAndWritesNothing) {
    // The unknown name stands between two others, so a writer that saved after each entry would
    // already have left a file behind.
    const QVector<WordBookmarkEntry> entries{
        {QStringLiteral("factory_inspector"), QStringLiteral("A"), 0},
        {QStringLiteral("no_such_bookmark"), QStringLiteral("B"), 0},
        {QStringLiteral("ip_addr"), QStringLiteral("C"), 0}};
    const QString docx = path(QStringLiteral("missing.docx"));
    QString error;
    EXPECT_FALSE(fillWordTemplate(kTemplate, entries, docx, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("no_such_bookmark"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(docx));
}

TEST_F(WordWriter, UnreadablePictureLeavesItsBookmarkEmptyAndTheFillGoesOn) {
    QVector<WordBookmarkEntry> entries = allEntries();
    // Relies on the picture being the last entry of factoryReportEntries(). If a text entry moved
    // there, the real picture would still be embedded and the check for media parts would fail.
    entries.last().content = path(QStringLiteral("no-such-picture.png"));
    const QString docx = path(QStringLiteral("no-picture.docx"));
    ASSERT_TRUE(fillWordTemplate(kTemplate, entries, docx));
    for (const QString& part : zipPartNames(docx)) {
        EXPECT_FALSE(part.startsWith(QStringLiteral("word/media/"))) << part.toStdString();
    }
    entries.last().content.clear();  // a report without a curve
    // An empty picture path is accepted just like an unreadable one. This fill also writes to a
    // path that already holds a document.
    ASSERT_TRUE(fillWordTemplate(kTemplate, entries, docx));
}

TEST_F(WordWriter, TextIsCarriedSafelyLineBreaksIncluded) {
    // Mixes markup characters, a line break and control characters. XML 1.0 does not allow 0x01
    // and 0x1F even when escaped, so they have to be dropped; the tab does not read back either,
    // while the line break does.
    const QString odd = QStringLiteral("a<b>&\"c\"\nzweite Zeile\t\x01\x1f end ]]>");
    const QVector<WordBookmarkEntry> entries{{QStringLiteral("factory_inspector"), odd, 0}};
    const QString docx = path(QStringLiteral("odd.docx"));
    ASSERT_TRUE(fillWordTemplate(kTemplate, entries, docx));
    const QDomDocument document = documentXml(docx);  // parses: the XML stayed well-formed
    EXPECT_EQ(bookmarkText(document, QStringLiteral("factory_inspector")),
              QStringLiteral("a<b>&\"c\"\nzweite Zeile end ]]>"));
}

TEST_F(WordWriter, TemplatesComeFromFilesOrResourcesAndABrokenOneIsRefused) {
    const QVector<WordBookmarkEntry> one{{QStringLiteral("gateway"), QStringLiteral("1.2.3.4"), 0}};
    // The ":/" prefix reads the template from the Qt resources compiled into the program, so the
    // writer cannot depend on a file on disk.
    EXPECT_TRUE(fillWordTemplate(QStringLiteral(":/Resources/cfg/ZRE-Factory-Setting-Table.dotx"),
                                 one, path(QStringLiteral("resource.docx"))));
    QString error;
    EXPECT_FALSE(fillWordTemplate(path(QStringLiteral("absent.dotx")), one,
                                  path(QStringLiteral("a.docx")), &error));
    EXPECT_FALSE(error.isEmpty());
    QFile junk(path(QStringLiteral("junk.dotx")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // Begins with the signature of a zip entry, so a look at the first four bytes is not enough to
    // refuse it.
    junk.write("PK\x03\x04 this is no zip archive");
    // Flushes the bytes to disk before the writer opens the file.
    junk.close();
    EXPECT_FALSE(fillWordTemplate(junk.fileName(), one, path(QStringLiteral("b.docx")), &error));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("b.docx"))));
}

TEST_F(WordWriter, ConversionGivesAPdfHoldingTheFilledValues) {
    QVector<WordBookmarkEntry> entries = allEntries();
    const QString docx = path(QStringLiteral("values.docx"));
    ASSERT_TRUE(fillWordTemplate(kTemplate, entries, docx));
    // Neither "new" nor "folder" exists, so the conversion has to create both levels.
    const QString pdf = path(QStringLiteral("new/folder/配置表.pdf"));
    QString error;
    ASSERT_TRUE(convertWordToPdf(docx, pdf, &error)) << error.toStdString();
    const QString text = pdfText(pdf);
    ASSERT_FALSE(text.isEmpty());
    // The heading is fixed text of the template and shows that the layout around the bookmarks
    // reached the PDF too.
    EXPECT_TRUE(text.contains(QStringLiteral("点激光以太网出厂参数配置表")));
    // A sample of the entries is enough here, since every bookmark was already checked in the XML.
    // The names must be ones that factoryReportEntries() supplies.
    for (const char* bookmark : {"factory_inspector", "device_serial_number", "ip_addr",
                                 "comparer_polar_ch2", "analog_offset_neg5to5v"}) {
        for (const WordBookmarkEntry& e : entries) {
            if (e.bookmark == QLatin1String(bookmark)) {
                EXPECT_TRUE(text.contains(e.content)) << e.content.toStdString();
            }
        }
    }
    // Nothing of LibreOffice's is left next to the PDF.
    EXPECT_EQ(
        QDir(path(QStringLiteral("new/folder"))).entryList(QDir::Files | QDir::NoDotAndDotDot),
        QStringList{QStringLiteral("配置表.pdf")});
}

TEST_F(WordWriter, ConversionFailsClearlyWithoutLibreOffice) {
    const QString docx = path(QStringLiteral("x.docx"));
    // An empty entry list is valid and gives a document with nothing filled in.
    ASSERT_TRUE(fillWordTemplate(kTemplate, {}, docx));
    // Points to a program that does not exist. The conversion must fail even on a machine with
    // LibreOffice installed, so the variable takes precedence over an installed copy.
    const ScopedEnvironment program("BREVANTA_SOFFICE",
                                    QFile::encodeName(path(QStringLiteral("none/soffice"))));
    QString error;
    EXPECT_FALSE(convertWordToPdf(docx, path(QStringLiteral("x.pdf")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("LibreOffice"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("x.pdf"))));
}

TEST_F(WordWriter, AMissingDocumentIsRefusedBeforeLibreOfficeStarts) {
    const QString marker = path(QStringLiteral("started"));
    const QString script = path(QStringLiteral("fake-soffice"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
    // Closed before it could be run: the script must be complete on disk, and Linux refuses to
    // execute a file still open for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const ScopedEnvironment program("BREVANTA_SOFFICE", QFile::encodeName(script));
    EXPECT_FALSE(
        convertWordToPdf(path(QStringLiteral("absent.docx")), path(QStringLiteral("y.pdf"))));
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST_F(WordWriter, AHangingLibreOfficeIsEndedAtItsLimitWithItsHelpers) {
    const QString docx = path(QStringLiteral("h.docx"));
    ASSERT_TRUE(fillWordTemplate(kTemplate, {}, docx));
    // Like LibreOffice, the stand-in leaves a helper process running besides itself.
    const QString helperPid = path(QStringLiteral("helper.pid"));
    const QString script = path(QStringLiteral("hanging-soffice"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The shell starts a sleep in the background, writes its process id to a file and waits, so
    // the script itself hangs as well. Ending only the shell would leave the sleep running for up
    // to 300 s.
    file.write(
        QStringLiteral("#!/bin/sh\nsleep 300 &\necho $! > '%1'\nwait\n").arg(helperPid).toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const ScopedEnvironment program("BREVANTA_SOFFICE", QFile::encodeName(script));
    const ScopedEnvironment limit("BREVANTA_SOFFICE_TIMEOUT_MS", "1500");

    QElapsedTimer clock;
    clock.start();
    QString error;
    EXPECT_FALSE(convertWordToPdf(docx, path(QStringLiteral("h.pdf")), &error));
    // The limit is 1500 ms; 100 ms of slack allows for timer differences, while a conversion that
    // gave up at once would still fail here.
    EXPECT_GE(clock.elapsed(), 1400);
    EXPECT_LT(clock.elapsed(), 60000);  // the limit, not the helper's 300 s
    // The message states the limit in seconds, 1500 ms as 1.5.
    EXPECT_TRUE(error.contains(QStringLiteral("1.5"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("h.pdf"))));

    QFile pidFile(helperPid);
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const int pid = QString::fromLatin1(pidFile.readAll()).trimmed().toInt();
    // An unreadable id converts to 0, whose missing /proc entry would pass for an ended process,
    // and 1 is init. Both are ruled out before the wait.
    ASSERT_GT(pid, 1);
    // Gone, or a zombie waiting for init to collect it.
    EXPECT_TRUE(waitUntil(
        [pid] {
            // In /proc/<pid>/stat the state letter follows the program name in parentheses, so ")
            // Z " marks a zombie. If the file cannot be opened, the process is taken as gone.
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
        },
        10000));
}

}  // namespace
