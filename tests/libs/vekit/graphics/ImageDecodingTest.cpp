/*
 * Checks that PNG and JPEG bytes become premultiplied RGBA bitmaps, using pictures built at run
 * time with libpng and libjpeg. makePng and makeJpeg yield a valid file as a byte vector, and
 * withPngSize, withJpegSize and withChunkLength patch header fields so that a small file claims
 * more than it holds. The tests pass those bytes to a decoder and read pixels back through at(),
 * comparing them with worked values or with truthAt. For bad input they check the result, the
 * emptied bitmap, the time taken and the log lines, draining the log before a decode so that
 * earlier lines aren't counted.
 */
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/MusicalHelpers.h"
#include "vekit/graphics/JpegDecoder.h"
#include "vekit/graphics/PngDecoder.h"
#include "vekit/graphics/PngWriter.h"

using zo::vekit::graphics::JpegDecoder;
using zo::vekit::graphics::PngDecoder;
using zo::vekit::graphics::PngWriter;
using zo::vekit::graphics::RgbaBitmap;

namespace {

// Reads by stream buffer iterators, so no byte is skipped as white space. A path that can't be
// opened gives an empty vector, not an error.
std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Writes a PNG with libpng's full interface, so that any colour type, bit
// depth and interlacing can be made. rows holds raw samples as libpng takes them.
struct PngSpec {
    int width = 2;
    int height = 2;
    // Samples narrower than 8 bits are packed into bytes and 16-bit ones are stored high byte
    // first, so the length of a row depends on this together with colorType.
    int bitDepth = 8;
    int colorType = PNG_COLOR_TYPE_RGBA;
    int interlace = PNG_INTERLACE_NONE;
    std::vector<png_color> palette;
    // One alpha per palette entry, in palette order. It can't express the single transparent
    // colour of grey or RGB pictures, because makePng passes no such colour to libpng.
    std::vector<png_byte> transparency;
    // Needs height entries unless headerOnly is set, since libpng reads that many row pointers
    // whatever the size of this vector.
    std::vector<std::vector<png_byte>> rows;
    // Stops after the chunks that precede the image data, so a picture of 100000 x 100000 can be
    // declared without supplying any rows.
    bool headerOnly = false;
};

// Writes the described picture to a scratch file and returns that file's bytes. The palette and
// transparency have to be set before png_write_info, which is the call that puts those chunks into
// the file ahead of the image data.
std::vector<uint8_t> makePng(const PngSpec& spec)
{
    const testing_support::ScratchFolder scratch;
    const std::string path = scratch / "fixture.png";
    FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(spec.width), static_cast<png_uint_32>(spec.height), spec.bitDepth,
        spec.colorType, spec.interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty()) {
        png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
    }
    if (!spec.transparency.empty()) {
        png_set_tRNS(png, info, spec.transparency.data(), static_cast<int>(spec.transparency.size()), nullptr);
    }
    png_write_info(png, info);
    if (!spec.headerOnly) {
        std::vector<png_bytep> rows;
        for (const auto& row : spec.rows) {
            // libpng wants non-const row pointers, although writing only reads the samples. The
            // pointers refer into spec.rows, so no sample is copied here.
            rows.push_back(const_cast<png_bytep>(row.data()));
        }
        // Runs all the Adam7 passes itself when interlacing is set, so the rows are given once and
        // at full width in either case.
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    // Closing must come before the read: bytes still in the stdio buffer would otherwise be
    // missing from the returned file.
    std::fclose(file);
    return readFile(path);
}

// Collects 6 bits a character and emits a byte as soon as 8 are waiting. For "TW" the values 19
// and 22 make 1238 in 12 bits; shifting right by 4 gives 77, and 4 bits wait for the next
// character. Bits left over at the end are dropped.
std::vector<uint8_t> fromBase64(const std::string& text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const size_t v = alphabet.find(c);
        // Stops at the first character outside the alphabet, which includes the '=' padding as
        // well as a line break.
        if (v == std::string::npos) {
            break;
        }
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            // Bits already emitted are still in the upper part of the accumulator; the cast to one
            // byte cuts them off.
            out.push_back(static_cast<uint8_t>(bits >> count));
        }
    }
    return out;
}

// The file with the big-endian length of the chunk at offset replaced.
std::vector<uint8_t> withChunkLength(std::vector<uint8_t> bytes, size_t offset, uint32_t length)
{
    // Most significant byte first, with shifts of 24, 16, 8 and 0: 1 << 20 becomes 00 10 00 00. A
    // PNG chunk's CRC covers its type and data but not this length field. The four bytes at offset
    // must exist.
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    }
    return bytes;
}

// The CRC-32 that PNG uses, worked out bit by bit: the register starts as all ones and is inverted
// at the end. No table is needed as only a few header bytes go through it.
uint32_t pngCrc(const uint8_t* bytes, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
            // polynomial is mixed in only when the bit shifted out was 1.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// The PNG with the size in its header replaced (and the header's CRC made
// to match), its image data left as it was.
std::vector<uint8_t> withPngSize(std::vector<uint8_t> bytes, uint32_t width, uint32_t height)
{
    // The signature takes 8 bytes and the IHDR length and type 4 each, which puts the width at 16
    // and the height at 20. The input must therefore be a PNG of at least 33 bytes, up to the end
    // of the header's CRC.
    for (int i = 0; i < 4; ++i) {
        bytes[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
        bytes[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    // Must follow the size change. The sum runs over the 4 type bytes at 12 and the 13 data bytes,
    // 17 in all, and so ends at 29, where the CRC is stored. With a stale CRC the file could be
    // refused for that reason instead of for its size.
    const uint32_t crc = pngCrc(bytes.data() + 12, 17);
    for (int i = 0; i < 4; ++i) {
        bytes[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    }
    return bytes;
}

// The process's peak resident size in bytes since the last reset (Linux
// keeps it as VmHWM; writing 5 to clear_refs sets it back to the current).
size_t peakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // The text after the 6 characters of the label looks like "   1234 kB": stoul skips
            // the leading blanks and stops at the unit. The kernel counts in units of 1024 bytes.
            return std::stoul(line.substr(6)) * 1024;
        }
    }
    // Reached when the status file or the line is absent, so 0 means unknown and not a small
    // process.
    return 0;
}

// Returns false when the file can't be opened or the write is refused, which tells the caller that
// a peak read afterwards still includes earlier memory use.
bool resetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // The stream buffers the digit, so without the flush a refused write would show only on
    // closing, after the result had been returned.
    clear.flush();
    return bool(clear);
}

// A JPEG of width x height made here: RGB (or CMYK), baseline or progressive.
std::vector<uint8_t> makeJpeg(int width, int height, bool progressive = false, bool cmyk = false)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager has to be in place before jpeg_create_compress, which already reports its
    // problems through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself and enlarges it as needed. The
    // pointer and size are final only after jpeg_finish_compress.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = cmyk ? 4 : 3;
    info.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // Derives the defaults from in_color_space, so that field is set before it. Quality and
    // progression come after it, as it would overwrite them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    if (progressive) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    // A single row serves for the whole height, giving a flat picture whose pixels can be
    // predicted despite lossy coding. In CMYK the fourth sample stays 0.
    std::vector<unsigned char> row(static_cast<size_t>(width) * info.input_components);
    for (int x = 0; x < width; ++x) {
        row[x * info.input_components] = 250;
        row[x * info.input_components + 1] = 120;
        row[x * info.input_components + 2] = 10;
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    // The copy above was made first, since libjpeg leaves a buffer it allocated for the caller to
    // free.
    free(buffer);
    return bytes;
}

// The JPEG with the size in its frame header (SOFn) replaced.
std::vector<uint8_t> withJpegSize(std::vector<uint8_t> bytes, int width, int height)
{
    // Starts after the two-byte start marker and takes the first baseline (C0) or progressive (C2)
    // frame header. After the marker come a 2-byte length and 1 byte of precision, so the height
    // is at i + 5 and the width at i + 7, height first. A side of 20000 is 0x4E20 and is stored as
    // 4E 20. Without such a marker the bytes come back unchanged.
    for (size_t i = 2; i + 9 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
            bytes[i + 5] = static_cast<uint8_t>(height >> 8);
            bytes[i + 6] = static_cast<uint8_t>(height);
            bytes[i + 7] = static_cast<uint8_t>(width >> 8);
            bytes[i + 8] = static_cast<uint8_t>(width);
            break;
        }
    }
    return bytes;
}

// Steps by the storage width, not the content width: a 9-pixel-wide picture stored 16 wide has its
// pixel (8, 8) at byte (8 * 16 + 8) * 4 = 544. The coordinates aren't checked, and the pointer
// holds only while the bitmap keeps its pixel storage.
const uint8_t* at(const RgbaBitmap& bitmap, int x, int y)
{
    return &bitmap.pixels[(static_cast<size_t>(y) * bitmap.width + x) * 4];
}

} // namespace

// Gives differently stored pictures the same kind of check at pixel (1, 0). The colour 200, 100,
// 50 at alpha 128 becomes 100, 50, 25, as 200 * 128 / 255 is 100.4.
TEST(PngDecoder, DecodesEveryLayoutIntoPremultipliedPowerOfTwoRgba)
{
    struct Case {
        const char* what;
        PngSpec spec;
        uint8_t expected[4]; // pixel (1, 0) after premultiplication
    };
    PngSpec rgba;
    rgba.width = 3;
    rgba.rows = { { 0, 0, 0, 255, 200, 100, 50, 128, 0, 0, 0, 0 }, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } };
    PngSpec deep = rgba;
    deep.bitDepth = 16;
    deep.rows = { { 0, 0, 0, 0, 0, 0, 255, 255, 200, 0, 100, 0, 50, 0, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
        std::vector<png_byte>(24, 0) };
    PngSpec palette;
    palette.colorType = PNG_COLOR_TYPE_PALETTE;
    // Entry 1 carries the test colour and, through the transparency list, alpha 128. The first row
    // holds the indices 0 and 1, so pixel (1, 0) uses it.
    palette.palette = { { 0, 0, 0 }, { 200, 100, 50 } };
    palette.transparency = { 255, 128 };
    palette.rows = { { 0, 1 }, { 0, 0 } };
    PngSpec greyAlpha;
    greyAlpha.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    greyAlpha.rows = { { 0, 255, 200, 128 }, { 0, 0, 0, 0 } };
    PngSpec interlaced;
    // Nine pixels a side isn't a power of two, so this case also has storage beyond its content in
    // both directions.
    interlaced.width = 9;
    interlaced.height = 9;
    interlaced.colorType = PNG_COLOR_TYPE_RGB;
    interlaced.interlace = PNG_INTERLACE_ADAM7;
    for (int y = 0; y < 9; ++y) {
        std::vector<png_byte> row;
        for (int x = 0; x < 9; ++x) {
            // Red follows x and green follows y, so a row or column put in the wrong place changes
            // the value found there.
            row.insert(row.end(), { static_cast<png_byte>(x * 20), static_cast<png_byte>(y * 20), 7 });
        }
        interlaced.rows.push_back(row);
    }
    const Case cases[] = {
        { "8-bit RGBA", rgba, { 100, 50, 25, 128 } },
        { "palette with tRNS", palette, { 100, 50, 25, 128 } },
        { "grey with alpha", greyAlpha, { 100, 100, 100, 128 } },
        { "interlaced RGB", interlaced, { 20, 0, 7, 255 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = makePng(c.spec);
        RgbaBitmap bitmap;
        ASSERT_EQ(PngDecoder::decodeBytes(bytes.data(), bytes.size(), 4096, bitmap), PngDecoder::Result::kDecoded);
        EXPECT_EQ(bitmap.contentWidth, c.spec.width);
        EXPECT_EQ(bitmap.contentHeight, c.spec.height);
        EXPECT_EQ(bitmap.width, zo::vekit::nextPowerOfTwo(c.spec.width));
        EXPECT_EQ(bitmap.height, zo::vekit::nextPowerOfTwo(c.spec.height));
        const uint8_t* p = at(bitmap, 1, 0);
        for (int k = 0; k < 4; ++k) {
            // A difference of 1 is allowed because rounding may go either way; the exact
            // comparison is made in EveryLayoutGivesTheTrueColoursPremultiplied.
            EXPECT_NEAR(p[k], c.expected[k], 1) << "channel " << k;
        }
        // Outside the image the storage stays transparent.
        if (bitmap.width > c.spec.width) {
            EXPECT_EQ(at(bitmap, bitmap.width - 1, 0)[3], 0);
        }
    }
    // The interlaced picture is put together row by row: (8, 8) as written.
    const std::vector<uint8_t> bytes = makePng(interlaced);
    RgbaBitmap bitmap;
    PngDecoder::decodeBytes(bytes.data(), bytes.size(), 4096, bitmap);
    EXPECT_EQ(at(bitmap, 8, 8)[0], 160);
    EXPECT_EQ(at(bitmap, 8, 8)[1], 160);
}

// The true colour of pixel (x, y) of the generated pictures, before
// premultiplication; formats without alpha or colour drop what they lack.
struct Truth {
    uint8_t r, g, b, a;
};

// Both the fixture (pictureOf) and the check use this formula, so they can't drift apart. For x
// and y from 0 to 8 the grey runs from 88 to 200, the alpha from 31 to 255 and the colours up to
// 224, so no cast wraps. A larger picture would need other factors: at x = 11 the alpha would
// already fall below 0.
Truth truthAt(int x, int y, int colorType)
{
    const auto grey = static_cast<uint8_t>(0x80 + x * 9 - y * 5);
    const auto alpha = static_cast<uint8_t>(255 - x * 25 - y * 3);
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
        return { grey, grey, grey, 255 };
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return { grey, grey, grey, alpha };
    case PNG_COLOR_TYPE_RGB:
        return { static_cast<uint8_t>(x * 28), static_cast<uint8_t>(y * 28), 0x80, 255 };
    default:
        return { static_cast<uint8_t>(x * 28), static_cast<uint8_t>(y * 28), 0x80, alpha };
    }
}

// A 9 x 9 picture (every Adam7 pass holds pixels) of the truth above in the
// given layout; 16-bit samples are the 8-bit ones times 257, which any
// faithful decoder turns back into the 8-bit value.
PngSpec pictureOf(int colorType, int bitDepth, int interlace)
{
    PngSpec spec;
    spec.width = 9;
    spec.height = 9;
    spec.colorType = colorType;
    spec.bitDepth = bitDepth;
    spec.interlace = interlace;
    for (int y = 0; y < 9; ++y) {
        std::vector<png_byte> row;
        for (int x = 0; x < 9; ++x) {
            const Truth t = truthAt(x, y, colorType);
            std::vector<uint8_t> samples;
            switch (colorType) {
            case PNG_COLOR_TYPE_GRAY:
                samples = { t.r };
                break;
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                samples = { t.r, t.a };
                break;
            case PNG_COLOR_TYPE_RGB:
                samples = { t.r, t.g, t.b };
                break;
            default:
                samples = { t.r, t.g, t.b, t.a };
            }
            for (uint8_t v : samples) {
                row.push_back(v);
                // The byte written twice is the sample times 257: 0x80 becomes 0x8080. Only depths
                // 8 and 16 are handled, as nothing here packs smaller samples.
                if (bitDepth == 16) {
                    row.push_back(v);
                }
            }
        }
        spec.rows.push_back(row);
    }
    return spec;
}

// Every layout decodes to the same premultiplied pixels as the picture's
// true colours (what `convert file.png rgba:-` gives, premultiplied).
TEST(PngDecoder, EveryLayoutGivesTheTrueColoursPremultiplied)
{
    struct Case {
        int colorType;
        int bitDepth;
        int interlace;
    };
    // Four colour types, two depths and two interlace modes give 16 cases.
    std::vector<Case> cases;
    for (int colorType : { PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGBA }) {
        for (int bitDepth : { 8, 16 }) {
            for (int interlace : { PNG_INTERLACE_NONE, PNG_INTERLACE_ADAM7 }) {
                cases.push_back({ colorType, bitDepth, interlace });
            }
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE("colour type " + std::to_string(c.colorType) + ", " + std::to_string(c.bitDepth) + " bits"
            + (c.interlace ? ", interlaced" : ""));
        const std::vector<uint8_t> bytes = makePng(pictureOf(c.colorType, c.bitDepth, c.interlace));
        RgbaBitmap bitmap;
        ASSERT_EQ(PngDecoder::decodeBytes(bytes.data(), bytes.size(), 4096, bitmap), PngDecoder::Result::kDecoded);
        ASSERT_EQ(bitmap.contentWidth, 9);
        ASSERT_EQ(bitmap.contentHeight, 9);
        // Mismatches are counted so that a broken layout fails once and not up to 9 * 9 * 4 = 324
        // times.
        int wrong = 0;
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 9; ++x) {
                const Truth t = truthAt(x, y, c.colorType);
                const uint8_t* p = at(bitmap, x, y);
                // Adding 127 before dividing rounds to the nearest value: 28 at alpha 230 is 6440,
                // plus 127 is 6567, and divided by 255 gives 25. The decoder has to round the same
                // way, because no difference is tolerated below.
                const int expected[4]
                    = { (t.r * t.a + 127) / 255, (t.g * t.a + 127) / 255, (t.b * t.a + 127) / 255, t.a };
                for (int k = 0; k < 4; ++k) {
                    if (std::abs(p[k] - expected[k]) > 0) {
                        ++wrong;
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }

    // Untagged 16-bit grey 0x8080 is the 8-bit grey 128, not a linear value.
    PngSpec mid;
    mid.width = 1;
    mid.height = 1;
    mid.colorType = PNG_COLOR_TYPE_GRAY;
    mid.bitDepth = 16;
    mid.rows = { { 0x80, 0x80 } };
    const std::vector<uint8_t> bytes = makePng(mid);
    RgbaBitmap bitmap;
    ASSERT_EQ(PngDecoder::decodeBytes(bytes.data(), bytes.size(), 4096, bitmap), PngDecoder::Result::kDecoded);
    EXPECT_EQ(at(bitmap, 0, 0)[0], 128);

    // Grey below 8 bits with a transparent grey level (tRNS).
    PngSpec low;
    low.width = 4;
    low.height = 1;
    low.colorType = PNG_COLOR_TYPE_GRAY;
    low.bitDepth = 4;
    low.rows = { { 0x0F, 0x85 } }; // levels 0, 15, 8, 5 of 15
    const std::vector<uint8_t> lowBytes = makePng(low);
    ASSERT_EQ(PngDecoder::decodeBytes(lowBytes.data(), lowBytes.size(), 4096, bitmap), PngDecoder::Result::kDecoded);
    EXPECT_EQ(at(bitmap, 1, 0)[0], 255);
    // The 16 levels of a 4-bit sample spread over 0 to 255 in steps of 255 / 15 = 17, so level 8
    // must come out as 136. A plain shift by 4 would give 128.
    EXPECT_EQ(at(bitmap, 2, 0)[0], 8 * 17);
    EXPECT_EQ(at(bitmap, 3, 0)[0], 5 * 17);
}

// Separates input that isn't a PNG at all (kNotPng, no log line) from a PNG that can't be used
// (kFailed, one line). A file that lacks only its end chunk still counts as decoded.
TEST(PngDecoder, BadInputGivesAnEmptyImage)
{
    PngSpec good;
    good.width = 64;
    good.height = 64;
    good.colorType = PNG_COLOR_TYPE_RGB;
    good.rows.assign(64, std::vector<png_byte>(64 * 3, 99));
    const std::vector<uint8_t> whole = makePng(good);
    PngSpec huge;
    huge.width = 100000;
    huge.height = 100000;
    huge.headerOnly = true;
    const std::vector<uint8_t> hugeBytes = makePng(huge);
    PngSpec wide;
    wide.width = 5000;
    wide.height = 1;
    wide.headerOnly = true;
    const std::vector<uint8_t> wideBytes = makePng(wide);

    // The offsets follow from the PNG layout: signature and IHDR fill the first 33 bytes, so the
    // chunk at 33 is the one after the header, and the end chunk is the last 12 bytes, with no
    // data of its own.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        PngDecoder::Result expected;
    } cases[] = {
        { "truncated", std::vector<uint8_t>(whole.begin(), whole.begin() + 70), PngDecoder::Result::kFailed },
        { "signature only", std::vector<uint8_t>(whole.begin(), whole.begin() + 8), PngDecoder::Result::kFailed },
        { "wrong magic", { 'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0 }, PngDecoder::Result::kNotPng },
        { "empty", {}, PngDecoder::Result::kNotPng },
        { "huge declared size", hugeBytes, PngDecoder::Result::kFailed },
        { "wider than the texture limit", wideBytes, PngDecoder::Result::kFailed },
        // 41 bytes whose text chunk declares 2 GiB: refused from its header,
        // never allocated.
        { "chunk longer than the file", fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVf///8HRFWHQ="),
            PngDecoder::Result::kFailed },
        { "chunk length past the file end", withChunkLength(whole, 33, 1u << 20), PngDecoder::Result::kFailed },
        { "end chunk missing", std::vector<uint8_t>(whole.begin(), whole.end() - 12), PngDecoder::Result::kDecoded },
    };
    testing_support::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RgbaBitmap bitmap;
        // The bitmap starts out holding a picture, so finding it empty later proves that a failed
        // decode clears it and doesn't merely leave it alone.
        bitmap.allocate(2, 2);
        log.take();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(PngDecoder::decodeBytes(c.bytes.data(), c.bytes.size(), 4096, bitmap), c.expected);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
        EXPECT_EQ(bitmap.isEmpty(), c.expected != PngDecoder::Result::kDecoded);
        // Failures get one line; "not a PNG" is the caller's to report.
        EXPECT_EQ(log.count("PNG: "), c.expected == PngDecoder::Result::kFailed ? 1 : 0);
    }
    RgbaBitmap bitmap;
    // A file that can't be opened is a failure, not a "not a PNG" result.
    EXPECT_EQ(PngDecoder::decodeFile("/nonexistent/file.png", 4096, bitmap), PngDecoder::Result::kFailed);
}

// Pictures whose header claims far more than their data holds are refused
// from the header: no pixel storage, no decoding time, one line.
TEST(PngDecoder, ImpossibleSizesAreRefusedBeforeDecoding)
{
    PngSpec one;
    one.width = 1;
    one.height = 1;
    one.colorType = PNG_COLOR_TYPE_GRAY;
    one.rows.assign(1, std::vector<png_byte>(1, 7));
    // One grey pixel makes the smallest useful file; the cases below then replace only the size in
    // its header.
    const std::vector<uint8_t> tiny = makePng(one);
    ASSERT_LT(tiny.size(), 80u);
    // Each size meets a different limit. 16384 x 2048 is 33554432 pixels, over the maximum of
    // 16777216, though both sides are allowed. 4096 x 4096 is exactly 16777216, so it passes that
    // test and is refused for having too little data. A null line marks the case that is small
    // enough to be attempted.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int maxSide;
        const char* line;
    } cases[] = {
        { "16384 a side, the largest side allowed", withPngSize(tiny, 16384, 16384), 16384, "larger than" },
        { "16384 x 2048", withPngSize(tiny, 16384, 2048), 16384, "larger than 16777216 pixels" },
        { "4096 a side from a few bytes", withPngSize(tiny, 4096, 4096), 4096, "cannot fit in its" },
        { "1024 x 1 from a few bytes", withPngSize(tiny, 1024, 1), 4096, nullptr },
    };
    testing_support::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.take();
        RgbaBitmap bitmap;
        // Resetting the peak just before the decode keeps memory used by earlier tests out of the
        // figure. Where the reset isn't permitted the memory check is skipped.
        const bool measured = resetPeakResident();
        const size_t before = peakResidentBytes();
        const auto start = std::chrono::steady_clock::now();
        const PngDecoder::Result result = PngDecoder::decodeBytes(c.bytes.data(), c.bytes.size(), c.maxSide, bitmap);
        const auto took = std::chrono::steady_clock::now() - start;
        const size_t peak = peakResidentBytes();
        const std::vector<std::string> lines = log.take();
        if (c.line == nullptr) {
            // Small enough to try: libpng finds the data short itself.
            EXPECT_EQ(result, PngDecoder::Result::kFailed);
            continue;
        }
        EXPECT_EQ(result, PngDecoder::Result::kFailed);
        EXPECT_TRUE(bitmap.isEmpty());
        // Refused from the header: far below the seconds a 16384-pixel side
        // takes to allocate and fill, with room for a loaded machine.
        EXPECT_LT(took, std::chrono::milliseconds(500));
        if (measured) {
            // Storage for 4096 x 4096 RGBA alone would be 64 MiB, so the 10 MiB allowance
            // separates refusal from allocation with room for small buffers.
            EXPECT_LT(peak - before, size_t(10) << 20);
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
    }
}

TEST(PngWriter, BottomUpRowsAreWrittenTopFirst)
{
    // Two rows as glReadPixels gives them: the bottom row (blue) first.
    const uint8_t rows[2 * 4] = { 0, 0, 255, 255, 255, 0, 0, 255 };
    const testing_support::ScratchFolder scratch;
    const std::string path = scratch / "flip.png";
    // One pixel wide and two high with 4 bytes a row; the last argument says that the first row
    // given is the bottom one. Reading the file back shows the order actually stored.
    ASSERT_TRUE(PngWriter::writeRgba(path, rows, 1, 2, 4, true));
    RgbaBitmap bitmap;
    ASSERT_EQ(PngDecoder::decodeFile(path, 4096, bitmap), PngDecoder::Result::kDecoded);
    EXPECT_EQ(at(bitmap, 0, 0)[0], 255); // red on top
    EXPECT_EQ(at(bitmap, 0, 1)[2], 255);
    std::filesystem::remove(path);
    // A folder that doesn't exist and null pixels are both reported by the return value.
    EXPECT_FALSE(PngWriter::writeRgba("/nonexistent/folder/x.png", rows, 1, 2, 4));
    EXPECT_FALSE(PngWriter::writeRgba(path, nullptr, 1, 2, 4));
}

// The 10 x 6 picture is stored as 16 x 8, so x = 12 lies outside the content and must be
// transparent, while the picture itself gets alpha 255. Colours may differ by 4 because JPEG is
// lossy.
TEST(JpegDecoder, DecodesOpaqueRgbaAndRefusesGarbage)
{
    // A 10 x 6 orange JPEG made here.
    const std::vector<uint8_t> bytes = makeJpeg(10, 6);

    RgbaBitmap bitmap;
    ASSERT_TRUE(JpegDecoder::decodeBytes(bytes.data(), bytes.size(), 4096, bitmap));
    EXPECT_EQ(bitmap.width, 16);
    EXPECT_EQ(bitmap.height, 8);
    EXPECT_EQ(bitmap.contentWidth, 10);
    EXPECT_NEAR(at(bitmap, 5, 3)[0], 250, 4);
    EXPECT_NEAR(at(bitmap, 5, 3)[1], 120, 4);
    EXPECT_EQ(at(bitmap, 5, 3)[3], 255);
    EXPECT_EQ(at(bitmap, 12, 3)[3], 0);

    EXPECT_FALSE(JpegDecoder::decodeBytes(bytes.data(), bytes.size(), 8, bitmap)) << "larger than the limit";
    // Begins with a genuine JPEG start marker, so a check of the first two bytes alone wouldn't
    // reject it.
    const std::vector<uint8_t> garbage = { 0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3, 4, 5 };
    EXPECT_FALSE(JpegDecoder::decodeBytes(garbage.data(), garbage.size(), 4096, bitmap));
    EXPECT_TRUE(bitmap.isEmpty());
    EXPECT_FALSE(JpegDecoder::decodeBytes(nullptr, 0, 4096, bitmap));
}

TEST(JpegDecoder, DecodesScaledDownAsFarAsTheMinimumSideAllows)
{
    const std::vector<uint8_t> bytes = makeJpeg(512, 300);
    // The picture is halved up to three times while its larger side stays at or above the minimum.
    // For 100, a quarter gives 128 x 75 and an eighth would give 64, which is too small. For 1, an
    // eighth gives 64 x 38, as 37.5 is rounded up. A minimum of 0, or one above the picture's
    // size, leaves it unscaled.
    const struct {
        int minimumSide;
        int width, height;
    } cases[] = { { 0, 512, 300 }, { 600, 512, 300 }, { 256, 256, 150 }, { 100, 128, 75 }, { 1, 64, 38 } };
    for (const auto& c : cases) {
        RgbaBitmap bitmap;
        ASSERT_TRUE(JpegDecoder::decodeBytes(bytes.data(), bytes.size(), 4096, bitmap, c.minimumSide));
        EXPECT_EQ(bitmap.contentWidth, c.width) << c.minimumSide;
        EXPECT_EQ(bitmap.contentHeight, c.height) << c.minimumSide;
        EXPECT_EQ(bitmap.width, zo::vekit::nextPowerOfTwo(c.width));
        // The last pixel of the content is read, so a decode that stopped short of the final row
        // or column would show.
        EXPECT_NEAR(at(bitmap, c.width - 1, c.height - 1)[0], 250, 4);
    }
    RgbaBitmap bitmap;
    // An eighth would be 64 wide and fit the limit of 256, yet the call must fail because the
    // stored picture is 512 wide.
    EXPECT_FALSE(JpegDecoder::decodeBytes(bytes.data(), bytes.size(), 256, bitmap, 64))
        << "the limit holds for the unscaled picture";
}

TEST(JpegDecoder, BadInputIsRefusedBeforeAllocatingWithOneLine)
{
    // These three valid files are the raw material: the cases cut them short or replace the size
    // in their frame header.
    const std::vector<uint8_t> small = makeJpeg(16, 16);
    const std::vector<uint8_t> progressive = makeJpeg(16, 16, true);
    const std::vector<uint8_t> large = makeJpeg(512, 512);
    ASSERT_GT(large.size(), 3000u) << "the cut must fall into the scan data";
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool decodes;
    } cases[] = {
        { "baseline", small, true },
        { "progressive", progressive, true },
        { "0 bytes", {}, false },
        { "wrong magic", { 'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0 }, false },
        { "truncated", std::vector<uint8_t>(small.begin(), small.begin() + 100), false },
        // libjpeg would fill the missing rows with grey.
        { "cut in the scan data", std::vector<uint8_t>(large.begin(), large.end() - 1000), false },
        // A few kilobytes declaring 20000 x 20000 (and 60000 x 60000): refused
        // from the header, before the coefficient buffers exist.
        { "progressive 20000 a side", withJpegSize(progressive, 20000, 20000), false },
        { "progressive 60000 a side", withJpegSize(progressive, 60000, 60000), false },
        { "baseline 60000 a side", withJpegSize(small, 60000, 60000), false },

    };
    testing_support::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.take();
        RgbaBitmap bitmap;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(JpegDecoder::decodeBytes(c.bytes.data(), c.bytes.size(), 4096, bitmap), c.decodes);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
        EXPECT_EQ(bitmap.isEmpty(), !c.decodes);
        // A refused picture leaves exactly one line and a decoded one leaves none, so a partly
        // damaged file can't pass with a mere warning.
        EXPECT_EQ(log.count("JPEG: "), c.decodes ? 0 : 1);
    }
    // The data of 16 x 16 under a header of 4096 x 4096: the end of the image
    // comes before the scan is complete, where libjpeg would paint grey. The
    // size is allowed, so the pixels are allocated (slow under sanitizers).
    for (const bool isProgressive : { false, true }) {
        SCOPED_TRACE(isProgressive ? "progressive 4096 a side" : "baseline 4096 a side");
        log.take();
        const std::vector<uint8_t> bytes = withJpegSize(isProgressive ? progressive : small, 4096, 4096);
        RgbaBitmap bitmap;
        EXPECT_FALSE(JpegDecoder::decodeBytes(bytes.data(), bytes.size(), 4096, bitmap));
        EXPECT_TRUE(bitmap.isEmpty());
        const std::vector<std::string> lines = log.take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("JPEG: decoding failed: "), std::string::npos) << lines[0];
    }
    // CMYK either decodes to colour or is refused with its line: never a crash.
    log.take();
    const std::vector<uint8_t> cmyk = makeJpeg(8, 8, false, true);
    RgbaBitmap bitmap;
    const bool decoded = JpegDecoder::decodeBytes(cmyk.data(), cmyk.size(), 4096, bitmap);
    // Either outcome is accepted, but the log has to agree with it: no line after success, one
    // after refusal.
    EXPECT_EQ(log.count("JPEG: "), decoded ? 0 : 1);
}
