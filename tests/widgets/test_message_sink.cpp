/*
 * Checks how the process-wide message sink builds its lines and where it sends them. A call on the
 * single instance composes the text, adds the prefix where one belongs, and hands the line to a
 * replaceable function. The fixture puts in a function that collects lines, and the tests compare
 * the collected list. Because sink and prefix outlive each test, they are put back to a silent
 * state afterwards.
 */
#include "KVMessageSink.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QStringList>
#include <QTranslator>

#include <thread>
#include <vector>

namespace {

// Stands in for a translation whose word order differs from the Chinese one (the item first);
// answers only in the QObject context, so a text looked up in any other context stays
// untranslated.
class ItemFirstTranslator : public QTranslator {
  public:
    QString translate(const char* context, const char* source, const char* = nullptr,
                      int = -1) const override {
        // The context is compared by content, as the pointer may refer to any copy of the name.
        if (QByteArray(context) != "QObject") {
            return {};
        }
        const QString text = QString::fromUtf8(source);
        if (text == QStringLiteral("读取%1成功"))
            return QStringLiteral("%1: read");
        if (text == QStringLiteral("设置%1成功"))
            return QStringLiteral("%1: set");
        if (text == QStringLiteral("%1成功"))
            return QStringLiteral("%1: done");
        // A null string means "not found", and Qt then falls back on the source text.
        return {};
    }
    // A translator without a loaded file counts as empty by default; false tells Qt that this one
    // has texts to offer.
    bool isEmpty() const override { return false; }
};

class MessageSinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KVMessageSink::instance().sink = [this](const QString& line) { lines.append(line); };
        KVMessageSink::instance().setPrefix(QString());
    }
    void TearDown() override {
        // The collecting function holds a pointer to this fixture, so it must be replaced before
        // the fixture is destroyed.
        KVMessageSink::instance().sink = [](const QString&) {};
        KVMessageSink::instance().setPrefix(QString());
    }
    QStringList lines;
};

}  // namespace

TEST(MessageSinkDefault, LinesBeforeAnySinkAreDiscarded) {
    // The default sink does nothing; the call must simply return.
    KVMessageSink::instance().log(QStringLiteral("lost"));
    // In the default order this test runs before the fixture below first replaces the sink.
    KVMessageSink::instance().reportOperationResult(QStringLiteral("x"), 1);
    EXPECT_EQ(&KVMessageSink::instance(), &KVMessageSink::instance());
}

TEST_F(MessageSinkTest, ResultLineChoosesTheWordByOperationCode) {
    struct Case {
        unsigned op;
        const char* expected;
    };
    // Code 0 adds the word for reading and 1 the word for setting. The other codes, up to the
    // largest 32-bit value, give the sentence without either.
    const Case cases[] = {
        {0, "读取采样编号清零成功"}, {1, "设置采样编号清零成功"},       {2, "采样编号清零成功"},
        {7, "采样编号清零成功"},     {0xFFFFFFFFu, "采样编号清零成功"},
    };
    for (const Case& c : cases) {
        // Clearing first makes the size check count the lines of this call alone.
        lines.clear();
        KVMessageSink::instance().reportOperationResult(QStringLiteral("采样编号清零"), c.op);
        ASSERT_EQ(lines.size(), 1) << c.op;
        EXPECT_EQ(lines.front(), QString::fromUtf8(c.expected)) << c.op;
    }
}

TEST_F(MessageSinkTest, PrefixGoesBeforePrefixedAndResultLinesOnly) {
    KVMessageSink& sink = KVMessageSink::instance();
    // With an empty prefix both calls give the same line, without a stray separator.
    sink.log(QStringLiteral("plain"));
    sink.logWithPrefix(QStringLiteral("plain"));
    sink.setPrefix(QStringLiteral("[dev 3] "));
    sink.log(QStringLiteral("a"));
    sink.logWithPrefix(QStringLiteral("b"));
    sink.reportOperationResult(QStringLiteral("c"), 1);
    EXPECT_EQ(lines,
              (QStringList{QStringLiteral("plain"), QStringLiteral("plain"), QStringLiteral("a"),
                           QStringLiteral("[dev 3] b"), QStringLiteral("[dev 3] 设置c成功")}));
}

TEST_F(MessageSinkTest, ResultSentenceFollowsTheInstalledTranslator) {
    ItemFirstTranslator translator;
    QCoreApplication::installTranslator(&translator);
    KVMessageSink::instance().setPrefix(QStringLiteral("[dev 1] "));
    for (unsigned op : {0u, 1u, 2u}) {
        // The sentence is translated with %1 still in it and the item is put in afterwards.
        // Inserted first, it would give a source text the translator does not know.
        KVMessageSink::instance().reportOperationResult(QStringLiteral("gain %1"), op);
    }
    QCoreApplication::removeTranslator(&translator);
    KVMessageSink::instance().reportOperationResult(QStringLiteral("gain"), 1);
    // The item keeps a placeholder-like text of its own as it stands.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("[dev 1] gain %1: read"),
                                  QStringLiteral("[dev 1] gain %1: set"),
                                  QStringLiteral("[dev 1] gain %1: done"),
                                  QStringLiteral("[dev 1] 设置gain成功")}));
    // The text function leaves out the prefix, although "[dev 1] " is still set here.
    EXPECT_EQ(KVMessageSink::operationResultText(QStringLiteral("gain"), 0),
              QStringLiteral("读取gain成功"));
}

TEST(MessageSinkThreads, PrefixChangesWhileOtherThreadsLog) {
    // The prefix is cleared at run time while the sampling thread logs; under ThreadSanitizer an
    // unguarded prefix shows up here.
    KVMessageSink& sink = KVMessageSink::instance();
    // Four threads call the sink at once, so the counter has to be atomic.
    std::atomic<int> count{0};
    // The sink is assigned before the threads start; while they run, only the prefix changes.
    sink.sink = [&count](const QString&) { count.fetch_add(1); };
    std::vector<std::thread> loggers;
    for (int t = 0; t < 4; ++t) {
        loggers.emplace_back([&sink] {
            for (int i = 0; i < 2000; ++i) {
                sink.logWithPrefix(QStringLiteral("line"));
                sink.reportOperationResult(QStringLiteral("item"), 1);
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        // Even rounds clear the prefix and odd ones set a text, so loggers meet both states.
        sink.setPrefix(i % 2 ? QStringLiteral("device %1: ").arg(i) : QString());
    }
    for (auto& thread : loggers) {
        // All loggers must have ended before the sink is replaced, since it refers to the local
        // counter.
        thread.join();
    }
    sink.sink = [](const QString&) {};
    sink.setPrefix(QString());
    // Four threads, 2000 rounds and two lines a round make 16000: no line may be lost while the
    // prefix changes.
    EXPECT_EQ(count.load(), 4 * 2000 * 2);
}
