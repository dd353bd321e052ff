/*
 * Stateless lookups and arithmetic for beat lengths, musical keys and powers of two. Key indices 0
 * to 11 are the major keys upwards from C and 12 to 23 the minor ones; both key tables rely on
 * this order.
 */
#include "vekit/base/MusicalHelpers.h"

#include <cstdlib>

namespace {

constexpr int kWheelNumbers[24] = { 1, 8, 3, 10, 5, 12, 7, 2, 9, 4, 11, 6, 10, 5, 12, 7, 2, 9, 4, 11, 6, 1, 8, 3 };

constexpr const char* kKeyNames[24] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B", "Cm", "C#m",
    "Dm", "D#m", "Em", "Fm", "F#m", "Gm", "G#m", "Am", "A#m", "Bm" };

constexpr float kDivisions[8] = { 4, 6, 8, 12, 16, 24, 32, 48 };

} // namespace

float beatDivisionLength(float x, float length)
{
    // x from 0 to 1 picks one of eight divisors: 0.5 gives index 4, so length / 16. A negative or
    // NaN x keeps index 0.
    const float scaled = x * 8.0f;
    int index = 0;
    // Compare before converting so that huge or NaN parameters stay defined.
    if (scaled >= 7.0f) {
        index = 7;
    } else if (scaled > 0.0f) {
        index = static_cast<int>(scaled);
    }
    return length / kDivisions[index];
}

zo::vekit::String keyIndexToText(int keyIndex)
{
    if (keyIndex == -1) {
        return zo::vekit::String("none");
    }
    if (keyIndex < 0 || keyIndex > 23) {
        return zo::vekit::String("");
    }
    return zo::vekit::String::format("%d%c", kWheelNumbers[keyIndex], keyIndex < 12 ? 'd' : 'm');
}

int keyIndexToWheelNumber(int keyIndex)
{
    if (keyIndex < 0 || keyIndex > 23) {
        return 1000;
    }
    return kWheelNumbers[keyIndex];
}

int keyWheelDistance(int a, int b)
{
    // The wheel is a ring of 12, so the shorter way counts: numbers 1 and 11 differ by 10 but lie
    // 2 apart.
    const int c = std::abs(keyIndexToWheelNumber(a) - keyIndexToWheelNumber(b));
    return c < 12 - c ? c : 12 - c;
}

zo::vekit::String keyIndexToName(unsigned keyIndex)
{
    if (keyIndex > 23) {
        return zo::vekit::String("");
    }
    return zo::vekit::String(kKeyNames[keyIndex]);
}

namespace zo::vekit {

int nextPowerOfTwo(int n)
{
    // 2^30 is the largest power of two an int holds; doubling it would overflow.
    if (n > (1 << 30)) {
        return 0;
    }
    int power = 1;
    while (power < n) {
        power *= 2;
    }
    return power;
}

} // namespace zo::vekit
