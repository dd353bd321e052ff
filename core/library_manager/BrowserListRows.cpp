/*
 * Adds and removes single rows of a browser list, such as titles and loading messages, without
 * touching the other rows.
 */
#include "core/library_manager/BrowserListRows.h"

namespace zo::kesk {

void addHeaderRow(AssetList& list, int32_t code, const char* detail)
{
    AssetListRowData row(code, kResTypeHeaderRow);
    if (detail != nullptr) {
        row.m_detail = zo::vekit::String(detail);
    }
    list.addEntry(row);
}

void removeFirstRowOf(AssetList& list, const AssetResID& resID)
{
    for (int i = 0; i < static_cast<int>(list.count()); ++i) {
        AssetListEntry* entry = nullptr;
        if (list.getEntry(i, entry) && entry->m_resID == resID) {
            // Ends the search at once, since the removal changes the row count the loop runs on.
            list.removeEntryAt(i);
            return;
        }
    }
}

} // namespace zo::kesk
