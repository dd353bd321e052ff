#include "vekit/base/LoggableText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zo::vekit::loggableText;

namespace {

TEST(LoggableTextTest, ControlCharactersCannotEndOrForgeALine)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "plain text", "plain text" },
        { "caf\xC3\xA9 \xF0\x9F\x8E\xA7", "caf\xC3\xA9 \xF0\x9F\x8E\xA7" }, // UTF-8 stays as it is
        { "a\nFAKE: signed in\r\n", "a\\x0aFAKE: signed in\\x0d\\x0a" },
        { "\x1b[2J\x1b[31mred", "\\x1b[2J\\x1b[31mred" }, { std::string("nul\0byte", 8), "nul\\x00byte" },
        { "tab\there\x7f", "tab\\x09here\\x7f" },
        { "back\\x0a slash", "back\\\\x0a slash" }, // an escape cannot be faked
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(loggableText(text), expected);
    }
}

} // namespace
