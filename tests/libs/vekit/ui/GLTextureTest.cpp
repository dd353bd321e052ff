/*
 * Follows images from raw pixels or files to what the screen and the log show. The first tests
 * hand RGBA bytes straight to a texture, then check its storage and coordinates, read the drawn
 * frame back, or look for the logged failure. The cache tests write small image files into a
 * scratch folder, ask a cache for them by name, and tell from size, scale, entry count and log
 * lines which file was taken and what was remembered. Their fixture gives each test its own
 * folder, log and cache.
 */
#include "GLTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

#include <jpeglib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "vekit/graphics/PngWriter.h"
#include "vekit/ui/GLCallCounter.h"
#include "vekit/ui/GLTexture.h"
#include "vekit/ui/TextureCache.h"

using namespace zo::vekit;
using testing_support::GLTest;
using testing_support::ScratchFolder;

namespace {

// Writes a width x height PNG of one opaque colour.
void writePng(const std::string& path, int width, int height, uint8_t r = 255, uint8_t g = 255, uint8_t b = 255)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
        pixels[i + 3] = 255;
    }
    // A fatal assertion returns from this helper only, so a test carries on after a failed write,
    // though it is marked as failed. Rows are packed, hence the stride of width * 4 bytes.
    ASSERT_TRUE(zo::vekit::graphics::PngWriter::writeRgba(path, pixels.data(), width, height, width * 4L));
}

// Writes a width x height baseline JPEG of one colour.
void writeJpeg(const std::string& path, int width, int height)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on a fatal error, so no return codes are
    // checked below.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer and size 0, libjpeg allocates the output itself and grows it as needed;
    // the memory then belongs to the caller.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so it is set first.
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    // One row of grey, every channel 200, serves for all scanlines.
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3, 200);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // buffer and size are final only after jpeg_finish_compress. The temporary stream closes at
    // the end of the statement, so the file is complete when the helper returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(buffer), static_cast<long>(size));
    // jpeg_destroy_compress does not release the memory destination's buffer.
    free(buffer);
}

// The corner storage that GLTexture::draw takes from its caller. It starts dirty, and a test that
// draws again with another rotation marks it dirty first.
struct CornerEntry {
    bool dirty = true;
    float matrix[GLCornerCache::kFloats] = {};
};

} // namespace

// Storage is each side rounded up to a power of two, and maxS and maxT are the share of it the
// content fills: 100 x 30 is stored as 128 x 32, giving 100 / 128 = 0.78125 and 30 / 32 = 0.9375.
TEST_F(GLTest, UploadSizesStorageAndTextureCoordinates)
{
    struct Case {
        int width, height;
        int storageWidth, storageHeight;
        float maxS, maxT;
    } cases[] = {
        { 100, 30, 128, 32, 0.78125f, 0.9375f },
        { 64, 64, 64, 64, 1, 1 },
        { 1, 1, 1, 1, 1, 1 },
        { 3, 64, 4, 64, 0.75f, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // The pixels have the storage's size while upload is told the content's: for 100 x 30 that
        // is 128 * 32 * 4 = 16384 bytes, not 12000.
        std::vector<uint8_t> pixels(static_cast<size_t>(c.storageWidth) * c.storageHeight * 4, 255);
        GLTexture texture;
        texture.upload(pixels.data(), c.width, c.height);
        EXPECT_TRUE(texture.isValid());
        EXPECT_EQ(texture.width(), c.storageWidth);
        EXPECT_EQ(texture.height(), c.storageHeight);
        EXPECT_FLOAT_EQ(texture.maxS(), c.maxS);
        EXPECT_FLOAT_EQ(texture.maxT(), c.maxT);
        // Four (s, t) pairs: the two corners at maxT come first, then the two at t = 0, left
        // before right in both.
        const float expected[8] = { 0, c.maxT, c.maxS, c.maxT, 0, 0, c.maxS, 0 };
        for (int i = 0; i < 8; ++i) {
            EXPECT_FLOAT_EQ(texture.texCoords()[i], expected[i]) << "coordinate " << i;
        }
    }
}

TEST_F(GLTest, ClippedDrawSamplesOnlyTheVisiblePartOfTheImage)
{
    // Left half red, right half blue, 64 x 64 pixels drawn over the whole screen.
    std::vector<uint8_t> pixels(64 * 64 * 4);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * 64 + x) * 4];
            p[0] = x < 32 ? 255 : 0;
            p[2] = x < 32 ? 0 : 255;
            p[3] = 255;
        }
    }
    GLTexture texture;
    texture.upload(pixels.data(), 64, 64);
    CornerEntry entry;
    // The clip keeps x from 0 to 32, the red half. Were the whole image squeezed into the clipped
    // quad instead, x = 30 would show a texel near column 60, which is blue.
    texture.draw(UIPoint(32, 32), Size<float>(64, 64), UIRect(0, 0, 32, 64), false, entry, 1, 0, 0, 0, 0, 0, 0);
    auto frame = readScreen();
    EXPECT_RGBA_NEAR(pixel(frame, 2, 10), 255, 0, 0, 255, 0);
    EXPECT_RGBA_NEAR(pixel(frame, 30, 10), 255, 0, 0, 255, 0);
    EXPECT_RGBA_NEAR(pixel(frame, 40, 10), 0, 0, 0, 0, 0);

    // Fully outside the clip: nothing, not even a GL call.
    const uint64_t before = GLCallCounter::calls;
    texture.draw(UIPoint(32, 32), Size<float>(64, 64), UIRect(100, 0, 32, 64), false, entry, 1, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(GLCallCounter::calls, before);

    // A rotated draw is never clipped: a full turn covers the right half too.
    m_screen.clear();
    entry.dirty = true;
    // A full turn puts the image back where it was, yet the rotation is not zero. So x = 50,
    // beyond the clip's edge at 32, must show blue.
    texture.draw(UIPoint(32, 32), Size<float>(64, 64), UIRect(0, 0, 32, 64), false, entry, 1,
        static_cast<float>(2 * M_PI), 0, 0, 0, 0, 0);
    frame = readScreen();
    EXPECT_RGBA_NEAR(pixel(frame, 50, 10), 0, 0, 255, 255, 0);
}

TEST_F(GLTest, ImageTopRowShowsAtTheTop)
{
    std::vector<uint8_t> pixels(4 * 4 * 4, 0);
    for (int x = 0; x < 4; ++x) {
        pixels[static_cast<size_t>(x) * 4] = 255; // first row red
        pixels[static_cast<size_t>(x) * 4 + 3] = 255;
    }
    GLTexture texture;
    texture.upload(pixels.data(), 4, 4);
    CornerEntry entry;
    // Four texel rows over 64 points make each 16 high: y = 2 lies in the red first row, y = 60 in
    // the transparent last one.
    texture.draw(UIPoint(32, 32), Size<float>(64, 64), UIRect(0, 0, 64, 64), false, entry, 1, 0, 0, 0, 0, 0, 0);
    const auto frame = readScreen();
    EXPECT_EQ(pixel(frame, 30, 2).r, 255);
    EXPECT_EQ(pixel(frame, 30, 60).r, 0);
}

// A texture wider than GL allows is not made: the draw skips it and the
// failure has its line, instead of a label that is silently blank.
TEST_F(GLTest, TextureThatCannotBeMadeIsLogged)
{
    testing_support::LogCapture log;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    ASSERT_GT(maxSize, 0);
    // A single row exceeds the limit in width alone and keeps the buffer small: with a limit of
    // 16384 it takes 32768 * 4 = 131072 bytes.
    const std::vector<uint8_t> row(static_cast<size_t>(maxSize) * 2 * 4, 255);
    GLTexture texture;
    texture.upload(row.data(), maxSize * 2, 1);
    EXPECT_FALSE(texture.isValid());
    EXPECT_EQ(log.count("GLTexture: a texture of " + std::to_string(maxSize * 2) + " x 1 pixels could not be made"), 1);
}

class TextureCacheTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // Drops what the GL set-up logged, so a test counts only its own lines.
        m_log.take();
    }
    std::string name(const std::string& file) const { return m_folder / file; }
    ScratchFolder m_folder;
    testing_support::LogCapture m_log;
    TextureCache m_cache;
};

// The table fixes the fallbacks: scale 3 goes from @3x to @2x to the plain file, scale 1 prefers
// the plain file but accepts @2x, and scale 2 does not fall back to @3x.
TEST_F(TextureCacheTest, VariantsAreChosenByScreenScale)
{
    // Each variant has its own width, so the file that loaded is visible.
    struct Case {
        float scale;
        bool has3x, has2x, hasPlain;
        int expectedWidth; // 0: nothing loads
        float expectedScale;
    } cases[] = {
        { 3, true, true, true, 30, 3 },
        { 3, false, true, true, 20, 2 },
        { 3, false, false, true, 10, 1 },
        { 2, true, true, true, 20, 2 },
        { 2, true, false, false, 0, 0 },
        { 1, true, true, true, 10, 1 },
        { 1, false, true, false, 20, 2 },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " case " << n);
        // A new stem for each case, with a new cache below, keeps files and remembered failures of
        // earlier cases out of this one.
        const std::string stem = "art" + std::to_string(n++);
        if (c.has3x) {
            writePng(name(stem + "@3x.png"), 30, 4);
        }
        if (c.has2x) {
            writePng(name(stem + "@2x.png"), 20, 4);
        }
        if (c.hasPlain) {
            writePng(name(stem + ".png"), 10, 4);
        }
        TextureCache cache;
        cache.setScale(c.scale);
        // The plain name is requested even when that file does not exist; the cache puts the
        // suffix before the extension.
        auto texture = cache.getTexture(String(name(stem + ".png")));
        if (c.expectedWidth == 0) {
            EXPECT_EQ(texture, nullptr);
            continue;
        }
        ASSERT_NE(texture, nullptr);
        // contentSize is in the file's pixels, neither divided by the scale nor padded: the @3x
        // file gives 30, not 10 or 32.
        EXPECT_FLOAT_EQ(texture->contentSize().width, static_cast<float>(c.expectedWidth));
        EXPECT_FLOAT_EQ(texture->scale(), c.expectedScale);
    }
}

TEST_F(TextureCacheTest, NameWithoutExtensionGetsVariantsEndingInADot)
{
    // With no extension to put the suffix before, the variant of "plain" still gets the dot that
    // would precede one.
    writePng(name("plain@2x."), 8, 8);
    m_cache.setScale(2);
    auto texture = m_cache.getTexture(String(name("plain")));
    ASSERT_NE(texture, nullptr);
    EXPECT_FLOAT_EQ(texture->scale(), 2);
}

TEST_F(TextureCacheTest, MissingImageIsTriedOnceAndWarnedEveryTime)
{
    const String missing(name("missing.png"));
    EXPECT_EQ(m_cache.getTexture(missing), nullptr);
    // The failed lookup may itself have added entries, so the count is taken after it and must
    // then stay the same.
    const size_t entries = m_cache.entryCount();
    // Appearing later does not help: the failure is remembered per exact name.
    writePng(name("missing.png"), 4, 4);
    EXPECT_EQ(m_cache.getTexture(missing), nullptr);
    EXPECT_EQ(m_cache.entryCount(), entries);
    EXPECT_EQ(m_log.count("Warning: Unable to load"), 2);
}

TEST_F(TextureCacheTest, UsersAreCountedAndTheLastReleaseRemovesTheEntry)
{
    writePng(name("knob.png"), 16, 16);
    const String knob(name("knob.png"));
    auto a = m_cache.getTexture(knob);
    auto b = m_cache.getTexture(knob);
    auto c = m_cache.getTexture(knob);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    // Each getTexture call adds a user, even when it returns the texture already held, and so
    // needs its own release.
    EXPECT_EQ(a->useCount(), 3);
    m_cache.releaseTexture(a);
    m_cache.releaseTexture(b);
    EXPECT_EQ(m_cache.entryCount(), 1u);
    m_cache.releaseTexture(c);
    EXPECT_EQ(m_cache.entryCount(), 0u);
    m_cache.purgeUnused();
    EXPECT_EQ(m_cache.entryCount(), 0u);
}

TEST_F(TextureCacheTest, PurgeDropsUnusedTexturesButKeepsRememberedFailures)
{
    writePng(name("a.png"), 4, 4);
    auto a = m_cache.loadTexture(String(name("a.png")));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(m_cache.loadTexture(String(name("gone.png"))), nullptr);
    // The count is set directly because releasing the last user would remove the entry at once and
    // leave purgeUnused nothing to drop.
    a->setUseCount(0);
    m_cache.purgeUnused();
    ASSERT_EQ(m_cache.entryCount(), 1u);
    EXPECT_EQ(m_cache.entry(0)->m_name, String(name("gone.png")));
}

TEST_F(TextureCacheTest, OtherFormatsLoadEmptyAndDamagedPngsFail)
{
    {
        // The inner scope closes the stream, so the text is on disk before the cache reads it.
        std::ofstream(name("photo.png")) << "GIF89a not a png at all";
    }
    {
        std::ofstream(name("empty.png"));
    }
    auto other = m_cache.loadTexture(String(name("photo.png")));
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->isValid());
    // Content of an unknown format gives a valid texture one pixel wide rather than null, unlike a
    // damaged PNG.
    EXPECT_EQ(other->width(), 1);
    EXPECT_EQ(m_log.count("photo.png is neither a PNG nor a JPEG image"), 1) << "a quiet empty image gets its line";
    ASSERT_NE(m_cache.loadTexture(String(name("empty.png"))), nullptr);
    EXPECT_EQ(m_log.count("empty.png is neither a PNG nor a JPEG image"), 1);

    writePng(name("cut.png"), 64, 64);
    // 60 bytes keep the 8-byte signature and the 25-byte header chunk, so the file still counts as
    // a PNG and fails while decoding.
    std::filesystem::resize_file(name("cut.png"), 60);
    EXPECT_EQ(m_cache.loadTexture(String(name("cut.png"))), nullptr);
    EXPECT_GE(m_log.count("PNG"), 1);
}

// Profile pictures may be JPEG files: they decode like PNGs, and a damaged
// one fails with its lines as a damaged PNG does.
TEST_F(TextureCacheTest, JpegImagesDecodeAndDamagedOnesFail)
{
    writeJpeg(name("avatar.jpg"), 10, 6);
    auto avatar = m_cache.loadTexture(String(name("avatar.jpg")));
    ASSERT_NE(avatar, nullptr);
    EXPECT_FLOAT_EQ(avatar->contentSize().width, 10);
    EXPECT_FLOAT_EQ(avatar->contentSize().height, 6);
    // A good JPEG must log nothing.
    EXPECT_TRUE(m_log.take().empty());

    {
        // The first three bytes are how a JPEG starts, so the file goes to the JPEG decoder and
        // fails there instead of loading as an empty image.
        std::ofstream(name("broken.jpg"), std::ios::binary) << "\xFF\xD8\xFF not a JPEG after all";
    }
    EXPECT_EQ(m_cache.loadTexture(String(name("broken.jpg"))), nullptr);
    EXPECT_EQ(m_log.count("broken.jpg"), 1);
}

TEST_F(TextureCacheTest, ImagesAreFoundInTheDocumentsFolder)
{
    std::filesystem::create_directories(m_folder / "Documents");
    writePng(name("Documents/doc.png"), 4, 4);
    // The map is rooted at the scratch folder, so the bare name "doc.png" is found in the
    // Documents folder below it.
    m_cache.setDirectoryMap(std::make_shared<FileDirectoryMap>(String(m_folder.path())));
    auto doc = m_cache.loadTexture(String("doc.png"));
    ASSERT_NE(doc, nullptr);
    EXPECT_FLOAT_EQ(doc->contentSize().width, 4);
    EXPECT_EQ(m_cache.loadTexture(String("nowhere.png")), nullptr);
}

// The launch picture: as large as the screen, shown once. Padding it to
// powers of two would fill and upload up to three times its pixels.
TEST_F(TextureCacheTest, APictureShownOnceTakesItsOwnSizeAndStaysOutOfTheCache)
{
    writePng(name("launch@2x.png"), 300, 100);
    writePng(name("launch.png"), 150, 50);
    m_cache.setScale(2);
    auto picture = m_cache.loadPicture(String(name("launch.png")));
    ASSERT_NE(picture, nullptr);
    // width() is the storage width, which loadTexture would have padded: 512 x 128 is 65536 pixels
    // against the 30000 of 300 x 100.
    EXPECT_EQ(picture->width(), 300);
    EXPECT_EQ(picture->height(), 100);
    EXPECT_FLOAT_EQ(picture->maxS(), 1);
    EXPECT_FLOAT_EQ(picture->maxT(), 1);
    EXPECT_FLOAT_EQ(picture->scale(), 2);
    EXPECT_EQ(m_cache.entryCount(), 0u) << "the caller alone keeps it";

    EXPECT_EQ(m_cache.loadPicture(String(name("none.png"))), nullptr);
    EXPECT_EQ(m_log.count("Unable to load"), 1);
}
