// Remembered folders: file bytes, loading odd and missing files, dialogs starting where the
// operator last went.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "KVFilePathReserve.h"
#include "TemporaryWorkingDirectory.h"

namespace {

QByteArray strings(const QStringList& list) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    for (const QString& s : list) {
        out << s;
    }
    return bytes;
}

// The reserve is process-wide: each test starts it from an empty map in its own directory.
class FilePathReserveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        reserve().folders.clear();
        reserve().filePath = "cfg/FilePathReserve.wsr";
    }
    static KVFilePathReserve& reserve() { return KVFilePathReserve::instance(); }

    TemporaryWorkingDirectory m_dir;
};

// Answers the next modal file dialog: reports the file it proposes and the folder it shows,
// then accepts the given path (or cancels when it is empty).
void answerFileDialog(const QString& answer, QString* proposed, QString* folder) {
    QTimer::singleShot(50, [=] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            answerFileDialog(answer, proposed, folder);
            return;
        }
        *folder = dialog->directory().absolutePath();
        const QStringList selected = dialog->selectedFiles();
        *proposed = selected.isEmpty() ? QString() : selected.first();
        if (answer.isEmpty()) {
            dialog->reject();
        } else {
            // Typed into the name field, as the operator would.
            if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) {
                name->setText(answer);
            }
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
}

}  // namespace

TEST_F(FilePathReserveTest, SavesAlternatingKeyAndFolderStrings) {
    reserve().folders.insert("k", "x");
    reserve().save();
    EXPECT_EQ(TemporaryWorkingDirectory::read("cfg/FilePathReserve.wsr").toHex(' '),
              QByteArray("00 00 00 02 00 6b 00 00 00 02 00 78"));

    reserve().folders.clear();
    reserve().save();
    EXPECT_EQ(TemporaryWorkingDirectory::read("cfg/FilePathReserve.wsr"), QByteArray());
}

TEST_F(FilePathReserveTest, NewKeyGivesTheApplicationFolderAndIsSavedAsNullText) {
    EXPECT_EQ(reserve().getPath("m_recordWidget"), QCoreApplication::applicationDirPath());
    ASSERT_TRUE(reserve().folders.contains("m_recordWidget"));
    reserve().save();
    QByteArray expected;
    QDataStream out(&expected, QIODevice::WriteOnly);
    out << QString("m_recordWidget") << QString();
    const QByteArray written = TemporaryWorkingDirectory::read("cfg/FilePathReserve.wsr");
    EXPECT_EQ(written, expected);
    EXPECT_TRUE(written.endsWith(QByteArray::fromHex("ffffffff")));
}

TEST_F(FilePathReserveTest, LoadReplacesTheMapPairByPair) {
    struct Case {
        const char* what;
        QByteArray file;
        QMap<QString, QString> expected;
    };
    const QMap<QString, QString> untouched{{"old", "/keep"}};
    const Case cases[] = {
        {"pairs", strings({"A", "/x", "B", "/y"}), {{"A", "/x"}, {"B", "/y"}}},
        {"odd count", strings({"A", "X", "B"}), {{"A", "X"}, {"B", ""}}},
        {"later pair wins", strings({"A", "1", "A", "2"}), {{"A", "2"}}},
        {"empty file", QByteArray(), untouched},
        {"missing file", QByteArray("<none>"), untouched},
    };
    for (const Case& c : cases) {
        QFile::remove("cfg/FilePathReserve.wsr");
        if (c.file != "<none>") {
            ASSERT_TRUE(TemporaryWorkingDirectory::write("cfg/FilePathReserve.wsr", c.file));
        }
        reserve().folders = untouched;
        reserve().load();
        EXPECT_EQ(reserve().folders, c.expected) << c.what;
    }
    // A trailing key without folder reads as an empty folder: the application's folder.
    ASSERT_TRUE(
        TemporaryWorkingDirectory::write("cfg/FilePathReserve.wsr", strings({"A", "X", "B"})));
    reserve().load();
    EXPECT_EQ(reserve().getPath("B"), QCoreApplication::applicationDirPath());
    EXPECT_EQ(reserve().getPath("A"), "X");
}

TEST_F(FilePathReserveTest, SaveRoundTripsAndAFailedSaveKeepsTheOldFile) {
    reserve().folders = {{"ZRQVConfigDlg::onSaveDeviceConfigToFile", "/tmp/配置"}, {"b", ""}};
    reserve().save();
    const auto saved = reserve().folders;
    reserve().folders.clear();
    reserve().load();
    EXPECT_EQ(reserve().folders, saved);

    // "cfg" turned into a file: the folder cannot hold the store, and nothing is written.
    reserve().filePath = "blocked/FilePathReserve.wsr";
    ASSERT_TRUE(TemporaryWorkingDirectory::write("blocked", "x"));
    reserve().save();
    EXPECT_EQ(TemporaryWorkingDirectory::read("blocked"), QByteArray("x"));
}

TEST_F(FilePathReserveTest, RememberFolderStoresTheChosenFilesFolder) {
    EXPECT_FALSE(reserve().rememberFolder("k", QString()));
    EXPECT_FALSE(reserve().folders.contains("k"));
    EXPECT_TRUE(reserve().rememberFolder("k", m_dir.path() + "/sub/file.csv"));
    EXPECT_EQ(reserve().getPath("k"), m_dir.path() + "/sub");
    // A relative choice is remembered as an absolute folder.
    EXPECT_TRUE(reserve().rememberFolder("r", "rel/a.dat"));
    EXPECT_EQ(reserve().getPath("r"), m_dir.path() + "/rel");
}

TEST_F(FilePathReserveTest, DialogsStartInTheRememberedFolderAndRememberTheChoice) {
    QDir(m_dir.path()).mkpath("first");
    QDir(m_dir.path()).mkpath("second");
    reserve().folders.insert("key", m_dir.path() + "/first");

    QString proposed;
    QString folder;
    answerFileDialog(m_dir.path() + "/second/out.csv", &proposed, &folder);
    const QString chosen =
        reserve().chooseSaveFileWithStamp("key", "Freq-Spectrum-", "yyyy-MM-dd-hh-mm-ss", "*.csv");
    EXPECT_EQ(chosen, m_dir.path() + "/second/out.csv");
    EXPECT_EQ(folder, m_dir.path() + "/first");
    EXPECT_TRUE(QFileInfo(proposed).fileName().startsWith("Freq-Spectrum-" +
                                                          QDate::currentDate().toString("yyyy-")))
        << proposed.toStdString();
    // The stamped name, with the suffix of the filter the dialog would add to it.
    EXPECT_EQ(QFileInfo(proposed).completeBaseName().size(), QString("Freq-Spectrum-").size() + 19);
    EXPECT_EQ(QFileInfo(proposed).suffix(), "csv");
    EXPECT_EQ(reserve().getPath("key"), m_dir.path() + "/second");

    // The next dialog with that key starts in the new folder; cancelling keeps it.
    answerFileDialog(QString(), &proposed, &folder);
    EXPECT_EQ(reserve().chooseOpenFile(nullptr, "open", "", "*.dat", "key"), QString());
    EXPECT_EQ(folder, m_dir.path() + "/second");
    EXPECT_EQ(reserve().getPath("key"), m_dir.path() + "/second");
}

// Where a dialog opens for a key: the remembered folder while it exists, else the application's
// folder, never the folder the program was started from nor the user's home.
TEST_F(FilePathReserveTest, DialogsWithoutAUsableRememberedFolderStartInTheApplicationsFolder) {
    QDir(m_dir.path()).mkpath("kept");
    reserve().folders = {
        {"kept", m_dir.path() + "/kept"}, {"gone", m_dir.path() + "/removed-since"}, {"empty", ""}};
    const struct {
        const char* key;
        QString start;
    } cases[] = {
        {"kept", m_dir.path() + "/kept"},
        {"gone", QCoreApplication::applicationDirPath()},
        {"empty", QCoreApplication::applicationDirPath()},
        {"never-used", QCoreApplication::applicationDirPath()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reserve().startFolder(c.key), c.start) << c.key;
        QString proposed;
        QString folder;
        answerFileDialog(QString(), &proposed, &folder);
        EXPECT_EQ(reserve().chooseOpenFile(nullptr, "open", "", "*.dat", c.key), QString());
        EXPECT_EQ(QDir(folder), QDir(c.start)) << c.key;
        EXPECT_NE(QDir(folder), QDir::current()) << c.key;
        EXPECT_NE(QDir(folder), QDir::home()) << c.key;
    }
    EXPECT_FALSE(reserve().folders.contains("never-used"));
}

// A folder dialog opens at the start folder and remembers the folder chosen itself.
TEST_F(FilePathReserveTest, AFolderDialogRemembersTheChosenFolder) {
    QDir(m_dir.path()).mkpath("records/run1");
    QString proposed;
    QString folder;
    QTimer::singleShot(50, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        folder = dialog->directory().absolutePath();
        dialog->setDirectory(m_dir.path() + "/records/run1");
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const QString chosen = reserve().chooseFolder(nullptr, "folder", "records");
    EXPECT_EQ(QDir(folder), QDir(QCoreApplication::applicationDirPath()));
    EXPECT_EQ(chosen, m_dir.path() + "/records/run1");
    EXPECT_EQ(reserve().startFolder("records"), m_dir.path() + "/records/run1");
}

// A name typed without a suffix into the save dialog gets the suffix of the filter chosen in it
// (Qt's own dialog keeps the name as typed unless told); a name with a suffix stays as typed, and
// the overwrite question is about the file that will be written.
TEST_F(FilePathReserveTest, TheSaveDialogAddsTheChosenFiltersSuffixToABareName) {
    QDir(m_dir.path()).mkpath("out");
    reserve().folders.insert("key", m_dir.path() + "/out");
    const QString filter = "PNG(*.png);;JPG(*.jpg);;BMP(*.bmp);;PDF(*.pdf)";
    const struct {
        const char* typed;
        const char* filter;  // null: the first, as the dialog opens
        const char* chosen;
    } cases[] = {
        {"spectrum1", nullptr, "spectrum1.png"},
        {"spectrum1", "JPG(*.jpg)", "spectrum1.jpg"},
        {"spectrum1", "PDF(*.pdf)", "spectrum1.pdf"},
        {"plot.bmp", nullptr, "plot.bmp"},
        {"with.dot.jpg", "PNG(*.png)", "with.dot.jpg"},
    };
    for (const auto& c : cases) {
        QTimer::singleShot(50, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
            if (name == nullptr || types == nullptr) {
                ADD_FAILURE() << "not Qt's own file dialog";
                dialog->reject();
                return;
            }
            if (c.filter != nullptr) {
                types->setFocus();
                QTest::keyClick(types, Qt::Key_Home);
                while (types->currentText() != QLatin1String(c.filter) &&
                       types->currentIndex() + 1 < types->count()) {
                    QTest::keyClick(types, Qt::Key_Down);
                }
                EXPECT_EQ(types->currentText(), QLatin1String(c.filter));
            }
            name->setFocus();
            name->selectAll();
            QTest::keyClicks(name, QString::fromUtf8(c.typed));
            QTest::keyClick(name, Qt::Key_Return);
        });
        EXPECT_EQ(reserve().chooseSaveFile(nullptr, "save", "", filter, "key"),
                  m_dir.path() + "/out/" + c.chosen)
            << c.typed;
    }

    // "*.csv" alone, as the spectrum and table saves offer it; the existing "table.csv" is what
    // the overwrite question names.
    QFile existing(m_dir.path() + "/out/table.csv");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    QString question;
    QTimer::singleShot(50, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (name == nullptr) {
            ADD_FAILURE() << "not Qt's own file dialog";
            dialog->reject();
            return;
        }
        name->setFocus();
        QTest::keyClicks(name, "table");
        QTimer::singleShot(50, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;  // no question: the dialog has closed with its answer
            }
            question = box->text();
            box->button(QMessageBox::Yes)->click();
        });
        QTest::keyClick(name, Qt::Key_Return);
    });
    EXPECT_EQ(reserve().chooseSaveFile(nullptr, "save", "", "*.csv", "key"),
              m_dir.path() + "/out/table.csv");
    EXPECT_TRUE(question.contains("table.csv")) << question.toStdString();

    EXPECT_EQ(KVFilePathReserve::filterSuffix("*.csv"), "csv");
    EXPECT_EQ(KVFilePathReserve::filterSuffix("All (*)"), QString());
}
