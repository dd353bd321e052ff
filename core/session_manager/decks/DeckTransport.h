#pragma once

#include <cstdint>
#include <vector>

#include "core/audio/sampler/SynthVoice.h"
#include "vekit/base/Command.h"

namespace zo::kesk {

class DeckAudibility;
class DeckPlayer;
class DecksSessionLink;
class SessionServices;

// Play and pause in phase with the master clock, re-phasing the master clock
// to a deck that starts alone, and the transport commands (`kCmdPauseDecks`, `kCmdSetDeckTime`,
// `kCmdPrefetchDeckRange`, `kCmdPlay`, `kCmdResyncDeck`). A play pressed while the deck's track is still being decoded
// waits for its clip; one pressed before the deck's streamer holds its start
// waits for the stream (a quarter second at most, or while the track is still
// being decoded, until the decoding holds the start).
class DeckTransport {
public:
    DeckTransport(SessionServices& services, DecksSessionLink& link, DeckAudibility& audibility);

    // The transport family; false for an id it does not execute.
    bool handleTransportCommand(Command& command, uint32_t deckId, DeckPlayer* preselected);

    void playDeck(uint32_t deckId);
    // Starts the stopped deck at that engine sample rather than at once (in
    // phase with the master clock when synced): the voices are scheduled on
    // the sampler now, so the start comes on time however late the main
    // thread is then. Only beside a deck that is heard and at least the
    // play's lead ahead; false (nothing done) otherwise.
    bool playDeckAt(uint32_t deckId, int64_t startSample);
    void pauseDeck(uint32_t deckId);
    // A play-pause the deck answered with play (it is not playing yet): plays
    // it, or takes back its play still waiting for its clip or its stream.
    // True when it played.
    bool pressPlay(uint32_t deckId);
    // The first tick at or after now with target's phase on a grid of grid
    // ticks (the nearer phase when they are half a grid or more apart);
    // now itself for no grid.
    static int64_t alignToGrid(int64_t now, int64_t target, int64_t grid);

    // A deck whose play waits for its clip or its stream forgets it (a new
    // track, a pause); true when it was waiting for its clip.
    bool forgetAwaitedPlay(uint32_t deckId);
    // Once a frame: the decks whose play waits for their stream start once
    // it holds their start, or once they have waited their longest.
    void servicePlaysAwaitingStream();
    // The longest a play waits for its stream, in engine samples: as long as
    // a voice waits for its own.
    static constexpr int64_t kMaxStreamWaitSamples = SynthVoice::kMaxStartWaitFrames;
    // The longest a play waits for a track still being decoded: its start
    // comes once the decoder has made it, however busy the machine (a bound
    // only for a decoder that never gets there). 30 s.
    static constexpr int64_t kMaxDecodeWaitSamples = 30 * 44100;

private:
    struct AwaitedStream {
        uint32_t deckId = 0;
        int64_t since = 0; // engine sample of the first press
    };
    // True when the deck may start now: its stream holds the start, it has
    // waited its longest, or the engine renders offline (where each buffer
    // waits for the streams). Otherwise the deck waits for its stream.
    bool streamReadyToStart(uint32_t deckId, DeckPlayer& player, int64_t tick, bool noAlignment, int64_t now);
    void forgetAwaitedStream(uint32_t deckId);
    // True while the deck's play waits for its clip or its stream.
    bool isPlayAwaited(uint32_t deckId) const;

    SessionServices& m_services;
    DecksSessionLink& m_link;
    DeckAudibility& m_audibility;
    // Decks whose play came while their track was still being decoded (no
    // clip yet): they start when the clip comes.
    std::vector<uint32_t> m_playsAwaitingClip;
    // Decks whose play came before their streamer held the start: the deck's
    // first voice would wait for it by itself, but the notes after it keep
    // their times, and the track skipped forward by the wait at the first
    // note's end.
    std::vector<AwaitedStream> m_playsAwaitingStream;
};

} // namespace zo::kesk
