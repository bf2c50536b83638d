// The frequency dialog's recording as the operator finds it on disk and on the panel: a file
// named after the controller with its columns (the timestamps' unit with them) named in the
// interface language, a start the folder refuses that counts nothing, and the reasons of a
// refused file in the interface language, each also made by a real failure of the program's file
// writer wherever that failure can be made.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "FreqTestSupport.h"
#include "KVDataFileRecordWidget.h"
#include "KVFilePathReserve.h"
#include "KVFileWriteFailure.h"
#include "KVSpinBox.h"
#include "MessageBoxCatcher.h"
#include "WholeLineFile.h"
#include "ZRQVAppGlobals.h"

using namespace freqtest;

namespace {

constexpr int kDeviceId = 3;
const QString kPanelName = QStringLiteral("ZRE-C4-0023");

class FreqRecording : public ::testing::Test {
  protected:
    void SetUp() override {
        resetDeviceGroup();
        // The controller the main window made current: its panel names it.
        currentDevice()->names.push_back(DeviceName{kDeviceId, kPanelName});
        currentDevice()->currentDeviceId.store(kDeviceId);
        folder = QDir::current().absoluteFilePath(QStringLiteral("freq-records"));
        QDir(folder).removeRecursively();
        QFile::remove(folder);
        ASSERT_TRUE(QDir().mkpath(folder));
        dialog = std::make_unique<ZRQVFreqDataDlg>();
        dialog->setSampleInterval(0.001);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        panel = dialog->findChild<KVDataFileRecordWidget*>(QStringLiteral("m_recordWidget"));
        ASSERT_NE(panel, nullptr);
        KVFilePathReserve::instance().folders[panel->objectName()] = folder;
        recordButton = panel->findChild<QToolButton*>(QStringLiteral("m_pBtnRecord"));
        counter = panel->findChild<KVSpinBox*>(QStringLiteral("m_pSbxCounter"));
        ASSERT_TRUE(recordButton && counter);
    }
    void TearDown() override {
        if (dialog && dialog->isRefreshing()) {
            clickRefresh();
        }
        dialog.reset();
        AppLanguage::set(Language::Chinese);
        resetDeviceGroup();
    }

    void clickRefresh() {
        QTest::mouseClick(dialog->findChild<QToolButton*>(QStringLiteral("m_pTbtnRefreshSpectrum")),
                          Qt::LeftButton);
    }
    // Records `batches` batches of `size` samples and stops; waits until the file is closed.
    void recordBatches(int batches, int size) {
        QTest::mouseClick(recordButton, Qt::LeftButton);
        ASSERT_TRUE(panel->isRecording());
        if (!dialog->isRefreshing()) {
            clickRefresh();
        }
        ASSERT_TRUE(dialog->isRefreshing());
        ToneSignal signal(1000.0, 0.5, {{25.0, 0.2}});
        ASSERT_TRUE(feed(*dialog, signal, batches, size));
        QTest::mouseClick(recordButton, Qt::LeftButton);
        ASSERT_FALSE(panel->isRecording());
        ASSERT_TRUE(waitUntil([&] { return !panel->isStopping(); }, 15000));
    }

    QString folder;
    std::unique_ptr<ZRQVFreqDataDlg> dialog;
    KVDataFileRecordWidget* panel = nullptr;
    QToolButton* recordButton = nullptr;
    KVSpinBox* counter = nullptr;
};

// The file names its controller as the device page's recording does ("<panel>-", then the
// time), and its first line names the three columns in the language of the interface.
TEST_F(FreqRecording, TheFileIsNamedAfterItsControllerAndItsColumnsInTheInterfaceLanguage) {
    const struct {
        Language language;
        const char* header;
    } cases[] = {
        {Language::Chinese, "时间戳(us),原始值,滤波值"},
        {Language::Japanese, "タイムスタンプ(µs),生の値,フィルタ後の値"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(AppLanguage::suffix(c.language).toStdString());
        ASSERT_TRUE(AppLanguage::set(c.language));
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        recordBatches(3, 100);

        const QStringList files = QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files);
        ASSERT_EQ(files.size(), 1);
        EXPECT_TRUE(files.first().startsWith(kPanelName + QStringLiteral("--20")))
            << files.first().toStdString();
        QFile file(QDir(folder).absoluteFilePath(files.first()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 301);
        EXPECT_EQ(lines.first(), QString::fromUtf8(c.header));
        // Under the names, the rows: time stamp, raw and filtered value.
        EXPECT_EQ(lines[1].split(QLatin1Char(',')).size(), 3) << lines[1].toStdString();
        EXPECT_EQ(lines[300].split(QLatin1Char(',')).size(), 3) << lines[300].toStdString();
    }
}

// A recording of 2277 rows, then the record folder is replaced by a regular file: the next start
// is refused with a warning that names the file and why, the button is back at its start text,
// and the counter says 0, not the 2277 of the recording before.
TEST_F(FreqRecording, ARefusedStartCountsNoneOfTheLastRecordingsRows) {
    recordBatches(23, 99);
    panel->refreshRecordCount(0);
    ASSERT_TRUE(waitUntil([&] { return counter->value() == 2277; }, 5000)) << counter->value();

    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    MessageBoxCatcher boxes;
    QTest::mouseClick(recordButton, Qt::LeftButton);
    EXPECT_FALSE(panel->isRecording());
    EXPECT_EQ(recordButton->text(), QStringLiteral("开始记录"));
    ASSERT_TRUE(waitUntil([&] { return !boxes.boxes().isEmpty() && !panel->isStopping(); }, 15000));
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("警告"));
    const QString text = boxes.boxes()[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("打开文件%1/%2--").arg(folder, kPanelName)))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n路径中有一项不是文件夹"))) << text.toStdString();
    EXPECT_EQ(counter->value(), 0);
}

// The reasons an operator meets most, as the box and the log give them, in every language.
struct CommonReason {
    const char* what;
    int error;
    const char* texts[3];  // Chinese, English, Japanese
};
const CommonReason kCommonReasons[] = {
    {"missing folder", ENOENT, {"文件夹不存在", "Folder does not exist", "フォルダが存在しません"}},
    {"a regular file in place of the folder",
     ENOTDIR,
     {"路径中有一项不是文件夹", "A part of the path is not a folder",
      "パスの途中にフォルダでない項目があります"}},
    {"no permission",
     EACCES,
     {"没有写入权限", "No permission to write", "書き込み権限がありません"}},
    {"not permitted",
     EPERM,
     {"没有写入权限", "No permission to write", "書き込み権限がありません"}},
    {"disk full", ENOSPC, {"磁盘已满", "Disk full", "ディスクの空き容量がありません"}},
};

const CommonReason& reasonFor(int error) {
    for (const CommonReason& reason : kCommonReasons) {
        if (reason.error == error) {
            return reason;
        }
    }
    ADD_FAILURE() << "no text for " << std::strerror(error);
    return kCommonReasons[0];
}

TEST(FileFailureReasons, TheCommonReasonsReadInTheInterfaceLanguage) {
    for (const CommonReason& reason : kCommonReasons) {
        SCOPED_TRACE(reason.what);
        for (const Language language : AppLanguage::all()) {
            ASSERT_TRUE(AppLanguage::set(language));
            EXPECT_EQ(KVFileWriteFailure::reason(reason.error),
                      QString::fromUtf8(reason.texts[static_cast<int>(language)]))
                << AppLanguage::suffix(language).toStdString();
        }
        AppLanguage::set(Language::Chinese);
    }
    // A rarer reason stays the system's own text.
    EXPECT_EQ(KVFileWriteFailure::reason(EFBIG), QString::fromLocal8Bit(std::strerror(EFBIG)));
}

// Root passes over permission bits. While it lives, a test run by root runs with the effective
// user id of nobody, as an operator's program would run (the real id stays root, so it comes
// back); where the system refuses that, root stays root.
class EffectiveUserNobody {
  public:
    EffectiveUserNobody() : m_changed(geteuid() == 0 && seteuid(kNobody) == 0) {}
    ~EffectiveUserNobody() {
        if (m_changed) {
            EXPECT_EQ(seteuid(0), 0) << std::strerror(errno);
        }
    }
    EffectiveUserNobody(const EffectiveUserNobody&) = delete;
    EffectiveUserNobody& operator=(const EffectiveUserNobody&) = delete;
    // Permission bits hold for the process now.
    static bool bitsHold() { return geteuid() != 0; }

  private:
    static constexpr uid_t kNobody = 65534;
    bool m_changed;
};

// Each common reason made by a real failure of the writer every file of the program goes
// through, whoever runs the test: what the system then reports is the reason the box gives.
TEST(FileFailureReasons, RealFailuresOfTheWriterGiveTheirReasons) {
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    // Open to everyone, so that an unprivileged id reaches into it.
    ASSERT_TRUE(QFile::setPermissions(top.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::WriteOther | QFile::ExeOther));
    QFile plain(top.filePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString readOnly = top.filePath(QStringLiteral("read-only"));
    ASSERT_TRUE(QDir().mkpath(readOnly));
    ASSERT_TRUE(QFile::setPermissions(
        readOnly, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));

    const auto createIn = [](const QString& folder) {
        WholeLineFile file;
        file.open(QFile::encodeName(folder + QStringLiteral("/record.csv")).toStdString(),
                  WholeLineFile::OpenMode::CreateNew);
        return file.error();
    };
    const auto writeRows = [](const std::string& path) {
        WholeLineFile file;
        if (file.open(path, WholeLineFile::OpenMode::Replace)) {
            file.write("0.000000,1.000000\n");
            file.close();
        }
        return file.error();
    };
    // Each failure, or why it cannot be made where the test runs (its text is checked above).
    struct Made {
        int error = 0;
        const char* notHere = nullptr;
    };
    const struct {
        const char* what;
        int error;
        std::function<Made()> fail;
    } cases[] = {
        {"missing folder", ENOENT,
         [&] { return Made{createIn(top.filePath(QStringLiteral("no/such/folder")))}; }},
        {"a regular file in place of the folder", ENOTDIR,
         [&] { return Made{createIn(plain.fileName())}; }},
        {"disk full", ENOSPC,
         [&] {
             return QFile::exists(QStringLiteral("/dev/full"))
                        ? Made{writeRows("/dev/full")}
                        : Made{0, "no /dev/full on this system"};
         }},
        {"no permission", EACCES,
         [&] {
             const EffectiveUserNobody nobody;
             return nobody.bitsHold()
                        ? Made{createIn(readOnly)}
                        : Made{0, "run as root, and the system gives the test no other user id"};
         }},
    };
    QStringList notMade;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Made made = c.fail();
        if (made.notHere != nullptr) {
            notMade << QStringLiteral("%1 (%2)").arg(QLatin1String(c.what),
                                                     QLatin1String(made.notHere));
            continue;
        }
        ASSERT_EQ(made.error, c.error) << std::strerror(made.error);
        EXPECT_EQ(
            KVFileWriteFailure::reason(made.error),
            QString::fromUtf8(reasonFor(made.error).texts[static_cast<int>(Language::Chinese)]));
    }
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!notMade.isEmpty()) {
        GTEST_SKIP() << "not made here: " << notMade.join(QStringLiteral("; ")).toStdString();
    }
}

}  // namespace
