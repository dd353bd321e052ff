#pragma once

#include <cstdint>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "vekit/base/AssetResID.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// The input of AssetList::addEntry.
struct AssetListRowData {
    zo::vekit::String m_detail;
    zo::vekit::String m_searchText;
    int32_t m_sortIndex = 0;
    float m_sortValue = 0.0f;
    boost::posix_time::ptime m_time; // not copied into the entry
    AssetResID m_resID;
    zo::vekit::String m_key;
};

} // namespace zo::kesk
