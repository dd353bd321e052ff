/*
 * Resizes premultiplied pictures with two one-dimensional weighted sums. axisTaps works out,
 * separately for columns and rows, which source pixels feed each target pixel and how strongly;
 * draw then builds one vertically blended float row per target row and sums across it. Values stay
 * in float until toByte rounds them at the end. The result replaces the target pixels, alpha
 * included, rather than being blended over them. Equal sizes skip all this and copy rows.
 */
#include "vekit/graphics/RgbaScaler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace zo::vekit::graphics {

namespace {

// The source pixels that make up each target pixel along one axis: count[i]
// consecutive source indices from first[i], weighted by weights[i * taps + k]
// (the weights of one target pixel add up to 1).
struct AxisTaps {
    // Slots reserved per target pixel in weights; count[i] says how many of them are used.
    int taps = 0;
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights;
};

AxisTaps axisTaps(int sourceLength, int targetLength)
{
    AxisTaps axis;
    axis.first.resize(static_cast<size_t>(targetLength));
    axis.count.resize(static_cast<size_t>(targetLength));
    const double scale = static_cast<double>(sourceLength) / targetLength;
    if (scale >= 1.0) {
        // Box: the target pixel averages the source span it covers.
        axis.taps = static_cast<int>(std::ceil(scale)) + 1;
        axis.weights.assign(static_cast<size_t>(targetLength) * axis.taps, 0.0f);
        for (int i = 0; i < targetLength; ++i) {
            const double low = i * scale;
            const double high = (i + 1) * scale;
            const int first = static_cast<int>(low);
            axis.first[static_cast<size_t>(i)] = first;
            for (int k = 0; k < axis.taps && first + k < sourceLength; ++k) {
                // Length of the overlap between the target pixel's span and source pixel first +
                // k. For 5 pixels into 3 the scale is 1.667 and target pixel 1 spans 1.667 to
                // 3.333: overlaps of 0.333, 1 and 0.333 give weights 0.2, 0.6 and 0.2, using all
                // ceil(1.667) + 1 = 3 slots.
                const double covered = std::min(high, first + k + 1.0) - std::max(low, double(first + k));
                if (covered > 0.0) {
                    axis.weights[static_cast<size_t>(i) * axis.taps + k] = static_cast<float>(covered / scale);
                    axis.count[static_cast<size_t>(i)] = k + 1;
                }
            }
        }
        return axis;
    }
    // Bilinear: the target pixel's centre between its two nearest source centres.
    axis.taps = 2;
    axis.weights.assign(static_cast<size_t>(targetLength) * 2, 0.0f);
    for (int i = 0; i < targetLength; ++i) {
        // The halves convert between pixel indices and pixel centres. Growing 2 pixels to 4,
        // target pixel 1 lands at 1.5 * 0.5 - 0.5 = 0.25, so it takes 0.75 of source 0 and 0.25 of
        // source 1; pixel 0 would land at -0.25 and is clamped to the first source pixel.
        const double centre = std::clamp((i + 0.5) * scale - 0.5, 0.0, double(sourceLength - 1));
        const int first = static_cast<int>(centre);
        // The last source pixel has no right neighbour to read, so it gets full weight and a count
        // of 1.
        const float fraction = first + 1 < sourceLength ? static_cast<float>(centre - first) : 0.0f;
        axis.first[static_cast<size_t>(i)] = first;
        axis.count[static_cast<size_t>(i)] = fraction > 0.0f ? 2 : 1;
        axis.weights[static_cast<size_t>(i) * 2] = 1.0f - fraction;
        axis.weights[static_cast<size_t>(i) * 2 + 1] = fraction;
    }
    return axis;
}

uint8_t toByte(float value)
{
    return static_cast<uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f));
}

} // namespace

bool RgbaScaler::draw(
    const RgbaBitmap& source, uint8_t* target, int targetWidth, int targetHeight, const PixelRect& rect)
{
    const int sourceWidth = source.contentWidth;
    const int sourceHeight = source.contentHeight;
    // The rectangle is compared with the room remaining after x and y, since x + width could
    // overflow int.
    if (source.isEmpty() || sourceWidth <= 0 || sourceHeight <= 0 || sourceWidth > source.width
        || sourceHeight > source.height || target == nullptr || rect.width <= 0 || rect.height <= 0 || rect.x < 0
        || rect.y < 0 || rect.width > targetWidth - rect.x || rect.height > targetHeight - rect.y) {
        return false;
    }
    // Rows are spaced by the storage width, which may be larger than the content width being
    // scaled.
    const size_t sourceRowBytes = static_cast<size_t>(source.width) * 4;
    const size_t targetRowBytes = static_cast<size_t>(targetWidth) * 4;
    uint8_t* origin = target + static_cast<size_t>(rect.y) * targetRowBytes + static_cast<size_t>(rect.x) * 4;
    if (sourceWidth == rect.width && sourceHeight == rect.height) {
        for (int y = 0; y < rect.height; ++y) {
            std::memcpy(origin + y * targetRowBytes, source.pixels.data() + y * sourceRowBytes,
                static_cast<size_t>(rect.width) * 4);
        }
        return true;
    }
    const AxisTaps columns = axisTaps(sourceWidth, rect.width);
    const AxisTaps rows = axisTaps(sourceHeight, rect.height);
    // One source-wide row of the vertical pass at a time, then the horizontal pass.
    std::vector<float> blended(static_cast<size_t>(sourceWidth) * 4);
    for (int y = 0; y < rect.height; ++y) {
        // The row accumulates weighted source rows, so the sums of the previous target row must go
        // first.
        std::fill(blended.begin(), blended.end(), 0.0f);
        const int firstRow = rows.first[static_cast<size_t>(y)];
        for (int k = 0; k < rows.count[static_cast<size_t>(y)]; ++k) {
            const float weight = rows.weights[static_cast<size_t>(y) * rows.taps + k];
            const uint8_t* row = source.pixels.data() + (firstRow + k) * sourceRowBytes;
            for (size_t i = 0; i < blended.size(); ++i) {
                blended[i] += weight * row[i];
            }
        }
        uint8_t* out = origin + y * targetRowBytes;
        for (int x = 0; x < rect.width; ++x) {
            float pixel[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
            const int firstColumn = columns.first[static_cast<size_t>(x)];
            for (int k = 0; k < columns.count[static_cast<size_t>(x)]; ++k) {
                const float weight = columns.weights[static_cast<size_t>(x) * columns.taps + k];
                const float* in = blended.data() + static_cast<size_t>(firstColumn + k) * 4;
                for (int c = 0; c < 4; ++c) {
                    pixel[c] += weight * in[c];
                }
            }
            // Premultiplied colour never exceeds alpha, rounding included.
            const uint8_t alpha = toByte(pixel[3]);
            for (int c = 0; c < 3; ++c) {
                out[x * 4 + c] = std::min(toByte(pixel[c]), alpha);
            }
            out[x * 4 + 3] = alpha;
        }
    }
    return true;
}

} // namespace zo::vekit::graphics
