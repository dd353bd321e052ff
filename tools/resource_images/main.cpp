// Writes the application's generated images from their declarative list
// (resources/images.list): name, size, style, colour and nine-slice caps (a
// "frame" may add the colour of its inside; a "ring" takes its thickness as
// cap x), or for the "glyph" style an icon font's glyph by name, its size and
// an optional background colour.
//
//   turnova-resource-images --list resources/images.list --out resources
//                           [--icon-font FILE] [--icon-names FILE]
//
// Each image is written at scale 1 and as "@2x"; parent folders are made.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "IconNames.h"
#include "tools/command_line/OptionErrors.h"
#include "tools/command_line/VersionOption.h"
#include "vekit/graphics/GlyphRasterizer.h"
#include "vekit/graphics/PngWriter.h"

namespace {

// The icon font of Debian's package fonts-material-design-icons-iconfont
// and its map of glyph names.
const char* const kIconFont = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
const char* const kIconNames = "/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss";

struct ImageSpec {
    std::string path;
    float width = 0;
    float height = 0;
    std::string style;
    int rgba[4] = {};
    float capX = 0;
    float capY = 0;
    // The glyph style's colour behind the glyph, or the inside of a frame
    // (clear unless given).
    int background[4] = {};
    // The glyph style: the glyph's name and its em size (points).
    std::string glyph;
    float glyphSize = 0;
};

bool parseLine(const std::string& line, ImageSpec& spec)
{
    std::istringstream in(line);
    in >> spec.path >> spec.width >> spec.height >> spec.style >> spec.rgba[0] >> spec.rgba[1] >> spec.rgba[2]
        >> spec.rgba[3];
    if (!in || spec.width <= 0 || spec.height <= 0 || spec.width > 4096 || spec.height > 4096) {
        return false;
    }
    if (spec.style == "glyph") {
        in >> spec.glyph >> spec.glyphSize;
        if (!in || spec.glyphSize <= 0 || spec.glyphSize > 4096) {
            return false;
        }
        in >> spec.background[0] >> spec.background[1] >> spec.background[2] >> spec.background[3];
        return true;
    }
    in >> spec.capX >> spec.capY;
    if (spec.style == "frame") {
        in >> spec.background[0] >> spec.background[1] >> spec.background[2] >> spec.background[3];
    }
    return true;
}

// Image paths name files under --out: relative, without ".." components.
bool staysInside(const std::string& path)
{
    const std::filesystem::path relative(path);
    if (relative.empty() || relative.is_absolute() || relative.has_root_name()) {
        return false;
    }
    for (const std::filesystem::path& part : relative) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

uint8_t channel(int value)
{
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// The glyph's coverage in the glyph colour over the background, straight
// alpha.
void drawGlyph(const ImageSpec& spec, const std::vector<uint8_t>& coverage, std::vector<uint8_t>& pixels)
{
    for (size_t i = 0; i < coverage.size(); ++i) {
        uint8_t* px = pixels.data() + i * 4;
        const float glyphAlpha = spec.rgba[3] / 255.0f * coverage[i] / 255.0f;
        const float backAlpha = spec.background[3] / 255.0f;
        const float alpha = glyphAlpha + backAlpha * (1 - glyphAlpha);
        for (int c = 0; c < 3; ++c) {
            const float mixed = alpha > 0
                ? (spec.rgba[c] * glyphAlpha + spec.background[c] * backAlpha * (1 - glyphAlpha)) / alpha
                : 0.0f;
            px[c] = channel(static_cast<int>(std::lround(mixed)));
        }
        px[3] = channel(static_cast<int>(std::lround(alpha * 255)));
    }
}

// How much of the pixel (x, y) lies inside the circle filling the image
// (a disc), or inside its outer thickness pixels (a ring); the edge is
// smoothed over one pixel.
float roundCoverage(int x, int y, int w, int h, float thickness)
{
    const float radius = std::min(w, h) / 2.0f;
    const float d = std::hypot(x + 0.5f - w / 2.0f, y + 0.5f - h / 2.0f);
    float inside = std::clamp(radius - d + 0.5f, 0.0f, 1.0f);
    if (thickness > 0) {
        inside *= std::clamp(d - (radius - thickness) + 0.5f, 0.0f, 1.0f);
    }
    return inside;
}

// Pixels of one image at a scale, straight (not premultiplied) RGBA. The
// glyph style takes the glyph's coverage, drawn at that scale.
std::vector<uint8_t> draw(const ImageSpec& spec, int scale, int& w, int& h, const std::vector<uint8_t>& coverage)
{
    w = static_cast<int>(std::lround(spec.width * scale));
    h = static_cast<int>(std::lround(spec.height * scale));
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 0);
    if (spec.style == "glyph") {
        drawGlyph(spec, coverage, pixels);
        return pixels;
    }
    if (spec.style == "disc" || spec.style == "ring") {
        const float thickness = spec.style == "ring" ? std::max(spec.capX * scale, 1.0f) : 0.0f;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                uint8_t* px = pixels.data() + (static_cast<size_t>(y) * w + x) * 4;
                const float coverage = roundCoverage(x, y, w, h, thickness);
                for (int c = 0; c < 3; ++c) {
                    px[c] = coverage > 0 ? channel(spec.rgba[c]) : 0;
                }
                px[3] = channel(static_cast<int>(std::lround(spec.rgba[3] * coverage)));
            }
        }
        return pixels;
    }
    const int capX = static_cast<int>(std::lround(spec.capX * scale));
    const int capY = static_cast<int>(std::lround(spec.capY * scale));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bool on = false;
            if (spec.style == "fill") {
                on = true;
            } else if (spec.style == "flag") {
                on = y < capY || x < 2 * scale;
            } else if (spec.style == "frame") {
                on = x < capX || y < capY || x >= w - capX || y >= h - capY;
            } else if (spec.style == "vline") {
                on = std::abs(2 * x + 1 - w) <= 2 * scale;
            } else if (spec.style == "hline") {
                on = std::abs(2 * y + 1 - h) <= 2 * scale;
            }
            const int* colour = on ? spec.rgba : spec.background;
            uint8_t* px = pixels.data() + (static_cast<size_t>(y) * w + x) * 4;
            for (int c = 0; c < 4; ++c) {
                px[c] = channel(colour[c]);
            }
        }
    }
    return pixels;
}

} // namespace

int main(int argc, char** argv)
{
    if (command_line::answeredVersion(argc, argv))
        return 0;
    std::string listPath;
    std::string outFolder;
    std::string iconFont = kIconFont;
    std::string iconNamesPath = kIconNames;
    std::optional<IconNames> iconNames; // read at the first glyph
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::puts("usage: turnova-resource-images --list FILE --out FOLDER [--icon-font FILE] [--icon-names FILE]\n"
                      "Writes every image of the list at scale 1 and @2x. Glyph images take their glyph from\n"
                      "the icon font (default: Debian's Material Icons) by its name in the icon names file.");
            command_line::printStandardOptions();
            return 0;
        }
        if (const int status = command_line::valueOptionError(
                argv[0], { "--list", "--out", "--icon-font", "--icon-names" }, argc, argv, i))
            return status;
        const std::string value = argv[++i];
        if (arg == "--list") {
            listPath = value;
        } else if (arg == "--out") {
            outFolder = value;
        } else if (arg == "--icon-font") {
            iconFont = value;
        } else {
            iconNamesPath = value;
        }
    }
    if (listPath.empty() || outFolder.empty())
        return command_line::optionError(argv[0], "needs --list FILE and --out FOLDER");
    std::ifstream list(listPath);
    if (!list) {
        std::fprintf(stderr, "cannot read %s\n", listPath.c_str());
        return 1;
    }
    std::string line;
    int lineNumber = 0;
    int written = 0;
    while (std::getline(list, line)) {
        ++lineNumber;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        ImageSpec spec;
        if (!parseLine(line, spec)) {
            std::fprintf(stderr, "%s:%d: bad image line\n", listPath.c_str(), lineNumber);
            return 1;
        }
        if (!staysInside(spec.path)) {
            std::fprintf(stderr, "%s:%d: image path %s leaves the output folder\n", listPath.c_str(), lineNumber,
                spec.path.c_str());
            return 1;
        }
        std::optional<char32_t> codePoint;
        if (spec.style == "glyph") {
            if (!iconNames) {
                iconNames = IconNames::read(iconNamesPath);
            }
            if (iconNames->empty()) {
                std::fprintf(
                    stderr, "%s:%d: no icon names in %s\n", listPath.c_str(), lineNumber, iconNamesPath.c_str());
                return 1;
            }
            codePoint = iconNames->codePoint(spec.glyph);
            if (!codePoint) {
                std::fprintf(stderr, "%s:%d: no glyph named %s in %s\n", listPath.c_str(), lineNumber,
                    spec.glyph.c_str(), iconNamesPath.c_str());
                return 1;
            }
        }
        for (const int scale : { 1, 2 }) {
            std::filesystem::path path = std::filesystem::path(outFolder) / spec.path;
            if (scale == 2) {
                path.replace_filename(path.stem().string() + "@2x" + path.extension().string());
            }
            // A folder that cannot be made (a file in its place, no permission)
            // is named, never thrown at the user.
            std::error_code madeFolder;
            std::filesystem::create_directories(path.parent_path(), madeFolder);
            if (madeFolder) {
                std::fprintf(stderr, "turnova-resource-images: cannot make the folder %s: %s\n",
                    path.parent_path().c_str(), madeFolder.message().c_str());
                return 1;
            }
            int w = 0;
            int h = 0;
            std::vector<uint8_t> coverage;
            if (codePoint) {
                zo::vekit::graphics::GlyphRasterizer::Result glyph = zo::vekit::graphics::GlyphRasterizer::draw(
                    iconFont, *codePoint, static_cast<int>(std::lround(spec.glyphSize * scale)),
                    static_cast<int>(std::lround(spec.width * scale)),
                    static_cast<int>(std::lround(spec.height * scale)));
                if (!glyph.error.empty()) {
                    std::fprintf(stderr, "%s:%d: %s: %s\n", listPath.c_str(), lineNumber, spec.glyph.c_str(),
                        glyph.error.c_str());
                    return 1;
                }
                coverage = std::move(glyph.coverage);
            }
            const std::vector<uint8_t> pixels = draw(spec, scale, w, h, coverage);
            errno = 0;
            if (!zo::vekit::graphics::PngWriter::writeRgba(
                    path.string(), pixels.data(), w, h, static_cast<long>(w) * 4)) {
                std::fprintf(stderr, "turnova-resource-images: cannot write %s%s%s\n", path.c_str(),
                    errno != 0 ? ": " : "", errno != 0 ? std::strerror(errno) : "");
                return 1;
            }
            ++written;
        }
    }
    std::printf("%d images written\n", written);
    return 0;
}
