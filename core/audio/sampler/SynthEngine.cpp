/*
 * Holds the sampler's samples, instruments and voices, renders the voices into tracks, and steers
 * the streams, plots and recordings kept under the same slot numbers. A sample gets a slot, an
 * instrument's zones name such slots, and NoteOn turns a note into voices that Render plays. Notes
 * for a voice pool wait in m_pending until the audio thread starts them. Flags such as
 * m_voicesReady, m_voicesMade and inUse are stored with release after the data they announce and
 * loaded with acquire before it is read. PurgeUnused frees a slot once no reference, capture or
 * voice holds it.
 */
#include "core/audio/sampler/SynthEngine.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/AudioTrack.h"
#include "core/audio/plot/PlotStreamer.h"
#include "core/audio/recording/MixExport.h"
#include "core/audio/recording/MixRecorder.h"
#include "core/audio/recording/RecordingPlotBuilder.h"
#include "core/audio/sampler/SampleData.h"
#include "core/audio/sampler/SampleLoader.h"
#include "core/audio/sampler/SynthInstrument.h"
#include "core/audio/sampler/SynthVoice.h"
#include "core/audio/sampler/VoiceRenderContext.h"
#include "core/audio/stream/StreamEngineMgr.h"
#include "core/audio/stream/StreamReadRequest.h"
#include "vekit/base/Logger.h"
#include "vekit/base/RealtimeLog.h"

namespace zo::kesk {

namespace {

// The largest slice a note may ask for (about 13 hours at 44100 Hz).
constexpr int64_t kMaxSliceFrames = int64_t(1) << 31;

zo::vekit::String plotPathFor(const zo::vekit::String& path)
{
    std::string text = path.c_str();
    const size_t slash = text.find_last_of('/');
    const size_t dot = text.find_last_of('.');
    // A dot ahead of the last slash belongs to a folder and stays: "/a.b/mix" becomes
    // "/a.b/mix.plot", while "/a.b/mix.wav" becomes "/a.b/mix.plot" as well.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        text.erase(dot);
    return zo::vekit::String(text + ".plot");
}

bool hasWavExtension(const zo::vekit::String& path)
{
    const std::string text = path.c_str();
    const size_t dot = text.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    std::string extension = text.substr(dot + 1);
    std::transform(
        extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return extension == "wav";
}

// Both ends of each range belong to the zone, so a zone with keyLow 60 and keyHigh 60 answers to
// key 60 alone.
bool zoneMatches(const SynthZone& zone, int64_t key, int64_t velocity)
{
    return zone.keyLow <= key && key <= zone.keyHigh && zone.velocityLow <= velocity && velocity <= zone.velocityHigh;
}

} // namespace

// The plot builder keeps references to the plot streamer and the feed mutex, so both have to exist
// before it and outlive it. The scratch and work buffers, the groups' patches and their zone
// arrays are reserved here once, so that the audio thread can use them without allocating.
SynthEngine::SynthEngine(AudioEngine& engine)
    : m_engine(engine)
    , m_scratchLeft(new int32_t[kBufferFrames]())
    , m_scratchRight(new int32_t[kBufferFrames]())
    , m_workLeft(new int32_t[kBufferFrames]())
    , m_workRight(new int32_t[kBufferFrames]())
    , m_playPositions(new std::atomic<int64_t>[kInstrumentSlots])
    , m_reportTimes(new std::atomic<int64_t>[kInstrumentSlots])
    , m_modwheels(new std::atomic<float>[kInstrumentSlots])
    , m_plotStreamer(std::make_unique<PlotStreamer>())
    , m_plotBuilder(std::make_unique<RecordingPlotBuilder>(*m_plotStreamer, m_plotFeedMutex))
    , m_export(std::make_unique<MixExport>())
{
    for (int i = 0; i < kInstrumentSlots; ++i) {
        m_playPositions[i].store(0, std::memory_order_relaxed);
        m_reportTimes[i].store(0, std::memory_order_relaxed);
        m_modwheels[i].store(0.0f, std::memory_order_relaxed);
    }
    for (VoiceGroup& group : m_groups) {
        group.patch = std::make_unique<SynthPatch>();
        group.zones.reset(new SynthZone[kGroupZones]);
        group.zoneSamples.reset(new SampleData*[kGroupZones]());
    }
}

SynthEngine::~SynthEngine()
{
    Stop();
}

int64_t SynthEngine::Now() const
{
    return m_engine.samplePosition.load(std::memory_order_acquire);
}

// m_voicesReady is set last: until then Render returns before it touches a voice, and NoteOn
// starts none. A recorder that already exists is kept, so a repeated call does not lose its state.
void SynthEngine::Start()
{
    StreamEngineMgr::Global().Start();
    m_plotStreamer->Start();
    if (!m_recorder)
        m_recorder = std::make_unique<MixRecorder>([this] { return m_engine.IsDeviceRunning(); });
    m_voicesReady.store(true, std::memory_order_release);
}

void SynthEngine::Stop()
{
    // The export thread reads state this frees: it ends first.
    m_export->Stop();
    m_voicesReady.store(false, std::memory_order_release);
    // The builder feeds the plot streamer, so its thread is joined before the streamer stops.
    m_plotBuilder->Stop();
    StreamEngineMgr::Global().Stop();
    m_plotStreamer->Stop();
    // Instruments go before voices and samples, since unloading counts down the samples'
    // references and clears the reserved mark on pool voices; both must still exist.
    for (uint32_t slot = 0; slot < kInstrumentSlots; ++slot)
        UnloadInstrument(slot);
    // Set to 0 before the voices are freed, so that MadeVoices answers an empty span instead of
    // null pointers.
    m_voicesMade.store(0, std::memory_order_release);
    for (auto& voice : m_voices)
        voice.reset();
    for (auto& sample : m_samples)
        sample.reset();
    m_recorder.reset();
    m_captureSlot = -1;
}

// Audio thread: no allocation, lock or log.
void SynthEngine::Render(
    int64_t time, int64_t gridTime, AudioTrack* const* tracks, int trackCount, int frames, int offset)
{
    // Groups go first: a voice they start here is already among the voices rendered below, so the
    // note sounds in this buffer and not in the next.
    for (VoiceGroup& group : m_groups) {
        if (!group.inUse.load(std::memory_order_acquire))
            continue;
        if (group.streamed)
            ServiceStreamedGroup(group, time, frames);
        else
            ServicePooledGroup(group, time, frames);
    }
    if (!m_voicesReady.load(std::memory_order_acquire) || trackCount < 1)
        return;

    VoiceRenderContext context;
    context.scratchLeft = m_scratchLeft.get();
    context.scratchRight = m_scratchRight.get();
    context.workLeft = m_workLeft.get();
    context.workRight = m_workRight.get();
    context.capacity = kBufferFrames;
    context.time = time;
    context.gridTime = gridTime;
    context.frames = frames;
    // Each voice that begins in this buffer finds the voice it carries on
    // from before any voice renders: one rendered first could end in this
    // buffer (a silent voice released at the next one's start) and be missed.
    for (const auto& voice : MadeVoices()) {
        if (voice->IsActive() && voice->BeginsIn(time, frames))
            FollowOnVoiceBefore(*voice, time, frames);
    }
    for (const auto& voice : MadeVoices()) {
        if (!voice->IsActive())
            continue;
        // A note the main thread started while this buffer was under way.
        if (voice->BeginsIn(time, frames))
            FollowOnVoiceBefore(*voice, time, frames);
        // An output outside the tracks lands on the nearest one: with four tracks, 7 renders into
        // track 3 and -1 into track 0.
        AudioTrack* track = tracks[std::clamp(voice->GetOutput(), 0, trackCount - 1)];
        int32_t *left = nullptr, *right = nullptr;
        if (!track || !track->GetBuffers(&left, &right, frames))
            continue;
        context.outLeft = left + offset;
        context.outRight = right + offset;
        const int32_t instrument = voice->GetInstrument();
        // A voice without a valid instrument still sounds but gets null report pointers, as there
        // is no slot in which its position could be kept.
        const bool reports = instrument >= 0 && instrument < kInstrumentSlots;
        context.positionReport = reports ? &m_playPositions[instrument] : nullptr;
        context.timeReport = reports ? &m_reportTimes[instrument] : nullptr;
        context.jogVelocity = track->GetJogVelocity();
        context.jogActive = track->IsJogActive();
        context.jogTicks = track->GetJogTicks();
        context.jogScale = track->GetJogScale();
        voice->Render(context);
    }
}

// Audio thread: a voice about to sound carries on from the voice before it on
// the same deck and instrument (the latest that began before it), if any. A
// voice before it that begins in the same buffer (two notes that came late
// together) has its own place and lateness settled first.
void SynthEngine::FollowOnVoiceBefore(SynthVoice& voice, int64_t time, int64_t frames)
{
    SynthVoice* before = nullptr;
    for (const auto& other : MadeVoices()) {
        // Voices with an equal start time are passed over along with later ones. The recursion
        // below therefore moves to a strictly earlier start each time and must end.
        if (other.get() == &voice || !other->IsActive() || other->GetInstrument() != voice.GetInstrument()
            || other->GetOutput() != voice.GetOutput() || other->GetStartTime() >= voice.GetStartTime())
            continue;
        if (!before || other->GetStartTime() > before->GetStartTime())
            before = other.get();
    }
    // With voices starting at 100, 200 and 300 in one buffer, the call for 300 first settles 200,
    // which first settles 100.
    if (before && before->BeginsIn(time, frames))
        FollowOnVoiceBefore(*before, time, frames);
    voice.FollowOn(before, time);
}

// Audio thread.
void SynthEngine::RecordInput(int64_t time, const int32_t* left, const int32_t* right, int64_t frames)
{
    // BeginRecording reads this to place the start of a take. Input stores its buffer size, while
    // RecordOutput stores 0, so the lead time depends on which of the two ran last.
    m_lastBufferFrames.store(frames, std::memory_order_relaxed);
    if (m_recorder)
        m_recorder->Write(time, left, right, frames);
}

// Audio thread.
void SynthEngine::RecordOutput(int64_t time, const int32_t* left, const int32_t* right, int64_t frames)
{
    m_lastBufferFrames.store(0, std::memory_order_relaxed);
    if (m_recorder)
        m_recorder->Write(time, left, right, frames);
}

// Answers from the slot at once when the id is already loaded. Otherwise it reads length and
// format, merges the file's info with the caller's overrides, and takes the first empty slot. The
// new sample starts with no references: AddInstrument counts them, and a purge before that may
// free the slot again. outSlot holds a valid slot when the answer is true.
bool SynthEngine::LoadSample(SampleLoadRequest& request)
{
    uint32_t slot = 0;
    if (!request.id.isNull() && FindSampleSlot(request.id, slot)) {
        const SampleData& sample = *m_samples[slot];
        request.outSlot = slot;
        request.outFrames = sample.GetLength();
        request.outBeats = static_cast<uint32_t>(sample.GetInfo().beatCount);
        request.outSampleRate = static_cast<uint32_t>(sample.GetSampleRate());
        return true;
    }
    auto sample = std::make_unique<SampleData>(-1);
    if (!loadSampleData(request.path, *sample, false))
        return false;
    auto info = std::make_unique<SampleInfo>();
    loadSampleInfo(request.path, *info);
    // A zero in the overrides means that the file's own value stays. Loop points are not
    // overridden here. A marker count is clamped to the array before the copy, so 2000 markers
    // become 1023.
    if (const SampleInfo* overrides = request.overrides) {
        if (overrides->rootNote != 0)
            info->rootNote = overrides->rootNote;
        if (overrides->beatCount != 0)
            info->beatCount = overrides->beatCount;
        if (overrides->markerCount != 0) {
            info->markerCount = std::clamp(overrides->markerCount, 0, SampleInfo::kMaxMarkers);
            std::copy(overrides->markers, overrides->markers + info->markerCount, info->markers);
        }
    }
    sample->SetInfo(*info);
    sample->rootValue = static_cast<int32_t>(request.rootValue);
    sample->id = static_cast<int64_t>(request.id.toUInt64());
    request.outFrames = sample->GetLength();
    request.outBeats = static_cast<uint32_t>(info->beatCount);
    request.outSampleRate = static_cast<uint32_t>(info->sampleRate);

    auto empty = std::find_if(m_samples.begin(), m_samples.end(), [](const auto& s) { return !s; });
    if (empty == m_samples.end())
        return false;
    slot = static_cast<uint32_t>(empty - m_samples.begin());
    // The slot number doubles as the stream engine's wave id and the plot streamer's entry number.
    // The rest of this class relies on that when it passes a slot to either of them.
    sample->SetWaveId(static_cast<int32_t>(slot));
    sample->SetPath(request.path);
    StreamEngineMgr& streams = StreamEngineMgr::Global();
    // Takes a request to stream, a .wav name and a header the stream engine can read; if one of
    // them is lacking, no deck wave and no plot are opened for the slot.
    if (request.streamed && hasWavExtension(request.path) && streams.ReadWaveHeader(request.path)) {
        streams.OpenDeckWave(request.path, slot, request.deck == 1);
        sample->SetStreamed(true);
        m_plotStreamer->OpenPlot(plotPathFor(request.path), static_cast<int32_t>(slot));
    }
    *empty = std::move(sample);
    request.outSlot = slot;
    return true;
}

// Clears the slot's position and report time, so that a new instrument does not show where the
// last one stood. The slot is not reserved: it stays free until AddInstrument fills it, and a
// second call before that answers the same one.
bool SynthEngine::FindFreeInstrumentSlot(uint32_t& out)
{
    for (uint32_t slot = 0; slot < kInstrumentSlots; ++slot) {
        if (!m_instruments[slot]) {
            m_playPositions[slot].store(0, std::memory_order_relaxed);
            m_reportTimes[slot].store(0, std::memory_order_relaxed);
            out = slot;
            return true;
        }
    }
    return false;
}

// Takes the instrument over; when the slot is out of range or taken, the instrument is destroyed
// on return. Every zone counts one reference on its sample, so two zones on the same sample count
// two. UnloadInstrument counts down by the same walk, so a zone's sampleSlot must not change in
// between.
void SynthEngine::AddInstrument(uint32_t slot, std::unique_ptr<SynthInstrument> instrument)
{
    if (slot >= kInstrumentSlots || m_instruments[slot] || !instrument)
        return;
    for (int32_t i = 0; i < instrument->GetZoneCount(); ++i) {
        SynthZone* zone = nullptr;
        if (instrument->GetZone(static_cast<uint32_t>(i), zone) && zone->sampleSlot >= 0
            && zone->sampleSlot < kSampleSlots && m_samples[zone->sampleSlot])
            ++m_samples[zone->sampleSlot]->referenceCount;
    }
    // Asked before the move, which leaves the local pointer null. The pool is allocated after it,
    // because AllocateVoicePool looks the instrument up in its slot.
    const bool pooled = instrument->UsesVoicePool();
    m_instruments[slot] = std::move(instrument);
    if (pooled)
        AllocateVoicePool(slot);
}

// Empties the slot first, then gives back the references AddInstrument took and the voice pool.
// Samples whose count falls to 0 stay loaded until PurgeUnused, since voices may still be playing
// them.
void SynthEngine::UnloadInstrument(uint32_t slot)
{
    if (slot >= kInstrumentSlots || !m_instruments[slot])
        return;
    std::unique_ptr<SynthInstrument> instrument = std::move(m_instruments[slot]);
    for (int32_t i = 0; i < instrument->GetZoneCount(); ++i) {
        SynthZone* zone = nullptr;
        if (instrument->GetZone(static_cast<uint32_t>(i), zone) && zone->sampleSlot >= 0
            && zone->sampleSlot < kSampleSlots && m_samples[zone->sampleSlot])
            --m_samples[zone->sampleSlot]->referenceCount;
    }
    if (instrument->UsesVoicePool())
        ReleaseVoicePool(slot);
}

bool SynthEngine::GetInstrument(uint32_t slot, SynthInstrument*& out)
{
    if (slot >= kInstrumentSlots || !m_instruments[slot])
        return false;
    out = m_instruments[slot].get();
    return true;
}

bool SynthEngine::FindSampleSlot(const AssetResID& id, uint32_t& out)
{
    const auto wanted = static_cast<int64_t>(id.toUInt64());
    for (uint32_t slot = 0; slot < kSampleSlots; ++slot) {
        if (m_samples[slot] && m_samples[slot]->id == wanted) {
            out = slot;
            return true;
        }
    }
    return false;
}

SampleData* SynthEngine::GetSample(uint32_t slot) const
{
    return slot < kSampleSlots ? m_samples[slot].get() : nullptr;
}

void SynthEngine::ReleaseSlot(uint32_t slot)
{
    // A recording's files are the user's, not a cache: its slot goes, they
    // stay.
    const bool deleteFiles = m_deleteOnRelease && !(m_samples[slot] && m_samples[slot]->recording);
    // The build is cancelled before the plot entry it feeds is released.
    m_plotBuilder->Cancel(static_cast<int32_t>(slot));
    StreamEngineMgr::Global().RemoveWave(slot, deleteFiles);
    m_plotStreamer->ReleasePlot(static_cast<int32_t>(slot), deleteFiles);
    m_samples[slot].reset();
}

void SynthEngine::PurgeUnused()
{
    const auto voices = MadeVoices();
    for (const auto& voice : voices) {
        // An idle voice would otherwise keep its last sample from being purged. Reserved voices
        // are left alone, as they belong to a group that may start them on the audio thread at any
        // moment.
        if (!voice->IsActive() && !voice->IsReserved())
            voice->SetSample(nullptr);
    }
    for (uint32_t slot = 0; slot < kSampleSlots; ++slot) {
        SampleData* sample = m_samples[slot].get();
        // The slot under capture is spared by number, whatever its count says, because
        // AppendCapture still writes to it.
        if (!sample || sample->referenceCount > 0 || static_cast<int32_t>(slot) == m_captureSlot)
            continue;
        // An unloaded instrument's voices may still play the sample (and a
        // group voice holds it while idle): it waits for a later purge.
        const bool held = std::any_of(
            voices.begin(), voices.end(), [sample](const auto& voice) { return voice->GetSample() == sample; });
        if (!held)
            ReleaseSlot(slot);
    }
}

void SynthEngine::ShareSampleStream(const AssetResID& id)
{
    const auto wanted = static_cast<int64_t>(id.toUInt64());
    for (uint32_t slot = 0; slot < kSampleSlots; ++slot) {
        // There is no break here: if several slots hold the id, the wave of each is opened.
        if (m_samples[slot] && m_samples[slot]->id == wanted)
            StreamEngineMgr::Global().OpenWaveAnyDeck(slot, m_samples[slot]->GetPath());
    }
}

std::span<const std::unique_ptr<SynthVoice>> SynthEngine::MadeVoices() const
{
    // The acquire pairs with the release store in FindFreeVoice, so a reader on the audio thread
    // sees just voices that are fully constructed. Voices added while a loop runs are not in its
    // span.
    return { m_voices.data(), static_cast<size_t>(m_voicesMade.load(std::memory_order_acquire)) };
}

// Searches the made voices round-robin, so that a voice that has just ended is not taken again
// while others are idle. With 16 made and the cursor at 14 the order is 14, 15, 0, 1 and so on.
// New voices are made when none is free, a block at a time. The voice is not marked as taken: the
// caller must start or reserve it before asking again.
int SynthEngine::FindFreeVoice()
{
    const auto made = static_cast<uint32_t>(m_voicesMade.load(std::memory_order_relaxed)); // written here only
    for (uint32_t j = 0; j < made; ++j) {
        const uint32_t slot = (m_voiceCursor + j) % made;
        SynthVoice& voice = *m_voices[slot];
        if (!voice.IsActive() && !voice.IsReserved()) {
            m_voiceCursor = slot + 1;
            return static_cast<int>(slot);
        }
    }
    if (made < kVoiceCount) {
        // The check above tests just the first voice of the block, so kVoiceCount has to be a
        // multiple of kVoiceBlock for the last block to fit.
        for (uint32_t i = made; i < made + kVoiceBlock; ++i)
            m_voices[i] = std::make_unique<SynthVoice>();
        // Stored after the whole block is constructed; the audio thread walks up to this count
        // without a lock.
        m_voicesMade.store(static_cast<int>(made + kVoiceBlock), std::memory_order_release);
        // The first voice of the block goes to the caller, so the next search begins at the
        // second.
        m_voiceCursor = made + 1;
        return static_cast<int>(made);
    }
    zo::logger::Logger::instance().logf("GetFreeVoice - NO VOICES AVAILABLE\n");
    return -1;
}

// Prepares a voice for a note without starting it. NoteOn calls it for direct notes and the group
// code on the audio thread, so it must not allocate, lock or log. Reset comes before the setters,
// which fill the voice for the new note. The instrument indexes m_modwheels unchecked and must be
// a valid slot.
void SynthEngine::SetUpVoice(SynthVoice& voice, const SynthPatch& patch, const SynthZone& zone, SampleData* sample,
    uint32_t instrument, int32_t output, int32_t serial)
{
    voice.Reset();
    voice.SetSerial(serial);
    voice.SetBarLength(m_barLength.load(std::memory_order_relaxed));
    voice.Configure(patch);
    voice.SetInstrument(static_cast<int32_t>(instrument));
    if (sample)
        voice.SetSample(sample);
    voice.SetZone(zone);
    voice.SetModwheel(m_modwheels[instrument].load(std::memory_order_relaxed));
    voice.SetOutput(output);
}

// A note takes one of two ways. For an instrument with a voice pool it is written to a free
// pending entry, and the audio thread starts it in the buffer that reaches its start time.
// Otherwise one voice is started right here for each zone that matches key and velocity. Either
// way the event gets a serial, by which the caller can address the voice later.
void SynthEngine::NoteOn(NoteEvent& event)
{
    if (event.instrument >= kInstrumentSlots || !m_instruments[event.instrument])
        return;
    // Written as a negated test so that a NaN rate is refused too, since it fails every
    // comparison. A note that uses neither resampling nor time stretching is not checked.
    if ((event.resampled || event.timeStretched) && !(event.rate > 0.0f && std::isfinite(event.rate))) {
        zo::logger::Logger::instance().logf("SynthEngine::NoteOn: rate %g refused\n", static_cast<double>(event.rate));
        return;
    }
    // Values out of range are clamped rather than refused, and the clamped values are written back
    // into the caller's event: key 200 becomes 127, a negative slice length becomes 0.
    if (event.key > 127 || event.velocity > 127 || event.sliceSourceLength < 0 || event.sliceDestinationLength < 0
        || event.sliceSourceLength > kMaxSliceFrames || event.sliceDestinationLength > kMaxSliceFrames) {
        zo::logger::Logger::instance().logf(
            "SynthEngine::NoteOn: key %u velocity %u or slice limited\n", event.key, event.velocity);
        event.key = std::min(event.key, 127u);
        event.velocity = std::min(event.velocity, 127u);
        event.sliceSourceLength = std::clamp<int64_t>(event.sliceSourceLength, 0, kMaxSliceFrames);
        event.sliceDestinationLength = std::clamp<int64_t>(event.sliceDestinationLength, 0, kMaxSliceFrames);
    }
    SynthInstrument& instrument = *m_instruments[event.instrument];

    if (instrument.UsesVoicePool()) {
        for (PendingStreamStart& pending : m_pending) {
            if (pending.inUse.load(std::memory_order_acquire))
                continue;
            pending.instrument = event.instrument;
            pending.serial = m_noteSerial;
            pending.key = static_cast<int32_t>(event.key);
            pending.start = event.start != 0 ? event.start : Now();
            // Atomic because NoteOffAll may still move the stop after the entry has been handed
            // over; the plain fields are not changed by this thread from then on.
            pending.stop.store(event.stop, std::memory_order_relaxed);
            pending.started = false;
            pending.velocity = static_cast<int32_t>(event.velocity);
            pending.tag = event.tag;
            pending.output = static_cast<int32_t>(event.output);
            // The release store hands the entry to the audio thread, so every other field has to
            // be written before it. The entry belongs to the audio thread until that clears the
            // flag.
            pending.inUse.store(true, std::memory_order_release);
            break;
        }
    } else if (m_voicesReady.load(std::memory_order_acquire)) {
        // Layered zones each get a voice of their own: two zones covering key 60 make two voices
        // that share one serial.
        for (int32_t z = 0; z < instrument.GetZoneCount(); ++z) {
            SynthZone* zone = nullptr;
            if (!instrument.GetZone(static_cast<uint32_t>(z), zone) || !zoneMatches(*zone, event.key, event.velocity))
                continue;
            SampleData* sample = zone->sampleSlot >= 0 && zone->sampleSlot < kSampleSlots
                ? m_samples[zone->sampleSlot].get()
                : nullptr;
            SynthPatch* patch = nullptr;
            for (int32_t p = 0; p < instrument.GetPatchCount(); ++p) {
                SynthPatch* candidate = nullptr;
                if (instrument.GetPatch(static_cast<uint32_t>(p), candidate) && candidate->patchId == zone->patchId) {
                    patch = candidate;
                    break;
                }
            }
            // A zone whose patchId matches no patch of the instrument stays silent.
            if (!patch)
                continue;
            const int index = FindFreeVoice();
            if (index < 0)
                continue;
            SynthVoice& voice = *m_voices[index];
            SetUpVoice(
                voice, *patch, *zone, sample, event.instrument, static_cast<int32_t>(event.output), m_noteSerial);
            voice.SetGain(event.gain);
            voice.SetScratch(event.scratch, event.scratchLoopStart, event.scratchLoopEnd);
            voice.SetFollowJog(event.followJog);
            // Comes last, once gain, scratch region and jog setting are in place, because a buffer
            // may be rendering at this moment and pick the voice up.
            voice.Start(event);
        }
    }
    // Goes up by one per note, not per voice.
    event.serial = m_noteSerial++;
}

// Stops waiting notes as well as sounding ones; instrument -1 means all of them. A time of 0 is
// turned into the present time for the waiting notes, while the voices are given it as it came.
void SynthEngine::NoteOffAll(int64_t time, int32_t instrument)
{
    const int64_t t = time != 0 ? time : Now();
    for (PendingStreamStart& pending : m_pending) {
        if (!pending.inUse.load(std::memory_order_acquire))
            continue;
        if (instrument != -1 && pending.instrument != static_cast<uint32_t>(instrument))
            continue;
        const int64_t stop = pending.stop.load(std::memory_order_relaxed);
        // A stop is set or moved earlier, never later. With t at 10000, stops of 0, 5000 and 20000
        // become 10000, 5000 and 10000.
        if (stop == 0 || stop > t)
            pending.stop.store(t, std::memory_order_relaxed);
    }
    for (const auto& voice : MadeVoices()) {
        if (voice->IsActive() && (instrument == -1 || voice->GetInstrument() == instrument))
            voice->Release(time);
    }
}

// Idle voices that still carry the instrument number take the rate and count as a match too, so
// true does not mean that something is sounding.
bool SynthEngine::SetPlayRate(uint32_t instrument, const float& rate)
{
    if (!m_voicesReady.load(std::memory_order_acquire))
        return false;
    bool matched = false;
    for (const auto& voice : MadeVoices()) {
        if (voice->GetInstrument() == static_cast<int32_t>(instrument)) {
            voice->SetRate(rate);
            matched = true;
        }
    }
    return matched;
}

void SynthEngine::SetInstrumentOutput(uint32_t instrument, int32_t output)
{
    for (const auto& voice : MadeVoices()) {
        if (voice->GetInstrument() == static_cast<int32_t>(instrument))
            voice->SetOutput(output);
    }
}

// An instrument out of range answers 0 and leaves reportTime untouched. The values are those the
// voices last reported while rendering, not a position computed for this moment.
int64_t SynthEngine::GetPlayPosition(uint32_t instrument, int64_t* reportTime)
{
    if (instrument >= kInstrumentSlots)
        return 0;
    if (reportTime)
        *reportTime = m_reportTimes[instrument].load(std::memory_order_relaxed);
    return m_playPositions[instrument].load(std::memory_order_relaxed);
}

// Serial 0, the default of a NoteEvent, stands for no voice. When a note started several voices
// the first in the table answers. An idle voice is found as well, as long as it keeps the serial,
// so callers must not take a hit as a sign of sound.
SynthVoice* SynthEngine::VoiceWithSerial(int32_t serial) const
{
    if (serial == 0)
        return nullptr;
    for (const auto& voice : MadeVoices()) {
        if (voice->GetSerial() == serial)
            return voice.get();
    }
    return nullptr;
}

SynthVoice* SynthEngine::GetVoice(int index) const
{
    return index >= 0 && index < VoicesMade() ? m_voices[static_cast<size_t>(index)].get() : nullptr;
}

bool SynthEngine::HoldsStreamsAhead(int64_t frames, bool askAgain) const
{
    bool holds = true;
    for (const auto& voice : MadeVoices()) {
        // Every voice is asked, so that each missing range is asked for again.
        if (!voice->HoldsStreamAhead(frames, askAgain))
            holds = false;
    }
    return holds;
}

bool SynthEngine::GetVoicePosition(const int32_t& serial, int64_t& out)
{
    SynthVoice* voice = VoiceWithSerial(serial);
    return voice && voice->GetPosition(out);
}

void SynthEngine::SetVoiceLoop(int32_t serial, int64_t start, int64_t end)
{
    if (SynthVoice* voice = VoiceWithSerial(serial))
        voice->SetLoop(start, end);
}

void SynthEngine::ScratchVoice(int32_t serial, int64_t position, bool touching, int64_t spare, int64_t brakeFrames)
{
    if (SynthVoice* voice = VoiceWithSerial(serial))
        voice->ScratchMove(position, touching, spare, brakeFrames);
}

bool SynthEngine::GetScratchRate(const int32_t& serial, float& out)
{
    SynthVoice* voice = VoiceWithSerial(serial);
    return voice && voice->GetScratchRate(out);
}

// Copies what the audio thread needs, the first patch and the zones with their samples, into a
// free group, reserves voices for it and publishes the group at the end. Nothing is visible to
// Render before that, so an early return leaves the group free for the next caller.
void SynthEngine::AllocateVoicePool(uint32_t slot)
{
    auto free = std::find_if(m_groups.begin(), m_groups.end(),
        [](const VoiceGroup& group) { return !group.inUse.load(std::memory_order_acquire); });
    if (free == m_groups.end()) {
        zo::logger::Logger::instance().logf("SynthEngine ERROR: Unable to allocate Voice Pool\n");
        return;
    }
    VoiceGroup& group = *free;
    SynthInstrument& instrument = *m_instruments[slot];
    group.instrument = static_cast<int32_t>(slot);
    group.voiceCount = 0;
    group.zoneCount = 0;
    SynthPatch* patch = nullptr;
    if (!instrument.GetPatch(0, patch))
        return;
    *group.patch = *patch;
    group.streamed = patch->streamed;

    bool limited = false;
    // A streamed group keeps one voice per zone, so its zones share the limit.
    const uint32_t zoneLimit = group.streamed ? kMaxGroupVoices : kGroupZones;
    for (int32_t z = 0; z < instrument.GetZoneCount(); ++z) {
        SynthZone* zone = nullptr;
        if (!instrument.GetZone(static_cast<uint32_t>(z), zone))
            continue;
        // A zone with slot -1 is kept and plays without a sample. A zone that names an empty slot
        // is left out.
        const bool noSample = zone->sampleSlot == -1;
        const bool filled = zone->sampleSlot >= 0 && zone->sampleSlot < kSampleSlots && m_samples[zone->sampleSlot];
        if (!noSample && !filled)
            continue;
        if (group.zoneCount >= zoneLimit) {
            limited = true;
            break;
        }
        group.zones[group.zoneCount] = *zone;
        SampleData* sample = filled ? m_samples[zone->sampleSlot].get() : nullptr;
        // A reference on top of the one AddInstrument took: the group holds its own pointer to the
        // sample and gives it back in ReleaseVoicePool.
        if (sample)
            ++sample->referenceCount;
        group.zoneSamples[group.zoneCount] = sample;
        ++group.zoneCount;
    }
    // A streamed group of 3 zones wants 3 voices, since PlayStreamedNote pairs voice i with zone
    // i. Other groups take the patch's voice count, with a negative one read as 0.
    uint32_t wanted = group.streamed ? group.zoneCount : static_cast<uint32_t>(std::max(patch->voiceCount, 0));
    if (wanted > kMaxGroupVoices) {
        limited = true;
        wanted = kMaxGroupVoices;
    }
    if (limited)
        zo::logger::Logger::instance().logf(
            "SynthEngine: voice group of instrument %u limited to %d\n", slot, kMaxGroupVoices);
    for (uint32_t i = 0; i < wanted; ++i) {
        const int index = FindFreeVoice();
        if (index < 0)
            break;
        SynthVoice& voice = *m_voices[index];
        // The voice is idle, so this mark is what keeps FindFreeVoice from handing it out again,
        // here or to a direct note.
        voice.SetReserved(true);
        voice.SetBarLength(m_barLength.load(std::memory_order_relaxed));
        voice.Configure(*group.patch);
        voice.SetInstrument(static_cast<int32_t>(slot));
        group.voices[group.voiceCount++] = static_cast<uint32_t>(index);
    }
    // The release store publishes the finished group. From here on the audio thread uses its
    // fields without a lock, so they must not be changed while the flag is set.
    group.inUse.store(true, std::memory_order_release);
}

void SynthEngine::ReleaseVoicePool(uint32_t slot)
{
    for (VoiceGroup& group : m_groups) {
        if (!group.inUse.load(std::memory_order_acquire) || group.instrument != static_cast<int32_t>(slot))
            continue;
        // Cleared first, so that a Render beginning after this passes the group over before its
        // references and voices are given back.
        group.inUse.store(false, std::memory_order_release);
        for (uint32_t z = 0; z < group.zoneCount; ++z) {
            if (group.zoneSamples[z])
                --group.zoneSamples[z]->referenceCount;
        }
        // Voices keep sounding; they only become free for other notes.
        for (uint32_t v = 0; v < group.voiceCount; ++v)
            m_voices[group.voices[v]]->SetReserved(false);
        return;
    }
}

// Audio thread.
uint32_t SynthEngine::StealGroupVoice(VoiceGroup& group, int64_t time)
{
    // An idle voice is taken first, then the one released the longest ago, and as a last resort
    // the first voice although it is still held. With release ages 300, none and 900 the third is
    // taken. The group must have at least one voice, which ServicePooledGroup checks before it
    // calls.
    for (uint32_t i = 0; i < group.voiceCount; ++i) {
        if (!m_voices[group.voices[i]]->IsActive())
            return group.voices[i];
    }
    int64_t oldest = 0;
    int best = -1;
    for (uint32_t i = 0; i < group.voiceCount; ++i) {
        int64_t age = 0;
        if (m_voices[group.voices[i]]->GetReleaseAge(time, age) && (best < 0 || age > oldest)) {
            oldest = age;
            best = static_cast<int>(i);
        }
    }
    zo::logger::RealtimeLog::report(zo::logger::RealtimeEvent::kVoiceStolen, oldest);
    return group.voices[best >= 0 ? best : 0];
}

// Audio thread: starts the group's waiting notes of this chunk on its voices.
void SynthEngine::ServicePooledGroup(VoiceGroup& group, int64_t time, int frames)
{
    for (PendingStreamStart& pending : m_pending) {
        // A note starting at or after the end of the buffer waits. At time 1000 with 256 frames, a
        // start of 1255 is served now and one of 1256 in the next buffer.
        if (!pending.inUse.load(std::memory_order_acquire)
            || pending.instrument != static_cast<uint32_t>(group.instrument) || pending.start >= time + frames)
            continue;
        // Read once, so that the test and the voice use the same stop even if NoteOffAll changes
        // it meanwhile.
        const int64_t stop = pending.stop.load(std::memory_order_relaxed);
        // A note stopped at or before its own start never sounds; its entry is simply freed below.
        if ((stop == 0 || stop > pending.start) && group.voiceCount > 0) {
            for (uint32_t z = 0; z < group.zoneCount; ++z) {
                const SynthZone& zone = group.zones[z];
                if (pending.key < zone.keyLow || pending.key > zone.keyHigh)
                    continue;
                SynthVoice& voice = *m_voices[StealGroupVoice(group, time)];
                SetUpVoice(voice, *group.patch, zone, group.zoneSamples[z], pending.instrument, pending.output,
                    pending.serial);
                NoteEvent note;
                note.instrument = pending.instrument;
                note.key = static_cast<uint32_t>(pending.key);
                note.velocity = static_cast<uint32_t>(pending.velocity);
                note.gain = 1.0f;
                note.start = pending.start;
                note.stop = stop;
                note.output = static_cast<uint32_t>(pending.output);
                voice.Start(note);
            }
        }
        // Freed whether or not a zone matched the key, or the entry would stay taken for good. The
        // store comes after the last read of its fields, because NoteOn may refill the entry at
        // once.
        pending.inUse.store(false, std::memory_order_release);
    }
}

// Audio thread: one note at a time on the group's voices, the newest first;
// when it ends, the latest note still held plays again.
void SynthEngine::ServiceStreamedGroup(VoiceGroup& group, int64_t time, int frames)
{
    struct Chosen {
        int64_t start = 0;
        int32_t key = 0, serial = 0, output = 0, velocity = 0;
    };
    bool haveNewest = false;
    Chosen newest;
    bool stopNoted = false;
    const int64_t end = time + frames;
    for (PendingStreamStart& pending : m_pending) {
        if (!pending.inUse.load(std::memory_order_acquire)
            || pending.instrument != static_cast<uint32_t>(group.instrument))
            continue;
        // The started flag lets a note compete as the newest just once, in the buffer where it
        // falls due. After that it stays in its entry as a held note until its stop arrives.
        if (pending.start < end && !pending.started) {
            pending.started = true;
            // If several notes fall due in one buffer the latest start wins; the others are marked
            // as started and can return as held notes.
            if (!haveNewest || pending.start > newest.start) {
                newest = { pending.start, pending.key, pending.serial, pending.output, pending.velocity };
                haveNewest = true;
            }
        }
        const int64_t stop = pending.stop.load(std::memory_order_relaxed);
        if (stop != 0 && stop < end) {
            pending.inUse.store(false, std::memory_order_release);
            stopNoted = true;
        }
    }
    // A new note takes precedence over notes that ended in the same buffer, so there is no need to
    // look for a held one.
    if (haveNewest) {
        PlayStreamedNote(group, newest.key, newest.serial, newest.output, newest.velocity / 127.0f);
        return;
    }
    // Without a new note or a stop the voices just go on as they are.
    if (!stopNoted)
        return;
    bool haveHeld = false;
    Chosen held;
    for (PendingStreamStart& pending : m_pending) {
        if (!pending.inUse.load(std::memory_order_acquire)
            || pending.instrument != static_cast<uint32_t>(group.instrument) || pending.start >= time)
            continue;
        // Takes the latest start among the notes still held. With one note held from 1000 and
        // another from 2000, the end of the second brings the first back under its own serial and
        // velocity.
        if (!haveHeld || pending.start > held.start) {
            held = { pending.start, pending.key, pending.serial, pending.output, pending.velocity };
            haveHeld = true;
        }
    }
    if (haveHeld) {
        PlayStreamedNote(group, held.key, held.serial, held.output, held.velocity / 127.0f);
        return;
    }
    for (uint32_t v = 0; v < group.voiceCount; ++v)
        m_voices[group.voices[v]]->Release(0);
}

// Audio thread.
void SynthEngine::PlayStreamedNote(VoiceGroup& group, int32_t key, int32_t serial, int32_t output, float velocity)
{
    // Voice i plays zone i, so the counts must agree. They differ when the voices ran out while
    // the group was being set up, and the group then plays nothing.
    if (group.voiceCount == 0 || group.voiceCount != group.zoneCount)
        return;
    const auto instrument = static_cast<uint32_t>(group.instrument);
    for (uint32_t i = 0; i < group.zoneCount; ++i) {
        const SynthZone& zone = group.zones[i];
        SynthVoice& voice = *m_voices[group.voices[i]];
        // A voice whose zone does not cover the new key is released, so that a note from another
        // zone does not sound on beneath it.
        if (key < zone.keyLow || key > zone.keyHigh) {
            if (voice.IsActive())
                voice.Release(0);
            continue;
        }
        // A sounding voice is retuned instead of restarted and takes the new note's serial, so the
        // caller's later calls by serial reach it. An idle one is set up and started from the
        // beginning.
        if (voice.IsActive()) {
            voice.SetSerial(serial);
            voice.SetModwheel(m_modwheels[instrument].load(std::memory_order_relaxed));
            voice.Retune(key, velocity);
            continue;
        }
        SetUpVoice(voice, *group.patch, zone, group.zoneSamples[i], instrument, output, serial);
        NoteEvent note;
        note.instrument = instrument;
        note.key = static_cast<uint32_t>(key);
        note.velocity = static_cast<uint32_t>(velocity * 127.0f);
        note.output = static_cast<uint32_t>(output);
        voice.Start(note);
    }
}

// The sample slot serves as the wave id. Answers -1 when there is no such instrument, no zone or
// no sample, so callers must test the sign before they cast it.
int32_t SynthEngine::FirstZoneWave(uint32_t instrument)
{
    SynthInstrument* found = nullptr;
    SynthZone* zone = nullptr;
    if (!GetInstrument(instrument, found) || !found->GetZone(0, zone))
        return -1;
    return zone->sampleSlot;
}

void SynthEngine::RequestStreamRead(
    const uint32_t& instrument, const int64_t& position, const float& rate, const int& deck, const bool& pinned)
{
    const int32_t wave = FirstZoneWave(instrument);
    if (wave < 0)
        return;
    StreamReadRequest request;
    request.wave = static_cast<uint32_t>(wave);
    request.position = position;
    request.rate = rate;
    request.kind = pinned ? StreamReadRequest::kPinned : StreamReadRequest::kRead;
    StreamEngineMgr::Global().RequestRead(deck, request);
}

// An instrument without a wave answers true, as there is nothing to wait for.
bool SynthEngine::HoldsStream(uint32_t instrument, int64_t position, int64_t count, float rate, int deck)
{
    const int32_t wave = FirstZoneWave(instrument);
    if (wave < 0)
        return true;
    // The part before the file's start needs no data and is taken off the count: position -100
    // with count 500 asks for 400 frames from 0.
    const int64_t from = std::max<int64_t>(position, 0);
    return StreamEngineMgr::Global().HoldsFrames(
        static_cast<uint32_t>(wave), from, count - (from - position), deck, rate);
}

bool SynthEngine::IsTrackBeingCached(const AssetResID& id)
{
    uint32_t slot = 0;
    return !id.isNull() && FindSampleSlot(id, slot) && StreamEngineMgr::Global().IsWaveImporting(slot);
}

bool SynthEngine::IsStreamImporting(uint32_t instrument)
{
    const int32_t wave = FirstZoneWave(instrument);
    return wave >= 0 && StreamEngineMgr::Global().IsWaveImporting(static_cast<uint32_t>(wave));
}

void SynthEngine::PrefetchStream(const int& deck, const StreamPrefetch& prefetch)
{
    SynthInstrument* instrument = nullptr;
    if (!GetInstrument(prefetch.instrument, instrument))
        return;
    int64_t position = prefetch.position;
    // Position 0 stands for the present play position, divided by the rate: a reported 88200 at
    // rate 2 asks for 44100. A rate that is 0 or not finite cannot be divided by, so the position
    // then stays 0.
    if (position == 0 && prefetch.rate != 0.0f && std::isfinite(prefetch.rate))
        position = static_cast<int64_t>(
            static_cast<double>(m_playPositions[prefetch.instrument].load(std::memory_order_relaxed)) / prefetch.rate);
    for (int32_t z = 0; z < instrument->GetZoneCount(); ++z) {
        SynthZone* zone = nullptr;
        if (!instrument->GetZone(static_cast<uint32_t>(z), zone) || zone->keyLow >= 128 || zone->velocityLow >= 128)
            continue;
        // A slot of -1 becomes a huge unsigned number, for which GetSample answers null, so the
        // table is not read out of range.
        SampleData* sample = GetSample(static_cast<uint32_t>(zone->sampleSlot));
        if (zone->sampleSlot < 0 || !sample || !sample->IsStreamed())
            continue;
        StreamReadRequest request;
        request.wave = static_cast<uint32_t>(zone->sampleSlot);
        request.position = position;
        request.rate = prefetch.rate;
        request.secondPosition = prefetch.secondPosition;
        request.kind = prefetch.prefetchOnly ? StreamReadRequest::kPrefetch : StreamReadRequest::kTimed;
        request.tag = prefetch.prefetchOnly ? 0 : prefetch.tag;
        StreamEngineMgr::Global().RequestRead(deck, request);
        // One request per call: the first streamed zone in range serves for the whole instrument.
        return;
    }
}

void SynthEngine::CancelStreamReads(const uint32_t& instrument, const int& deck)
{
    const int32_t wave = FirstZoneWave(instrument);
    if (wave >= 0)
        StreamEngineMgr::Global().CancelReads(static_cast<uint32_t>(wave), deck);
}

void SynthEngine::InvalidateStreamReads(const uint32_t& instrument, const int& deck)
{
    const int32_t wave = FirstZoneWave(instrument);
    if (wave >= 0)
        StreamEngineMgr::Global().InvalidateReads(static_cast<uint32_t>(wave), deck);
}

void SynthEngine::GetStreamStatus(const int& deck, StreamStatus* status)
{
    StreamEngineMgr::Global().GetDeckStreamStatus(deck, status);
}

void SynthEngine::ResetStreamStatus(const int& deck)
{
    StreamEngineMgr::Global().ResetDeckStreamStats(deck);
}

bool SynthEngine::IsFilePendingClose(const zo::vekit::String& path)
{
    return StreamEngineMgr::Global().IsFilePendingClose(path);
}

// Walks the empty slots until the stream engine accepts one for the file, and answers false when
// none is accepted. The sample is marked as a recording, so that ReleaseSlot leaves its files
// alone.
bool SynthEngine::StartRecordingSample(
    int64_t limit, const AssetResID& id, const zo::vekit::String& path, uint32_t channels, uint32_t& slot)
{
    if (!m_recorder)
        return false;
    for (uint32_t s = 0; s < kSampleSlots; ++s) {
        if (m_samples[s] || !StreamEngineMgr::Global().ReplaceImportWave(path, s, channels))
            continue;
        auto sample = std::make_unique<SampleData>(static_cast<int32_t>(s));
        sample->id = static_cast<int64_t>(id.toUInt64());
        sample->recording = true;
        sample->SetPath(path);
        sample->SetStreamed(true);
        // Holds the slot against a purge until FinishRecording gives the reference back.
        sample->referenceCount = 1;
        m_samples[s] = std::move(sample);
        m_recorder->SetTarget(static_cast<int32_t>(s), id, limit);
        slot = s;
        return true;
    }
    return false;
}

// Starts two buffers after the given time when input was recorded last, and at the time itself
// when output was, since RecordOutput stores 0: with 512-frame input buffers the take begins at
// time + 1024.
void SynthEngine::BeginRecording(int64_t time)
{
    if (m_recorder)
        m_recorder->Begin(time + 2 * m_lastBufferFrames.load(std::memory_order_relaxed));
}

void SynthEngine::StopRecording()
{
    if (m_recorder)
        m_recorder->RequestStop();
}

void SynthEngine::StopRecordingNow()
{
    if (m_recorder)
        m_recorder->StopNow();
}

bool SynthEngine::PollRecordingFinished(AssetResID& out)
{
    return m_recorder && m_recorder->PollFinished(out);
}

int SynthEngine::TakeRecordingWriteError(int64_t* framesKept)
{
    return StreamEngineMgr::Global().TakeRecordingWriteError(framesKept);
}

bool SynthEngine::TakeUnreadableSample(AssetResID& out)
{
    uint32_t wave = 0;
    // Waves whose slot has been emptied since the report are dropped, and the loop goes on to the
    // next one.
    while (StreamEngineMgr::Global().TakeUnreadableWave(wave)) {
        if (wave < kSampleSlots && m_samples[wave]) {
            const auto id = static_cast<uint64_t>(m_samples[wave]->id);
            // Splits the 64-bit id into its halves, the lower 32 bits first.
            out = AssetResID(static_cast<int32_t>(id & 0xFFFFFFFFu), static_cast<int32_t>(id >> 32));
            return true;
        }
    }
    return false;
}

// Closes the take: the recorder sets the length, the stream engine finalises the file, and the
// reference from StartRecordingSample is given back. The wave is then remembered for
// BuildRecordingPlot or DiscardFinishedRecording, one of which should follow before a purge, as
// the slot is no longer held.
void SynthEngine::FinishRecording(int64_t unit, int64_t& length)
{
    if (!m_recorder)
        return;
    const int32_t wave = m_recorder->GetWave();
    m_recorder->Finish(unit, length);
    if (wave < 0 || wave >= kSampleSlots)
        return;
    // Four beats for each whole unit: a length of 200000 with a unit of 88200 holds 2 units and
    // gives 8 beats. A unit of 0 gives 0 and avoids the division.
    const auto beats = static_cast<int32_t>(unit > 0 ? (length / unit) * 4 : 0);
    StreamEngineMgr::Global().FinalizeWave(static_cast<uint32_t>(wave), length, beats);
    SampleData* sample = m_samples[wave].get();
    if (!sample)
        return;
    sample->SetLength(length);
    --sample->referenceCount;
    m_finishedRecordingWave = wave;
}

void SynthEngine::BuildRecordingPlot(const zo::vekit::String& path)
{
    // The exchange clears the remembered wave, so each finished take is plotted or discarded once;
    // a second call finds -1 and returns.
    const int32_t wave = std::exchange(m_finishedRecordingWave, -1);
    SampleData* sample = wave >= 0 ? m_samples[wave].get() : nullptr;
    if (!sample || sample->GetLength() <= 0)
        return;
    // The file was moved under its writer, which follows it; the plot is
    // read from where it is now and named after it, and the next recording
    // reopens it there.
    sample->SetPath(path);
    StreamEngineMgr::Global().SetRecordingName(static_cast<uint32_t>(wave), path);
    // The entry has to exist before the builder is given it to feed.
    m_plotStreamer->CreatePlot(plotPathFor(path), wave, sample->GetLength());
    m_plotBuilder->Build(path, wave, sample->GetLength());
}

// Keeps the slot's path in step with a recording file that was renamed or moved.
// RebuildRecordingPlot finds its slot by this path, so a move that is not reported here makes it
// take a new slot. With an empty target the sample keeps its old path, and just the stream engine
// is told.
void SynthEngine::FollowRecordingFile(const zo::vekit::String& from, const zo::vekit::String& to)
{
    for (uint32_t slot = 0; slot < kSampleSlots; ++slot) {
        SampleData* sample = m_samples[slot].get();
        if (!sample || !sample->recording || sample->GetPath() != from)
            continue;
        if (!to.isEmpty())
            sample->SetPath(to);
        StreamEngineMgr::Global().SetRecordingName(slot, to);
    }
}

void SynthEngine::DiscardFinishedRecording()
{
    const int32_t wave = std::exchange(m_finishedRecordingWave, -1);
    if (wave < 0 || !m_samples[wave])
        return;
    // The capture streamer finalises the file before it closes and deletes
    // it: its commands run in order.
    m_plotBuilder->Cancel(wave);
    StreamEngineMgr::Global().RemoveWave(static_cast<uint32_t>(wave), true);
    m_samples[wave].reset();
}

// Gives a recording that is already on disk a slot of its own, which serves as the plot entry. The
// build runs on the builder's thread: true means that it was queued, and IsBuildingRecordingPlot
// tells when it is over.
bool SynthEngine::BuildRecordingPlotFromFile(const zo::vekit::String& path, int64_t frames)
{
    auto empty = std::find_if(m_samples.begin(), m_samples.end(), [](const auto& s) { return !s; });
    if (frames <= 0 || path.isEmpty() || empty == m_samples.end())
        return false;
    const auto slot = static_cast<int32_t>(empty - m_samples.begin());
    auto sample = std::make_unique<SampleData>(slot);
    sample->recording = true;
    sample->SetPath(path);
    sample->SetStreamed(true);
    sample->SetLength(frames);
    // Held for good: a purge would cancel the build (one slot per recording
    // recovered in a run).
    sample->referenceCount = 1;
    *empty = std::move(sample);
    m_plotStreamer->CreatePlot(plotPathFor(path), slot, frames);
    m_plotBuilder->Build(path, slot, frames);
    return true;
}

std::vector<SynthEngine::UnwrittenRecordingPlot> SynthEngine::TakeUnwrittenRecordingPlots()
{
    std::vector<UnwrittenRecordingPlot> recordings;
    for (const PlotStreamer::UnwrittenPlot& plot : m_plotStreamer->TakeUnwrittenPlots()) {
        // A plot entry is a sample slot, so the path and length can be read back from the sample.
        // Plots of ordinary tracks, and those whose slot has been emptied, are left out of the
        // answer.
        const SampleData* sample = plot.entry >= 0 && plot.entry < kSampleSlots ? m_samples[plot.entry].get() : nullptr;
        if (sample && sample->recording)
            recordings.push_back({ sample->GetPath(), sample->GetLength() });
    }
    return recordings;
}

bool SynthEngine::RebuildRecordingPlot(const zo::vekit::String& path, int64_t frames)
{
    const auto held = std::find_if(
        m_samples.begin(), m_samples.end(), [&](const auto& s) { return s && s->recording && s->GetPath() == path; });
    // No slot knows the path, for instance after a purge, so the file is taken in under a new one.
    if (held == m_samples.end())
        return BuildRecordingPlotFromFile(path, frames);
    const auto slot = static_cast<int32_t>(held - m_samples.begin());
    // The slot may still hold the plot it read (its file since removed):
    // a create only starts on an entry without a file.
    m_plotStreamer->ReleasePlot(slot, false);
    m_plotStreamer->CreatePlot(plotPathFor(path), slot, frames);
    m_plotBuilder->Build(path, slot, frames);
    return true;
}

bool SynthEngine::IsBuildingRecordingPlot() const
{
    return m_plotBuilder->IsBusy();
}

bool SynthEngine::GetRecordingPlotStream(const AssetResID& id, PlotStream*& out)
{
    uint32_t slot = 0;
    return FindSampleSlot(id, slot) && m_plotStreamer->GetHiResStream(static_cast<int32_t>(slot), &out);
}

bool SynthEngine::GetRecordingStripeStream(const AssetResID& id, PlotStream*& out)
{
    uint32_t slot = 0;
    return FindSampleSlot(id, slot) && m_plotStreamer->GetStripeStream(static_cast<int32_t>(slot), &out);
}

bool SynthEngine::SetPlotReducers(
    IWaveformDataReducer* highRes, IWaveformDataReducer* stripe, IWaveformDataReducer* live)
{
    return m_plotStreamer->SetReducers(highRes, stripe, live);
}

void SynthEngine::StartMixExport(const zo::vekit::String& wavPath, const zo::vekit::String& outPath)
{
    m_export->Start(wavPath, outPath);
}

void SynthEngine::CancelMixExport()
{
    m_export->Cancel();
}

bool SynthEngine::IsMixExportRunning() const
{
    return m_export->IsRunning();
}

float SynthEngine::GetMixExportProgress() const
{
    return m_export->GetProgress();
}

bool SynthEngine::HasMixExportFailed() const
{
    return m_export->HasFailed();
}

int SynthEngine::GetMixExportError() const
{
    return m_export->FailureError();
}

// Opens the one capture that can run at a time: it reserves a slot, creates the import file and an
// empty plot, and resets the write position. AppendCapture then fills both, and EndCapture must
// follow, or further captures are refused.
bool SynthEngine::BeginCapture(const zo::vekit::String& path, const AssetResID& id, const bool& deckB, double seconds)
{
    if (path.isEmpty() || m_captureSlot >= 0)
        return false;
    // Cuts the seconds to steps of 100 ns and rounds to the nearest frame: 1.5 s gives 66150. This
    // is an expected length; EndCapture replaces it with the frames that really came.
    const auto length
        = static_cast<int64_t>(static_cast<double>(static_cast<int64_t>(seconds * 1e7)) / 1e7 * 44100.0 + 0.5);
    uint32_t slot = 0;
    if (!id.isNull() && FindSampleSlot(id, slot)) {
        // The track already has a slot, so its old wave and plot are cleared away while the sample
        // object stays. Instruments and voices that point to it keep a valid pointer and the same
        // slot number.
        m_plotBuilder->Cancel(static_cast<int32_t>(slot));
        StreamEngineMgr::Global().RemoveWave(slot, m_deleteOnRelease);
        m_plotStreamer->ReleasePlot(static_cast<int32_t>(slot), m_deleteOnRelease);
        SampleData& sample = *m_samples[slot];
        sample.SetStreamed(true);
        sample.SetLength(length);
        sample.SetPath(path);
        // Keeps the slot through the capture, on top of the references instruments may hold;
        // EndCapture takes it back.
        ++sample.referenceCount;
    } else {
        auto empty = std::find_if(m_samples.begin(), m_samples.end(), [](const auto& s) { return !s; });
        if (empty == m_samples.end())
            return false;
        slot = static_cast<uint32_t>(empty - m_samples.begin());
        auto sample = std::make_unique<SampleData>(static_cast<int32_t>(slot));
        sample->SetStreamed(true);
        sample->SetLength(length);
        sample->id = static_cast<int64_t>(id.toUInt64());
        sample->SetPath(path);
        sample->referenceCount = 1;
        *empty = std::move(sample);
    }
    StreamEngineMgr::Global().CreateImportFile(path, slot, 2, deckB);
    m_plotStreamer->CreatePlot(plotPathFor(path), static_cast<int32_t>(slot), length);
    m_captureSlot = static_cast<int32_t>(slot);
    m_capturePosition = 0;
    return true;
}

// Track-import thread.
void SynthEngine::AppendCapture(const int16_t* frames, int64_t count)
{
    // Frames that arrive before BeginCapture or after EndCapture are ignored.
    if (m_captureSlot < 0 || !frames || count <= 0)
        return;
    SampleData* sample = m_samples[m_captureSlot].get();
    if (!sample)
        return;
    // The audio file and the plot are given the same position, and it moves on after both have the
    // frames, so that the two stay aligned.
    sample->WriteImportSamples(m_capturePosition, frames, count);
    {
        // Shared with the recording plot builder, as the plot streamer works on one feed at a
        // time. The lock covers the plot feed alone, so a build under way does not hold up the
        // write to the file above.
        std::lock_guard<std::mutex> feed(m_plotFeedMutex);
        feedPlotStreamer(*m_plotStreamer, m_captureSlot, m_capturePosition, frames, count);
    }
    m_capturePosition += count;
}

// Ends the capture and frees the class for the next one. A kept capture is finalised at the length
// written; one that is dropped is finalised with length 0 and its plot released along with its
// file.
void SynthEngine::EndCapture(bool keep)
{
    if (m_captureSlot < 0)
        return;
    const auto slot = static_cast<uint32_t>(m_captureSlot);
    if (keep) {
        StreamEngineMgr::Global().FinalizeWave(slot, m_capturePosition, 0);
        m_plotStreamer->FinishPlot(m_captureSlot);
    } else {
        StreamEngineMgr::Global().FinalizeWave(slot, 0, 0);
        m_plotStreamer->ReleasePlot(m_captureSlot, true);
    }
    if (SampleData* sample = m_samples[slot].get()) {
        // Replaces the expected length from BeginCapture with the count of frames received.
        sample->SetLength(m_capturePosition);
        // Gives back the capture's reference. With the capture slot cleared as well, a later purge
        // may free the sample unless an instrument or a voice holds it.
        --sample->referenceCount;
    }
    m_captureSlot = -1;
}

} // namespace zo::kesk
