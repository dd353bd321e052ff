#pragma once

#include <cstddef>

#include "vekit/base/String.h"

namespace zo::kesk {

// Character counting and cutting for row texts that come from file tags and
// the streaming service: a byte that does not start a complete, well-formed
// UTF-8 sequence counts as one character of its own, so damaged text is
// still cut somewhere and never read past its end.

// The number of characters of text.
std::size_t utf8CharacterCount(const zo::vekit::String& text);
// The first count characters of text (all of it when it has fewer).
zo::vekit::String utf8Prefix(const zo::vekit::String& text, std::size_t count);

} // namespace zo::kesk
