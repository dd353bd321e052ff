#include <gtest/gtest.h>

#include <string>

#include "core/sync/StartTagLimit.h"

namespace {

using zo::kesk::StartTagLimit;

std::string tagWith(std::size_t attributes)
{
    std::string tag = "<ENTRY";
    for (std::size_t i = 0; i < attributes; ++i)
        tag += " A" + std::to_string(i) + "=\"1\"";
    return tag + "/>";
}

// Whether the text passes, fed whole and fed a byte at a time (a tag split
// between chunks counts whole).
bool passes(const std::string& text)
{
    StartTagLimit whole;
    const bool wholePasses = whole.feed(text.data(), text.size());
    StartTagLimit split;
    bool splitPasses = true;
    for (char c : text)
        splitPasses = split.feed(&c, 1) && splitPasses;
    EXPECT_EQ(wholePasses, splitPasses) << text.substr(0, 60);
    return wholePasses;
}

// A start tag of up to 256 attributes passes, one more is refused; "=" and
// ">" inside quoted values, in text, comments, declarations and end tags do
// not count; each tag counts its own.
TEST(StartTagLimit, RefusesATagWithMoreThanItsAttributes)
{
    const std::size_t max = StartTagLimit::kMaxAttributes;
    EXPECT_TRUE(passes("<WKX>" + tagWith(max) + tagWith(max) + "</WKX>"));
    EXPECT_FALSE(passes("<WKX>" + tagWith(max + 1) + "</WKX>"));
    const std::string equals(2 * max, '=');
    EXPECT_TRUE(passes("<E A=\"" + equals + ">" + equals + "\" B='>" + equals + "'/>"));
    EXPECT_TRUE(passes("<WKX>" + equals + "<!-- " + equals + " --><?pi " + equals + "?></WKX " + equals + ">"));
    EXPECT_FALSE(passes("<E A=\"x>\" " + tagWith(max).substr(6)));
}

} // namespace
