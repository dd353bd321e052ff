/*
 * Checks what reaches the library, the deck and the master when an analysis is reported for a
 * track that is already loaded. Each test builds a fresh fixture, which loads the track, then
 * usually writes a profile file and hands the session a report naming the track. The profile has
 * to be on disk before the report, because servicing the report is what reads it. Results are read
 * back through the library's analysis info, the deck's player, the master's adoption flags and the
 * messages delivered by a session update.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/library/files/AssetAnalysisFile.h"
#include "core/session_manager/tempo/MasterClock.h"
#include "tests/support/RecordingAnalytics.h"
#include "vekit/base/UIMessageType.h"

namespace track_analysed_test {

using namespace session_test;
using zo::kesk::DeckPlayer;
using zo::kesk::SessionMgr;

constexpr uint64_t kUnanalysed = 0xA1B2C3D4E5F60718ull;

// An unanalysed track on a synced deck A whose analysis the processor has
// just written into the profiles folder.
struct AnalysedLater {
    AnalysedLater()
        : home({ { kUnanalysed, 0.0f } })
        , session(*home.session)
        , track(home.idOf(kUnanalysed))
    {
        session.loadTrack(0, AssetResID()); // over an empty deck the load is synced
        home.load(0, track);
        home.update();
    }

    DeckPlayer* player() { return home.deckAt(0)->getPlayer(); }
    // The file stem is kUnanalysed spelled out in upper-case hex, so the two must change together.
    // The extension comes without its dot: "xml" gives the profile that writeProfile fills.
    std::string profile(const char* extension) const
    {
        return session.folders()->getProfilesPath().toStdString() + "/A1B2C3D4E5F60718." + extension;
    }
    // A failed write ends only this helper, since ASSERT_TRUE returns from the function it stands
    // in; the calling test runs on with the failure recorded.
    void writeProfile(float bpm)
    {
        TrackAnalysisInfo info;
        info.setAutoBPM(bpm);
        info.setAutoDownbeat(441);
        info.setAutoKey(5);
        ASSERT_TRUE(zo::kesk::writeAssetAnalysisFile(String(profile("xml").c_str()), info));
    }
    void reportAnalysed(bool unplayable = false)
    {
        UIMessage message(109);
        message.setInt("resid", track.resid);
        message.setInt("restype", track.restype);
        // A normal report leaves the key out altogether instead of carrying false.
        if (unplayable)
            message.setBool("unplayable", true);
        SimplePtrArray<UIMessage*> messages;
        messages.add(new UIMessage(message));
        session.serviceSongProcessorMessages(messages);
    }
    // The lookup's result is ignored, so a track without an analysis reads as the tempo of a fresh
    // info, which the tests expect to be 0.
    float libraryBpm()
    {
        TrackAnalysisInfo info;
        session.assetMgr().getAnalysisInfo(track, info);
        return info.getBPM();
    }

    // Must stay the first member: members are initialised in declaration order, and both session
    // and track are taken from home.
    DeckHome home;
    SessionMgr& session;
    AssetResID track;
};

TEST(TrackAnalysedTest, AnalysisArrivingWhileTheReferencePlaysSettlesTheMasterTempo)
{
    struct Case {
        const char* name;
        bool playing;
    };
    for (const Case& c : { Case { "playing", true }, Case { "stopped", false } }) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that flags, messages and play state of the first do not
        // carry over into the second.
        AnalysedLater deck;
        ASSERT_TRUE(deck.player()->IsSyncOn());
        if (c.playing) {
            Command play(kCmdPlayPause);
            play.setDeckId(static_cast<int>(deck.player()->GetDeckId()));
            deck.session.handleCommand(play);
            ASSERT_TRUE(deck.player()->IsPlaying());
        }
        // Nothing to adopt yet: the load left both flags set.
        ASSERT_TRUE(deck.session.master().isAdoptTempoSet());
        ASSERT_TRUE(deck.session.master().isAdoptOnPlaySet());

        // Created after the load and the play, so that the first event recorded is the one the
        // report causes.
        testing_support::RecordingAnalytics analytics;
        deck.writeProfile(126.0f);
        deck.reportAnalysed();

        EXPECT_FLOAT_EQ(deck.libraryBpm(), 126.0f);
        float bpm = 0.0f;
        ASSERT_TRUE(deck.player()->GetTrackBpm(bpm));
        EXPECT_FLOAT_EQ(bpm, 126.0f);
        // Only a playing reference clears the adoption the load asked for.
        EXPECT_EQ(deck.session.master().isAdoptTempoSet(), !c.playing);
        EXPECT_EQ(deck.session.master().isAdoptOnPlaySet(), !c.playing);
        // Sync switched on again makes the playing deck the tempo source; a
        // stopped one adopts its tempo when it starts.
        deck.home.update();
        if (c.playing) {
            EXPECT_FLOAT_EQ(deck.session.currentMasterBpm(), 126.0f);
            EXPECT_NEAR(deck.session.masterClock().GetBpm(), 126.0f, 0.01f);
        } else {
            // The first press in this case: the deck has stood still until now, so the command
            // starts it and the adoption left pending above is carried out.
            Command play(kCmdPlayPause);
            play.setDeckId(static_cast<int>(deck.player()->GetDeckId()));
            deck.session.handleCommand(play);
            EXPECT_FLOAT_EQ(deck.session.currentMasterBpm(), 126.0f);
            EXPECT_FALSE(deck.session.master().isAdoptTempoSet());
        }

        const std::vector<UIMessage> transients = deck.home.messagesOf(kUIMsgDeckTransientsFile);
        ASSERT_EQ(transients.size(), 1u);
        int deckId = 0;
        String path;
        EXPECT_TRUE(transients[0].getInt("deckid", deckId));
        EXPECT_EQ(static_cast<uint32_t>(deckId), deck.player()->GetDeckId());
        EXPECT_TRUE(transients[0].getString("textstring", path));
        EXPECT_EQ(path.toStdString(), deck.profile("tnst"));

        ASSERT_FALSE(analytics.events.empty());
        EXPECT_EQ(analytics.events[0].name, "Analysis Done");
        EXPECT_EQ(analytics.events[0].parameters.at("TrackSource"), "Local");
        EXPECT_FALSE(analytics.events[0].parameters.at("DateTimeStamp").empty());
    }
}

TEST(TrackAnalysedTest, WithoutAProfileOrWithACompleteAnalysisNothingChanges)
{
    // No profile file: nothing is read, nothing is told.
    {
        AnalysedLater deck;
        deck.reportAnalysed();
        deck.home.update();
        EXPECT_EQ(deck.libraryBpm(), 0.0f);
        EXPECT_TRUE(deck.home.messagesOf(kUIMsgDeckTransientsFile).empty());
        EXPECT_TRUE(deck.session.master().isAdoptTempoSet());
    }
    // A library track already analysed completely keeps its analysis.
    {
        AnalysedLater deck;
        // Tempo, downbeat and key are all set, which makes the analysis complete; a downbeat at 0
        // counts as set. The tempos differ, 100 here and 126 in the profile, to show which one was
        // kept.
        TrackAnalysisInfo complete;
        complete.setResID(deck.track);
        complete.setAutoBPM(100.0f);
        complete.setAutoDownbeat(0);
        complete.setAutoKey(3);
        deck.session.assetMgr().setAnalysisInfo(complete, 0);
        deck.writeProfile(126.0f);
        deck.reportAnalysed();
        EXPECT_FLOAT_EQ(deck.libraryBpm(), 100.0f);
    }
}

TEST(TrackAnalysedTest, AFileNoDecoderOpensMarksTheTrackUnplayable)
{
    AnalysedLater deck;
    deck.writeProfile(126.0f); // not read: the report is of a failure
    deck.reportAnalysed(true);
    zo::kesk::AssetProperties properties(true);
    ASSERT_TRUE(deck.session.assetMgr().getAssetProperties(deck.track, properties));
    EXPECT_FALSE(properties.isAvailable());
    EXPECT_EQ(deck.libraryBpm(), 0.0f);
}

TEST(TrackAnalysedTest, TheUsersOwnTempoSurvivesTheMerge)
{
    AnalysedLater deck;
    TrackAnalysisInfo edited;
    edited.setResID(deck.track);
    // Only the user's tempo is set, so the analysis is still incomplete and the profile is merged:
    // the automatic tempo becomes 126 while getBPM goes on answering 90.
    edited.setUserBPM(90.0f);
    deck.session.assetMgr().setAnalysisInfo(edited, 0);
    deck.writeProfile(126.0f);
    deck.reportAnalysed();
    TrackAnalysisInfo info;
    ASSERT_TRUE(deck.session.assetMgr().getAnalysisInfo(deck.track, info));
    EXPECT_FLOAT_EQ(info.getAutoBPM(), 126.0f);
    EXPECT_FLOAT_EQ(info.getBPM(), 90.0f);
}

} // namespace track_analysed_test
