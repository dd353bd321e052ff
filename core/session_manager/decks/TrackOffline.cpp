// Taking unreadable tracks off the decks.

#include "core/session_manager/decks/TrackOffline.h"

#include <string>
#include <utility>
#include <vector>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/library_manager/AssetMgr.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/decks/DeckLoader.h"
#include "core/session_manager/decks/TrackFile.h"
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
    std::string fileName; // as the deck loaded it: the library may have let the track go since
    for (const DeckController* deck : m_services.deckControllers()) {
        const DeckPlayer* player = deck->getPlayer();
        if (deck->getLoadedTrack() == track || player->HasAsset(track)) {
            holders.emplace_back(player->GetDeckId(), player->GetDeckIndex());
            if (fileName.empty())
                fileName = deck->getLoadedFileName();
        }
    }
    if (holders.empty())
        return;
    for (const auto& [deckId, position] : holders) {
        m_loader.removeDeck(deckId);
        m_loader.loadTrack(position, AssetResID(), nullptr);
    }
    m_services.postUIMessageId(kUIMsgDecksChanged);
    AssetProperties properties(true);
    std::string title;
    if (m_assets.getAssetProperties(track, properties)) {
        title = properties.m_title.toStdString();
        if (!TrackFile::name(properties).empty())
            fileName = TrackFile::name(properties);
    }
    // The log names the file, which the user can look for; the notice the
    // title the decks showed.
    const std::string logged = !fileName.empty() ? fileName
        : !title.empty()                         ? title
                                                 : "#" + std::to_string(track.resid);
    zo::logger::Logger::instance().logf(
        "Track %s cannot be read: its decks were stopped\n", zo::vekit::loggableText(logged).c_str());
    UIMessage notice(kUIMsgShowDialog);
    notice.set(UIKey::kText, String("trackoffline"));
    notice.set(UIKey::kDetail, String((title.empty() ? logged : title).c_str()));
    m_services.postUIMessage(notice);
}

} // namespace zo::kesk
