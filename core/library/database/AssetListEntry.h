#pragma once

#include <cstdint>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "vekit/base/AssetResID.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// One row of a browser list: display texts, the lower-cased search text,
// sort keys and the resource id of the track, playlist or header it shows.
struct AssetListEntry {
    zo::vekit::String m_key;
    zo::vekit::String m_detail;
    zo::vekit::String m_searchText; // lower case; search and sort mode 0
    int32_t m_sortIndex = 0; // sort mode 1
    float m_sortValue = 0.0f; // sort mode 2; 0 = no value
    int64_t m_sortNumber = 0;
    boost::posix_time::ptime m_sortTime; // sort mode 3; not-a-date-time by default
    uint8_t m_flag = 0;
    int32_t m_rowIndex = -1;
    AssetResID m_resID;
};

} // namespace zo::kesk
