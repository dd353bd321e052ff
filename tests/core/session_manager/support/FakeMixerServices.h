/*
 * Supplies the two surroundings a mixer component needs: a session service that stores posted
 * messages, and a link that notes requests to the rest of the session. The engine and the mix set
 * are real objects, while decks and settings are absent, so lookups for them give null. A test
 * drives the component, then reads posted and the link's fields.
 */
#pragma once

#include <memory>
#include <vector>

#include "core/audio/engine/AudioEngine.h"
#include "core/library/sets/MixSet.h"
#include "core/session/ControlState.h"
#include "core/session/ControllerFeatures.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/mixer/MixerSessionLink.h"
#include "vekit/base/Command.h"
#include "vekit/base/DirectoryMap.h"

namespace session_test {

// A session without decks or settings for the mixer components built
// alone: it keeps what they post.
class FakeMixerServices : public zo::kesk::SessionServices {
public:
    std::vector<zo::vekit::UIMessage> posted;

    void postUIMessage(const zo::vekit::UIMessage& message) override { posted.push_back(message); }
    // A bare id becomes a message with no values set here, so all three ways of posting end in one
    // list, in posting order. The cast to unsigned wraps negative ids: -1 is stored as 4294967295.
    void postUIMessageId(int type) override { posted.emplace_back(static_cast<uint32_t>(type)); }
    void postDeferredUIMessage(const zo::vekit::UIMessage& message, const int&, const bool&) override
    {
        // Stored at once, with the other two arguments ignored, so a test need not wait and cannot
        // tell a deferred message from a direct one.
        posted.push_back(message);
    }
    zo::kesk::DeckController* findDeck(uint32_t) const override { return nullptr; }
    zo::kesk::DeckController* findDeckAtPosition(int) const override { return nullptr; }
    const zo::vekit::SimplePtrArray<zo::kesk::DeckController*>& deckControllers() const override { return m_decks; }
    zo::kesk::AudioEngine& engine() override { return m_engine; }
    zo::kesk::MixSet& mixSet() override { return m_mixSet; }
    zo::kesk::SettingsMgr* settings() const override { return nullptr; }
    const std::shared_ptr<zo::kesk::DirectoryMap>& folders() const override { return m_folders; }
    // Time stands still, so the difference between two readings is zero.
    double now() const override { return 0.0; }

private:
    // Nothing here adds a deck, which keeps the array in step with the two lookups that return
    // null.
    zo::vekit::SimplePtrArray<zo::kesk::DeckController*> m_decks;
    zo::kesk::AudioEngine m_engine;
    zo::kesk::MixSet m_mixSet;
    // Stays an empty pointer, since no code here assigns it; a component that dereferences
    // folders() cannot be tested with this class.
    std::shared_ptr<zo::kesk::DirectoryMap> m_folders;
};

// The session's other concerns as the mixer sees them: each call is recorded.
class FakeMixerLinks : public zo::kesk::MixerSessionLink {
public:
    ControlState state;
    ControllerFeatures features;
    int resyncs = 0;
    int keylockOverrides = 0;
    std::vector<float> crossfaders;
    std::vector<int> commands;

    ControlState& controlState() override { return state; }
    const ControllerFeatures& controllerFeatures() const override { return features; }
    void overrideKeylockControl() override { ++keylockOverrides; }
    void resyncLoneSyncedDeck() override { ++resyncs; }
    void postFxSlotState(uint32_t, int, bool) override { }
    void recordCrossfader(float value) override { crossfaders.push_back(value); }
    void addHardwareName(const zo::vekit::String&) override { }
    // The type is taken down in place of running the command, so the list shows what was asked and
    // in which order, but not the values carried.
    void runCommand(Command& command) override { commands.push_back(command.getType()); }
};

} // namespace session_test
