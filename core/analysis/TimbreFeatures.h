#pragma once

#include <array>

namespace daz::dsp {

// A track's timbre: two 19-dimensional Gaussians, of the MFCC rows and of
// their deltas. Matrices are 19 x 19, row-major. All zero until a model is
// computed. This is the content of the timbre archive.
struct TimbreFeatures {
    static constexpr int kDims = 19;

    std::array<float, kDims> mean {};
    std::array<float, kDims * kDims> covariance {}; // 1e-9 added on the diagonal
    std::array<float, kDims * kDims> inverse {};
    std::array<float, kDims> deltaMean {};
    std::array<float, kDims * kDims> deltaCovariance {};
    std::array<float, kDims * kDims> deltaInverse {};
};

static_assert(sizeof(TimbreFeatures) == 5928, "the timbre record is 1482 floats");

} // namespace daz::dsp
