/*
 * Builds a small working session for preference, notice and controller components. The service
 * half has a real settings store in a scratch home, real decks that the test adds, a clock moved
 * by hand and a list of posted messages; the link half holds shared state and logs requests. A
 * test normally adds its decks, runs the component, and then collects messages with take() and
 * reads calls or ran. Decks must be added before a lookup can find them.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/audio/engine/AudioEngine.h"
#include "core/library/sets/MixSet.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session/ControlState.h"
#include "core/session/ControllerFeatures.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/decks/DeckSettings.h"
#include "core/session_manager/preferences/ConnectedControllerLink.h"
#include "core/session_manager/preferences/NoticesLink.h"
#include "core/session_manager/preferences/PreferencesLink.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessage.h"

namespace session_test {

// A session for the preference, notice and controller components built
// alone: a settings store on a scratch home, real decks on their own engine
// and a record of what the components post.
class FakePreferenceServices : public zo::kesk::SessionServices {
public:
    // The order of the member declarations carries this constructor: home comes first because its
    // path is read here, then the folders, then the settings store that is built on them. Moving
    // home below m_folders would read its path before it exists. Destruction runs in reverse, so
    // home is still there when the store goes.
    FakePreferenceServices()
        : m_folders(
            std::make_shared<zo::kesk::DirectoryMap>(zo::vekit::String(home.path().c_str()), zo::vekit::String("")))
        , m_settings(std::make_unique<zo::kesk::SettingsMgr>(m_folders))
    {
    }

    // Puts a real player on this session's engine and wraps it in a controller that the lookups
    // can find. Only the position is chosen by the caller; the deck id is the player's own, so a
    // test that needs it asks the player.
    zo::kesk::DeckController& addDeck(int position)
    {
        auto player = std::make_unique<zo::kesk::DeckPlayer>(m_engine);
        // Has to happen before the move below, after which this pointer no longer holds the
        // player.
        player->SetDeckIndex(position);
        auto* deck = new zo::kesk::DeckController(std::move(player));
        m_decks.add(deck);
        return *deck;
    }
    // What was posted since the last call, in posting order.
    std::vector<zo::vekit::UIMessage> take()
    {
        std::vector<zo::vekit::UIMessage> out;
        // Swapping with an empty list returns the messages and clears posted in one step. After
        // two posts the first call returns two messages, a second call right after returns none,
        // and one more post makes the next call return one.
        out.swap(posted);
        return out;
    }
    // The same object that settings() gives to components, so a value the test stores here is what
    // they read. It belongs to this class and must not be used after it is gone.
    zo::kesk::SettingsMgr& store() { return *m_settings; }

    void postUIMessage(const zo::vekit::UIMessage& message) override { posted.push_back(message); }
    void postUIMessageId(int type) override { posted.emplace_back(static_cast<uint32_t>(type)); }
    void postDeferredUIMessage(const zo::vekit::UIMessage& message, const int&, const bool&) override
    {
        // Filed immediately, whatever the two ignored arguments say, so take() returns it in line
        // with the direct posts.
        posted.push_back(message);
    }
    // Searches by the player's id, which is not the position passed to addDeck. Null means no deck
    // has that id, so callers need to check.
    zo::kesk::DeckController* findDeck(uint32_t deckId) const override
    {
        for (zo::kesk::DeckController* deck : m_decks)
            if (deck->getPlayer()->GetDeckId() == deckId)
                return deck;
        return nullptr;
    }
    zo::kesk::DeckController* findDeckAtPosition(int position) const override
    {
        // The first deck in array order wins if two were added at the same position. After
        // addDeck(0) and addDeck(1), position 1 finds the second deck and position 2 gives null.
        for (zo::kesk::DeckController* deck : m_decks)
            if (deck->getPlayer()->GetDeckIndex() == position)
                return deck;
        return nullptr;
    }
    const zo::vekit::SimplePtrArray<zo::kesk::DeckController*>& deckControllers() const override { return m_decks; }
    zo::kesk::AudioEngine& engine() override { return m_engine; }
    zo::kesk::MixSet& mixSet() override { return m_mixSet; }
    zo::kesk::SettingsMgr* settings() const override { return m_settings.get(); }
    const std::shared_ptr<zo::kesk::DirectoryMap>& folders() const override { return m_folders; }
    double now() const override { return clock; }

    testing_support::ScratchFolder home;
    std::vector<zo::vekit::UIMessage> posted;
    // Read by now() and changed only by the test, so timed behaviour can be checked without
    // waiting: setting it to 105.0 makes five units pass at once.
    double clock = 100.0;

private:
    std::shared_ptr<zo::kesk::DirectoryMap> m_folders;
    std::unique_ptr<zo::kesk::SettingsMgr> m_settings;
    zo::kesk::AudioEngine m_engine;
    zo::kesk::MixSet m_mixSet;
    zo::vekit::SimplePtrArray<zo::kesk::DeckController*> m_decks;
};

// The session's other concerns as the preference components see them: the
// state they keep in step, and every call by name.
class FakePreferenceLinks : public zo::kesk::PreferencesLink,
                            public zo::kesk::NoticesLink,
                            public zo::kesk::ConnectedControllerLink {
public:
    ControlState state;
    zo::kesk::DeckSettings decks;
    ControllerFeatures features;
    bool missingTracksShown = true;
    std::vector<Command> ran;
    std::vector<std::string> calls;

    // --- Both ---------------------------------------------------------------------------
    ControlState& controlState() override { return state; }
    // Collected by copy and not run, so a test checks the command but sees none of its effects.
    void runCommand(Command& command) override { ran.push_back(command); }

    // --- PreferencesLink -------------------------------------------------------------------
    zo::kesk::DeckSettings& deckSettings() override { return decks; }
    void setAnalysisTempoRange(float, float) override { calls.push_back("setAnalysisTempoRange"); }
    void adoptServiceTokens(zo::kesk::SettingsMgr&) override { calls.push_back("adoptServiceTokens"); }
    zo::vekit::String getMixcloudAccessToken() const override { return zo::vekit::String(); }
    bool isSharpCrossfader() const override { return false; }
    bool areMissingTracksShown() const override { return missingTracksShown; }
    // Changes the answer of areMissingTracksShown() and is not logged, so tests check the flag.
    void showMissingTracks(bool shown) override { missingTracksShown = shown; }
    void setCruiseMode(bool on) override { calls.push_back(on ? "setCruiseMode on" : "setCruiseMode off"); }
    void setCruiseMixSeconds(int) override { calls.push_back("setCruiseMixSeconds"); }
    void recreateIdleCollectionSync() override { calls.push_back("recreateIdleCollectionSync"); }
    void resetToDefaults() override { calls.push_back("resetToDefaults"); }
    void resetDiscoveredFeatures() override { calls.push_back("resetDiscoveredFeatures"); }
    void signInSoundCloud() override { calls.push_back("signInSoundCloud"); }
    void logoutSoundCloud() override { calls.push_back("logoutSoundCloud"); }

    // --- NoticesLink -----------------------------------------------------------------------
    const ControllerFeatures& controllerFeatures() const override { return features; }
    zo::kesk::SongLibMgr* songLibrary() const override { return nullptr; }
    zo::kesk::SongLibProcess* songProcessor() const override { return nullptr; }

    // --- ConnectedControllerLink ------------------------------------------------------------
    void postLoopLength(uint32_t) override { calls.push_back("postLoopLength"); }
    void postFxSlotState(uint32_t, int, bool) override { calls.push_back("postFxSlotState"); }
    void postKeylockControl(bool off) override
    {
        // The bare name stands for false, so a test that expects the control not to be off looks
        // for the entry without a suffix.
        calls.push_back(off ? "postKeylockControl off" : "postKeylockControl");
    }
    void showPanel(uint32_t, const std::map<std::string, bool>& record) override
    {
        // A record without panel_is_fx makes at() throw std::out_of_range, so an incomplete record
        // fails the test at this call.
        calls.push_back(record.at("panel_is_fx") ? "showPanel fx" : "showPanel deck");
    }
    void setHardwareConnected(bool connected) override
    {
        calls.push_back(connected ? "setHardwareConnected on" : "setHardwareConnected off");
    }
};

} // namespace session_test
