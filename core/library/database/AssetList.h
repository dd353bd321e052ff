#pragma once

#include <cstdint>
#include <vector>

#include "core/library/database/AssetListEntry.h"
#include "core/library/database/AssetListRowData.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// The process-wide row counter of addEntry; starts at 1. Main thread only.
extern int32_t g_nextAssetListRowIndex;

// One list of rows as the browser shows it. The list owns its entries;
// entries are never shared between lists.
class AssetList {
public:
    AssetList() = default;
    virtual ~AssetList() = default;

    AssetList(const AssetList&) = delete;
    AssetList& operator=(const AssetList&) = delete;

    // Appends an entry from the row data; its row index is the next value of
    // g_nextAssetListRowIndex and its search text is lower-cased.
    void addEntry(const AssetListRowData& row);
    // One default entry per id, with row indices 0, 1, 2, ...
    void buildFromResIDs(const std::vector<AssetResID>& ids);
    void appendCopyOf(const AssetListEntry& source);

    std::size_t count() const { return m_entries.count(); }
    bool getEntry(int index, AssetListEntry*& entry) const;
    void removeEntryAt(int index);
    void clearEntries() { m_entries.clear(); }

    bool findEntryByKey(const zo::vekit::String& key, AssetListEntry*& entry) const;
    bool findEntryByRowIndex(int rowIndex, AssetListEntry*& entry) const;
    bool findEntryByResID(const AssetResID& id, AssetListEntry*& entry) const;

    // Fills result with the entries of source whose search text holds every
    // space-separated word of text (lower-cased), in source order. An empty
    // search gives an empty result.
    static void filterBySearchText(const AssetList& source, const zo::vekit::String& text, AssetList& result);

    // Stable sort by mode: 0 natural order of the search texts, 1 sort index,
    // 2 sort value (0 last), 3 sort time; then reversed when asked. Any other
    // mode only reverses.
    void sort(uint32_t mode, bool reverse);
    // Sorts as mode 0 and keeps the first of each run of equal search texts.
    void removeDuplicates();

    uint32_t m_id = 0;
    zo::vekit::String m_title;
    uint64_t m_ownerKey = 0;
    uint32_t m_type = 0;
    uint8_t m_flag = 0;

private:
    zo::vekit::SimplePtrArray<AssetListEntry*> m_entries;
};

} // namespace zo::kesk
