/*
 * Splits a text at its commas and turns each part into a colour component, starting from opaque
 * black so that absent components keep that default.
 */
#include "vekit/ui/ParseColor.h"

#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

namespace zo::vekit {

namespace {

float component(std::string_view text)
{
    size_t start = 0;
    // from_chars accepts neither leading blanks nor a plus sign, so both are skipped first. It
    // stops at the first non-digit, and values are not clamped: "300" gives about 1.18.
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) {
        ++start;
    }
    if (start < text.size() && text[start] == '+') {
        ++start;
    }
    int value = 0;
    const auto result = std::from_chars(text.data() + start, text.data() + text.size(), value);
    if (result.ec != std::errc()) {
        value = 0;
    }
    return static_cast<float>(value) / 255.0f;
}

} // namespace

UIColor parseColor(const char* text)
{
    if (!text) {
        return UIColor(0.0f, 0.0f, 0.0f, 1.0f);
    }
    std::string_view all(text, std::strlen(text));
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t comma = all.find(',', start);
        // A trailing comma adds an empty part, so "255,0,0," has alpha 0 while "255,0,0" has alpha
        // 1.
        parts.push_back(all.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    UIColor color(0.0f, 0.0f, 0.0f, 1.0f);
    if (parts.size() == 1) {
        color.blue = component(parts[0]);
        return color;
    }
    float* fields[] = { &color.red, &color.green, &color.blue, &color.alpha };
    // Parts after the fourth are ignored.
    for (size_t i = 0; i < parts.size() && i < 4; ++i) {
        *fields[i] = component(parts[i]);
    }
    return color;
}

} // namespace zo::vekit
