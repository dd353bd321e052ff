#pragma once

#include <cstdint>

#include "core/session_manager/tempo/StreamStatusReader.h"

namespace zo::kesk {

class BeatClock;
class MasterClockLink;
class SessionServices;
class TempoControl;
class TempoSessionLink;

// The per-frame switch of the master clock and the synced decks to a
// requested tempo (plain decks at once, keylocked decks once their
// stretched audio is ready), and the stretched-stream requests of decks
// that play unsynced with key lock.
class TempoSwitch : private StreamStatusReader {
public:
    TempoSwitch(SessionServices& services, MasterClockLink& clock, TempoSessionLink& session, TempoControl& tempo);

    // Each frame.
    void applyRequestedTempo();
    void serviceUnsyncedStretch();
    void requestStretchedStream(float rate, float bpm, uint32_t deckId, bool ahead);
    // Tests: a fake of the streamers' status; null reads the engine's again.
    void setStreamStatusReader(StreamStatusReader* reader) { m_reader = reader ? reader : this; }

private:
    struct SideStatus {
        bool keylock = false;
        float tempo = 0.0f; // bpm the prepared stream was made for
        StreamStatus status;
    };
    void readStreamStatus(int position, StreamStatus& status) override;
    bool isStretchBusy();
    void collectStreamStatus(SideStatus& left, SideStatus& right, int& keylockCount, int& plainCount);
    void switchPlainDecks(const BeatClock& clock, int64_t tick);
    void switchAllSyncedDecks(const BeatClock& clock, int64_t tick, float leftRate, float rightRate);
    void requestSyncedStretch(float bpm);

    SessionServices& m_services;
    MasterClockLink& m_clock;
    TempoSessionLink& m_session;
    TempoControl& m_tempo;
    StreamStatusReader* m_reader = this;
    // Engine samples of the last stretched-stream requests and tempo switch.
    int64_t m_lastSyncedRequestSample = INT64_MIN / 2;
    int64_t m_lastUnsyncedRequestSample = INT64_MIN / 2;
    int64_t m_lastTempoRequestSample = INT64_MIN / 2;
    int64_t m_lastSwitchSample = 0;
    bool m_cuePrefetchPending = false;
};

} // namespace zo::kesk
