#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/library/records/CuePoint.h"
#include "core/playback/ClipData.h"
#include "core/playback/DeckPlayPosition.h"
#include "core/session_manager/DeckInfo.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/SimplePtrArray.h"

namespace zo::kesk {

class DecksSessionLink;
class IWaveformDataReducer;
class PlotStream;
class SessionServices;

// What the deck and recording screens, the robot and the tools ask about
// one deck, by deck id or position (false, 0 or empty for a missing deck),
// and the plot streams the screens draw.
class DeckQueries {
public:
    DeckQueries(SessionServices& services, DecksSessionLink& link);

    // The deck at index in the deck list; false past its end.
    bool getDeckInfo(int index, DeckInfo& out) const;
    // The deck's clips, the shown track first; false when no deck has that id.
    bool getDeckClipData(uint32_t deckId, std::vector<ClipData>& out) const;
    // Against the master clock; out is left as it is for a missing deck.
    void getDeckPlayPosition(uint32_t deckId, DeckPlayPosition& out);
    bool isDeckLoopActive(uint32_t deckId) const;
    // Loop in and out in 100-ns units; left as they are for a missing deck.
    void getDeckLoopTimes(uint32_t deckId, int64_t& loopIn, int64_t& loopOut) const;
    // The slicer's loop region (100 ns) and whether it is momentary; false
    // when the deck is missing or not slicing.
    bool getDeckActiveRange(uint32_t deckId, int64_t& start, int64_t& end, bool& momentary) const;
    // Copies of the deck's hot cues (cleared first); floating is the deck's
    // floating cue point when one is set, else empty.
    void getDeckHotCues(
        uint32_t deckId, zo::vekit::SimplePtrArray<CuePoint*>& cues, std::optional<CuePoint>& floating) const;
    // A recording's overview and detailed plot streams, retained for the
    // caller; false when the engine holds no such recording.
    bool getRecordingStripeStream(const AssetResID& recording, PlotStream*& out);
    bool getRecordingPlotStream(const AssetResID& recording, PlotStream*& out);
    // The screens' waveform reducers, taken by the engine's plot streamer
    // once; false for every later call.
    bool setWaveformReducers(IWaveformDataReducer* highRes, IWaveformDataReducer* stripe, IWaveformDataReducer* live);

    // --- By deck id or by position -------------------------------------------------
    // In hot-cue touch mode the touched cue's time (100 ns); else false and
    // time -10000000.
    bool getHotCueTouchTime(uint32_t deckId, int64_t& time) const;
    uint64_t getDeckSongId(int position) const;
    bool isDeckPlaying(int position) const;
    // False while a load onto the deck waits for its track's file.
    bool hasDeckFinishedLoading(int position) const;
    zo::vekit::SimplePtrArray<CuePoint*> getDeckCuePoints(int position) const;
    // The effect type in that slot of the deck's mixer track; 0 for none.
    int32_t getDeckEffectType(int position, int slot) const;

private:
    SessionServices& m_services;
    DecksSessionLink& m_link;
};

} // namespace zo::kesk
