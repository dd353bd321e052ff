#pragma once

#include <cstdint>
#include <memory>

#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/UIMessage.h"

namespace zo::vekit {
class BackgroundFileWriter;
}

namespace zo::kesk {

class AudioEngine;
class DeckController;
class DirectoryMap;
class MixSet;
class SettingsMgr;

// What a session component may use of the session that owns it: the screens'
// message queues, the loaded decks, the engine and the stored settings.
// Components receive it by reference at construction and never reach into
// each other; a component that needs another's work is handed that
// component's own small interface. Tests give a component a fake of this.
class SessionServices {
public:
    virtual ~SessionServices() = default;

    // --- Messages to the screens (main thread) --------------------------------
    virtual void postUIMessage(const zo::vekit::UIMessage& message) = 0;
    virtual void postUIMessageId(int type) = 0;
    // Delivered by the (count + 1)-th update from now; without keepDuplicates
    // an earlier queued message of the same type is dropped first.
    virtual void postDeferredUIMessage(
        const zo::vekit::UIMessage& message, const int& count, const bool& keepDuplicates)
        = 0;

    // --- Decks ------------------------------------------------------------------
    // Null when no loaded deck has that id or stands at that position.
    virtual DeckController* findDeck(uint32_t deckId) const = 0;
    virtual DeckController* findDeckAtPosition(int position) const = 0;
    virtual const zo::vekit::SimplePtrArray<DeckController*>& deckControllers() const = 0;

    // --- Shared equipment -----------------------------------------------------------
    virtual AudioEngine& engine() = 0;
    virtual MixSet& mixSet() = 0;
    // Null before the session is initialised.
    virtual SettingsMgr* settings() const = 0;
    virtual const std::shared_ptr<DirectoryMap>& folders() const = 0;
    // The thread that writes the session's files, so that the main thread
    // never waits for the disk; null: files are written at once.
    virtual zo::vekit::BackgroundFileWriter* fileWriter() const { return nullptr; }
    // Wall-clock seconds (tests set the clock).
    virtual double now() const = 0;
    // The first queued deferred message of that type (to add to it); null when none.
    virtual zo::vekit::UIMessage* findDeferredUIMessage(int) { return nullptr; }
};

} // namespace zo::kesk
