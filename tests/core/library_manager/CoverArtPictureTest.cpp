#include "core/library_manager/CoverArtPicture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "CoverArtTestPictures.h"
#include "tests/support/LogCapture.h"

namespace zo::kesk {
namespace {

using namespace cover_art_test;
using zo::vekit::graphics::RgbaBitmap;

// The rendered square: its side, its buffer and where the picture was drawn.
void expectSquare(const CoverArt& art, int side, int bufferSide, const Bounds& drawn)
{
    ASSERT_EQ(art.side, side);
    ASSERT_EQ(art.bufferSide(), bufferSide);
    ASSERT_EQ(art.byteSize(), uint32_t(bufferSide) * bufferSide * 4);
    EXPECT_EQ(drawnBounds(art.pixels, bufferSide), drawn);
}

TEST(CoverArtPicture, MusicLibraryPicturesAreFittedIntoThePowerOfTwoSquareOfTheScreenSize)
{
    // a = 128 x scale (truncated); the square is its next power of two; the
    // picture fills it along its longer side and is centred along the other
    // (offsets rounded as from the bottom-left corner).
    struct Case {
        int width, height;
        float scale;
        int side;
        Bounds drawn;
    } cases[] = {
        { 300, 300, 1.0f, 128, { 0, 0, 127, 127 } }, { 300, 300, 2.0f, 256, { 0, 0, 255, 255 } },
        { 200, 100, 3.0f, 512, { 0, 128, 511, 383 } }, // a = 384
        { 100, 200, 3.0f, 512, { 128, 0, 383, 511 } },
        { 90, 40, 2.0f, 256, { 0, 71, 255, 184 } }, // drawn height round(114/256 x 256) = 114, 71 below it
        { 2, 1000, 1.0f, 128, { 64, 0, 64, 127 } }, // at least one pixel wide
        { 300, 300, 0.0f, 1, { 0, 0, 0, 0 } }, // no usable scale: one pixel
        { 300, 300, std::numeric_limits<float>::quiet_NaN(), 1, { 0, 0, 0, 0 } },
        { 300, 300, 1e9f, 2048, { 0, 0, 2047, 2047 } }, // never past the cap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.scale));
        CoverArt art;
        CoverArtPicture::renderFitted(opaqueBitmap(c.width, c.height), c.scale, art);
        expectSquare(art, c.side, c.side, c.drawn);
    }
}

TEST(CoverArtPicture, DownloadedPicturesKeepTheirSizeAtTheLeftEdgeWithSideTheLongerSide)
{
    // The square follows the longer side, so the buffer side is always the
    // next power of two of side, also for a picture taller than wide.
    struct Case {
        int width, height;
        int side;
        int bufferSide;
        Bounds drawn;
    } cases[] = {
        { 100, 100, 100, 128, { 0, 0, 99, 99 } },
        { 128, 128, 128, 128, { 0, 0, 127, 127 } },
        { 200, 100, 200, 256, { 0, 42, 199, 141 } }, // a third of the spare height above it
        { 100, 200, 200, 256, { 0, 0, 99, 199 } },
        { 1, 1, 1, 1, { 0, 0, 0, 0 } },
        // Longer than the cap: scaled down to 2048 first.
        { 2500, 10, 2048, 2048, { 0, 673, 2047, 680 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        CoverArt art;
        CoverArtPicture::renderAtNaturalSize(opaqueBitmap(c.width, c.height), art);
        expectSquare(art, c.side, c.bufferSide, c.drawn);
    }
}

TEST(CoverArtPicture, DecodesPngAsPremultipliedPixels)
{
    const std::vector<uint8_t> png = pngBytes(3, 2, { 200, 100, 50, 128 });
    RgbaBitmap picture;
    ASSERT_TRUE(CoverArtPicture::decode(png.data(), png.size(), picture));
    EXPECT_EQ(picture.contentWidth, 3);
    EXPECT_EQ(picture.contentHeight, 2);
    const uint8_t* p = picture.pixels.data();
    EXPECT_NEAR(p[0], 100, 1);
    EXPECT_NEAR(p[1], 50, 1);
    EXPECT_NEAR(p[2], 25, 1);
    EXPECT_EQ(p[3], 128);
}

TEST(CoverArtPicture, BadPicturesGiveNothingAndOneLine)
{
    const std::vector<uint8_t> png = pngBytes(100, 100);
    const std::string html = "<html><body>Not found</body></html>";
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        { "no bytes", {} },
        { "not an image", std::vector<uint8_t>(html.begin(), html.end()) },
        { "truncated PNG", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2) },
        { "PNG declaring 100000 x 100000", withDeclaredSize(png, 100000, 100000) },
        { "PNG declaring 5000 x 10", withDeclaredSize(png, 5000, 10) },
        { "JPEG start only", { 0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10 } },
    };
    testing_support::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.take();
        RgbaBitmap picture;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(CoverArtPicture::decode(c.bytes.data(), c.bytes.size(), picture));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
        EXPECT_TRUE(picture.isEmpty());
        EXPECT_EQ(log.take().size(), 1u);
    }
}

} // namespace
} // namespace zo::kesk
