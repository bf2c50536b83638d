/*
 * Brackets each parameterized case: files are reset, then the language is set, and a failure to
 * set it skips the test body.
 */
#include "PerLanguageTest.h"

void PerLanguageTest::SetUp() {
    resetProgramFiles(m_heartbeat);
    ASSERT_TRUE(AppLanguage::set(GetParam()));
}

void PerLanguageTest::TearDown() {
    AppLanguage::set(Language::Chinese);
    resetProgramFiles();
}

QString PerLanguageTest::screenAndLanguage(const QSize& screen) const {
    return QStringLiteral("%1x%2_%3")
        .arg(screen.width())
        .arg(screen.height())
        .arg(AppLanguage::suffix(GetParam()));
}
