#pragma once

#include <algorithm>
#include <cstring>
#include <functional>

#include "vekit/base/String.h"

// A byte-wise order of strings, so that they can key ordered containers
// (std::map<zo::vekit::String, ...>). The string itself has no ordering.
template <> struct std::less<zo::vekit::String> {
    bool operator()(const zo::vekit::String& a, const zo::vekit::String& b) const
    {
        const auto common = static_cast<size_t>(std::min(a.length(), b.length()));
        const int order = common ? std::memcmp(a.c_str(), b.c_str(), common) : 0;
        return order < 0 || (order == 0 && a.length() < b.length());
    }
};
