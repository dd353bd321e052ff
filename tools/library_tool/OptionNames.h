#pragma once

#include <string>

namespace library_tool {

// One accepted word of a numeric option and the number it stands for.
struct NamedNumber {
    const char* name;
    int number;
};

// The names of the library's list types, sort column codes and browser row
// types, as --help lists them.
extern const NamedNumber kListTypeNames[];
extern const NamedNumber kSortCodeNames[];
extern const NamedNumber kRowTypeNames[];

// The number a name or a whole number in text stands for; false (with one
// line on stderr naming option and text, and what it accepts) when it is
// neither, or a number the table does not hold when onlyListed is set.
bool namedNumber(const char* option, const std::string& text, const NamedNumber* table, bool onlyListed, int& value);

// "name (number), ..." of a table, for --help.
std::string namesText(const NamedNumber* table);

} // namespace library_tool
