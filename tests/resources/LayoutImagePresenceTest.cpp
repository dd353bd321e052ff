// Every picture a layout names (image="...", imagehandle="...", any attribute
// whose name holds "image") is a file of the image folders of every device
// idiom that uses the layout: its own idiom's, or the common ones. A missing
// picture leaves its widget empty and only logs a warning at run time.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace layout_image_presence {

fs::path resourcesRoot()
{
    const char* root = std::getenv("TURNOVA_SOURCE_DIR");
    return (root != nullptr ? fs::path(root) : fs::current_path()) / "resources";
}

std::string layoutText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool imageExists(const fs::path& resources, const std::string& idiom, const std::string& image)
{
    for (const std::string& folder : { idiom, std::string("common") }) {
        if (fs::exists(resources / folder / "images" / image)) {
            return true;
        }
    }
    return false;
}

} // namespace layout_image_presence

namespace {

using namespace layout_image_presence;

TEST(LayoutImagePresence, EveryImageALayoutNamesExistsForItsIdioms)
{
    const fs::path resources = resourcesRoot();
    ASSERT_TRUE(fs::is_directory(resources)) << resources;
    const std::regex attribute(R"re(\b\w*image\w*="([^"]+\.png)")re", std::regex::icase);
    std::vector<std::string> missing;
    std::size_t checked = 0;
    for (const std::string folder : { "phone", "tablet", "common" }) {
        // A common layout serves both idioms.
        const std::vector<std::string> idioms = folder == std::string("common")
            ? std::vector<std::string> { "phone", "tablet" }
            : std::vector<std::string> { folder };
        for (const auto& entry : fs::directory_iterator(resources / folder)) {
            if (!entry.is_directory() || entry.path().filename().string().rfind("layout", 0) != 0) {
                continue;
            }
            for (const auto& file : fs::directory_iterator(entry.path())) {
                if (file.path().extension() != ".xml") {
                    continue;
                }
                const std::string text = layoutText(file.path());
                for (auto it = std::sregex_iterator(text.begin(), text.end(), attribute); it != std::sregex_iterator();
                     ++it) {
                    const std::string image = (*it)[1].str();
                    for (const std::string& idiom : idioms) {
                        ++checked;
                        if (!imageExists(resources, idiom, image)) {
                            missing.push_back(
                                fs::relative(file.path(), resources).string() + ": " + image + " (" + idiom + ")");
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 100u);
    std::string list;
    for (const std::string& line : missing) {
        list += "\n  " + line;
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " images not found:" << list;
}

} // namespace
