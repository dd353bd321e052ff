// Controls a DJ must tell apart by their picture: a set hot-cue pad's number
// against the pad it is drawn on, and an empty deck's cover against the deck.
// Contrast is the WCAG ratio of relative luminances, over the dark deck
// background the controls lie on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "app/ui/deck/HotCueColors.h"
#include "vekit/graphics/PngDecoder.h"

namespace fs = std::filesystem;

namespace control_legibility {

using zo::vekit::graphics::PngDecoder;
using zo::vekit::graphics::RgbaBitmap;

// The deck background of both idioms (phone frame/deck_background.png,
// tablet frame/background.png).
constexpr float kDeckBackground[3] = { 24, 24, 26 };

fs::path resourcesRoot()
{
    const char* root = std::getenv("TURNOVA_SOURCE_DIR");
    return (root != nullptr ? fs::path(root) : fs::current_path()) / "resources";
}

std::string textOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The attributes of every item of a layout, by item name (the first item of
// a name) and, for items with an id, by id.
struct LayoutItems {
    std::map<std::string, std::map<std::string, std::string>> byName;
    std::map<std::string, std::map<std::string, std::string>> byId;
};

LayoutItems itemsOf(const fs::path& layout)
{
    const std::string text = textOf(layout);
    const std::regex itemPattern(R"(<uiitem\b[^>]*>)");
    const std::regex attributePattern(R"#((\w+)="([^"]*)")#");
    LayoutItems items;
    for (std::sregex_iterator item(text.begin(), text.end(), itemPattern), end; item != end; ++item) {
        std::map<std::string, std::string> attributes;
        const std::string element = item->str();
        for (std::sregex_iterator a(element.begin(), element.end(), attributePattern); a != end; ++a) {
            attributes[(*a)[1]] = (*a)[2];
        }
        items.byName.emplace(attributes["name"], attributes);
        if (attributes.count("id")) {
            items.byId.emplace(attributes["id"], attributes);
        }
    }
    return items;
}

RgbaBitmap decodeImage(const std::string& name)
{
    RgbaBitmap bitmap;
    const fs::path path = resourcesRoot() / "common" / "images" / name;
    EXPECT_EQ(
        PngDecoder::decodeFile(path.string(), 4096, bitmap, PngDecoder::Storage::kExact), PngDecoder::Result::kDecoded)
        << path;
    return bitmap;
}

struct Colour {
    float rgb[3];
};

// A pixel of the bitmap (premultiplied) laid over the colour below it.
Colour over(const RgbaBitmap& bitmap, int x, int y, const float* below)
{
    const uint8_t* px = bitmap.pixels.data() + (static_cast<size_t>(y) * bitmap.width + x) * 4;
    const float alpha = px[3] / 255.0f;
    Colour out {};
    for (int c = 0; c < 3; ++c) {
        out.rgb[c] = px[c] + below[c] * (1 - alpha);
    }
    return out;
}

double luminance(const float* rgb)
{
    double sum = 0;
    const double weights[3] = { 0.2126, 0.7152, 0.0722 };
    for (int c = 0; c < 3; ++c) {
        const double v = rgb[c] / 255.0;
        sum += weights[c] * (v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return sum;
}

double contrast(const float* a, const float* b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A set pad shows its number in the colour of its cue type over the state
// image of that type; once that image was a solid fill of the same colour,
// which hid the number.
TEST(ControlLegibility, ASetHotCuePadsNumberStandsOutFromItsPad)
{
    const LayoutItems pad = itemsOf(resourcesRoot() / "common" / "layout" / "HotCueButton.xml");
    for (int type = 0; type <= 5; ++type) {
        SCOPED_TRACE(type);
        const auto state = pad.byId.find(std::to_string(type));
        ASSERT_NE(state, pad.byId.end()) << "no state image for the cue type";
        const RgbaBitmap image = decodeImage(state->second.at("image"));
        ASSERT_GT(image.contentWidth, 0);
        // The number sits in the middle of the pad.
        const Colour under = over(image, image.contentWidth / 2, image.contentHeight / 2, kDeckBackground);
        const zo::vekit::UIColor label = zo::kesk::hotCueTypeColor(type);
        Colour number {};
        const float labelRgb[3] = { label.red * 255, label.green * 255, label.blue * 255 };
        for (int c = 0; c < 3; ++c) {
            number.rgb[c] = labelRgb[c] * label.alpha + under.rgb[c] * (1 - label.alpha);
        }
        EXPECT_GE(contrast(number.rgb, under.rgb), 3.0);
    }
}

// An empty deck's cover reads "tap to load": the album-art button shows its
// active picture while the deck has no track, in every deck layout, and that
// picture stands out from the deck.
TEST(ControlLegibility, AnEmptyDecksCoverStandsOutFromTheDeck)
{
    const fs::path layouts[] = {
        resourcesRoot() / "common" / "layout" / "TrackDeck.xml",
        resourcesRoot() / "common" / "layout" / "TrackDeckMini.xml",
        resourcesRoot() / "common" / "layout" / "TrackDeckHotCues.xml",
        resourcesRoot() / "tablet" / "layout" / "TrackDeckIntermediate.xml",
    };
    for (const fs::path& layout : layouts) {
        SCOPED_TRACE(layout.filename().string());
        const LayoutItems items = itemsOf(layout);
        const auto button = items.byName.find("albumartbutton");
        ASSERT_NE(button, items.byName.end());
        const auto active = button->second.find("imageactive");
        ASSERT_NE(active, button->second.end()) << "an empty deck's cover would show nothing";
        const RgbaBitmap image = decodeImage(active->second);
        ASSERT_GT(image.contentWidth, 0);
        double strongest = 0;
        float mean[3] = {};
        for (int y = 0; y < image.contentHeight; ++y) {
            for (int x = 0; x < image.contentWidth; ++x) {
                const Colour pixel = over(image, x, y, kDeckBackground);
                strongest = std::max(strongest, contrast(pixel.rgb, kDeckBackground));
                for (int c = 0; c < 3; ++c) {
                    mean[c] += pixel.rgb[c] / static_cast<float>(image.contentWidth * image.contentHeight);
                }
            }
        }
        EXPECT_GE(strongest, 4.5) << "its sign";
        EXPECT_GE(contrast(mean, kDeckBackground), 1.8) << "the cover as a whole";
    }
}

// The mixer's sliders and its split switch look alike: each is named by a
// caption standing right above it, on the phone's drawer and in the tablet's
// mixer popup.
TEST(ControlLegibility, EveryMixerSliderAndSwitchHasACaptionAboveIt)
{
    const fs::path layouts[] = {
        resourcesRoot() / "phone" / "layout" / "VolumeControl.xml",
        resourcesRoot() / "tablet" / "layout" / "VolumeControl.xml",
        resourcesRoot() / "common" / "layout" / "VolumeControlMonitor.xml",
    };
    const auto number = [](const std::map<std::string, std::string>& item, const char* name) {
        const auto found = item.find(name);
        return found == item.end() ? 0.0 : std::atof(found->second.c_str());
    };
    int controls = 0;
    for (const fs::path& layout : layouts) {
        const LayoutItems items = itemsOf(layout);
        for (const auto& [name, control] : items.byName) {
            const std::string type = control.count("type") ? control.at("type") : "";
            if (type != "uislider" && type != "uiswitch") {
                continue;
            }
            ++controls;
            const double left = number(control, "leftmargin");
            const double right = left + number(control, "width");
            const double top = number(control, "topmargin");
            bool captioned = false;
            for (const auto& [labelName, label] : items.byName) {
                if (label.count("type") == 0 || label.at("type") != "uilabel" || label.count("text") == 0
                    || label.at("text").empty()) {
                    continue;
                }
                const double labelLeft = number(label, "leftmargin");
                const double labelRight = labelLeft + number(label, "width");
                const double labelBottom = number(label, "topmargin") + number(label, "height");
                captioned = captioned
                    || (labelLeft < right && labelRight > left && labelBottom <= top + 0.5 && labelBottom >= top - 6);
            }
            EXPECT_TRUE(captioned) << layout.filename().string() << " ("
                                   << layout.parent_path().parent_path().filename() << "): " << name;
        }
    }
    EXPECT_EQ(controls, 6) << "master and split on each idiom, headphones and cue mix";
}

} // namespace control_legibility
