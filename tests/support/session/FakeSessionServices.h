#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "core/audio/engine/AudioEngine.h"
#include "core/library/sets/MixSet.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessage.h"

namespace testing_support {

// The session as a component built alone sees it: its own engine and mix
// set, the decks the test adds, a wall clock the test sets, and (when asked
// for) real settings on a scratch home folder. It keeps every message the
// component posts, immediate or deferred, in posting order.
class FakeSessionServices : public zo::kesk::SessionServices {
public:
    enum class Home { kNone, kScratch };

    explicit FakeSessionServices(Home home = Home::kNone, double startClock = 0.0)
        : clock(startClock)
    {
        if (home == Home::kNone)
            return;
        m_home = std::make_unique<ScratchFolder>();
        m_folders = std::make_shared<zo::kesk::DirectoryMap>(
            zo::vekit::String(m_home->path().c_str()), zo::vekit::String(""));
        m_settings = std::make_unique<zo::kesk::SettingsMgr>(m_folders);
        std::filesystem::create_directories(m_folders->getPrivatePath().c_str());
    }

    // Everything posted, in order; tests may clear it.
    std::vector<zo::vekit::UIMessage> posted;
    // What now() answers, in seconds.
    double clock = 0.0;
    // What fileWriter() answers; none unless a test lends one.
    zo::vekit::BackgroundFileWriter* writer = nullptr;

    // The types of what was posted, in order.
    std::vector<uint32_t> postedIds() const
    {
        std::vector<uint32_t> ids;
        for (const zo::vekit::UIMessage& message : posted)
            ids.push_back(message.getType());
        return ids;
    }
    // What was posted since the last call, in order.
    std::vector<zo::vekit::UIMessage> take() { return std::exchange(posted, {}); }
    std::vector<uint32_t> takeIds()
    {
        std::vector<uint32_t> ids = postedIds();
        posted.clear();
        return ids;
    }

    // A deck at that position with a player of its own on this engine.
    zo::kesk::DeckController& addDeck(int position)
    {
        auto player = std::make_unique<zo::kesk::DeckPlayer>(m_engine);
        player->SetDeckIndex(position);
        return addDeck(std::move(player));
    }
    zo::kesk::DeckController& addDeck(std::unique_ptr<zo::kesk::DeckPlayer> player)
    {
        auto* deck = new zo::kesk::DeckController(std::move(player));
        m_decks.add(deck);
        return *deck;
    }
    // The scratch home's settings (only with Home::kScratch).
    zo::kesk::SettingsMgr& store() { return *m_settings; }
    const ScratchFolder& home() const { return *m_home; }

    void postUIMessage(const zo::vekit::UIMessage& message) override { posted.push_back(message); }
    void postUIMessageId(int type) override { posted.emplace_back(static_cast<uint32_t>(type)); }
    void postDeferredUIMessage(const zo::vekit::UIMessage& message, const int&, const bool&) override
    {
        posted.push_back(message);
    }
    zo::kesk::DeckController* findDeck(uint32_t deckId) const override
    {
        for (zo::kesk::DeckController* deck : m_decks)
            if (deck->getPlayer()->GetDeckId() == deckId)
                return deck;
        return nullptr;
    }
    zo::kesk::DeckController* findDeckAtPosition(int position) const override
    {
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
    zo::vekit::BackgroundFileWriter* fileWriter() const override { return writer; }

private:
    std::unique_ptr<ScratchFolder> m_home;
    std::shared_ptr<zo::kesk::DirectoryMap> m_folders;
    std::unique_ptr<zo::kesk::SettingsMgr> m_settings;
    zo::kesk::AudioEngine m_engine;
    zo::kesk::MixSet m_mixSet;
    // Declared last: the decks go before the engine their players use.
    zo::vekit::SimplePtrArray<zo::kesk::DeckController*> m_decks;
};

} // namespace testing_support
