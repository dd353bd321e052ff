// What the session tells the screens about tracks and itself: track
// information, feature use, upload status, low storage, failed writes; and the song
// processor's track messages as far as the decks are concerned: a deck loaded
// with a track whose audio was not decoded yet has no clip (there was nothing
// to open); it gets it once the decoding has begun.

#include <cstdint>
#include <cstring>
#include <map>

#include "core/library/files/AssetAnalysisFile.h"
#include "core/library/records/CoverArt.h"
#include "core/library_manager/CoverArtLoader.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/LoopLengthText.h"
#include "core/session_manager/SessionMessageIds.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/SessionUnits.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/DateTime.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
constexpr int64_t kLowStorageNoticeMB = 500;
// Compared with free disk space in reportAvailableDiskSpace. It lies above the dialog's limit, so
// at 550 the notice is posted but checkLowStorage still stays quiet.
constexpr int64_t kLowMemoryNoticeMiB = 600;
constexpr double kTrackInfoTimeUnitsPerSecond = 10000000.0; // 100-ns units
constexpr double kTrackInfoSampleRate = 44100.0;
} // namespace

// Posts a message even for an unknown track, with an empty name and the invalid mark, so the
// screen can clear what it showed before.
void SessionMgr::postTrackInfo(const AssetResID& track, bool withCoverArt)
{
    AssetProperties properties(true);
    const bool known = !track.isNull() && m_assetMgr.getAssetProperties(track, properties);
    UIMessage info(kUIMsgTrackInfo);
    track.writeToMessage(info);
    info.setString("trackname", known ? properties.m_title : String());
    if (known) {
        // The upload date is kept in the settings under the track's own id text, so an empty id
        // has nothing to look up.
        const String idText = properties.getTurnovaIDString();
        if (m_settings && !idText.isEmpty() && m_settings->exists(idText))
            info.setString("uploaddate", m_settings->getString(idText, String(), 0));
        info.setString("artist", properties.m_artist);
        info.setString("album", properties.m_album);
        info.setFloat("bpm", properties.getBPM());
        info.setBool("trackisoffline", properties.lacksExtendedProperties());
        const TrackAnalysisInfo analysis = properties.getAnalysisInfo();
        // The downbeat is stored in samples and sent in 100 ns units: 22050 / 44100 is 0.5 s, sent
        // as 5000000. The constants are doubles, so the division keeps its fraction.
        info.setInt64("downbeat",
            static_cast<int64_t>(
                static_cast<double>(analysis.getDownbeat()) / kTrackInfoSampleRate * kTrackInfoTimeUnitsPerSecond));
        info.setFloat("autobpm", analysis.getAutoBPM());
        info.setInt("key", properties.getKey());
        info.setBool("lock", properties.isLocked());
        info.setInt("seconds", properties.getDurationSeconds());
        info.setInt("beats", m_settings ? m_settings->getInt("Default Zoom", 10) : 10);
    } else {
        info.setBool("trackisinvalid", true);
    }
    postUIMessage(info);

    if (withCoverArt && m_coverArt) {
        CoverArt held;
        if (m_coverArt->getCoverArt(track, held)) {
            UIMessage art(kUIMsgCoverArtLoaded);
            track.writeToMessage(art);
            postUIMessage(art);
            // Held art is announced at once, but if its large picture is missing, that is still
            // requested. Art that is not held is only requested.
            if (held.large == 0)
                m_coverArt->requestCoverArt(track, true);
        } else {
            m_coverArt->requestCoverArt(track, true);
        }
    }
    // Decks that hold this track take over its lock, so their grids follow a lock changed
    // elsewhere. An unknown track has no lock to pass on and leaves them alone.
    if (known) {
        for (size_t i = 0; i < m_decks.count(); ++i)
            if (m_decks.get(i)->getPlayer()->HasAsset(track))
                m_decks.get(i)->setGridLocked(properties.isLocked());
    }
}

// Without a loop size control on the controller, the message carries just the deck id and no text.
void SessionMgr::postLoopLength(uint32_t deckId)
{
    DeckController* deck = findDeck(deckId);
    if (!deck)
        return;
    UIMessage text(kUIMsgLoopText);
    text.setInt("deckid", static_cast<int>(deckId));
    if (m_controller->features().hasLoopSizeControl()) {
        const DeckPlayer* player = deck->getPlayer();
        const int64_t length = player->GetLoopLength();
        text.setString("textstring", loopLengthText(length));
        // The index becomes unsigned here, where a negative one would turn into a huge number, so
        // it is checked first. The control state gets the length in beats, the screen gets it as
        // text.
        if (isDeckPosition(player->GetDeckIndex()))
            m_controlState.setLoopLength(static_cast<unsigned>(player->GetDeckIndex()),
                static_cast<float>(length) / static_cast<float>(kTicksPerBeat));
    }
    postUIMessage(text);
}

void SessionMgr::postFxSlotState(uint32_t deckId, int slot, bool finalUpdate)
{
    DeckController* deck = findDeck(deckId);
    Track* track = nullptr;
    EffectSlot effect;
    // The order of these tests matters: the slot's range is checked before it is made unsigned,
    // and findTrack has to fill in the track before getEffect is called on it.
    if (!deck || slot < 0 || slot >= Track::kSlotCount || !m_mixSet.findTrack(deck->getPlayer()->GetDeckIndex(), track)
        || !track->getEffect(static_cast<unsigned>(slot), effect))
        return;
    const bool groupFlag = m_controller->fxControlFlag(slot);
    // The condition of the choice is the whole "bits and flag" part. With both set, mixer FX mode
    // or FX controls make it hardware-set; otherwise only FX controls do.
    const bool setByHardware = m_controller->features().getBits() != 0 && groupFlag
        ? m_controller->features().hasMixerFxMode() || m_controller->features().hasFxControls()
        : m_controller->features().hasFxControls();
    const float* parameters = effect.GetParameters();
    const float* locked = effect.GetLockedParameters();
    UIMessage state(kUIMsgFxSlotState);
    state.setInt("deckid", static_cast<int>(deckId));
    state.setInt("fxslot", slot);
    state.setFloat("volume", m_mixSet.getTrackGain(deck->getPlayer()->GetDeckIndex()));
    state.setBool("setbyhw", setByHardware);
    state.setBool("finalUpdate", finalUpdate);
    state.setInt("fxtype", effect.GetType());
    state.setFloat("xpos", parameters[0]);
    state.setFloat("ypos", parameters[1]);
    state.setFloat("zval", parameters[2]);
    // The locked values travel beside the current ones, so the screen can show both when they
    // differ.
    state.setFloat("xvalhw", locked[0]);
    state.setFloat("yvalhw", locked[1]);
    state.setFloat("zvalhw", locked[2]);
    state.setBool("hold", effect.IsLocked());
    state.setBool("enable", effect.IsOn());
    state.setBool("selectfxslot", track->m_selectedSlot == slot);
    postUIMessage(state);
}

// The discovery message goes out on first use only, as the setting is then raised to 1 and saved
// at once. Without settings it is not sent, but the events below are still logged.
void SessionMgr::onFeatureUsed(const String& feature)
{
    if (m_settings && m_settings->getInt(feature, 0) == 0) {
        UIMessage discovered(kUIMsgFeatureDiscovered);
        discovered.setString("Name", feature);
        postUIMessage(discovered);
        m_settings->setInt(feature, 1);
        m_settings->save();
    }
    static const struct {
        const char* key;
        const char* event;
    } kFeatureEvents[] = {
        { "stripenavigate", "Stripe Navigation" },
        { "loadrecommend", "Load Recommended Track" },
        { "freezecue", "Freeze Waveform to Set Cue" },
    };
    // The table is searched on each use, not just the first, so these features are counted every
    // time; names outside it log nothing here.
    for (const auto& row : kFeatureEvents)
        if (feature == String(row.key))
            Analytics::logEvent(String(row.event), false);
}

// Only the change from no error to an error is announced. Reports of 5, 5, 0 and 5 give two
// notices, at the first and the last, as the 0 in between arms it again.
void SessionMgr::reportStorageWriteError(int error)
{
    if (error != 0 && m_storageWriteError == 0) {
        zo::logger::Logger::instance().logf("The data folder cannot be written: %s\n", std::strerror(error));
        postWriteFailure("readonlystorage", error);
    }
    m_storageWriteError = error;
}

// Keeps the figure for checkLowStorage and passes it to the screen and the recording before
// looking at the limit.
void SessionMgr::reportAvailableDiskSpace(int64_t mebibytes)
{
    m_freeStorageMiB = mebibytes;
    UIMessage free(kUIMsgFreeStorage);
    free.setInt("ivalue", static_cast<int>(mebibytes));
    postUIMessage(free);
    m_recording->onFreeStorage(mebibytes);
    // A nonzero "lowmemory" setting silences this notice. Without settings, it is repeated at each
    // report below the limit.
    if (mebibytes < kLowMemoryNoticeMiB && (!m_settings || m_settings->getInt("lowmemory", 0) == 0)) {
        UIMessage notice(kUIMsgStorageNotice);
        notice.setString("textstring", String("lowmemory"));
        notice.setBool("enable", true);
        postUIMessage(notice);
    }
}

void SessionMgr::checkLowStorage()
{
    // A home that cannot be written has its own notice.
    if (m_freeStorageMiB < 0 || m_freeStorageMiB >= kLowStorageNoticeMB || m_storageWriteError != 0)
        return;
    UIMessage notice(kUIMsgShowDialog);
    notice.setString("textstring", String("lowstoragespace"));
    postUIMessage(notice);
}

// The first argument names the dialog to open, and the system's text for the error code goes along
// as its detail.
void SessionMgr::postWriteFailure(const char* dialog, int error)
{
    UIMessage notice(kUIMsgShowDialog);
    notice.setString("textstring", String(dialog));
    notice.setString("detail", String(std::strerror(error)));
    postUIMessage(notice);
}

} // namespace zo::kesk
