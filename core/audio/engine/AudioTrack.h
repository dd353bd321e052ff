#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/audio/engine/AudioTrackMessage.h"
#include "core/audio/engine/AudioTrackMeter.h"
#include "core/audio/engine/EffectControlSlot.h"
#include "core/audio/engine/GainRamp.h"
#include "vekit/base/AtomicQueue.h"

namespace zo::kesk {

class EfxBase;

// One channel strip of the engine's mixer: a stereo 8.24 buffer that the
// sampler renders into, a pre-effect gain, five effect slots run in order, a
// peak meter, a send to the master and a send to the cue bus.
//
// The main thread never touches the audio state: it posts messages into the
// inbound lock-free queue, which the audio thread drains at the start of the
// track's processing in every buffer. Effects the audio thread takes out of a
// slot come back through the outbound queue; the control side deletes them
// (CollectRetiredEffects), so the audio thread never deletes anything.
class AudioTrack {
public:
    static constexpr int kSlotCount = 5;
    static constexpr int kMaxFrames = 4096;
    // Cue-send gain of a cued track.
    static constexpr float kCueSendLevel = 0.85f;

    AudioTrack();
    // Runs on the main thread once no buffer runs any more: effects still in
    // slots, still queued for insertion or retired but not collected are
    // deleted with the track.
    virtual ~AudioTrack();

    AudioTrack(const AudioTrack&) = delete;
    AudioTrack& operator=(const AudioTrack&) = delete;

    // Control side (main thread). Continuous controls go into latest-value
    // slots (the gain ramps' targets) that the audio thread reads once per
    // buffer, so the last value set before a buffer is the one heard.
    // Send target = crossfaderGain x fader x (3 fader + 1) / 4; the caller
    // keeps both within 0..1.
    void SetVolume(float fader, float crossfaderGain);
    // Audio thread: no allocation, lock or log. The send as SetVolume would
    // set it with this crossfader gain and the last fader set (a crossfader
    // move of the engine's own); RestoreVolume goes back to the last SetVolume.
    void SetCrossfaderGain(float crossfaderGain);
    void RestoreVolume();
    // Pre-effect gain (1.0 = unity); the caller keeps it within its range.
    void SetGain(float gain);
    // On/off and the three pad values of the effect with that id, held in its
    // slot's latest-value record: the audio thread applies the last values
    // set before a buffer, after that buffer's messages (so values set just
    // after an insert reach the new effect). False when no slot holds the id.
    bool SetEffectParameters(int32_t effectId, bool on, float p1, float p2, float p3);

    // Control side (main thread). Each posts one message; a full queue logs
    // "ERROR: AtomicQueue overflow\n" and drops it.
    bool PostSetBeatGrid(int64_t origin, double samplesPerBar);
    // Also forgets every slot id equal to effectId.
    bool PostRemoveEffect(int32_t effectId);
    // Removes the slot's previous effect first, then inserts; the slot id is
    // recorded even when the queue was full. False when the insert was not
    // posted: the effect then stays with the caller.
    bool PostInsertEffect(EfxBase* effect, int32_t slotIndex);
    // Appends the five slot ids in slot order (-1 = empty).
    void GetEffectIds(std::vector<int>& ids) const;
    // Deletes the effects the audio thread retired; answers how many.
    int CollectRetiredEffects();

    void SetCue(bool cued);
    bool IsCued() const { return m_cued.load(std::memory_order_relaxed); }
    void SetVolumeFlag(bool flag) { m_volumeFlag.store(flag, std::memory_order_relaxed); }
    bool GetVolumeFlag() const { return m_volumeFlag.load(std::memory_order_relaxed); }
    float GetLevelDb() const { return m_meter.ReadDb(); }

    // Audio side (audio thread): no allocation, no lock, no deletion.
    // Zeroes frames samples of both buffers and marks the track silent.
    void Clear(int frames);
    // False when frames > 4096; else hands out the buffers and clears silent.
    bool GetBuffers(int32_t** left, int32_t** right, int frames);
    void DrainMessages();
    // Messages, pre-effect gain, effects, meter.
    void Process(int64_t position, int frames);
    // Adds the track into the buses through its send and cue-send ramps.
    void MixInto(AudioTrack* mainBus, AudioTrack* cueBus, int frames);
    bool IsSilent() const { return m_silent; }
    bool HasTail() const { return m_hasTail; }

    // Jog state of a deck track, written by the engine's buffer callback and
    // read by the sampler (audio thread only).
    float GetJogVelocity() const { return m_jogVelocity; }
    void SetJogVelocity(float v) { m_jogVelocity = v; }
    bool IsJogActive() const { return m_jogActive; }
    void SetJogActive(bool active) { m_jogActive = active; }
    float GetJogTicks() const { return m_jogTicks; }
    void SetJogTicks(float ticks) { m_jogTicks = ticks; }
    float GetJogScale() const { return m_jogScale; }
    void SetJogScale(float scale) { m_jogScale = scale; }

    GainRamp& Send() { return m_send; }
    GainRamp& CueSend() { return m_cueSend; }
    GainRamp& Gain() { return m_gain; }
    AudioTrackMeter& Meter() { return m_meter; }
    // Audio side: the effect in a slot, or null.
    EfxBase* SlotEffect(int slot) const { return slot >= 0 && slot < kSlotCount ? m_slots[slot] : nullptr; }

private:
    template <typename Fill> bool Post(uint32_t kind, Fill fill);
    void Apply(const AudioTrackMessage& message);
    void ApplyEffectControls();
    void Retire(EfxBase* effect);
    void FlushHeld();
    void RetireEffect(int32_t effectId);
    void RetireAllEffects();
    void UpdateHasTail();

    std::unique_ptr<int32_t[]> m_left;
    std::unique_ptr<int32_t[]> m_right;
    GainRamp m_send;
    GainRamp m_cueSend;
    // The last SetVolume's values, for the audio thread's crossfader moves.
    std::atomic<float> m_fader { 0.0f };
    std::atomic<float> m_crossfaderGain { 0.0f };
    std::atomic<bool> m_volumeFlag { true };
    std::atomic<bool> m_cued { false };
    EfxBase* m_slots[kSlotCount] = {};
    bool m_silent = true;
    bool m_hasTail = false;
    AtomicQueue<AudioTrackMessage> m_inbound;
    AtomicQueue<AudioTrackMessage> m_outbound;
    // Audio side: retired effects the full outbound queue could not take yet;
    // handed back first at the next drain. While it is full, messages that
    // may retire wait in the inbound queue, so no effect is ever dropped.
    static constexpr int kHeldCapacity = 2 * kSlotCount;
    EfxBase* m_held[kHeldCapacity] = {};
    int m_heldCount = 0;
    int32_t m_slotIds[kSlotCount] = { -1, -1, -1, -1, -1 };
    // Latest effect values per slot (written by the main thread) and the
    // sequence of the values last applied (audio thread).
    EffectControlSlot m_effectControls[kSlotCount];
    uint32_t m_appliedControl[kSlotCount] = {};
    AudioTrackMeter m_meter;
    GainRamp m_gain;
    float m_jogVelocity = 1.0f;
    bool m_jogActive = false;
    float m_jogTicks = 0.0f;
    float m_jogScale = 1.6f;
};

} // namespace zo::kesk
