// Scrolling the browser asks for a cover picture per visible row: one
// music-library picture (an embedded JPEG, decoded, scaled and fitted into
// its power-of-two square) must render in 15 ms or less.
#include <cstdint>
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include "core/library/manager/CoverArtPicture.h"

namespace {

using zo::kesk::CoverArt;
using zo::kesk::CoverArtPicture;

// A photo-like JPEG (smooth gradients with detail) of side x side pixels.
std::vector<uint8_t> jpegPicture(int side)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(side) * side * 3);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            uint8_t* p = rgb.data() + (static_cast<size_t>(y) * side + x) * 3;
            p[0] = static_cast<uint8_t>(x * 255 / side);
            p[1] = static_cast<uint8_t>(y * 255 / side);
            p[2] = static_cast<uint8_t>((x * y) % 251);
        }
    }
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(side);
    info.image_height = static_cast<JDIMENSION>(side);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = rgb.data() + static_cast<size_t>(info.next_scanline) * side * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// Arguments: the embedded picture's side and the screen scale.
void BM_MediaLibraryPicture(benchmark::State& state)
{
    const std::vector<uint8_t> encoded = jpegPicture(static_cast<int>(state.range(0)));
    const float scale = static_cast<float>(state.range(1));
    for (auto _ : state) {
        zo::vekit::graphics::RgbaBitmap picture;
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
    ->Args({ 600, 2 })
    ->Args({ 1000, 2 })
    ->Args({ 1400, 3 })
    ->Unit(benchmark::kMillisecond);

} // namespace
