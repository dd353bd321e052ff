#include "core/audio/engine/AudioTrack.h"

#include <algorithm>

#include "core/dsp/DspPrimitives.h"
#include "core/effects/EfxBase.h"
#include "vekit/base/RealtimeLog.h"

namespace zo::kesk {

AudioTrack::AudioTrack()
    : m_left(new int32_t[kMaxFrames]())
    , m_right(new int32_t[kMaxFrames]())
{
    m_meter.SetEnabled(true);
    m_gain.SetGain(1.0f);
    // The sends start silent and every later target, the first one included,
    // glides from the value in force: a first fader move or cue press during
    // playback never steps.
    m_send.SetTarget(0.0f);
    m_cueSend.SetTarget(0.0f);
}

AudioTrack::~AudioTrack()
{
    m_meter.SetEnabled(false);
    // No buffer runs any more: whatever effect is still held anywhere in the
    // track is deleted here, once.
    AudioTrackMessage message;
    while (m_inbound.pop(message)) {
        if (message.kind == kTrackMsgInsertEffect)
            delete message.effect;
    }
    CollectRetiredEffects();
    for (int i = 0; i < m_heldCount; ++i)
        delete m_held[i];
    m_heldCount = 0;
    for (EfxBase*& effect : m_slots) {
        delete effect;
        effect = nullptr;
    }
}

template <typename Fill> bool AudioTrack::Post(uint32_t kind, Fill fill)
{
    const bool queued = m_inbound.pushWith([kind, &fill](AudioTrackMessage& entry) {
        entry = AudioTrackMessage {};
        entry.kind = kind;
        fill(entry);
    });
    if (!queued) {
        zo::logger::RealtimeLog::report(zo::logger::RealtimeEvent::kAtomicQueueOverflow);
    }
    return queued;
}

bool AudioTrack::SetEffectParameters(int32_t effectId, bool on, float p1, float p2, float p3)
{
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (m_slotIds[slot] == effectId && effectId != -1) {
            m_effectControls[slot].write({ effectId, on, p1, p2, p3 });
            return true;
        }
    }
    return false;
}

bool AudioTrack::PostSetBeatGrid(int64_t origin, double samplesPerBar)
{
    return Post(kTrackMsgSetBeatGrid, [&](AudioTrackMessage& m) {
        m.gridOrigin = origin;
        m.samplesPerBar = samplesPerBar;
    });
}

void AudioTrack::SetVolume(float fader, float crossfaderGain)
{
    m_fader.store(fader, std::memory_order_relaxed);
    m_crossfaderGain.store(crossfaderGain, std::memory_order_relaxed);
    // Channel fader curve f (3f + 1) / 4 times the crossfader gain.
    m_send.SetFader(1.0f, crossfaderGain * fader * 0.25f * (3.0f * fader + 1.0f));
}

// Audio thread: no allocation, lock or log.
void AudioTrack::SetCrossfaderGain(float crossfaderGain)
{
    const float fader = m_fader.load(std::memory_order_relaxed);
    m_send.SetFader(1.0f, crossfaderGain * fader * 0.25f * (3.0f * fader + 1.0f));
}

// Audio thread: no allocation, lock or log.
void AudioTrack::RestoreVolume()
{
    SetCrossfaderGain(m_crossfaderGain.load(std::memory_order_relaxed));
}

void AudioTrack::SetGain(float gain)
{
    m_gain.SetGain(gain);
}

bool AudioTrack::PostRemoveEffect(int32_t effectId)
{
    for (int32_t& id : m_slotIds) {
        if (id == effectId)
            id = -1;
    }
    return Post(kTrackMsgRemoveEffect, [&](AudioTrackMessage& m) { m.effectId = effectId; });
}

bool AudioTrack::PostInsertEffect(EfxBase* effect, int32_t slotIndex)
{
    if (!effect || slotIndex < 0 || slotIndex >= kSlotCount)
        return false;
    if (m_slotIds[slotIndex] != -1)
        PostRemoveEffect(m_slotIds[slotIndex]);
    const bool posted = Post(kTrackMsgInsertEffect, [&](AudioTrackMessage& m) {
        m.effect = effect;
        m.slotIndex = slotIndex;
    });
    m_slotIds[slotIndex] = effect->GetId();
    return posted;
}

void AudioTrack::GetEffectIds(std::vector<int>& ids) const
{
    ids.insert(ids.end(), m_slotIds, m_slotIds + kSlotCount);
}

int AudioTrack::CollectRetiredEffects()
{
    int collected = 0;
    AudioTrackMessage message;
    while (m_outbound.pop(message)) {
        if (message.kind == kTrackMsgRemoveEffect && message.retiredEffect) {
            delete message.retiredEffect;
            ++collected;
        }
    }
    return collected;
}

void AudioTrack::SetCue(bool cued)
{
    m_cued.store(cued, std::memory_order_relaxed);
    m_cueSend.SetTarget(cued ? kCueSendLevel : 0.0f);
}

// Audio thread: no allocation, no lock.
void AudioTrack::Clear(int frames)
{
    const int n = std::clamp(frames, 0, kMaxFrames);
    clearSamples(m_left.get(), n);
    clearSamples(m_right.get(), n);
    m_silent = true;
}

// Audio thread: no allocation, no lock.
bool AudioTrack::GetBuffers(int32_t** left, int32_t** right, int frames)
{
    if (frames > kMaxFrames)
        return false;
    *left = m_left.get();
    *right = m_right.get();
    m_silent = false;
    return true;
}

// Audio thread: no allocation, no lock.
void AudioTrack::DrainMessages()
{
    FlushHeld();
    // One message retires at most five effects: while the held list has no
    // room for that many, the rest of the messages wait for the next buffer.
    AudioTrackMessage message;
    while (m_heldCount + kSlotCount <= kHeldCapacity && m_inbound.pop(message))
        Apply(message);
    ApplyEffectControls();
}

// Audio thread: no allocation, no lock. Values for an effect whose insert has
// not been drained yet stay pending and are applied once it is in its slot.
void AudioTrack::ApplyEffectControls()
{
    for (int slot = 0; slot < kSlotCount; ++slot) {
        EffectControlSlot::Values values;
        uint32_t sequence = 0;
        if (!m_effectControls[slot].readIfNewer(m_appliedControl[slot], values, sequence))
            continue;
        EfxBase* effect = m_slots[slot];
        if (!effect || effect->GetId() != values.effectId)
            continue;
        m_appliedControl[slot] = sequence;
        if (effect->AcceptsParameters()) {
            if (values.on)
                effect->UpdateParameters(values.p1, values.p2, values.p3);
            effect->SetEnabled(values.on);
        }
    }
}

// Audio thread: no allocation, no lock.
void AudioTrack::FlushHeld()
{
    int handed = 0;
    while (handed < m_heldCount) {
        EfxBase* effect = m_held[handed];
        const bool queued = m_outbound.pushWith([effect](AudioTrackMessage& entry) {
            entry = AudioTrackMessage {};
            entry.kind = kTrackMsgRemoveEffect;
            entry.retiredEffect = effect;
            entry.effectId = effect->GetId();
        });
        if (!queued)
            break;
        ++handed;
    }
    std::copy(m_held + handed, m_held + m_heldCount, m_held);
    m_heldCount -= handed;
}

// Audio thread: no allocation, no lock.
void AudioTrack::Apply(const AudioTrackMessage& message)
{
    switch (message.kind) {
    case kTrackMsgInsertEffect:
        if (message.slotIndex >= 0 && message.slotIndex < kSlotCount && message.effect) {
            // A slot still held (its remove message was lost to a full queue)
            // hands its effect back instead of losing it.
            if (m_slots[message.slotIndex] && m_slots[message.slotIndex] != message.effect)
                Retire(m_slots[message.slotIndex]);
            m_slots[message.slotIndex] = message.effect;
            UpdateHasTail();
        }
        break;
    case kTrackMsgRemoveEffect:
        RetireEffect(message.effectId);
        break;
    case kTrackMsgRemoveAllEffects:
        RetireAllEffects();
        break;
    case kTrackMsgSetBeatGrid:
        for (EfxBase* effect : m_slots) {
            if (effect)
                effect->SetBeatGrid(message.gridOrigin, message.samplesPerBar);
        }
        break;
    default:
        break;
    }
}

// Audio thread: no allocation, no lock.
void AudioTrack::Retire(EfxBase* effect)
{
    // Behind effects already held, in order; DrainMessages keeps room here.
    m_held[m_heldCount++] = effect;
    FlushHeld();
    if (m_heldCount > 0)
        zo::logger::RealtimeLog::report(zo::logger::RealtimeEvent::kAtomicQueueOverflow);
}

// Audio thread: no allocation, no lock.
void AudioTrack::RetireEffect(int32_t effectId)
{
    for (EfxBase*& effect : m_slots) {
        if (effect && effect->GetId() == effectId) {
            Retire(effect);
            effect = nullptr;
            UpdateHasTail();
            return;
        }
    }
}

// Audio thread: no allocation, no lock.
void AudioTrack::RetireAllEffects()
{
    for (EfxBase*& effect : m_slots) {
        if (effect)
            Retire(effect);
        effect = nullptr;
    }
    m_hasTail = false;
}

// Audio thread: no allocation, no lock.
void AudioTrack::UpdateHasTail()
{
    m_hasTail = std::any_of(std::begin(m_slots), std::end(m_slots), [](EfxBase* e) { return e && e->HasTail(); });
}

// Audio thread: no allocation, no lock.
void AudioTrack::Process(int64_t position, int frames)
{
    DrainMessages();
    const int n = std::clamp(frames, 0, kMaxFrames);
    m_gain.Apply(m_left.get(), m_right.get(), n);
    if (m_silent && !m_hasTail)
        return;
    for (EfxBase* effect : m_slots) {
        if (effect)
            effect->Process(position, m_left.get(), m_right.get(), n);
    }
    m_meter.Update(m_left.get(), m_right.get(), n);
}

// Audio thread: no allocation, no lock.
void AudioTrack::MixInto(AudioTrack* mainBus, AudioTrack* cueBus, int frames)
{
    int32_t* left = nullptr;
    int32_t* right = nullptr;
    if (mainBus && mainBus->GetBuffers(&left, &right, frames))
        m_send.MixInto(m_left.get(), m_right.get(), frames, left, right);
    if (cueBus && cueBus->GetBuffers(&left, &right, frames))
        m_cueSend.MixInto(m_left.get(), m_right.get(), frames, left, right);
}

} // namespace zo::kesk
