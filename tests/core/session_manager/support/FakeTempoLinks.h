/*
 * Gives tempo components a master clock and a session in one object, implementing both links. The
 * clock and the master tempo are real and can be set by the test, while tempo requests and feature
 * names are collected in call order. The remaining queries have fixed answers, so a component
 * finds no sync reference and no connected hardware.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/audio/engine/BeatClock.h"
#include "core/audio/engine/MasterTempo.h"
#include "core/session_manager/tempo/MasterClockLink.h"
#include "core/session_manager/tempo/TempoSessionLink.h"

namespace session_test {

// The master clock and the session's other concerns as the tempo
// components see them: each call is recorded.
class FakeTempoLinks : public zo::kesk::MasterClockLink, public zo::kesk::TempoSessionLink {
public:
    // Filled by position in setMasterTempo, so the order of the fields must stay bpm, then source.
    struct TempoCall {
        float bpm;
        int32_t source;
    };
    zo::kesk::BeatClock clock { 0, 0, 120.0f };
    zo::kesk::MasterTempo tempo;
    std::vector<TempoCall> masterTempos;
    std::vector<std::string> features;

    const zo::kesk::BeatClock& masterClock() const override { return clock; }
    void adoptMasterClock(const zo::kesk::BeatClock& adopted) override { clock = adopted; }
    zo::kesk::MasterTempo& masterTempo() override { return tempo; }
    // Does not follow clock: the tick is 0 even after another clock is adopted.
    int64_t getMasterTick() const override { return 0; }
    float currentMasterBpm() const override { return clock.GetBpm(); }
    // Recorded but not applied. After a call with 128 and source 2, masterTempos ends with that
    // pair, while currentMasterBpm() still reports the tempo of the unchanged clock. A component
    // that reads its request back will see the old value.
    void setMasterTempo(float bpm, int32_t source) override { masterTempos.push_back({ bpm, source }); }
    void applyTempoToDeck(const int&, const float&, bool) override { }
    void setDeckSync(uint32_t, bool) override { }
    bool isSyncReference(uint32_t) override { return false; }
    void resyncDeck(uint32_t, bool, bool, bool) override { }

    void onFeatureUsed(const zo::vekit::String& feature) override { features.push_back(feature.toStdString()); }
    void postTrackInfo(const AssetResID&, bool) override { }
    void applyTrackCues(zo::kesk::DeckPlayer*) override { }
    // Remains 0 after setDefaultBeatQuantize, which drops its value.
    int64_t defaultBeatQuantize() const override { return 0; }
    void setDefaultBeatQuantize(const int64_t&) override { }
    void postDriftModeAvailable() override { }
    bool hasKeylockControl() const override { return false; }
    bool isHardwareConnected() const override { return false; }
    void setAnalysisTempoRange(float, float) override { }
};

} // namespace session_test
