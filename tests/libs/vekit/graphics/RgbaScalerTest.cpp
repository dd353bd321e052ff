/*
 * Checks how RgbaScaler draws a bitmap into a rectangle of a larger RGBA target. makeBitmap builds
 * the source from a function of the coordinates, and at() reads the target, whose rows are as wide
 * as the target itself. The cases cover plain copying, averaging when shrinking, interpolation
 * when growing and the rule that premultiplied colour stays within alpha. Rectangles that don't
 * fit must be refused with the target untouched.
 */
#include "vekit/graphics/RgbaScaler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using zo::vekit::graphics::PixelRect;
using zo::vekit::graphics::RgbaBitmap;
using zo::vekit::graphics::RgbaScaler;

namespace {

// A bitmap whose content pixels come from pixel(x, y).
template <typename Pixel> RgbaBitmap makeBitmap(int width, int height, Pixel pixel)
{
    RgbaBitmap bitmap;
    bitmap.allocate(width + 3, height + 1); // storage wider than the content
    bitmap.contentWidth = width;
    bitmap.contentHeight = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::vector<uint8_t> p = pixel(x, y);
            // Rows are bitmap.width apart, three pixels more than the content, so a scaler that
            // stepped by the content width would read the wrong pixels. The function has to return
            // four bytes.
            std::copy(p.begin(), p.end(), bitmap.pixels.begin() + (static_cast<size_t>(y) * bitmap.width + x) * 4);
        }
    }
    return bitmap;
}

const uint8_t* at(const std::vector<uint8_t>& target, int width, int x, int y)
{
    return target.data() + (static_cast<size_t>(y) * width + x) * 4;
}

// The target is filled with 7 so that stray writes show. The rectangle covers columns 2 to 4 and
// rows 1 to 2, which makes target pixel (4, 2) the source pixel (2, 1) with red 20 and green 10.
TEST(RgbaScaler, SameSizeCopiesAndLeavesTheRestOfTheTarget)
{
    const RgbaBitmap source = makeBitmap(3, 2, [](int x, int y) {
        return std::vector<uint8_t> { uint8_t(x * 10), uint8_t(y * 10), 5, 255 };
    });
    std::vector<uint8_t> target(8 * 4 * 4, 7);
    ASSERT_TRUE(RgbaScaler::draw(source, target.data(), 8, 4, PixelRect { 2, 1, 3, 2 }));
    EXPECT_EQ(at(target, 8, 2, 1)[0], 0);
    EXPECT_EQ(at(target, 8, 4, 2)[0], 20);
    EXPECT_EQ(at(target, 8, 4, 2)[1], 10);
    EXPECT_EQ(at(target, 8, 1, 1)[0], 7) << "left of the rectangle";
    EXPECT_EQ(at(target, 8, 5, 2)[0], 7) << "right of the rectangle";
    EXPECT_EQ(at(target, 8, 2, 0)[0], 7) << "above the rectangle";
}

TEST(RgbaScaler, ShrinkingAveragesTheCoveredPixels)
{
    // Columns alternate opaque white and transparent: halving gives half-covered grey.
    const RgbaBitmap source = makeBitmap(4, 4, [](int x, int) {
        return x % 2 == 0 ? std::vector<uint8_t> { 255, 255, 255, 255 } : std::vector<uint8_t> { 0, 0, 0, 0 };
    });
    std::vector<uint8_t> target(2 * 2 * 4, 0);
    ASSERT_TRUE(RgbaScaler::draw(source, target.data(), 2, 2, PixelRect { 0, 0, 2, 2 }));
    // Each target pixel covers two white and two transparent pixels: 2 * 255 / 4 is 127.5, rounded
    // up to 128. Alpha is averaged just like the colours.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(target[static_cast<size_t>(i)], 128);
    }
    // Three to two: the middle source pixel is shared by both target pixels.
    const RgbaBitmap steps = makeBitmap(3, 1, [](int x, int) {
        const uint8_t v = uint8_t(x * 90);
        return std::vector<uint8_t> { v, v, v, 255 };
    });
    std::vector<uint8_t> two(2 * 4, 0);
    ASSERT_TRUE(RgbaScaler::draw(steps, two.data(), 2, 1, PixelRect { 0, 0, 2, 1 }));
    EXPECT_EQ(two[0], 30); // (0 + 90 / 2) / 1.5
    EXPECT_EQ(two[4], 150); // (90 / 2 + 180) / 1.5
}

// A target column maps to source position (x + 0.5) * 2 / 4 - 0.5. Column 1 lands at 0.25 and gets
// a quarter of 200, which is 50; positions beyond the outer centres take the edge pixel. Both rows
// come from the only source row.
TEST(RgbaScaler, GrowingInterpolatesBetweenNeighbours)
{
    const RgbaBitmap source = makeBitmap(2, 1, [](int x, int) {
        const uint8_t v = x == 0 ? 0 : 200;
        return std::vector<uint8_t> { v, v, v, 255 };
    });
    std::vector<uint8_t> target(4 * 2 * 4, 0);
    ASSERT_TRUE(RgbaScaler::draw(source, target.data(), 4, 2, PixelRect { 0, 0, 4, 2 }));
    const int expected[] = { 0, 50, 150, 200 }; // centres at -0.25, 0.25, 0.75, 1.25 clamped
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(at(target, 4, x, y)[0], expected[x]) << x << "," << y;
            EXPECT_EQ(at(target, 4, x, y)[3], 255);
        }
    }
}

TEST(RgbaScaler, PremultipliedColourNeverExceedsAlpha)
{
    // A fixed seed repeats the same picture on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    const RgbaBitmap source = makeBitmap(37, 23, [&random](int, int) {
        const uint8_t alpha = uint8_t(random() % 256);
        // The remainder by alpha + 1 keeps each colour within 0 to alpha, also for alpha 0, where
        // the divisor is 1.
        return std::vector<uint8_t> { uint8_t(random() % (alpha + 1u)), uint8_t(random() % (alpha + 1u)),
            uint8_t(random() % (alpha + 1u)), alpha };
    });
    // From 37 x 23 the first rectangle shrinks both ways, the second grows both ways, and the
    // third shrinks the width while growing the height.
    for (const PixelRect rect :
        { PixelRect { 0, 0, 16, 16 }, PixelRect { 0, 0, 64, 50 }, PixelRect { 1, 2, 13, 61 } }) {
        std::vector<uint8_t> target(64 * 64 * 4, 0);
        ASSERT_TRUE(RgbaScaler::draw(source, target.data(), 64, 64, rect));
        for (size_t i = 0; i < target.size(); i += 4) {
            ASSERT_LE(target[i], target[i + 3]);
            ASSERT_LE(target[i + 1], target[i + 3]);
            ASSERT_LE(target[i + 2], target[i + 3]);
        }
    }
}

TEST(RgbaScaler, RefusesRectanglesOutsideTheTargetAndEmptySources)
{
    const RgbaBitmap source = makeBitmap(2, 2, [](int, int) { return std::vector<uint8_t> { 9, 9, 9, 255 }; });
    std::vector<uint8_t> target(4 * 4 * 4, 0);
    // In order: past the right edge, past the bottom, a negative start, zero width, negative
    // height, and wider than the target.
    for (const PixelRect rect : { PixelRect { 3, 0, 2, 2 }, PixelRect { 0, 3, 2, 2 }, PixelRect { -1, 0, 2, 2 },
             PixelRect { 0, 0, 0, 2 }, PixelRect { 0, 0, 2, -1 }, PixelRect { 0, 0, 5, 1 } }) {
        EXPECT_FALSE(RgbaScaler::draw(source, target.data(), 4, 4, rect)) << rect.x << "," << rect.y;
    }
    // Nothing may have been drawn, so a rectangle that fits only in part is refused whole and not
    // clipped.
    EXPECT_EQ(target, std::vector<uint8_t>(4 * 4 * 4, 0));
    EXPECT_FALSE(RgbaScaler::draw(RgbaBitmap(), target.data(), 4, 4, PixelRect { 0, 0, 2, 2 }));
    EXPECT_FALSE(RgbaScaler::draw(source, nullptr, 4, 4, PixelRect { 0, 0, 2, 2 }));
}

} // namespace
