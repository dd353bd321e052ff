/*
 * Feeds a session's mix upload the events an upload client would report and reads back the
 * results. Calls to mixUpload() move a numeric state at once, while messages for the screens are
 * seen only after the next update(). Finishing also writes to the session's settings, which the
 * last test reads directly. The date text comes from a static function, tested without a session.
 */
#include <algorithm>
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"

namespace {

using namespace session_test;
using zo::kesk::SessionMgr;

// make() comes first because it creates the session; the update then runs one frame before a test
// begins.
struct UploadHome : SessionHome {
    UploadHome()
    {
        make();
        initialize();
        update();
    }
};

TEST(MixUploadTest, TheClientsEventsMoveTheUploadState)
{
    UploadHome h;
    SessionMgr& session = *h.session;
    session.mixUpload().setMixUploadWaiting(true);
    EXPECT_EQ(session.mixUpload().mixUploadState(), 4);
    session.mixUpload().setMixUploadProgress(0.0f); // nothing sent yet
    EXPECT_EQ(session.mixUpload().mixUploadState(), 4);
    session.mixUpload().setMixUploadProgress(12.5f);
    EXPECT_EQ(session.mixUpload().mixUploadState(), 2);
    // The end of waiting gives 3 although 12.5 was already reported. From 3, progress no longer
    // leads back to 2, as it did from 4.
    session.mixUpload().setMixUploadWaiting(false);
    EXPECT_EQ(session.mixUpload().mixUploadState(), 3);
    session.mixUpload().setMixUploadProgress(12.5f); // a late report does not revive it
    EXPECT_EQ(session.mixUpload().mixUploadState(), 3);

    // Takes out the messages queued so far, so that the count of 2 below covers just the failed
    // finish (state 5) and the successful one (state 0).
    h.update();
    session.mixUpload().finishMixUpload(false);
    EXPECT_EQ(session.mixUpload().mixUploadState(), 5);
    session.mixUpload().finishMixUpload(true);
    EXPECT_EQ(session.mixUpload().mixUploadState(), 0);
    const auto types = h.update();
    EXPECT_EQ(std::count(types.begin(), types.end(), kUIMsgMixUploadEnded), 2);
}

TEST(MixUploadTest, TheUploadDateCarriesTheDaySuffix)
{
    const char* previous = std::getenv("TZ");
    // Copied because setenv may invalidate the text getenv returned; afterwards the pointer is
    // only compared with null.
    const std::string saved = previous != nullptr ? previous : "";
    setenv("TZ", "UTC", 1);
    tzset();
    std::tm day {};
    // tm counts years from 1900 and months from 0, so 11 is December.
    day.tm_year = 2026 - 1900;
    day.tm_mon = 11;
    day.tm_mday = 22;
    day.tm_hour = 9;
    day.tm_min = 5;
    const std::time_t twentySecond = timegm(&day);
    day.tm_mday = 11;
    const std::time_t eleventh = timegm(&day);
    const std::string a = zo::kesk::MixUpload::uploadDateText(twentySecond).toStdString();
    const std::string b = zo::kesk::MixUpload::uploadDateText(eleventh).toStdString();
    if (previous != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    // 22 takes "nd", but 11 takes "th" although it ends in 1. The hour is padded to two places,
    // hence the double space before 9:05.
    EXPECT_EQ(a, "Tuesday 22nd December 2026,  9:05");
    EXPECT_EQ(b, "Friday 11th December 2026,  9:05");
}

TEST(MixUploadTest, AFinishedUploadDatesTheRecordingAndTheUserIsShown)
{
    UploadHome h;
    SessionMgr& session = *h.session;
    // Noon keeps the date on the 22nd in zones less than twelve hours from UTC, as this test sets
    // no TZ.
    session.setClock([] { return 1797940800.0; }); // noon UTC, 22 December 2026
    // The stored UID becomes the key under which the finish saves the date text.
    session.settings()->setString("Latest Mixfile UID", String("6f1c"), 0);
    session.mixUpload().onMixUploadFinished();
    EXPECT_NE(session.settings()->getString(String("6f1c"), String(""), 0).toStdString().find("22nd December 2026"),
        std::string::npos);
    EXPECT_EQ(session.settings()->getString("Latest Mixfile UID", String("x"), 0).toStdString(), "");

    session.mixUpload().setMixcloudUserMetadata(String("dj"), String("u1"), 3, 40);
    h.update();
    // Without this flag the test would pass when no user message arrives, since the checks sit
    // inside the loop.
    bool found = false;
    for (const UIMessage& m : h.delivered) {
        if (m.getType() != kUIMsgMixcloudUserInfo)
            continue;
        found = true;
        String name;
        int mixes = 0;
        int followers = 0;
        m.getString("textstring", name);
        m.getInt("nummixes", mixes);
        m.getInt("numfollowers", followers);
        EXPECT_EQ(name.toStdString(), "dj");
        EXPECT_EQ(mixes, 3);
        EXPECT_EQ(followers, 40);
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(session.settings()->getString("Mixcloud User ID", String(""), 0).toStdString(), "u1");
}

} // namespace
