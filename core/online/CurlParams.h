#pragma once

#include <map>

#include "vekit/base/String.h"

namespace zo::kesk {

// Orders the names of a parameter or header map byte-wise.
struct CurlParamLess {
    bool operator()(const zo::vekit::String& a, const zo::vekit::String& b) const
    {
        return a.toStdString() < b.toStdString();
    }
};

// Request parameters and header fields, name to value, in byte order of the names.
using CurlParams = std::map<zo::vekit::String, zo::vekit::String, CurlParamLess>;

} // namespace zo::kesk
