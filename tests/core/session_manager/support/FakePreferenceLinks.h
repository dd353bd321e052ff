/*
 * Plays the rest of the session for the preference, notice and connected-controller components
 * through one object with three interfaces. Control state and deck settings are handed out by
 * reference, so what a component writes there can be read directly by the test. Requests with an
 * effect elsewhere are logged by name in calls, and commands are collected in ran without being
 * run.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/session/ControlState.h"
#include "core/session/ControllerFeatures.h"
#include "core/session_manager/decks/DeckSettings.h"
#include "core/session_manager/preferences/ConnectedControllerLink.h"
#include "core/session_manager/preferences/NoticesLink.h"
#include "core/session_manager/preferences/PreferencesLink.h"
#include "vekit/base/UIMessage.h"

namespace session_test {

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
    // Keeps a copy of the command itself and not just its type, so a test can look at its contents
    // after the caller's object is gone.
    void runCommand(Command& command) override { ran.push_back(command); }

    // --- PreferencesLink -------------------------------------------------------------------
    zo::kesk::DeckSettings& deckSettings() override { return decks; }
    void setAnalysisTempoRange(float, float) override { calls.push_back("setAnalysisTempoRange"); }
    void adoptServiceTokens(zo::kesk::SettingsMgr&) override { calls.push_back("adoptServiceTokens"); }
    zo::vekit::String getMixcloudAccessToken() const override { return zo::vekit::String(); }
    bool isSharpCrossfader() const override { return false; }
    bool areMissingTracksShown() const override { return missingTracksShown; }
    // Writes the flag that areMissingTracksShown() reads, so the component sees its own change on
    // the next query. This goes by state alone and adds nothing to calls.
    void showMissingTracks(bool shown) override { missingTracksShown = shown; }
    // The value is part of the logged text, so switching on and then off gives two different
    // entries in order.
    void setCruiseMode(bool on) override { calls.push_back(on ? "setCruiseMode on" : "setCruiseMode off"); }
    void setCruiseMixSeconds(int) override { calls.push_back("setCruiseMixSeconds"); }
    void recreateIdleCollectionSync() override { calls.push_back("recreateIdleCollectionSync"); }
    // Only noted: decks, state and missingTracksShown keep their values, so a test cannot expect
    // defaults in them after this call.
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
        // True is logged with the suffix off, while false is logged as the bare name; there is no
        // entry ending in on.
        calls.push_back(off ? "postKeylockControl off" : "postKeylockControl");
    }
    void showPanel(uint32_t, const std::map<std::string, bool>& record) override
    {
        // The record must contain panel_is_fx, since at() throws std::out_of_range for a missing
        // key where operator[] could not be used on a const map. The panel number and the other
        // keys are not logged.
        calls.push_back(record.at("panel_is_fx") ? "showPanel fx" : "showPanel deck");
    }
    void setHardwareConnected(bool connected) override
    {
        calls.push_back(connected ? "setHardwareConnected on" : "setHardwareConnected off");
    }
};

} // namespace session_test
