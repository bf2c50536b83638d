// Publisher identity: which texts a publisher file replaces.

#include <gtest/gtest.h>

#include <QDataStream>

#include "KVAgentInfoManager.h"
#include "TemporaryWorkingDirectory.h"

using kvc::KVAgentInfoManager;

namespace {

// Each QString goes out as a 32-bit big-endian byte length followed by its UTF-16 units, so "a"
// becomes 00000002 0061. No item count is written in front, and an empty list gives no bytes.
QByteArray strings(const QStringList& list) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    for (const QString& s : list) {
        out << s;
    }
    return bytes;
}

}  // namespace

TEST(PublisherIdentity, FileReplacesTheApplicationsTexts) {
    struct Case {
        const char* what;
        QByteArray file;  // "<none>": no file at all
        // The result expected from load(); where it is false, the three texts must stay as they
        // were set before the call.
        bool loaded;
        QString name;
        QString version;
        // Empty when the file stops before it: a loaded file clears the earlier notice, whereas a
        // version that is absent, empty or exactly "NONE" keeps the earlier one.
        QString notice;
    };
    const QString header = "PUBLISHER-INFO";
    const Case cases[] = {
        {"all three", strings({header, "Acme", "2.0", "(c) Acme"}), true, "Acme", "2.0",
         "(c) Acme"},
        {"version NONE", strings({header, "Acme", "NONE", "(c) Acme"}), true, "Acme", "0.1.0.17",
         "(c) Acme"},
        {"version empty", strings({header, "Acme", "", "(c) Acme"}), true, "Acme", "0.1.0.17",
         "(c) Acme"},
        {"version none lower case is a version", strings({header, "Acme", "none"}), true, "Acme",
         "none", ""},
        {"name only", strings({header, "Acme"}), true, "Acme", "0.1.0.17", ""},
        {"extra strings ignored", strings({header, "A", "1", "N", "more", "more"}), true, "A", "1",
         "N"},
        {"header only", strings({header}), false, "Brevanta", "0.1.0.17", "notice"},
        {"header in lower case", strings({"publisher-info", "Acme", "2.0", "x"}), false, "Brevanta",
         "0.1.0.17", "notice"},
        {"empty file", QByteArray(), false, "Brevanta", "0.1.0.17", "notice"},
        {"no file", QByteArray("<none>"), false, "Brevanta", "0.1.0.17", "notice"},
    };
    for (const Case& c : cases) {
        TemporaryWorkingDirectory dir;
        ASSERT_TRUE(dir.isValid());
        // The marker keeps a missing file apart from an empty one, which is still created with
        // zero bytes.
        if (c.file != "<none>") {
            ASSERT_TRUE(TemporaryWorkingDirectory::write("cfg/publisher.cfg", c.file));
        }
        // The instance outlives each case, so all three texts are set again before load();
        // otherwise a failing case would see the values of the case before it.
        auto& info = KVAgentInfoManager::instance();
        info.name = "Brevanta";
        info.version = "0.1.0.17";
        info.notice = "notice";
        EXPECT_EQ(info.load("./cfg/publisher.cfg"), c.loaded) << c.what;
        EXPECT_EQ(info.name, c.name) << c.what;
        EXPECT_EQ(info.version, c.version) << c.what;
        EXPECT_EQ(info.notice, c.notice) << c.what;
    }
}

TEST(PublisherIdentity, HeaderBytesAndItemCount) {
    auto& info = KVAgentInfoManager::instance();
    // The length 0x1c is 28 bytes, two for each of the 14 characters.
    EXPECT_EQ(strings({info.header()}).toHex(),
              QByteArray("0000001c005000550042004c00490053004800450052002d0049004e0046004f"));
    EXPECT_EQ(info.fromStringList({}), 0);
    EXPECT_EQ(info.name, QString());
    EXPECT_EQ(info.fromStringList({"a", "b"}), 2);
    // The result counts the texts taken and stops at three, so the fourth is not counted.
    EXPECT_EQ(info.fromStringList({"a", "b", "c", "d"}), 3);
}
