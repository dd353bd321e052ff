#pragma once

#include "vekit/base/Command.h"
#include "vekit/base/String.h"

class ControlState;

namespace zo::kesk {

class SettingsMgr;
struct DeckSettings;

// What the preferences use of the session's other concerns: the
// controllers' state mirror and the decks' shared settings they keep in
// step, the dispatch for the commands a setting implies, and the library,
// automatic player, collection sync and online services the preference
// commands switch.
class PreferencesLink {
public:
    virtual ~PreferencesLink() = default;

    virtual ControlState& controlState() = 0;
    virtual DeckSettings& deckSettings() = 0;
    // Runs a command through the session's dispatch.
    virtual void runCommand(Command& command) = 0;
    virtual void setAnalysisTempoRange(float minBpm, float maxBpm) = 0;
    // Service tokens stored by earlier versions in the settings move out.
    virtual void adoptServiceTokens(SettingsMgr& settings) = 0;
    virtual zo::vekit::String getMixcloudAccessToken() const = 0;
    virtual bool isSharpCrossfader() const = 0;
    // The library lists' filter of tracks whose file is missing.
    virtual bool areMissingTracksShown() const = 0;
    virtual void showMissingTracks(bool shown) = 0;
    // The automatic player: on or off (off empties "Now Playing" first),
    // or only its mix length.
    virtual void setCruiseMode(bool on) = 0;
    virtual void setCruiseMixSeconds(int seconds) = 0;
    // A collection sync that runs no job is made again.
    virtual void recreateIdleCollectionSync() = 0;
    virtual void resetToDefaults() = 0;
    virtual void resetDiscoveredFeatures() = 0;
    virtual void signInSoundCloud() = 0;
    virtual void logoutSoundCloud() = 0;
};

} // namespace zo::kesk
