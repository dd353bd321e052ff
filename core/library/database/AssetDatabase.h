#pragma once

#include "core/library/records/AssetItem.h"
#include "vekit/base/SimplePtrArray.h"

namespace zo::kesk {

// The base of the asset databases: the tracks it owns and its save.
class AssetDatabase {
public:
    virtual ~AssetDatabase() = default;
    // False when a file was not written (errno is its cause).
    virtual bool save() = 0;

protected:
    zo::vekit::SimplePtrArray<AssetItem*> m_items;
};

} // namespace zo::kesk
