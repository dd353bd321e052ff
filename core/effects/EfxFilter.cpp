/*
 * Turns a filter shape, frequency, bandwidth and gain into five biquad coefficients in 8.24.
 * SetFilter computes in double precision, picks the formulas by type, and divides by a0 just
 * before the conversion to fixed point.
 */
#include "core/effects/EfxFilter.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/dsp/DspPrimitives.h"

namespace zo::kesk {

// Clears the filter memory and switches off, but keeps the coefficients of the last design.
void EfxFilter::Reset()
{
    std::fill(std::begin(m_state), std::end(m_state), 0);
    SetEnabled(false);
}

void EfxFilter::SetFilter(int type, float frequency, float bandwidth, float gain)
{
    const double rate = m_sampleRate;
    // Stays below half the sample rate (about 21940 Hz at 44100), so w is under pi, and for a
    // positive frequency the sine and alpha are positive.
    const double f = std::min(static_cast<double>(frequency), rate / 2.01);
    const double w = 2.0 * M_PI * f / rate;
    // Equals 2^(10 bandwidth - 5): bandwidth 0.5 gives Q 1 and 0.7 gives Q 4.
    const float q = 4.0f / std::exp2((0.7f - bandwidth) * 10.0f);
    const double s = std::sin(w);
    const double c = std::cos(w);
    const double alpha = s / (2.0 * static_cast<double>(q));
    // The square root of the linear gain, as the peaking and shelf formulas apply it twice. Gain
    // 0.5 is 0 dB, so a is 1 and numerator and denominator become equal.
    const double a = std::pow(10.0, (static_cast<double>(gain) * 80.0 - 40.0) / 40.0);
    const double shelf = 2.0 * std::sqrt(a) * alpha;
    double b0 = 0, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (type) {
    case kLowPass:
        b0 = b2 = (1.0 - c) / 2.0;
        b1 = 1.0 - c;
        a0 = 1.0 + alpha, a1 = -2.0 * c, a2 = 1.0 - alpha;
        break;
    case kHighPass:
        b0 = b2 = (1.0 + c) / 2.0;
        b1 = -(1.0 + c);
        a0 = 1.0 + alpha, a1 = -2.0 * c, a2 = 1.0 - alpha;
        break;
    case kBandPass:
        b0 = alpha, b1 = 0.0, b2 = -alpha;
        a0 = 1.0 + alpha, a1 = -2.0 * c, a2 = 1.0 - alpha;
        break;
    case kNotch:
        b0 = 1.0, b1 = -2.0 * c, b2 = 1.0;
        a0 = 1.0 + alpha, a1 = -2.0 * c, a2 = 1.0 - alpha;
        break;
    case kAllPass:
        b0 = 1.0 - alpha, b1 = -2.0 * c, b2 = 1.0 + alpha;
        a0 = 1.0 + alpha, a1 = -2.0 * c, a2 = 1.0 - alpha;
        break;
    case kPeaking:
        b0 = 1.0 + alpha * a, b1 = -2.0 * c, b2 = 1.0 - alpha * a;
        a0 = 1.0 + alpha / a, a1 = -2.0 * c, a2 = 1.0 - alpha / a;
        break;
    case kLowShelf:
        b0 = a * ((a + 1.0) - (a - 1.0) * c + shelf);
        b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * c);
        b2 = a * ((a + 1.0) - (a - 1.0) * c - shelf);
        a0 = (a + 1.0) + (a - 1.0) * c + shelf;
        a1 = -2.0 * ((a - 1.0) + (a + 1.0) * c);
        a2 = (a + 1.0) + (a - 1.0) * c - shelf;
        break;
    // The high shelf, and also the result for a type outside the enum.
    default:
        b0 = a * ((a + 1.0) + (a - 1.0) * c + shelf);
        b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * c);
        b2 = a * ((a + 1.0) + (a - 1.0) * c - shelf);
        a0 = (a + 1.0) - (a - 1.0) * c + shelf;
        a1 = 2.0 * ((a - 1.0) - (a + 1.0) * c);
        a2 = (a + 1.0) - (a - 1.0) * c - shelf;
        break;
    }
    const double values[5] = { b0, b1, b2, a1, a2 };
    // A low pass at 11025 Hz with Q 1 has alpha 0.5, b0 0.5 and a0 1.5, so its first coefficient
    // is 5592405. Saturation matters because 8.24 ends just below 128.
    for (int i = 0; i < 5; ++i)
        m_coeffs[i] = saturateToInt32(values[i] / a0 * 16777216.0);
}

} // namespace zo::kesk
