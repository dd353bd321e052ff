#pragma once

#include <vector>

namespace zo::kesk {

// A tempo from the times (seconds) at which the user taps. A gap above
// 1.5 s, or a tap earlier than the last one, starts a new series.
class TapTempo {
public:
    static constexpr float kLongestGap = 1.5f; // s

    void addTap(float seconds);
    // 60 / the mean interval between the first and the last tap; 0 with
    // fewer than two taps or no time between them.
    float getBPM() const;
    void clear() { m_taps.clear(); }
    const std::vector<float>& taps() const { return m_taps; }

private:
    std::vector<float> m_taps;
};

} // namespace zo::kesk
