#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/audio/sampler/NoteEvent.h"
#include "core/audio/sampler/RateAverager.h"
#include "core/audio/sampler/ScratchFollower.h"
#include "core/audio/sampler/SynthPatch.h"
#include "core/audio/sampler/SynthZone.h"
#include "core/audio/sampler/VoiceGate.h"
#include "core/audio/sampler/VoiceRenderContext.h"
#include "core/dsp/DriveGain.h"
#include "core/dsp/GainSmoother.h"
#include "core/dsp/SynthEnvelope.h"
#include "core/dsp/SynthFilter.h"
#include "core/dsp/SynthLfo.h"
#include "vekit/base/MovingAverage.h"

namespace zo::kesk {

class SampleData;

// One note of a sampler instrument: reads a sample (in memory or streamed)
// at a rate, with loops, slices, key-lock stretching or following the jog
// wheel, shapes it with a gate or an amp envelope, drive and filter, and adds
// it panned into a track's buffers.
//
// Units: samples 8.24; times engine samples at 44100 Hz; positions source
// frames; the step 13.19 (0x80000 = one source frame per output frame).
//
// Threads: the main thread sets an inactive voice up and calls Start, which
// publishes it with a release store of `active` (its last write); the audio
// thread renders only voices it sees active (acquire) and ends a voice by
// clearing `active` as its last write. Requests on a sounding voice (release,
// stop time, rate, loop, scratch moves) are single atomic stores that the
// audio thread takes once per chunk. Voices of a voice group are set up and
// started on the audio thread itself.
class SynthVoice {
public:
    static constexpr int64_t kPreRoll = 255;
    // Output frames of stream a voice waits for before its first sound (0.6 s,
    // a first beat down to 100 BPM, by when its own read-ahead has taken over).
    static constexpr int64_t kStartAheadFrames = 26460;
    // A streamed voice sounds its first frame only once the stream holds
    // kStartAheadFrames ahead of it: started live while its streamer was
    // still loading, it played zeros in place of the start and went on
    // (skipping what it missed), or sounded the first blocks and then a hole.
    // Waiting longer than this (a quarter second of output) it plays on, so a
    // stream that never comes cannot hold a deck's position still nor keep a
    // synced deck long off its beat. A deck's play waits no longer either.
    static constexpr int64_t kMaxStartWaitFrames = 11025;
    // Source frames by which a note's start may miss the place where the note
    // before it would be and still carry it on (the rounding of beat times).
    static constexpr int64_t kFollowTolerance = 64;
    // Source frames on either side of what a voice reads that it asks the
    // stream to hold too: a chunk's rounding, its carried frames and the
    // stream's block overlap stay within them.
    static constexpr int64_t kStreamMargin = 256;
    static constexpr int64_t kNoScratchPosition = -1024;
    // Source frames [from, to) of a stream.
    struct StreamRange {
        int64_t from;
        int64_t to;
    };
    // What a voice whose note starts at source frame `start`, reading forward
    // at `rate`, waits for its stream to hold before its first sound (see
    // HoldsStreamAhead): from its pre-roll's first frame, what its first
    // kStartAheadFrames output frames read, kStreamMargin either side. A deck
    // asks the same before its play starts the voice.
    static StreamRange StartStreamRange(int64_t start, float rate, bool resampled, bool timeStretched);

    SynthVoice();
    virtual ~SynthVoice();
    SynthVoice(const SynthVoice&) = delete;
    SynthVoice& operator=(const SynthVoice&) = delete;

    // Set-up (the voice is inactive).
    void Reset();
    void SetSample(SampleData* sample);
    void SetZone(const SynthZone& zone);
    void Configure(const SynthPatch& patch);
    void SetGain(float gain);
    void SetModwheel(float value) { m_modwheel = value; }
    void SetFollowJog(bool follow) { m_followJog = follow; }
    void SetScratch(bool on, int64_t loopStart, int64_t loopEnd);
    void Start(const NoteEvent& event);
    void Trigger(int64_t start, int64_t stop, float velocity);
    void SetBarLength(int64_t samples) { m_barLength = samples; }

    // Requests on a sounding voice.
    void Release(int64_t time);
    void Retune(int32_t key, float velocity);
    void SetRate(const float& rate);
    void SetLoop(int64_t start, int64_t end);
    void ScratchMove(int64_t position, bool touching, int64_t spare, int64_t brakeFrames);

    bool GetPosition(int64_t& out) const;
    bool GetScratchRate(float& out) const;
    bool GetReleaseAge(int64_t time, int64_t& out) const;

    // Audio thread: adds one chunk into the context's outputs.
    void Render(VoiceRenderContext& context);
    // Audio thread: whether the chunk of `frames` at engine sample `time` is
    // the first this voice renders (its start or pre-roll falls in it).
    bool BeginsIn(int64_t time, int64_t frames) const;
    // Audio thread, before the first chunk, with the voice that began last
    // before it on the same deck and instrument (null: none sounds). A note
    // that carries on from that voice (its start lies within kFollowTolerance
    // of where that voice's note would be by then) carries on from exactly
    // where that voice really is. A voice that waited for its stream at the
    // deck's start, or whose note came after its time, plays that much
    // behind its note's time, and so does every note after it: the deck
    // waits for its audio and then plays every frame in order, never
    // skipping what the wait held back. Once the deck sounds, a carried note
    // whose stream comes late does not wait: it plays on from where it
    // should be. A note that does not carry on (a jump, a loop, a new tempo)
    // keeps its own time. `time` is the buffer's first engine sample.
    void FollowOn(const SynthVoice* before, int64_t time);
    // Audio thread, between buffers (an offline render's thread asks before
    // each buffer): whether the stream engine holds what the next `frames`
    // output frames of this voice read, on the stretched time axis when
    // key-locked (before the voice first sounds, at least 0.6 s). With
    // askAgain a missing range is asked for again. True for a voice that
    // reads no stream or follows the jog wheel (whose moves are not known
    // ahead).
    bool HoldsStreamAhead(int64_t frames, bool askAgain) const;

    bool IsActive() const { return m_active.load(std::memory_order_acquire); }
    bool IsReserved() const { return m_reserved.load(std::memory_order_relaxed); }
    void SetReserved(bool reserved) { m_reserved.store(reserved, std::memory_order_relaxed); }
    SampleData* GetSample() const { return m_sample.load(std::memory_order_acquire); }
    int32_t GetSerial() const { return m_serial.load(std::memory_order_relaxed); }
    void SetSerial(int32_t serial) { m_serial.store(serial, std::memory_order_relaxed); }
    int32_t GetInstrument() const { return m_instrument.load(std::memory_order_relaxed); }
    void SetInstrument(int32_t instrument) { m_instrument.store(instrument, std::memory_order_relaxed); }
    int32_t GetOutput() const { return m_output.load(std::memory_order_relaxed); }
    void SetOutput(int32_t output) { m_output.store(output, std::memory_order_relaxed); }
    float GetRate() const { return m_rate; }
    int64_t GetStartTime() const { return m_startTime; }
    int64_t GetStopTime() const { return m_stopTime.load(std::memory_order_relaxed); }
    const SynthPatch& GetPatch() const { return *m_patch; }
    // Hz of the left filter's last design (0 before any).
    float GetFilterCutoff() const { return m_filterLeft.cutoff; }

private:
    struct ReadTarget {
        int32_t* left;
        int32_t* right;
    };

    void TakePendingRequests();
    void End() { m_ending = true; }
    float BlockScratchRate(const VoiceRenderContext& context);
    void ProcessBlock(int64_t gridTime, VoiceRenderContext& context, int32_t* left, int32_t* right, int64_t frames);
    // Audio thread: reports a run of late stream frames that has ended.
    void ReportLateStream();
    void Modulate(int64_t gridTime, int32_t* left, int32_t* right, int64_t frames);
    void ReadSegments(int64_t position, int64_t frames, bool right, int32_t* tmp, int32_t* headTmp, int32_t* dst);
    void ReadSegmentTail(int64_t position, int64_t frames, int64_t fadeStart, bool right, int32_t* tmp, int32_t* dst);
    void ReadSegmentHead(int64_t position, int64_t frames, int64_t fadeBase, bool right, int32_t* tmp, int32_t* dst);
    bool ReadResampled(VoiceRenderContext& context, int64_t frames, int32_t* left, int32_t* right);
    bool ReadStream(int64_t frames, int64_t carry, int32_t* left, int32_t* right, bool reverse);
    bool ReadStreamLoop(int64_t count, int64_t& position, bool right, int32_t* dst);
    void ReadScratch(VoiceRenderContext& context, int64_t frames, int32_t* left, int32_t* right);
    bool ReadFrames(int64_t position, int64_t count, bool right, int32_t* dst, bool readBehind, float rate) const;

    // Published to and requested from other threads.
    std::atomic<bool> m_active { false };
    std::atomic<bool> m_released { false };
    std::atomic<bool> m_releaseNow { false };
    std::atomic<int64_t> m_stopTime { 0 };
    // A release time asked for by the main thread, -1 for none.
    std::atomic<int64_t> m_releaseRequest { -1 };
    std::atomic<int64_t> m_releasedAt { 0 };
    std::atomic<SampleData*> m_sample { nullptr };
    std::atomic<int32_t> m_serial { 0 };
    std::atomic<int32_t> m_instrument { -1 };
    std::atomic<int32_t> m_output { -1 };
    std::atomic<bool> m_reserved { false };
    std::atomic<int64_t> m_reportedPosition { 0 };
    std::atomic<float> m_reportedScratchRate { 0.0f };
    std::atomic<bool> m_rateRequested { false };
    std::atomic<float> m_requestedRate { 1.0f };
    std::atomic<bool> m_loopRequested { false };
    std::atomic<int64_t> m_requestedLoopStart { 0 };
    std::atomic<int64_t> m_requestedLoopEnd { 0 };
    std::atomic<bool> m_scratchMoveRequested { false };
    std::atomic<int64_t> m_requestedScratchPosition { 0 };
    std::atomic<bool> m_requestedTouching { false };
    std::atomic<int64_t> m_requestedBrakeFrames { 0 };

    bool m_ending = false;
    bool m_resampled = false;
    bool m_started = false;
    bool m_lfoSyncPending = true;
    int64_t m_position = 0;
    int64_t m_preRollDistance = 0;
    int64_t m_loopStart = 0;
    int64_t m_loopEnd = 0;
    bool m_waitForLoop = false;
    int32_t m_step = 0x80000;
    int32_t m_phase = 0;
    float m_scratchRate = 0.0f;
    float m_scratchFraction = 0.0f;
    int64_t m_carry = 0;
    std::unique_ptr<SynthPatch> m_patch;
    SynthLfo m_lfo;
    VoiceGate m_gate;
    SynthEnvelope m_ampEnvelope;
    SynthEnvelope m_filterEnvelope;
    float m_modwheel = 0.0f;
    GainSmoother m_ampSmoother;
    int32_t m_filterType = 0;
    SynthFilter m_filterLeft;
    SynthFilter m_filterRight;
    DriveGain m_drive;
    int64_t m_startTime = 0;
    int64_t m_ratePosition = 0;
    int32_t m_gainLeft = 0x1000000;
    int32_t m_gainRight = 0x1000000;
    float m_velocity = 0.0f;
    bool m_loopOn = true;
    int32_t m_rootKey = 0;
    float m_zoneGain = 0.0f;
    float m_pan = 0.0f;
    bool m_mono = true;
    float m_rate = 1.0f;
    bool m_scratch = false;
    int16_t m_scratchGain = 0;
    int64_t m_barLength = 0;
    ScratchFollower m_follower;
    int64_t m_lastScratchPosition = kNoScratchPosition;
    float m_targetRate = 0.0f;
    bool m_rampOn = false;
    float m_rampStep = 0.0f;
    bool m_preRoll = false;
    bool m_timeStretched = false;
    bool m_primed = false;
    // Set once the stream first held kStartAheadFrames ahead of the voice
    // (or it gave up waiting); output frames waited for it so far.
    bool m_streamReady = false;
    int64_t m_startWaited = 0;
    // The position at m_startTime its note gave it, and the output frames it
    // plays behind that note's time (its own wait and the voices' before it).
    int64_t m_noteStartPosition = 0;
    int64_t m_behind = 0;
    // Source frames the run this voice carries on plays from its note's own
    // place (the rounding of the notes' places, carried from voice to voice).
    int64_t m_runShift = 0;
    // Whether the voice waits for its stream before its first sound: the
    // first voice of a deck's run and one carrying on from a voice still
    // waiting do; one carrying on from a voice that sounds does not.
    bool m_waitsForStream = true;
    bool m_followChecked = false;
    bool m_carriesRun = false; // the first voice of a run, or one carrying it on
    // Output frames played as silence since the stream, after it had
    // sounded, last failed to hold the frames read, or while the voice waited
    // for it to start (a stream that came late).
    int64_t m_lateFrames = 0;
    bool m_jogEngaged = false;
    bool m_followJog = false;
    float m_jogTicks = 0.0f;
    RateAverager m_rateAverager { 22 };
    MovingAverage m_rateSmoother { 10 };
    float m_jogScale = 1.6f;
    bool m_precise = true;
};

} // namespace zo::kesk
