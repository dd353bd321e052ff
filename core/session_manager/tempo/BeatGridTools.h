#pragma once

#include <cstdint>

#include "vekit/base/AssetResID.h"
#include "vekit/base/String.h"

class Command;
class TrackAnalysisInfo;

namespace zo::kesk {

class AssetMgr;
class DeckPlayer;
class MasterClockLink;
class SessionServices;
class TempoControl;
class TempoSessionLink;

// A track's beat grid (tempo and downbeat) as the deck screen and the
// controllers change it: fixed from tapped beats and the track's
// transients, set, moved, locked or returned to the analysed grid, with
// the beat-grid commands and replies. Every deck holding the track follows.
// Downbeats are samples at 44100 Hz, times 100 ns; each operation does
// nothing for a missing deck or a track without analysis.
class BeatGridTools {
public:
    BeatGridTools(SessionServices& services, AssetMgr& assets, MasterClockLink& clock, TempoSessionLink& session,
        TempoControl& tempo);

    // The beat-grid commands; false for an id this family does not execute.
    bool handleBeatGridCommand(Command& command, uint32_t deckId, DeckPlayer* preselected);
    // Replies of the deck controller to the beat-grid commands.
    void handleBeatGridReply(Command& reply, uint32_t deckId, DeckPlayer* preselected);

    static constexpr int64_t kKeepDownbeat = 2147483647;
    // `kCmdFixBeat` / reply `kCmdReplyTapOrFixBeat`: four, eight, … taps fix the grid; taps without
    // time between them, or a tempo that is not a number, change nothing.
    void fixBeatGridFromTaps(uint32_t deckId);
    void setTrackGrid(uint32_t deckId, int64_t downbeat, float bpm);
    // A synced deck that leads the master tempo takes it along.
    void setTrackBpm(uint32_t deckId, int64_t downbeat, float bpm);
    void shiftBeatGrid(uint32_t deckId, int64_t shift, bool reset, bool quiet, int64_t from, int64_t to, int64_t end);
    void shiftBeatGridByBeats(uint32_t deckId, int beats);
    void resetBeatGrid(uint32_t deckId);
    // `kUIMsgBeatgridChanged` {"resid", "restype", "downbeat" (100 ns), "bpm", "animate"}.
    void postGridInfo(const AssetResID& track, bool animate);
    // The position (100 ns) of the track's transient nearest to time and
    // closer than 5 % of a beat, else time (also for a track without
    // analysis or without a readable transient file).
    int64_t snapToTransient(const AssetResID& track, int64_t time);
    // The track's transient file in the profiles folder; empty when its id
    // text cannot stand in a file name.
    zo::vekit::String transientFilePath(const AssetResID& track);

private:
    // Reply `kCmdReplyTapOrFixBeat`: a committed grid offset, a flick over a window of four beats
    // or a move by whole beats.
    void adjustGridFromReply(const Command& reply, uint32_t deckId);
    // Four taps a beat apart spanning start..end (100 ns), then the fix from taps.
    void fixBeatGridFromSpan(uint32_t deckId, int64_t start, int64_t end);
    bool findGridTrack(uint32_t deckId, DeckPlayer*& player, AssetResID& track, TrackAnalysisInfo& info);

    SessionServices& m_services;
    AssetMgr& m_assetMgr;
    MasterClockLink& m_clock;
    TempoSessionLink& m_session;
    TempoControl& m_tempo;
};

} // namespace zo::kesk
