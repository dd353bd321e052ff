/*
 * Owns the two deck engines and the capture engine and passes calls on to them, by deck number or
 * to several engines at once where a wave may sit on more than one. Start builds the engines and
 * Stop takes them down; outside that span, calls that need an engine find a null pointer and do
 * nothing or return a default. Two pieces of state link separate calls: the import target, set by
 * CreateImportFile and used by WriteImportSamples, and the current recording, which the next
 * ReplaceImportWave hands to deck A for reading.
 */
#include "core/audio/stream/StreamEngineMgr.h"

#include "core/audio/stream/WaveFile.h"
#include "vekit/base/LogMessage.h"

namespace zo::kesk {

namespace {
// The pool size bounds the audio kept in memory: 400 blocks of 2200 frames are 880000 frames,
// about 20 s at 44100 Hz, shared by the waves of one deck. The 48 capture buffers come to about
// 2.4 s.
constexpr uint32_t kDeckBuffers = 400;
constexpr uint32_t kCaptureBuffers = 48;
} // namespace

StreamEngineMgr::~StreamEngineMgr()
{
    // Stop skips null engines, so this does nothing after an explicit Stop.
    Stop();
}

StreamEngineMgr& StreamEngineMgr::Global()
{
    // Built on the first call and destroyed at process exit, where the destructor stops engines
    // that still run.
    static StreamEngineMgr global;
    return global;
}

void StreamEngineMgr::Start()
{
    // Start creates the three engines together, so deck A's pointer stands for all of them and a
    // second Start changes nothing. After a Stop it builds new ones.
    if (m_deckA) {
        return;
    }
    m_deckA = std::make_unique<CStreamEngine>();
    m_deckB = std::make_unique<CStreamEngine>();
    m_capture = std::make_unique<CStreamEngine>();
    m_deckA->SetName(zo::vekit::String("Deck Streamer A"));
    m_deckB->SetName(zo::vekit::String("Deck Streamer B"));
    m_capture->SetName(zo::vekit::String("Capture Streamer"));
    // Name and capture role are set before the engine's Start below, so they are in place when it
    // begins to run.
    m_capture->SetCaptureEngine(true);
    // A recording of an earlier run of the engines is no file of these.
    m_recordingWave = -1;
    m_recordingName = zo::vekit::String();
    m_deckA->Start(kDeckBuffers);
    m_deckB->Start(kDeckBuffers);
    m_capture->Start(kCaptureBuffers);
}

void StreamEngineMgr::Stop()
{
    // All three are told at once and then joined: the stop waits for the
    // slowest worker's wake-up, not for each in turn.
    for (auto* engine : { &m_deckA, &m_deckB, &m_capture }) {
        if (*engine) {
            (*engine)->RequestStop();
        }
    }
    // The loop goes over pointers to the owning members, not over the engines, so that each member
    // can be reset once its engine has stopped.
    for (auto* engine : { &m_deckA, &m_deckB, &m_capture }) {
        if (*engine) {
            (*engine)->Stop();
            engine->reset();
        }
    }
    // This pointer does not own its engine and would dangle after the resets above; null makes
    // later import writes do nothing.
    m_importTarget = nullptr;
}

bool StreamEngineMgr::ReadWaveHeader(const zo::vekit::String& path)
{
    WaveFile file;
    return file.Open(path);
}

void StreamEngineMgr::OpenDeckWave(const zo::vekit::String& path, uint32_t wave, bool deckB)
{
    if (CStreamEngine* engine = deckB ? m_deckB.get() : m_deckA.get()) {
        engine->OpenWave(path, wave);
    }
}

void StreamEngineMgr::OpenWaveAnyDeck(uint32_t wave, const zo::vekit::String& path)
{
    // This one check covers deck B too, since Start makes both. A wave open only on B, or on
    // neither deck, goes to A.
    if (!m_deckA) {
        return;
    }
    (m_deckA->IsWaveOpen(wave) ? m_deckB : m_deckA)->OpenWave(path, wave);
}

bool StreamEngineMgr::ReplaceImportWave(const zo::vekit::String& path, uint32_t wave, uint32_t channels)
{
    if (!m_capture) {
        return false;
    }
    // Hand-over of the previous recording: if wave 5 was being recorded and wave 9 starts, the
    // capture engine drops 5 but keeps its file, and deck A opens 5 under its latest name. An
    // empty name skips the reopening.
    if (m_recordingWave >= 0) {
        m_capture->RemoveWave(static_cast<uint32_t>(m_recordingWave), false, true);
        if (!m_recordingName.isEmpty())
            m_deckA->OpenWave(m_recordingName, static_cast<uint32_t>(m_recordingWave));
    }
    // Set before the create, so the new wave counts as the current recording even when CreateWave
    // returns false.
    m_recordingWave = static_cast<int32_t>(wave);
    m_recordingName = path;
    return m_capture->CreateWave(path, wave, channels);
}

void StreamEngineMgr::SetRecordingName(uint32_t wave, const zo::vekit::String& path)
{
    if (static_cast<int32_t>(wave) == m_recordingWave)
        m_recordingName = path;
}

bool StreamEngineMgr::CreateImportFile(const zo::vekit::String& path, uint32_t wave, uint32_t channels, bool deckB)
{
    zo::vekit::logMessage(deckB ? "CreateImportFile to deck B\n" : "CreateImportFile to deck A\n");
    // Stays in force until the next CreateImportFile or Stop, so the front serves one import at a
    // time. It is a plain pointer: set it before the import thread starts to write, and call Stop
    // only after that thread has finished.
    m_importTarget = deckB ? m_deckB.get() : m_deckA.get();
    return m_importTarget && m_importTarget->CreateWave(path, wave, channels);
}

void StreamEngineMgr::FinalizeWave(uint32_t wave, int64_t length, int32_t beats)
{
    // Sent to all three engines, so the caller need not know which one writes the wave.
    for (CStreamEngine* engine : { m_deckA.get(), m_deckB.get(), m_capture.get() }) {
        if (engine) {
            engine->FinalizeWave(wave, length, beats);
        }
    }
}

bool StreamEngineMgr::IsFinalizePending(uint32_t wave) const
{
    for (const CStreamEngine* engine : { m_deckA.get(), m_deckB.get(), m_capture.get() }) {
        if (engine && engine->IsFinalizePending(wave)) {
            return true;
        }
    }
    return false;
}

void StreamEngineMgr::RemoveWave(uint32_t wave, const bool& deleteFile)
{
    // A removed recording is not handed to a deck streamer by the next one.
    if (static_cast<int32_t>(wave) == m_recordingWave)
        m_recordingWave = -1;
    for (CStreamEngine* engine : { m_deckA.get(), m_deckB.get(), m_capture.get() }) {
        if (engine) {
            engine->RemoveWave(wave, deleteFile, false);
        }
    }
}

CStreamEngine* StreamEngineMgr::ReadDeck(int deck) const
{
    // Deck numbers other than 0 and 1 give null, and their reads are dropped; DeckStreamer would
    // map them to B.
    return deck == 0 ? m_deckA.get() : deck == 1 ? m_deckB.get() : nullptr;
}

void StreamEngineMgr::RequestRead(const int& deck, const StreamReadRequest& request)
{
    if (CStreamEngine* engine = ReadDeck(deck)) {
        engine->RequestRead(request);
    }
}

void StreamEngineMgr::RequestReadRealtime(const int& deck, const StreamReadRequest& request)
{
    if (CStreamEngine* engine = ReadDeck(deck)) {
        engine->RequestReadRealtime(request);
    }
}

void StreamEngineMgr::CancelReads(uint32_t wave, const int& deck)
{
    // The other deck is left out: with deck 0, pins of the same wave on B stay.
    for (CStreamEngine* engine : { DeckStreamer(deck), m_capture.get() }) {
        if (engine) {
            engine->ReleasePinned(wave);
        }
    }
}

void StreamEngineMgr::InvalidateReads(uint32_t wave, const int& deck)
{
    for (CStreamEngine* engine : { DeckStreamer(deck), m_capture.get() }) {
        if (engine) {
            engine->InvalidateReads(wave);
        }
    }
}

void StreamEngineMgr::GetDeckStreamStatus(const int& deck, StreamStatus* status)
{
    CStreamEngine* engine = ReadDeck(deck);
    if (engine && status) {
        engine->GetStatus(*status);
    }
}

bool StreamEngineMgr::TakeUnreadableWave(uint32_t& wave)
{
    // Deck B is asked only when A has nothing to report, so one call yields one wave; call again
    // until it returns false to collect the rest.
    return (m_deckA && m_deckA->TakeUnreadableWave(wave)) || (m_deckB && m_deckB->TakeUnreadableWave(wave));
}

void StreamEngineMgr::ResetDeckStreamStats(const int& deck)
{
    if (CStreamEngine* engine = DeckStreamer(deck)) {
        engine->ResetStatus();
    }
}

bool StreamEngineMgr::IsFilePendingClose(const zo::vekit::String& path)
{
    // Every streamer told of a delete deletes by name: all three count.
    return (m_deckA && m_deckA->IsPendingDelete(path)) || (m_deckB && m_deckB->IsPendingDelete(path))
        || (m_capture && m_capture->IsPendingDelete(path));
}

void StreamEngineMgr::SetTimeshifterMode(bool on)
{
    for (CStreamEngine* engine : { m_deckA.get(), m_deckB.get(), m_capture.get() }) {
        if (engine) {
            engine->SetTimeshifterMode(on);
        }
    }
}

bool StreamEngineMgr::ReadSamples(uint32_t wave, int64_t position, int64_t count, bool rightChannel, int deck,
    int32_t* dst, bool readBehind, float rate)
{
    CStreamEngine* engine = ReadDeck(deck);
    if (!engine) {
        return false;
    }
    if (engine->ReadSamples(wave, position, count, rightChannel, dst, readBehind, rate)) {
        return true;
    }
    // The other deck is tried only after a miss, since a wave asked for on one deck may have been
    // opened on the other.
    CStreamEngine* other = engine == m_deckA.get() ? m_deckB.get() : m_deckA.get();
    return other->IsWaveOpen(wave) && other->ReadSamples(wave, position, count, rightChannel, dst, readBehind, rate);
}

bool StreamEngineMgr::HoldsFrames(uint32_t wave, int64_t position, int64_t count, int deck, float rate) const
{
    CStreamEngine* engine = ReadDeck(deck);
    // True tells a waiting caller to go on; false here could keep it waiting for frames that no
    // engine will load.
    if (!engine) {
        return true;
    }
    CStreamEngine* other = engine == m_deckA.get() ? m_deckB.get() : m_deckA.get();
    // A wave being written before its first block holds nothing yet.
    const bool own = engine->IsWaveOpen(wave) || engine->IsWaveImporting(wave);
    const bool fallback = other && (other->IsWaveOpen(wave) || other->IsWaveImporting(wave));
    if (!own && !fallback) {
        return true;
    }
    // Either deck holding the frames is enough. For a wave that only A has, asked for on deck 1,
    // own is false and A alone decides.
    return (own && engine->HoldsFrames(wave, position, count, rate))
        || (fallback && other->HoldsFrames(wave, position, count, rate));
}

bool StreamEngineMgr::IsWaveImporting(uint32_t wave) const
{
    return (m_deckA && m_deckA->IsWaveImporting(wave)) || (m_deckB && m_deckB->IsWaveImporting(wave));
}

bool StreamEngineMgr::DeckStreamersCaughtUp() const
{
    for (const CStreamEngine* engine : { m_deckA.get(), m_deckB.get() }) {
        // Missing or stopped engines are passed over, so a wait for this ends even when nothing
        // runs.
        if (engine && engine->IsRunning() && !engine->IsCaughtUp()) {
            return false;
        }
    }
    return true;
}

void StreamEngineMgr::HoldDeckReads(bool held)
{
    for (CStreamEngine* engine : { m_deckA.get(), m_deckB.get() }) {
        if (engine) {
            engine->HoldReads(held);
        }
    }
}

bool StreamEngineMgr::ConsumeCapture(uint32_t wave, int64_t position, const int32_t* samples, int64_t count)
{
    return m_capture && m_capture->ConsumeCapture(wave, position, samples, count);
}

bool StreamEngineMgr::ConsumeCaptureStereo(
    uint32_t wave, int64_t position, const int32_t* left, const int32_t* right, int64_t count)
{
    return m_capture && m_capture->ConsumeCapture(wave, position, left, right, count);
}

void StreamEngineMgr::WriteImportSamples(uint32_t wave, int64_t position, const int16_t* frames, int64_t count)
{
    if (m_importTarget) {
        m_importTarget->WriteImportSamples(wave, position, frames, count);
    }
}

} // namespace zo::kesk
