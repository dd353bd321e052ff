// Taking unreadable tracks off the decks.

#include "core/session_manager/decks/TrackOffline.h"

#include <utility>
#include <vector>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/library_manager/AssetMgr.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/decks/DeckLoader.h"
#include "vekit/base/LoggableText.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

TrackOffline::TrackOffline(SessionServices& services, AssetMgr& assets, DeckLoader& loader)
    : m_services(services)
    , m_assets(assets)
    , m_loader(loader)
{
}

void TrackOffline::dropCachedCopy(const AssetResID& track)
{
    AssetProperties properties(false);
    if (!m_assets.getAssetProperties(track, properties))
        return;
    const String name = track.restype == 11
        ? properties.getTurnovaIDString()
        : String::format("%08lX%08lX", static_cast<unsigned long>(properties.m_persistentID >> 32),
            static_cast<unsigned long>(properties.m_persistentID & 0xFFFFFFFFu));
    m_assets.removeCacheEntry(name);
}

void TrackOffline::takeUnreadableTracksOffline()
{
    AssetResID track;
    while (m_services.engine().Sampler().TakeUnreadableSample(track)) {
        dropCachedCopy(track);
        takeTrackOffline(track);
    }
}

void TrackOffline::takeTrackOffline(const AssetResID& track)
{
    // The decks holding it stop and are emptied: they would play silence.
    std::vector<std::pair<uint32_t, int>> holders; // deck id, position
    for (const DeckController* deck : m_services.deckControllers()) {
        const DeckPlayer* player = deck->getPlayer();
        if (deck->getLoadedTrack() == track || player->HasAsset(track))
            holders.emplace_back(player->GetDeckId(), player->GetDeckIndex());
    }
    if (holders.empty())
        return;
    for (const auto& [deckId, position] : holders) {
        m_loader.removeDeck(deckId);
        m_loader.loadTrack(position, AssetResID(), nullptr);
    }
    m_services.postUIMessageId(kUIMsgDecksChanged);
    AssetProperties properties(false);
    m_assets.getAssetProperties(track, properties);
    zo::logger::Logger::instance().logf("Track %s cannot be read: its decks were stopped\n",
        zo::vekit::loggableText(properties.m_title.c_str()).c_str());
    UIMessage notice(kUIMsgShowDialog);
    notice.set(UIKey::kText, String("trackoffline"));
    notice.set(UIKey::kDetail, properties.m_title);
    m_services.postUIMessage(notice);
}

} // namespace zo::kesk
