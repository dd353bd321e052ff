#pragma once

#include <cstdint>

namespace zo::kesk {

class SessionMgr;

// What the automatic player reads of one deck position.
struct CruiseDeckState {
    bool loaded = false; // a track is on the deck
    bool ready = false; // it has its clip: it can be positioned and played
    // Its track's decoding is over: played now, it sounds at once and stays
    // ahead of its decoder (a clip comes as the decoding starts).
    bool decoded = false;
    bool playing = false;
    // A load onto the position waits (for its file's check or for the music
    // folder's scan): the deck still holds what it had.
    bool loadPending = false;
    int32_t deckId = 0;
    int32_t assetIndex = 0; // local database index of the deck's track, 0 for none
    int64_t time = 0; // play position in the track, 100 ns
    int64_t timeLeft = 0; // output time until the track ends at the deck's rate, 100 ns
    float rate = 1.0f; // track time per output time
};

// The decks as the automatic player sees them: their state by position, the
// output clock its fades run on, and stopping a deck (no command does that
// by itself: the play-pause command toggles by the deck's touch mode).
// Main thread only.
class CruiseDecks {
public:
    virtual ~CruiseDecks() = default;

    // False when no deck stands at that position.
    virtual bool state(int32_t position, CruiseDeckState& out) = 0;
    // Audio rendered so far, 100 ns.
    virtual int64_t outputTime() = 0;
    virtual void pause(int32_t position) = 0;
    // Starts the stopped deck at that output time (100 ns) by the engine's
    // own clock, in phase when synced, however late the main thread comes
    // then; false when it cannot be started ahead (nothing is done).
    virtual bool playAt(int32_t position, int64_t outputTime) = 0;
    // The crossfader moves from `from` to `to` over that span of output time
    // (100 ns) by the engine's own clock, and stays there, until
    // endCrossfaderMove; the mixer's crossfader is followed again then.
    virtual void moveCrossfaderAt(int64_t start, int64_t length, float from, float to) = 0;
    virtual void endCrossfaderMove() = 0;
};

// The session's own decks.
class SessionCruiseDecks : public CruiseDecks {
public:
    explicit SessionCruiseDecks(SessionMgr& session)
        : m_session(session)
    {
    }

    bool state(int32_t position, CruiseDeckState& out) override;
    int64_t outputTime() override;
    void pause(int32_t position) override;
    bool playAt(int32_t position, int64_t outputTime) override;
    void moveCrossfaderAt(int64_t start, int64_t length, float from, float to) override;
    void endCrossfaderMove() override;

private:
    SessionMgr& m_session;
};

} // namespace zo::kesk
