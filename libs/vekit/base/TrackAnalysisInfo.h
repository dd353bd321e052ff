#pragma once

#include <cstdint>

#include "vekit/base/AssetResID.h"

// What the analysis found out about one track, with separate analysed and
// user values where the user can override. Each value has a "none" marker:
// tempo 0, downbeat -1, key 1000; an analysed key of 1001 means the key
// detection ran and found no key. A user value at its marker falls back to
// the analysed value, so a user value can override but never hide one.
class TrackAnalysisInfo {
public:
    static constexpr float kNoBPM = 0.0f;
    static constexpr int64_t kNoDownbeat = -1;
    static constexpr int32_t kNoKey = 1000;
    static constexpr int32_t kKeyNotFound = 1001;

    TrackAnalysisInfo() = default;
    // Every field back to its default.
    void reset() { *this = TrackAnalysisInfo(); }

    const AssetResID& getResID() const { return m_resID; }
    void setResID(const AssetResID& id) { m_resID = id; }
    // The resid when the track is in the local database (type 1), else 0.
    int32_t getLocalIndex() const { return m_resID.restype == kResTypeLocal ? m_resID.resid : 0; }
    void setLocalIndex(int32_t index) { m_resID = AssetResID(index, kResTypeLocal); }

    float getAutoBPM() const { return m_autoBPM; }
    void setAutoBPM(float bpm) { m_autoBPM = bpm; }
    float getUserBPM() const { return m_userBPM; }
    void setUserBPM(float bpm) { m_userBPM = bpm; }
    // Sample positions at 44100 Hz of the first downbeat, the beat-grid anchor.
    int64_t getAutoDownbeat() const { return m_autoDownbeat; }
    void setAutoDownbeat(int64_t position) { m_autoDownbeat = position; }
    int64_t getUserDownbeat() const { return m_userDownbeat; }
    void setUserDownbeat(int64_t position) { m_userDownbeat = position; }
    // Decoded length of the source, in samples.
    int64_t getSourceLength() const { return m_sourceLength; }
    void setSourceLength(int64_t samples) { m_sourceLength = samples; }
    float getReplayGain() const { return m_replayGain; }
    void setReplayGain(float gain) { m_replayGain = gain; }
    int32_t getAutoKey() const { return m_autoKey; }
    void setAutoKey(int32_t key) { m_autoKey = key; }
    int32_t getUserKey() const { return m_userKey; }
    void setUserKey(int32_t key) { m_userKey = key; }
    void setKeyUser(int32_t key) { m_userKey = key; }
    // Pre-pad frames at the head of the decoded source.
    int64_t getHeaderPad() const { return m_headerPad; }
    void setHeaderPad(int64_t frames) { m_headerPad = frames; }

    // Effective values: the user's unless at its marker.
    float getBPM() const { return m_userBPM != kNoBPM ? m_userBPM : m_autoBPM; }
    int64_t getDownbeat() const { return m_userDownbeat != kNoDownbeat ? m_userDownbeat : m_autoDownbeat; }
    int32_t getKey() const { return m_userKey != kNoKey ? m_userKey : m_autoKey; }
    bool hasBPM() const { return getBPM() != kNoBPM; }
    bool hasKey() const { return getKey() != kNoKey; }
    // Whether the track has been analysed at all.
    bool hasAutoBPM() const { return m_autoBPM != kNoBPM; }
    // Every analysis result is present (an analysed key of 1001 counts).
    bool isComplete() const { return m_autoKey != kNoKey && m_autoBPM != kNoBPM && m_autoDownbeat != kNoDownbeat; }

    // Keeps the user's edits when a new analysis result replaces the record.
    void copyUserValues(const TrackAnalysisInfo& other)
    {
        m_userBPM = other.m_userBPM;
        m_userDownbeat = other.m_userDownbeat;
        m_userKey = other.m_userKey;
    }

    bool operator==(const TrackAnalysisInfo& other) const = default;

private:
    AssetResID m_resID;
    float m_autoBPM = kNoBPM;
    float m_userBPM = kNoBPM;
    int64_t m_autoDownbeat = kNoDownbeat;
    int64_t m_userDownbeat = kNoDownbeat;
    int64_t m_sourceLength = 0;
    float m_replayGain = 0.0f;
    int32_t m_userKey = kNoKey;
    int32_t m_autoKey = kNoKey;
    int64_t m_headerPad = 0;
};
