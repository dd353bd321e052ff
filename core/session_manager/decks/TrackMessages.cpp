// What the screens are told about tracks and the decks showing them.

#include "core/session_manager/decks/TrackMessages.h"

#include "core/effects/FxSlotStateMessage.h"
#include "core/library/records/AssetProperties.h"
#include "core/library/records/CoverArt.h"
#include "core/library/sets/MixSet.h"
#include "core/library/sets/Track.h"
#include "core/library_manager/AssetMgr.h"
#include "core/library_manager/CoverArtLoader.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session/ControlState.h"
#include "core/session/ControllerFeatures.h"
#include "core/session_manager/LoopLengthText.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/SessionUnits.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/decks/TrackMessagesLink.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
constexpr double kTrackInfoTimeUnitsPerSecond = 10000000.0; // 100-ns units
constexpr double kTrackInfoSampleRate = 44100.0;
} // namespace

TrackMessages::TrackMessages(SessionServices& services, AssetMgr& assets, TrackMessagesLink& link)
    : m_services(services)
    , m_assets(assets)
    , m_link(link)
{
}

void TrackMessages::postTrackInfo(const AssetResID& track, bool withCoverArt)
{
    AssetProperties properties(true);
    const bool known = !track.isNull() && m_assets.getAssetProperties(track, properties);
    SettingsMgr* settings = m_services.settings();
    UIMessage info(kUIMsgTrackInfo);
    track.writeToMessage(info);
    info.set(UIKey::kTrackName, known ? properties.m_title : String());
    if (known) {
        const String idText = properties.getTurnovaIDString();
        if (settings && !idText.isEmpty() && settings->exists(idText))
            info.set(UIKey::kUploadDate, settings->getString(idText, String(), 0));
        info.set(UIKey::kArtist, properties.m_artist);
        info.set(UIKey::kAlbum, properties.m_album);
        info.set(UIKey::kBpm, properties.getBPM());
        info.set(UIKey::kTrackIsOffline, properties.lacksExtendedProperties());
        const TrackAnalysisInfo analysis = properties.getAnalysisInfo();
        info.set(UIKey::kDownbeat,
            static_cast<int64_t>(
                static_cast<double>(analysis.getDownbeat()) / kTrackInfoSampleRate * kTrackInfoTimeUnitsPerSecond));
        info.set(UIKey::kAutoBpm, analysis.getAutoBPM());
        info.set(UIKey::kKey, properties.getKey());
        info.set(UIKey::kLock, properties.isLocked());
        info.set(UIKey::kSeconds, properties.getDurationSeconds());
        info.set(UIKey::kBeats, settings ? settings->getInt("Default Zoom", 10) : 10);
    } else {
        info.set(UIKey::kTrackIsInvalid, true);
    }
    m_services.postUIMessage(info);

    CoverArtLoader* coverArt = m_link.coverArtLoader();
    if (withCoverArt && coverArt) {
        CoverArt held;
        if (coverArt->getCoverArt(track, held)) {
            UIMessage art(kUIMsgCoverArtLoaded);
            track.writeToMessage(art);
            m_services.postUIMessage(art);
            if (held.large == 0)
                coverArt->requestCoverArt(track, true);
        } else {
            coverArt->requestCoverArt(track, true);
        }
    }
    if (known) {
        for (DeckController* deck : m_services.deckControllers())
            if (deck->getPlayer()->HasAsset(track))
                deck->setGridLocked(properties.isLocked());
    }
}

void TrackMessages::postLoopLength(uint32_t deckId)
{
    DeckController* deck = m_services.findDeck(deckId);
    if (!deck)
        return;
    // The screens show the loop length beside the loop button with or
    // without a controller; only a controller's loop-size display mirrors it.
    const DeckPlayer* player = deck->getPlayer();
    const int64_t length = player->GetLoopLength();
    UIMessage text(kUIMsgLoopText);
    text.set(UIKey::kDeckId, static_cast<int>(deckId));
    text.set(UIKey::kText, loopLengthText(length));
    if (m_link.controllerFeatures().hasLoopSizeControl()) {
        const int position = player->GetDeckIndex();
        if (position == 0 || position == 1)
            m_link.controlState().setLoopLength(
                static_cast<unsigned>(position), static_cast<float>(length) / static_cast<float>(kTicksPerBeat));
    }
    m_services.postUIMessage(text);
}

void TrackMessages::postFxSlotState(uint32_t deckId, int slot, bool finalUpdate)
{
    DeckController* deck = m_services.findDeck(deckId);
    MixSet& mixSet = m_services.mixSet();
    Track* track = nullptr;
    EffectSlot effect;
    if (!deck || slot < 0 || slot >= Track::kSlotCount || !mixSet.findTrack(deck->getPlayer()->GetDeckIndex(), track)
        || !track->getEffect(static_cast<unsigned>(slot), effect))
        return;
    const ControllerFeatures& features = m_link.controllerFeatures();
    const bool groupFlag = m_link.fxControlFlag(slot);
    const bool setByHardware = features.getBits() != 0 && groupFlag
        ? features.hasMixerFxMode() || features.hasFxControls()
        : features.hasFxControls();
    FxSlotState state;
    state.deckId = deckId;
    state.slot = slot;
    state.gain = mixSet.getTrackGain(deck->getPlayer()->GetDeckIndex());
    state.setByHardware = setByHardware;
    state.finalUpdate = finalUpdate;
    state.selected = track->m_selectedSlot == slot;
    m_services.postUIMessage(fxSlotStateMessage(state, effect));
}

} // namespace zo::kesk
