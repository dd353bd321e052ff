/*
 * Keeps two hash multimaps from a record's UUID and title to its database index. A lookup gathers
 * the indices under one key and sorts them. The record passed to remove must still hold the UUID
 * and title it was added with, or its old keys are not found.
 */
#include "core/library/database/AssetLookupIndex.h"

#include <algorithm>

#include "core/library/records/AssetProperties.h"

namespace zo::kesk {

template <typename Map, typename Key> std::vector<int32_t> AssetLookupIndex::lookup(const Map& map, const Key& key)
{
    std::vector<int32_t> found;
    const auto range = map.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        found.push_back(it->second);
    }
    // Equal keys have no dependable order in the map, so 7, 2, 5 must be sorted to 2, 5, 7.
    std::sort(found.begin(), found.end());
    return found;
}

template <typename Map, typename Key> void AssetLookupIndex::insert(Map& map, const Key& key, int32_t index)
{
    const auto range = map.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        // A multimap would store the same pair twice, and erase takes out just one, leaving the
        // other behind.
        if (it->second == index) {
            return;
        }
    }
    map.emplace(key, index);
}

template <typename Map, typename Key> void AssetLookupIndex::erase(Map& map, const Key& key, int32_t index)
{
    const auto range = map.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == index) {
            map.erase(it);
            return;
        }
    }
}

void AssetLookupIndex::add(const AssetProperties& properties, int32_t index)
{
    // Records without a UUID would otherwise all pile up under the nil key.
    if (!properties.m_zoUID.is_nil()) {
        insert(m_byUUID, properties.m_zoUID, index);
    }
    insert(m_byTitle, properties.m_title.toStdString(), index);
}

void AssetLookupIndex::remove(const AssetProperties& properties, int32_t index)
{
    erase(m_byUUID, properties.m_zoUID, index);
    erase(m_byTitle, properties.m_title.toStdString(), index);
}

void AssetLookupIndex::clear()
{
    m_byUUID.clear();
    m_byTitle.clear();
}

std::vector<int32_t> AssetLookupIndex::withUUID(const boost::uuids::uuid& uuid) const
{
    return lookup(m_byUUID, uuid);
}

std::vector<int32_t> AssetLookupIndex::withTitle(const std::string& title) const
{
    return lookup(m_byTitle, title);
}

} // namespace zo::kesk
