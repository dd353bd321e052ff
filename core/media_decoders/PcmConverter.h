#pragma once

#include <cstdint>
#include <vector>

struct AVChannelLayout;
struct SwrContext;

namespace zo::kesk {

// Converts decoded audio of any channel layout, sample format and rate to
// 44100 Hz signed 16-bit audio appended to two channel arrays; a mono source
// is converted as mono and copied to both (no -3 dB upmix).
class PcmConverter {
public:
    static constexpr int kOutputRate = 44100;

    PcmConverter() = default;
    ~PcmConverter();
    PcmConverter(const PcmConverter&) = delete;
    PcmConverter& operator=(const PcmConverter&) = delete;

    // layout may be null: the default layout of channels is taken.
    // sampleFormat is an AVSampleFormat. False when it cannot be set up.
    bool configure(const AVChannelLayout* layout, int channels, int sampleFormat, int rate);
    bool configured() const { return m_context != nullptr; }
    // Converts frames of input (one pointer per plane) and appends them;
    // null input with 0 frames drains the converter's delay. The number of
    // frames appended.
    int append(const uint8_t* const* input, int frames, std::vector<int16_t>& left, std::vector<int16_t>& right);
    // Appends everything the converter still holds.
    void drain(std::vector<int16_t>& left, std::vector<int16_t>& right);

private:
    SwrContext* m_context = nullptr;
    bool m_mono = false;
};

} // namespace zo::kesk
