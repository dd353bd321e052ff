#pragma once

#include <cstddef>
#include <string>

namespace zo::kesk::JsonText {

// Not found, for findTopLevel.
constexpr size_t kNotFound = static_cast<size_t>(-1);
// Deeper nesting of brackets than this makes the whole text unreadable.
constexpr int kMaxDepth = 256;

// The working copy: whitespace outside strings dropped, comments rewritten
// as '#' text '#', escaped quotes marked as backslash 0x01; ends early at a
// stray '/' or at a control or non-ASCII byte outside strings.
std::string compact(const char* text, size_t length);

// Takes the comment runs off the start of the working copy into comment
// (joined by line feeds); true when the rest is one bracket pair: '[' or '{'
// first and the matching bracket last, nested no deeper than kMaxDepth.
bool parseRoot(std::string& work, std::string& comment);

// The position of the first wanted separator (',' or ':') in text[begin, end)
// outside strings and nested brackets; kNotFound when a closing bracket or the
// end comes first.
size_t findTopLevel(const std::string& text, size_t begin, size_t end, char wanted);

// True when the whole text has one of the reader's number forms.
bool isNumber(const std::string& text);

// Resolves backslash escapes: the quote marker, the one-letter escapes, u
// (as UTF-8), three octal digits and x with two hexadecimal digits.
std::string unescape(const std::string& text);

// Takes the comment runs '#' text '#' off the start of text[begin, end),
// adding each text to comment; returns the position after the last run.
size_t takeComments(const std::string& text, size_t begin, size_t end, std::string& comment);

} // namespace zo::kesk::JsonText
