#include "core/dsp/CubicInterpolation.h"

namespace zo::kesk {

namespace {

// Rows of the weight polynomials in t^3, t^2, t, 1 and their scale factors:
// w0 = -(t-1)(t-2)(t-3)/6, w1 = t(t-2)(t-3)/2, w2 = -t(t-1)(t-3)/2, w3 = t(t-1)(t-2)/6.
constexpr double kRows[4][4] = { { 1, -6, 11, -6 }, { 1, -5, 6, 0 }, { 1, -4, 3, 0 }, { 1, -3, 2, 0 } };
constexpr double kScale[4] = { -1.0 / 6, 1.0 / 2, -1.0 / 2, 1.0 / 6 };

template <typename Real> Real interpolate(const float y[4], Real t)
{
    const Real powers[4] = { t * t * t, t * t, t, 1 };
    Real out = 0;
    for (int i = 0; i < 4; ++i) {
        Real weight = 0;
        for (int k = 0; k < 4; ++k)
            weight += static_cast<Real>(kRows[i][k]) * powers[k];
        out += static_cast<Real>(kScale[i]) * weight * static_cast<Real>(y[i]);
    }
    return out;
}

} // namespace

void interpolateCubic(const float y[4], float t, float& out)
{
    out = interpolate<float>(y, t);
}

void interpolateCubicPrecise(const float y[4], float t, float& out)
{
    out = static_cast<float>(interpolate<double>(y, t));
}

} // namespace zo::kesk
