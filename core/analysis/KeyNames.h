#pragma once

#include <array>
#include <string_view>

namespace daz::dsp {

// Key index: 0..11 the major keys C..B, 12..23 the minor keys C..B (index =
// 12 + pitch class of the tonic). The detector reports -1 for no key.
//
// Names of the 24 keys in four notations, indexed [notation][key index]:
// 0 sharp names, 1 flat names, 2 wheel numbers with d (major) and m (minor),
// 3 wheel numbers with B (major) and A (minor). The wheel numbers follow the
// circle of fifths; a major key and its relative minor share one.
enum KeyNotation { kKeySharp = 0, kKeyFlat = 1, kKeyWheelDm = 2, kKeyWheelBA = 3 };

inline constexpr int kKeyNotationCount = 4;
inline constexpr int kKeyCount = 24;

inline constexpr std::array<std::array<std::string_view, kKeyCount>, kKeyNotationCount> keyNameTables = { {
    { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B", //
        "Cm", "C#m", "Dm", "D#m", "Em", "Fm", "F#m", "Gm", "G#m", "Am", "A#m", "Bm" },
    { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B", //
        "Cm", "Dbm", "Dm", "Ebm", "Em", "Fm", "Gbm", "Gm", "Abm", "Am", "Bbm", "Bm" },
    { "1d", "8d", "3d", "10d", "5d", "12d", "7d", "2d", "9d", "4d", "11d", "6d", //
        "10m", "5m", "12m", "7m", "2m", "9m", "4m", "11m", "6m", "1m", "8m", "3m" },
    { "8B", "3B", "10B", "5B", "12B", "7B", "2B", "9B", "4B", "11B", "6B", "1B", //
        "5A", "12A", "7A", "2A", "9A", "4A", "11A", "6A", "1A", "8A", "3A", "10A" },
} };

// The name of a key index in a notation; the caller keeps both in range.
constexpr std::string_view keyName(int notation, int keyIndex)
{
    return keyNameTables[notation][keyIndex];
}

} // namespace daz::dsp
