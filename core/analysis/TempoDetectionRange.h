#pragma once

#include <cstdint>

namespace daz::dsp {

// The BPM range the analysed tempo is folded into.
struct TempoRange {
    float minBPM;
    float maxBPM;
};

// The "Tempo Detection Range" setting s gives s - 12000 to 2s - 24001 BPM:
// just under an octave starting at s - 12000.
constexpr TempoRange tempoDetectionRange(int32_t setting)
{
    return { static_cast<float>(setting - 12000), static_cast<float>(2 * setting - 24001) };
}

constexpr int32_t kDefaultTempoDetectionSetting = 12068;
// What every analysis starts from until something sets another: 68..135 BPM.
constexpr TempoRange kDefaultTempoRange = tempoDetectionRange(kDefaultTempoDetectionSetting);

} // namespace daz::dsp
