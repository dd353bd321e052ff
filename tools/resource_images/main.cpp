// Writes the application's generated images from their declarative list
// (resources/images.list): name, size, style, colour and nine-slice caps.
//
//   turnova-resource-images --list resources/images.list --out resources
//
// Each image is written at scale 1 and as "@2x"; parent folders are made.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/command_line/OptionErrors.h"
#include "vekit/graphics/PngWriter.h"

namespace {

struct ImageSpec {
    std::string path;
    float width = 0;
    float height = 0;
    std::string style;
    int rgba[4] = {};
    float capX = 0;
    float capY = 0;
};

bool parseLine(const std::string& line, ImageSpec& spec)
{
    std::istringstream in(line);
    in >> spec.path >> spec.width >> spec.height >> spec.style >> spec.rgba[0] >> spec.rgba[1] >> spec.rgba[2]
        >> spec.rgba[3];
    if (!in || spec.width <= 0 || spec.height <= 0 || spec.width > 4096 || spec.height > 4096) {
        return false;
    }
    in >> spec.capX >> spec.capY;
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

// Pixels of one image at a scale, straight (not premultiplied) RGBA.
std::vector<uint8_t> draw(const ImageSpec& spec, int scale, int& w, int& h)
{
    w = static_cast<int>(std::lround(spec.width * scale));
    h = static_cast<int>(std::lround(spec.height * scale));
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 0);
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
            if (on) {
                uint8_t* px = pixels.data() + (static_cast<size_t>(y) * w + x) * 4;
                for (int c = 0; c < 4; ++c) {
                    px[c] = static_cast<uint8_t>(spec.rgba[c]);
                }
            }
        }
    }
    return pixels;
}

} // namespace

int main(int argc, char** argv)
{
    std::string listPath;
    std::string outFolder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::puts("usage: turnova-resource-images --list FILE --out FOLDER");
            return 0;
        }
        if (const int status = command_line::valueOptionError(argv[0], { "--list", "--out" }, argc, argv, i))
            return status;
        (arg == "--list" ? listPath : outFolder) = argv[++i];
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
        for (const int scale : { 1, 2 }) {
            std::filesystem::path path = std::filesystem::path(outFolder) / spec.path;
            if (scale == 2) {
                path.replace_filename(path.stem().string() + "@2x" + path.extension().string());
            }
            std::filesystem::create_directories(path.parent_path());
            int w = 0;
            int h = 0;
            const std::vector<uint8_t> pixels = draw(spec, scale, w, h);
            if (!zo::vekit::graphics::PngWriter::writeRgba(
                    path.string(), pixels.data(), w, h, static_cast<long>(w) * 4)) {
                return 1;
            }
            ++written;
        }
    }
    std::printf("%d images written\n", written);
    return 0;
}
