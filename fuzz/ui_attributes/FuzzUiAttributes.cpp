// The attribute parser of layout files, on any text: numbers are finite
// and a percentage is a hundredth of its number.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"
#include "vekit/ui/UIAttributeParser.h"

using turnova_fuzz::check;
using zo::vekit::UIAttributeParser;

std::vector<std::string> turnova_fuzz::seeds()
{
    return { "12", " -3.25", "12.7", "25%", "25.5%", "1e3", "-0", "true", "NO", "1", ".5", "abc", "" };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // Attribute values reach the parser as C strings.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* value = text.c_str();

    const std::optional<float> number = UIAttributeParser::number(value);
    check(!number || std::isfinite(*number), "numbers are finite");
    const std::optional<int> whole = UIAttributeParser::wholeNumber(value);
    // A whole number does not imply a number: "1e999" starts with the whole
    // number 1 but is no finite number.
    (void)whole;
    for (bool wholeNumbers : { false, true }) {
        bool isFraction = false;
        const std::optional<float> either = UIAttributeParser::numberOrFraction(value, wholeNumbers, isFraction);
        check(!either || std::isfinite(*either), "numbers and fractions are finite");
        if (either && isFraction && number) {
            check(std::fabs(*either * 100.0f - *number) <= 1e-3f * std::fmax(1.0f, std::fabs(*number)),
                "a percentage is a hundredth of its number");
        }
    }
    UIAttributeParser::boolean(value);
    return 0;
}
