// PNG decoding from memory, as images reach the texture cache: a decoded
// image fits its power-of-two storage within the side limit, and its
// colours are premultiplied (no channel above its alpha).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/BitmapChecks.h"
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"
#include "fuzz/support/RamFolder.h"
#include "vekit/graphics/PngDecoder.h"
#include "vekit/graphics/PngWriter.h"

using turnova_fuzz::check;
using turnova_fuzz::RamFolder;
using zo::vekit::graphics::PngDecoder;
using zo::vekit::graphics::RgbaBitmap;

namespace {

// Small enough to keep a run fast, large enough for real cover art.
constexpr int kMaxSide = 1024;

} // namespace

std::vector<std::string> turnova_fuzz::seeds()
{
    std::vector<std::string> out;
    const int sizes[][2] = { { 1, 1 }, { 7, 3 }, { 16, 16 } };
    for (const auto& size : sizes) {
        std::vector<uint8_t> pixels(static_cast<std::size_t>(size[0] * size[1] * 4));
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<uint8_t>(i * 37);
        }
        const std::string path = RamFolder::instance() / "seed.png";
        zo::vekit::graphics::PngWriter::writeRgba(path, pixels.data(), size[0], size[1], size[0] * 4);
        out.push_back(RamFolder::readFile(path));
    }
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    RgbaBitmap bitmap;
    const PngDecoder::Result result = PngDecoder::decodeBytes(data, size, kMaxSide, bitmap);
    if (result != PngDecoder::Result::kDecoded) {
        check(bitmap.isEmpty(), "a refused image leaves the bitmap empty");
        return 0;
    }
    turnova_fuzz::checkDecodedStorage(bitmap, kMaxSide);
    for (std::size_t i = 0; i < bitmap.pixels.size(); i += 4) {
        const uint8_t alpha = bitmap.pixels[i + 3];
        check(bitmap.pixels[i] <= alpha && bitmap.pixels[i + 1] <= alpha && bitmap.pixels[i + 2] <= alpha,
            "colours are premultiplied");
    }
    return 0;
}
