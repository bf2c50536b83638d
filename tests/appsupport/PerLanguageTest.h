#pragma once
// A case run once in each interface language, on windows built after the language was set (a
// language takes effect at the program's next start, so they open in it):
//
//   class Screens : public PerLanguageTest { ... };
//   TEST_P(Screens, X) { saveScreenshot(w, "x_" + screenAndLanguage(screenSize)); }
//   INSTANTIATE_TEST_SUITE_P(Languages, Screens, ::testing::ValuesIn(AppLanguage::all()),
//                            languageTestName);
//
// Each case starts with the program's files as on a new machine and ends back in Chinese with
// them fresh again, so no case sees what another one's windows kept.

#include <gtest/gtest.h>

#include <QSize>
#include <QString>

#include "AppTestSupport.h"

class PerLanguageTest : public ::testing::TestWithParam<Language> {
  protected:
    // heartbeat: how the files of each case's start write the heartbeat (resetProgramFiles).
    explicit PerLanguageTest(Heartbeat heartbeat = Heartbeat::AsTheProgramDefaults)
        : m_heartbeat(heartbeat) {}

    void SetUp() override;
    void TearDown() override;

    // "<width>x<height>_<language>" ("1920x1080_en"): what a screenshot's name says of the
    // screen and the language it shows.
    QString screenAndLanguage(const QSize& screen) const;

  private:
    Heartbeat m_heartbeat;
};
