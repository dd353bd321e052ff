/*
 * Stores the rows of a browser list and finds, filters and sorts them. Rows enter through
 * addEntry, buildFromResIDs or appendCopyOf, and the first and last of these fold the search text,
 * which filtering, natural sorting and duplicate removal then compare directly. Sorting takes the
 * entries out of the owning array, orders the bare pointers and puts them back, so pointers to
 * entries survive a sort but not a removal.
 */
#include "core/library/database/AssetList.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/library/records/NaturalCompare.h"
#include "core/library/records/SearchFolding.h"
#include "vekit/base/AddOwned.h"

namespace zo::kesk {

using zo::vekit::String;

int32_t g_nextAssetListRowIndex = 1;

namespace {

bool compareBySearchText(const AssetListEntry* a, const AssetListEntry* b)
{
    return naturalCompare(a->m_searchText.c_str(), 0, static_cast<std::size_t>(a->m_searchText.length()),
        b->m_searchText.c_str(), 0, static_cast<std::size_t>(b->m_searchText.length()));
}

// Plain byte order, used to separate equal sort keys. It differs from the natural order of mode 0:
// here "track 10" comes before "track 2".
bool byteLess(const AssetListEntry* a, const AssetListEntry* b)
{
    return std::strcmp(a->m_searchText.c_str(), b->m_searchText.c_str()) < 0;
}

bool compareBySortIndex(const AssetListEntry* a, const AssetListEntry* b)
{
    if (a->m_sortIndex != b->m_sortIndex) {
        return a->m_sortIndex < b->m_sortIndex;
    }
    return byteLess(a, b);
}

bool compareBySortValue(const AssetListEntry* a, const AssetListEntry* b)
{
    const bool aHas = a->m_sortValue != 0.0f;
    const bool bHas = b->m_sortValue != 0.0f;
    // Deciding on presence first puts 0 behind every real value: 0, 128, 90 becomes 90, 128, 0. A
    // plain comparison would put 0 in front.
    if (aHas != bHas) {
        return aHas;
    }
    if (a->m_sortValue != b->m_sortValue) {
        return a->m_sortValue < b->m_sortValue;
    }
    return byteLess(a, b);
}

bool compareBySortTime(const AssetListEntry* a, const AssetListEntry* b)
{
    return a->m_sortTime < b->m_sortTime;
}

bool contains(const String& text, const String& word)
{
    return text.find(word) != String::npos;
}

} // namespace

void AssetList::addEntry(const AssetListRowData& row)
{
    auto* entry = zo::vekit::addOwned(m_entries, std::make_unique<AssetListEntry>());
    entry->m_detail = row.m_detail;
    entry->m_key = row.m_key;
    entry->m_searchText = SearchFolding::fold(row.m_searchText);
    entry->m_sortIndex = row.m_sortIndex;
    entry->m_sortValue = row.m_sortValue;
    entry->m_resID = row.m_resID;
    entry->m_rowIndex = g_nextAssetListRowIndex++;
}

// Numbers rows from 0 on each call, apart from the shared counter of addEntry. Texts and sort keys
// stay at their defaults until something such as sortList fills them.
void AssetList::buildFromResIDs(const std::vector<AssetResID>& ids)
{
    int32_t row = 0;
    for (const AssetResID& id : ids) {
        auto* entry = zo::vekit::addOwned(m_entries, std::make_unique<AssetListEntry>());
        entry->m_rowIndex = row++;
        entry->m_resID = id;
    }
}

void AssetList::appendCopyOf(const AssetListEntry& source)
{
    auto* entry = zo::vekit::addOwned(m_entries, std::make_unique<AssetListEntry>());
    entry->m_key = source.m_key;
    entry->m_detail = source.m_detail;
    entry->m_searchText = SearchFolding::fold(source.m_searchText);
    entry->m_sortIndex = source.m_sortIndex;
    entry->m_sortValue = source.m_sortValue;
    // The copy keeps the row index of its source, so findEntryByRowIndex leads from a filtered row
    // back to the original.
    entry->m_rowIndex = source.m_rowIndex;
    entry->m_resID = source.m_resID;
}

// On false, entry is left untouched. The pointer handed out still belongs to the list.
bool AssetList::getEntry(int index, AssetListEntry*& entry) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_entries.count()) {
        return false;
    }
    entry = m_entries[static_cast<std::size_t>(index)];
    return true;
}

void AssetList::removeEntryAt(int index)
{
    // Tested before the cast, which would turn -1 into a huge unsigned index.
    if (index >= 0) {
        m_entries.removeAt(static_cast<std::size_t>(index));
    }
}

bool AssetList::findEntryByKey(const String& key, AssetListEntry*& entry) const
{
    for (AssetListEntry* candidate : m_entries) {
        if (candidate->m_key == key) {
            entry = candidate;
            return true;
        }
    }
    return false;
}

bool AssetList::findEntryByRowIndex(int rowIndex, AssetListEntry*& entry) const
{
    for (AssetListEntry* candidate : m_entries) {
        if (candidate->m_rowIndex == rowIndex) {
            entry = candidate;
            return true;
        }
    }
    return false;
}

bool AssetList::findEntryByResID(const AssetResID& id, AssetListEntry*& entry) const
{
    for (AssetListEntry* candidate : m_entries) {
        if (candidate->m_resID == id) {
            entry = candidate;
            return true;
        }
    }
    return false;
}

// Matches words as substrings in any order: "love me" finds "meet my love". result is cleared
// first, so it must not be the same list as source.
void AssetList::filterBySearchText(const AssetList& source, const String& text, AssetList& result)
{
    result.clearEntries();
    zo::vekit::SimplePtrArray<String*> words;
    String::split(String(" "), SearchFolding::fold(text), words);
    if (words.empty()) {
        return;
    }
    for (const AssetListEntry* entry : source.m_entries) {
        if (contains(entry->m_searchText, *words[0])) {
            result.appendCopyOf(*entry);
        }
    }
    for (std::size_t w = 1; w < words.count(); ++w) {
        // Runs backwards so that removing a row does not shift the ones still to be tested.
        for (std::size_t i = result.m_entries.count(); i-- > 0;) {
            if (!contains(result.m_entries[i]->m_searchText, *words[w])) {
                result.m_entries.removeAt(i);
            }
        }
    }
}

void AssetList::sort(uint32_t mode, bool reverse)
{
    std::vector<AssetListEntry*> entries;
    entries.reserve(m_entries.count());
    while (!m_entries.empty()) {
        entries.push_back(m_entries.takeAt(m_entries.count() - 1));
    }
    // The entries were taken from the back, so this restores their former order, which the stable
    // sorts then keep for equal rows.
    std::reverse(entries.begin(), entries.end());
    switch (mode) {
    case 0:
        std::stable_sort(entries.begin(), entries.end(), compareBySearchText);
        break;
    case 1:
        std::stable_sort(entries.begin(), entries.end(), compareBySortIndex);
        break;
    case 2:
        std::stable_sort(entries.begin(), entries.end(), compareBySortValue);
        break;
    case 3:
        std::stable_sort(entries.begin(), entries.end(), compareBySortTime);
        break;
    default:
        break;
    }
    // Reversing after the sort also turns round the order of equal rows and brings rows without a
    // value in mode 2 to the front.
    if (reverse) {
        std::reverse(entries.begin(), entries.end());
    }
    for (AssetListEntry* entry : entries) {
        m_entries.add(entry);
    }
}

void AssetList::removeDuplicates()
{
    sort(0, false);
    // Stops at index 1, so i - 1 stays valid and lists of none or one row pass through. With three
    // equal rows, index 2 goes, then index 1, and the first remains.
    for (std::size_t i = m_entries.count(); i-- > 1;) {
        if (m_entries[i]->m_searchText == m_entries[i - 1]->m_searchText) {
            m_entries.removeAt(i);
        }
    }
}

} // namespace zo::kesk
