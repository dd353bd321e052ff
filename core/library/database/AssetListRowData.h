#pragma once

#include <cstdint>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "vekit/base/AssetResID.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// The input of AssetList::addEntry.
struct AssetListRowData {
    AssetListRowData() = default;
    AssetListRowData(int32_t resid, int32_t restype)
        : m_resID(resid, restype)
    {
    }
    // resid in the low half, restype in the high half.
    explicit AssetListRowData(uint64_t resID)
        : m_resID(static_cast<int32_t>(resID & 0xFFFFFFFFu), static_cast<int32_t>(resID >> 32))
    {
    }

    zo::vekit::String m_detail;
    zo::vekit::String m_searchText;
    int32_t m_sortIndex = 0;
    float m_sortValue = 0.0f;
    boost::posix_time::ptime m_time; // not copied into the entry
    AssetResID m_resID;
    zo::vekit::String m_key;
};

} // namespace zo::kesk
