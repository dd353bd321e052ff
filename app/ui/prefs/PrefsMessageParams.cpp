/*
 * Formats one int into a String, cutting the result after 63 characters.
 */
#include "PrefsMessageParams.h"

#include <cstdio>

namespace zo::kesk {

zo::vekit::String formatCount(const char* format, int value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return zo::vekit::String(text);
}

} // namespace zo::kesk
