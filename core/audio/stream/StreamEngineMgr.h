#pragma once

#include <cstdint>
#include <memory>

#include "core/audio/stream/CStreamEngine.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// The front of the three stream engines: "Deck Streamer A" and "Deck Streamer
// B" (400 block buffers each) play and import the decks' files, "Capture
// Streamer" (48 buffers) writes the mix recording. Deck 0 is streamer A,
// deck 1 streamer B. The sampler engine and the sample records call it; the
// threads of each operation are those of CStreamEngine.
class StreamEngineMgr {
public:
    StreamEngineMgr() = default;
    ~StreamEngineMgr();
    StreamEngineMgr(const StreamEngineMgr&) = delete;
    StreamEngineMgr& operator=(const StreamEngineMgr&) = delete;

    // The process's one front, empty until Start.
    static StreamEngineMgr& Global();

    void Start();
    // Stops the engines side by side (each worker drains its commands and
    // closes its files) and deletes them.
    void Stop();
    // Whether the file's header parses as a WAV file the engine can play.
    bool ReadWaveHeader(const zo::vekit::String& path);
    void OpenDeckWave(const zo::vekit::String& path, uint32_t wave, bool deckB);
    // On streamer B when A already has the wave open, else on A.
    void OpenWaveAnyDeck(uint32_t wave, const zo::vekit::String& path);
    // Starts a mix recording on the capture streamer; the previous recording
    // is closed there and reopened for reading on streamer A.
    bool ReplaceImportWave(const zo::vekit::String& path, uint32_t wave, uint32_t channels);
    // Main thread: the recording of that wave now lies at path (stored under
    // its name, renamed) or, with an empty path, is deleted and is not
    // reopened. Another wave than the recording's changes nothing.
    void SetRecordingName(uint32_t wave, const zo::vekit::String& path);
    bool CreateImportFile(const zo::vekit::String& path, uint32_t wave, uint32_t channels, bool deckB);
    void FinalizeWave(uint32_t wave, int64_t length, int32_t beats);
    // Any thread: CStreamEngine::IsFinalizePending on any of the engines.
    bool IsFinalizePending(uint32_t wave) const;
    void RemoveWave(uint32_t wave, const bool& deleteFile);
    // Main thread.
    void RequestRead(const int& deck, const StreamReadRequest& request);
    // Audio thread (voices that start).
    void RequestReadRealtime(const int& deck, const StreamReadRequest& request);
    void CancelReads(uint32_t wave, const int& deck);
    void InvalidateReads(uint32_t wave, const int& deck);
    void GetDeckStreamStatus(const int& deck, StreamStatus* status);
    void ResetDeckStreamStats(const int& deck);
    bool IsFilePendingClose(const zo::vekit::String& path);
    void SetTimeshifterMode(bool on);
    // Audio thread: no allocation, lock, log or file access. Falls back to
    // the other deck streamer when that one has the wave open.
    bool ReadSamples(uint32_t wave, int64_t position, int64_t count, bool rightChannel, int deck, int32_t* dst,
        bool readBehind, float rate);
    // Any thread: whether a read of these frames (ReadSamples' arguments)
    // would find them in memory; true when neither deck streamer has the wave
    // open, since such a read never finds anything to wait for.
    bool HoldsFrames(uint32_t wave, int64_t position, int64_t count, int deck, float rate) const;
    // Any thread: a deck streamer still writes the wave's file (an import).
    bool IsWaveImporting(uint32_t wave) const;
    // Any thread: both deck streamers have served every command and read
    // asked of them so far and are idle (a stopped one counts as caught up).
    bool DeckStreamersCaughtUp() const;
    // Any thread: CStreamEngine::HoldReads on both deck streamers.
    void HoldDeckReads(bool held);
    // Audio thread: no allocation, lock, log or file access.
    bool ConsumeCapture(uint32_t wave, int64_t position, const int32_t* samples, int64_t count);
    bool ConsumeCaptureStereo(
        uint32_t wave, int64_t position, const int32_t* left, const int32_t* right, int64_t count);
    // Import thread.
    void WriteImportSamples(uint32_t wave, int64_t position, const int16_t* frames, int64_t count);

    // Deck 0, any other number B.
    CStreamEngine* DeckStreamer(int deck) const { return deck == 0 ? m_deckA.get() : m_deckB.get(); }
    CStreamEngine* CaptureStreamer() const { return m_capture.get(); }
    // The capture streamer's first failed write since the last call (an
    // errno value), or 0; framesKept as CStreamEngine::TakeWriteError.
    int TakeRecordingWriteError(int64_t* framesKept = nullptr)
    {
        return m_capture ? m_capture->TakeWriteError(framesKept) : 0;
    }
    // Main thread: a wave that a deck streamer found shorter than its
    // header claims, once each; false when there is none.
    bool TakeUnreadableWave(uint32_t& wave);

private:
    // Deck 0 or 1, or null (reads).
    CStreamEngine* ReadDeck(int deck) const;

    std::unique_ptr<CStreamEngine> m_deckA, m_deckB, m_capture;
    CStreamEngine* m_importTarget = nullptr;
    int32_t m_recordingWave = -1;
    zo::vekit::String m_recordingName;
};

} // namespace zo::kesk
