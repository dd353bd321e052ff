// Downloaded and embedded cover pictures, as the cover-art loader renders
// them: whatever the bytes declare, a picture lands in a power-of-two square
// no larger than the drawing cap, its buffer side is the next power of two
// of its side, and its colours stay premultiplied.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/library_manager/CoverArtPicture.h"
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"
#include "fuzz/support/RamFolder.h"
#include "vekit/graphics/PngWriter.h"

using turnova_fuzz::check;
using turnova_fuzz::RamFolder;
using zo::kesk::CoverArt;
using zo::kesk::CoverArtPicture;

namespace {

void checkSquare(const CoverArt& art)
{
    const int side = art.bufferSide();
    check(art.side > 0 && side >= art.side && side < 2 * art.side + 1, "the buffer side is the next power of two");
    check(side <= CoverArtPicture::kMaxDrawnSide, "no buffer past the drawing cap");
    check(art.pixels.size() == static_cast<std::size_t>(side) * side * 4, "the buffer is the RGBA square");
    for (std::size_t i = 0; i < art.pixels.size(); i += 4) {
        const uint8_t alpha = art.pixels[i + 3];
        check(art.pixels[i] <= alpha && art.pixels[i + 1] <= alpha && art.pixels[i + 2] <= alpha,
            "colours are premultiplied");
    }
}

} // namespace

std::vector<std::string> turnova_fuzz::seeds()
{
    std::vector<std::string> out;
    const int sizes[][2] = { { 1, 1 }, { 9, 3 }, { 5, 17 }, { 40, 40 } };
    for (const auto& size : sizes) {
        std::vector<uint8_t> pixels(static_cast<std::size_t>(size[0] * size[1] * 4));
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<uint8_t>(i * 53);
        }
        const std::string path = RamFolder::instance() / "seed.png";
        zo::vekit::graphics::PngWriter::writeRgba(path, pixels.data(), size[0], size[1], size[0] * 4);
        out.push_back(RamFolder::readFile(path));
    }
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    zo::vekit::graphics::RgbaBitmap picture;
    if (!CoverArtPicture::decode(data, size, picture)) {
        check(picture.isEmpty(), "a refused picture leaves nothing");
        return 0;
    }
    CoverArt downloaded;
    CoverArtPicture::renderAtNaturalSize(picture, downloaded);
    checkSquare(downloaded);
    // The last byte picks a screen scale of 1 to 4.
    CoverArt fitted;
    CoverArtPicture::renderFitted(picture, 1.0f + static_cast<float>(data[size - 1] % 4), fitted);
    checkSquare(fitted);
    return 0;
}
