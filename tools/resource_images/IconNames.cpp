/*
 * Scans the map file line by line into an ordered map that lookups then search; lines of any other
 * shape are skipped.
 */
#include "IconNames.h"

#include <fstream>
#include <regex>

IconNames IconNames::read(const std::string& path)
{
    IconNames names;
    std::ifstream file(path);
    const std::regex entry(R"re(^\s*"([a-z0-9_]+)"\s*:\s*([0-9a-fA-F]{1,6})\s*,?\s*$)re");
    std::string line;
    std::smatch match;
    while (std::getline(file, line)) {
        if (std::regex_match(line, match, entry)) {
            // The pattern admits at most six hex digits, so stoul cannot overflow; a repeated name
            // keeps its last code point.
            names.m_codePoints[match[1].str()] = static_cast<char32_t>(std::stoul(match[2].str(), nullptr, 16));
        }
    }
    return names;
}

std::optional<char32_t> IconNames::codePoint(const std::string& name) const
{
    const auto found = m_codePoints.find(name);
    if (found == m_codePoints.end()) {
        return std::nullopt;
    }
    return found->second;
}
