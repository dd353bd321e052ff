// Scrolling the browser asks for a cover picture per visible row: one
// music-library picture (an embedded JPEG, decoded, scaled and fitted into
// its power-of-two square) must render in 15 ms or less.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include "core/library_manager/CoverArtPicture.h"
#include "vekit/graphics/PngWriter.h"

namespace {

using zo::kesk::CoverArt;
using zo::kesk::CoverArtPicture;

// Photo-like pixels (smooth gradients with detail), channels a pixel.
std::vector<uint8_t> photo(int side, int channels)
{
    // The size is worked out in size_t because the cast comes first: side 1400 with four channels
    // gives 7,840,000 bytes.
    std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * channels);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            uint8_t* p = pixels.data() + (static_cast<size_t>(y) * side + x) * channels;
            // Red ramps from left to right and green from top to bottom. The integer division
            // keeps both below 255: at side 600 the last column gives 599 * 255 / 600 = 254.
            p[0] = static_cast<uint8_t>(x * 255 / side);
            p[1] = static_cast<uint8_t>(y * 255 / side);
            // The remainder stays within 0 to 250, so it fits a byte. It jumps between
            // neighbouring pixels and gives the encoders detail to store: x 20, y 30 gives 600 %
            // 251 = 98.
            p[2] = static_cast<uint8_t>((x * y) % 251);
            if (channels == 4) {
                // Opaque alpha, written only for four channels; with three, p[3] would be the next
                // pixel's red, or past the end at the last pixel.
                p[3] = 255;
            }
        }
    }
    return pixels;
}

std::vector<uint8_t> pngPicture(int side)
{
    // The PNG writer works on a path, so the picture goes through a temporary file and is read
    // back into memory. If the file cannot be opened, the result is empty.
    const std::vector<uint8_t> rgba = photo(side, 4);
    const std::string path = "/tmp/turnova-cover-art-bench.png";
    zo::vekit::graphics::PngWriter::writeRgba(path, rgba.data(), side, side, static_cast<long>(side) * 4);
    std::vector<uint8_t> bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[65536];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        std::fclose(file);
    }
    std::remove(path.c_str());
    return bytes;
}

// A JPEG of the same pixels.
std::vector<uint8_t> jpegPicture(int side)
{
    std::vector<uint8_t> rgb = photo(side, 3);
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager must be in place before jpeg_create_compress, which already reports its
    // own failures through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // A null buffer and a zero size make jpeg_mem_dest allocate the output and grow it as needed;
    // freeing it is left to this function.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(side);
    info.image_height = static_cast<JDIMENSION>(side);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set before this call. The quality follows,
    // since the defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // The library advances next_scanline with each row written, which is what ends the loop.
        JSAMPROW row = rgb.data() + static_cast<size_t>(info.next_scanline) * side * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The buffer and size are final only after jpeg_finish_compress. Destroying the compressor
    // does not free the buffer, so it is copied and then freed here.
    std::vector<uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// Arguments: the embedded picture's side, the screen scale and 1 for PNG (else JPEG).
void BM_MediaLibraryPicture(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    // Encoding happens once, before the loop, and stays out of the measured time.
    const std::vector<uint8_t> encoded = state.range(2) == 1 ? pngPicture(side) : jpegPicture(side);
    const float scale = static_cast<float>(state.range(1));
    for (auto _ : state) {
        zo::vekit::graphics::RgbaBitmap picture;
        // The bitmap and the art are new in each iteration, so their allocation counts towards the
        // time just as decoding and rendering do.
        if (!CoverArtPicture::decode(encoded.data(), encoded.size(), picture, CoverArtPicture::fittedSide(scale))) {
            state.SkipWithError("the picture does not decode");
            break;
        }
        CoverArt art;
        CoverArtPicture::renderFitted(picture, scale, art);
        benchmark::DoNotOptimize(art.pixels.data());
    }
}
BENCHMARK(BM_MediaLibraryPicture)
    ->Args({ 600, 2, 0 })
    ->Args({ 1000, 2, 0 })
    ->Args({ 1400, 3, 0 })
    ->Args({ 600, 2, 1 })
    ->Args({ 1000, 3, 1 })
    ->Unit(benchmark::kMillisecond);

} // namespace
