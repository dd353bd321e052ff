/*
 * Checks the image tool from outside: most tests run it as a separate process on a list in a
 * scratch folder, then decode the PNG files it wrote and look at single pixels or at the bounds of
 * the ink. Bad list lines must end in an error that names the line and leave no image. The last
 * two tests turn to the resource folder: one regenerates its images and compares the bytes, the
 * other runs no tool and compares glyph shapes from the list with the layout boxes that show them.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "tests/support/ScratchFolder.h"
#include "vekit/graphics/PngDecoder.h"

using testing_support::ScratchFolder;
using zo::vekit::graphics::PngDecoder;
using zo::vekit::graphics::RgbaBitmap;

namespace {

struct ToolRun {
    // Stays -1 when the command did not exit normally, a value no exit code can have.
    int status = -1;
    // Holds the first line of stderr only, and is empty when nothing was written.
    std::string err;
};

// Runs the tool on a list written into the folder; images go to DIR/out.
ToolRun runTool(const ScratchFolder& dir, const std::string& list, const std::string& extra = "")
{
    const std::string listPath = dir.write("images.list", list);
    const std::string err = dir / "stderr.txt";
    // The paths are quoted against spaces, but extra is not, so that one string can carry an
    // option and its value as two words.
    const std::string command = std::string(RESOURCE_IMAGES_TOOL) + " --list '" + listPath + "' --out '" + (dir / "out")
        + "' " + extra + " >/dev/null 2>'" + err + "'";
    const int raw = std::system(command.c_str());
    ToolRun run;
    // system returns a wait status rather than the exit code: on Linux an exit code of 1 arrives
    // as 256, so it has to be unpacked.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream file(err);
    std::getline(file, run.err);
    return run;
}

// The ASSERT macros need a void function, so a failed decode is only recorded here and the calling
// test goes on with the bitmap as it was left.
RgbaBitmap decode(const std::string& path)
{
    RgbaBitmap bitmap;
    EXPECT_EQ(PngDecoder::decodeFile(path, 4096, bitmap), PngDecoder::Result::kDecoded) << path;
    return bitmap;
}

// Rows lie bitmap.width pixels apart, which need not equal contentWidth, the range the tests scan.
// With a width of 64, pixel (3, 2) starts at byte (2 * 64 + 3) * 4 = 524. Nothing checks x and y,
// so the caller keeps them inside the image.
const uint8_t* pixel(const RgbaBitmap& bitmap, int x, int y)
{
    return bitmap.pixels.data() + (static_cast<size_t>(y) * bitmap.width + x) * 4;
}

// The box of the pixels whose alpha is at least the threshold.
struct InkBox {
    // The bounds start inside out, so the first pixel found sets all four. Without any ink they
    // stay that way, which is why count is tested before they are used as coordinates.
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    int count = 0;
};

// The bounds include their last pixel, so a width is right - left + 1. A high minAlpha leaves out
// the faint pixels of smoothed edges.
InkBox inkOf(const RgbaBitmap& bitmap, uint8_t minAlpha)
{
    InkBox box;
    for (int y = 0; y < bitmap.contentHeight; ++y) {
        for (int x = 0; x < bitmap.contentWidth; ++x) {
            if (pixel(bitmap, x, y)[3] >= minAlpha) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
                ++box.count;
            }
        }
    }
    return box;
}

TEST(GlyphImage, DrawsTheNamedGlyphCentredInItsColourAtBothScales)
{
    ScratchFolder dir;
    const ToolRun run = runTool(dir, "icons/play.png 60 40 glyph 120 200 120 255 play_arrow 24\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const RgbaBitmap one = decode(dir / "out/icons/play.png");
    const RgbaBitmap two = decode(dir / "out/icons/play@2x.png");
    ASSERT_EQ(one.contentWidth, 60);
    ASSERT_EQ(one.contentHeight, 40);
    ASSERT_EQ(two.contentWidth, 120);
    ASSERT_EQ(two.contentHeight, 80);
    for (const RgbaBitmap* bitmap : { &one, &two }) {
        const InkBox ink = inkOf(*bitmap, 200);
        // Stops here when nothing was drawn, since the bounds would then point outside the pixels
        // read below.
        ASSERT_GT(ink.count, 0);
        // Centred to the pixel, the corners clear.
        EXPECT_NEAR(ink.left + ink.right, bitmap->contentWidth - 1, 2);
        // For centred ink the two bounds add up to the size less one: rows 20 to 59 of 80 give 79.
        // A tolerance of 2 on the sum lets the ink sit one pixel off centre.
        EXPECT_NEAR(ink.top + ink.bottom, bitmap->contentHeight - 1, 2);
        EXPECT_EQ(pixel(*bitmap, 0, 0)[3], 0);
        // A play triangle points right: it is taller at its left edge than
        // at its right.
        int leftColumn = 0;
        int rightColumn = 0;
        for (int y = 0; y < bitmap->contentHeight; ++y) {
            // Each comparison adds 0 or 1, so this counts the solid pixels of a column. The
            // columns are one pixel inside the bounds, away from the outermost edge.
            leftColumn += pixel(*bitmap, ink.left + 1, y)[3] >= 200;
            rightColumn += pixel(*bitmap, ink.right - 1, y)[3] >= 200;
        }
        EXPECT_GT(leftColumn, 3 * rightColumn);
        // Inked pixels carry the glyph's colour (premultiplied by an opaque alpha).
        const uint8_t* centre = pixel(*bitmap, (ink.left + ink.right) / 2, (ink.top + ink.bottom) / 2);
        EXPECT_EQ(centre[0], 120);
        EXPECT_EQ(centre[1], 200);
        EXPECT_EQ(centre[2], 120);
    }
    // Twice the scale, twice the glyph.
    const InkBox inkOne = inkOf(one, 200);
    const InkBox inkTwo = inkOf(two, 200);
    // Rounding at each scale can move an edge, so ink 14 pixels wide at the single scale may be 26
    // to 30 wide at the double one.
    EXPECT_NEAR(inkTwo.right - inkTwo.left + 1, 2 * (inkOne.right - inkOne.left + 1), 2);
    EXPECT_NEAR(inkTwo.bottom - inkTwo.top + 1, 2 * (inkOne.bottom - inkOne.top + 1), 2);
}

// The four numbers after the glyph's size are the background colour. Leaving them out, as the test
// above does, keeps the corners clear.
TEST(GlyphImage, ABackgroundFillsTheImageBehindTheGlyph)
{
    ScratchFolder dir;
    const ToolRun run = runTool(dir, "on.png 32 32 glyph 10 20 30 255 pause 24 90 220 90 255\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const RgbaBitmap image = decode(dir / "out/on.png");
    // A 24 point glyph centred in 32 points begins 4 points in, so the corner can show only the
    // background.
    const uint8_t* corner = pixel(image, 0, 0);
    EXPECT_EQ(corner[0], 90);
    EXPECT_EQ(corner[1], 220);
    EXPECT_EQ(corner[2], 90);
    EXPECT_EQ(corner[3], 255);
    // The pause bars stand left and right of the middle, in the glyph colour.
    int glyphPixels = 0;
    for (int y = 0; y < image.contentHeight; ++y) {
        for (int x = 0; x < image.contentWidth; ++x) {
            const uint8_t* px = pixel(image, x, y);
            // Only exact matches count, so edge pixels blended with the background are left out.
            glyphPixels += px[0] == 10 && px[1] == 20 && px[2] == 30;
        }
    }
    EXPECT_GT(glyphPixels, 50);
    const uint8_t* middle = pixel(image, 16, 16);
    // Green alone tells the two colours apart here: 220 in the background, 20 in the glyph.
    EXPECT_EQ(middle[1], 220) << "the gap between the bars shows the background";
}

// The drawn shapes: a disc and a ring fill the circle of the image's shorter
// side (a ring only its outer cap-x points), a frame may fill its inside.
TEST(ShapeImage, DiscRingAndFilledFrameAtBothScales)
{
    ScratchFolder dir;
    const ToolRun run = runTool(dir,
        "disc.png 20 20 disc 200 100 50 255\n"
        "ring.png 40 40 ring 10 20 30 255 5 0\n"
        "box.png 20 10 frame 255 0 0 255 2 2 0 0 255 255\n"
        "outline.png 20 10 frame 255 0 0 255 2 2\n");
    ASSERT_EQ(run.status, 0) << run.err;
    // Sample points are multiplied by the scale, so both files are probed at the same places of
    // the drawing.
    for (const int scale : { 1, 2 }) {
        SCOPED_TRACE(scale);
        const std::string suffix = scale == 2 ? "@2x.png" : ".png";
        const RgbaBitmap disc = decode(dir / ("out/disc" + suffix));
        ASSERT_EQ(disc.contentWidth, 20 * scale);
        EXPECT_EQ(pixel(disc, 10 * scale, 10 * scale)[3], 255);
        EXPECT_EQ(pixel(disc, 10 * scale, 10 * scale)[0], 200);
        EXPECT_EQ(pixel(disc, 0, 0)[3], 0) << "outside the circle";
        // The topmost point of the circle may be only partly covered, so any alpha above zero will
        // do.
        EXPECT_EQ(pixel(disc, 10 * scale, 0)[3] > 0, true) << "the circle touches the edge";

        const RgbaBitmap ring = decode(dir / ("out/ring" + suffix));
        EXPECT_EQ(pixel(ring, 20 * scale, 20 * scale)[3], 0) << "the ring's hole";
        // The 40 point ring has its centre at 20 and a radius of 20, and its 5 point cap covers
        // distances 15 to 20. A sample 17 points out is therefore solid, while one 12 points out
        // falls in the hole.
        EXPECT_EQ(pixel(ring, 20 * scale + 17 * scale, 20 * scale)[3], 255) << "on the ring";
        EXPECT_EQ(pixel(ring, 20 * scale + 12 * scale, 20 * scale)[3], 0) << "inside the ring's 5 points";
        EXPECT_EQ(pixel(ring, 0, 0)[3], 0);

        const RgbaBitmap box = decode(dir / ("out/box" + suffix));
        EXPECT_EQ(pixel(box, 0, 0)[0], 255);
        // The box line has four more numbers than the outline line, and they colour the inside
        // blue within a red frame.
        EXPECT_EQ(pixel(box, 10 * scale, 5 * scale)[2], 255) << "the inside's colour";
        EXPECT_EQ(pixel(box, 10 * scale, 5 * scale)[3], 255);
        const RgbaBitmap outline = decode(dir / ("out/outline" + suffix));
        EXPECT_EQ(pixel(outline, 10 * scale, 5 * scale)[3], 0) << "without one the inside stays clear";
    }
}

struct ListError {
    // Becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* list;
    const char* extra;
    // Looked for anywhere in the first stderr line, so the scratch folder's path in front of
    // images.list does not matter.
    const char* reason;
};

class GlyphListErrors : public testing::TestWithParam<ListError> { };

// Every case must name its image x.png, or the last check would look for the wrong file. Status 1
// is required exactly, which tells a reported error from the 127 a shell gives for a command it
// cannot find.
TEST_P(GlyphListErrors, FailWithTheLineAndTheCauseAndWriteNothing)
{
    ScratchFolder dir;
    const ListError& error = GetParam();
    const ToolRun run = runTool(dir, error.list, error.extra);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(error.reason), std::string::npos) << run.err;
    EXPECT_FALSE(std::ifstream(dir / "out/x.png").good());
}

// Each list has a single line, hence the 1 in every expected message. The cases with extra options
// use a valid image line, so that only the file they point to can fail.
INSTANTIATE_TEST_SUITE_P(Cases, GlyphListErrors,
    testing::Values(ListError { "UnknownName", "x.png 24 24 glyph 1 2 3 255 no_such_icon 20\n", "",
                        "images.list:1: no glyph named no_such_icon in " },
        ListError { "NoSize", "x.png 24 24 glyph 1 2 3 255 play_arrow\n", "", "images.list:1: bad image line" },
        ListError { "UnreadableNames", "x.png 24 24 glyph 1 2 3 255 play_arrow 20\n",
            "--icon-names /nonexistent/names.scss", "images.list:1: no icon names in /nonexistent/names.scss" },
        ListError { "UnreadableFont", "x.png 24 24 glyph 1 2 3 255 play_arrow 20\n",
            "--icon-font /nonexistent/font.ttf",
            "images.list:1: play_arrow: cannot read the font /nonexistent/font.ttf" }),
    [](const testing::TestParamInfo<ListError>& info) { return std::string(info.param.name); });

// The images in the resource folder are the ones the list makes: an edited
// list line whose images were not regenerated shows here.
TEST(GeneratedImages, MatchTheirList)
{
    ScratchFolder dir;
    std::ifstream listFile(std::string(RESOURCE_DIR) + "/images.list");
    const std::string list((std::istreambuf_iterator<char>(listFile)), std::istreambuf_iterator<char>());
    const ToolRun run = runTool(dir, list);
    ASSERT_EQ(run.status, 0) << run.err;
    // Reads in binary, as the comparison is byte for byte. A file that cannot be opened reads as
    // empty, so an image absent from the resource folder shows up as a difference.
    const auto bytes = [](const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    };
    int compared = 0;
    const std::filesystem::path out = dir / "out";
    // Walks the generated files, not the resource folder, so resources that the list does not make
    // are left alone.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
        if (entry.is_regular_file()) {
            const std::filesystem::path relative = std::filesystem::relative(entry.path(), out);
            // Comparing inside EXPECT_TRUE keeps the raw image bytes out of the failure message,
            // which EXPECT_EQ would print.
            EXPECT_TRUE(bytes(entry.path()) == bytes(std::filesystem::path(RESOURCE_DIR) / relative))
                << relative << " differs from what resources/images.list makes";
            ++compared;
        }
    }
    // Keeps the test from passing because few or no images were made.
    EXPECT_GT(compared, 600);
}

// A layout stretches a button's or picture's image to the item's box (or its
// "imagewidth" x "imageheight"): a glyph drawn into a box of another shape
// comes out squashed, so every glyph image has the shape of every box that
// shows it, in each idiom that can load the layout.
TEST(GeneratedImages, NoLayoutSquashesAGlyph)
{
    const std::filesystem::path resources(RESOURCE_DIR);
    // (idiom, image name below its images folder) -> width / height.
    std::map<std::pair<std::string, std::string>, double> glyphShapes;
    std::ifstream listFile(resources / "images.list");
    for (std::string line; std::getline(listFile, line);) {
        std::istringstream fields(line);
        std::string path, style;
        double width = 0, height = 0;
        // Skips lines that do not start with a path, two numbers and a style, as well as the other
        // styles. The height test also guards the division below.
        if (!(fields >> path >> width >> height >> style) || style != "glyph" || height <= 0) {
            continue;
        }
        const size_t slash = path.find("/images/");
        ASSERT_NE(slash, std::string::npos) << line;
        // The separator is 8 characters long: "phone/images/icons/play.png" has it at 5, so the
        // key is "phone" with "icons/play.png", the name from character 13 on.
        glyphShapes[{ path.substr(0, slash), path.substr(slash + 8) }] = width / height;
    }
    ASSERT_GT(glyphShapes.size(), 20u);

    const std::regex itemPattern(R"(<uiitem\b[^>]*>)");
    const std::regex attributePattern(R"#((\w+)="([^"]*)")#");
    int checked = 0;
    for (const std::string layoutIdiom : { "common", "phone", "tablet" }) {
        // A common layout can be loaded on either idiom, so its items are checked against the
        // images of both.
        const std::vector<std::string> idioms
            = layoutIdiom == "common" ? std::vector<std::string> { "phone", "tablet" } : std::vector { layoutIdiom };
        for (const auto& entry : std::filesystem::directory_iterator(resources / layoutIdiom / "layout")) {
            std::ifstream file(entry.path());
            const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            for (std::sregex_iterator item(text.begin(), text.end(), itemPattern), end; item != end; ++item) {
                std::map<std::string, std::string> attributes;
                // The inner iterator points into this string, so it has to be a named copy that
                // outlives the loop.
                const std::string element = item->str();
                for (std::sregex_iterator a(element.begin(), element.end(), attributePattern); a != end; ++a) {
                    attributes[(*a)[1]] = (*a)[2];
                }
                // The image's own size counts only when both of its attributes are present;
                // otherwise the item's box is used.
                const bool ownSize = attributes.count("imagewidth") && attributes.count("imageheight");
                // A missing attribute reads as an empty string, which atof turns into 0, and the
                // test below then skips the item.
                const double boxWidth = std::atof(attributes[ownSize ? "imagewidth" : "width"].c_str());
                const double boxHeight = std::atof(attributes[ownSize ? "imageheight" : "height"].c_str());
                if (boxWidth <= 0 || boxHeight <= 0) {
                    continue;
                }
                for (const char* slot : { "image", "imagehighlight", "imageactive", "imagealt" }) {
                    for (const std::string& idiom : idioms) {
                        // The idiom's own image wins over the common one of the same name. A slot
                        // whose image is in neither place is not a listed glyph and is passed
                        // over.
                        auto shape = glyphShapes.find({ idiom, attributes[slot] });
                        if (shape == glyphShapes.end()) {
                            shape = glyphShapes.find({ "common", attributes[slot] });
                        }
                        if (shape == glyphShapes.end()) {
                            continue;
                        }
                        ++checked;
                        // The tolerance is 5 percent of the glyph's shape: a 60 x 40 glyph is 1.5,
                        // so ratios from 1.425 to 1.575 pass. A 30 x 20 box fits, a 40 x 40 box
                        // does not.
                        EXPECT_NEAR(boxWidth / boxHeight, shape->second, 0.05 * shape->second)
                            << entry.path().filename() << " item " << attributes["name"] << " shows "
                            << attributes[slot] << " (" << idiom << ") in a " << boxWidth << " x " << boxHeight
                            << " box";
                    }
                }
            }
        }
    }
    // Fails the test if the patterns or folders stop matching, when the loops would otherwise find
    // nothing to check and pass.
    EXPECT_GT(checked, 100);
}

} // namespace
