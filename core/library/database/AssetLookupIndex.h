#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/functional/hash.hpp>
#include <boost/uuid/uuid.hpp>

namespace zo::kesk {

class AssetProperties;

// The local database's hash lookups by collection UUID and by title, so that
// merging an imported collection does not scan the whole library per entry.
// A lookup answers candidate indices in ascending order; the database checks
// each against the record itself, so a key left behind by a change made
// around the database costs a check, never a wrong answer.
class AssetLookupIndex {
public:
    void add(const AssetProperties& properties, int32_t index);
    void remove(const AssetProperties& properties, int32_t index);
    void clear();

    std::vector<int32_t> withUUID(const boost::uuids::uuid& uuid) const;
    std::vector<int32_t> withTitle(const std::string& title) const;

private:
    template <typename Map, typename Key> static std::vector<int32_t> lookup(const Map& map, const Key& key);
    template <typename Map, typename Key> static void insert(Map& map, const Key& key, int32_t index);
    template <typename Map, typename Key> static void erase(Map& map, const Key& key, int32_t index);

    std::unordered_multimap<boost::uuids::uuid, int32_t, boost::hash<boost::uuids::uuid>> m_byUUID;
    std::unordered_multimap<std::string, int32_t> m_byTitle;
};

} // namespace zo::kesk
