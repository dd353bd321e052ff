#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/library/database/AssetList.h"
#include "core/library/records/NaturalCompare.h"

namespace {

using namespace zo::kesk;
using zo::vekit::String;

void fill(AssetList& list, const std::vector<std::string>& texts, const std::vector<float>& values = {})
{
    for (std::size_t i = 0; i < texts.size(); ++i) {
        AssetListRowData row;
        row.m_searchText = String(texts[i].c_str());
        row.m_key = String(texts[i].c_str());
        row.m_sortValue = i < values.size() ? values[i] : 0.0f;
        row.m_resID = AssetResID(static_cast<int32_t>(i + 1), 1);
        list.addEntry(row);
    }
}

std::vector<std::string> keys(const AssetList& list)
{
    std::vector<std::string> out;
    AssetListEntry* entry = nullptr;
    for (int i = 0; list.getEntry(i, entry); ++i) {
        out.push_back(entry->m_key.c_str());
    }
    return out;
}

struct FilterCase {
    std::string search;
    std::vector<std::string> rows;
    std::vector<std::string> kept;
};

TEST(AssetList, FiltersByEveryWordOfTheSearch)
{
    const std::vector<FilterCase> cases = {
        { "Beat It", { "beat it up", "it beats you", "beatles" }, { "beat it up", "it beats you" } },
        { "ab", { "xab", "ab", "ba" }, { "xab", "ab" } },
        { "   ", { "a", "b" }, {} },
        { "", { "a" }, {} },
        { " it  BEAT ", { "beatles", "it beats you" }, { "it beats you" } },
    };
    for (const FilterCase& c : cases) {
        AssetList source;
        fill(source, c.rows);
        AssetList result;
        fill(result, { "stale" });
        AssetList::filterBySearchText(source, String(c.search.c_str()), result);
        EXPECT_EQ(keys(result), c.kept) << "search \"" << c.search << "\"";
    }
}

// Search folds case and normalises beyond ASCII: precomposed, decomposed
// and upper-case forms of the same letters find each other.
TEST(AssetList, SearchFoldsUnicodeCaseAndNormalisation)
{
    const std::string umlaut = "\xc3\x9cmlaut"; // Ümlaut, precomposed
    const std::vector<FilterCase> cases = {
        { "\xc3\xbcmlaut", { umlaut, "umlaut" }, { umlaut } }, // ümlaut
        { "\xc3\x9cMLAUT", { umlaut, "umlaut" }, { umlaut } }, // ÜMLAUT
        { "U\xcc\x88mlaut", { umlaut, "umlaut" }, { umlaut } }, // U + combining diaeresis
        { "\xc3\xbcmlaut", { "U\xcc\x88MLAUT" }, { "U\xcc\x88MLAUT" } }, // decomposed in the library
        { "\xce\xbc\xcf\x85\xce\xb8\xce\xbf\xcf\x82", { "\xce\x9c\xce\xa5\xce\x98\xce\x9f\xce\xa3" },
            { "\xce\x9c\xce\xa5\xce\x98\xce\x9f\xce\xa3" } }, // μυθος (final sigma), ΜΥΘΟΣ
        { "\xd0\xbc\xd0\xb8\xd1\x80", { "\xd0\x9c\xd0\x98\xd0\xa0 Mix" },
            { "\xd0\x9c\xd0\x98\xd0\xa0 Mix" } }, // мир, МИР
        { "stra\xc3\x9f"
          "e",
            { "STRASSE" }, { "STRASSE" } }, // straße
        { "\xef\xac\x81re", { "Fire" }, { "Fire" } }, // the ligature ﬁ
        { "\xff\xfe", { "\xff\xfe raw" }, { "\xff\xfe raw" } }, // bytes that are not UTF-8 are kept
    };
    for (const FilterCase& c : cases) {
        AssetList source;
        fill(source, c.rows);
        AssetList result;
        AssetList::filterBySearchText(source, String(c.search.c_str()), result);
        EXPECT_EQ(keys(result), c.kept) << "search \"" << c.search << "\"";
    }
}

// Sorting compares the folded texts: case and composition do not split
// equal names apart; ASCII keeps its natural order.
TEST(AssetList, SortsFoldedTexts)
{
    AssetList list;
    fill(list, { "\xc3\x89t\xc3\xa9 b", "track10", "E\xcc\x81t\xc3\xa9 a", "Track2", "\xc3\xa9t\xc3\xa9 c" });
    list.sort(0, false);
    EXPECT_EQ(keys(list),
        (std::vector<std::string> {
            "E\xcc\x81t\xc3\xa9 a", "\xc3\x89t\xc3\xa9 b", "\xc3\xa9t\xc3\xa9 c", "Track2", "track10" }));
}

struct SortCase {
    uint32_t mode;
    bool reverse;
    std::vector<std::string> rows;
    std::vector<float> values;
    std::vector<std::string> sorted;
};

TEST(AssetList, SortsByModeStablyAndReversesTies)
{
    const std::vector<SortCase> cases = {
        { 0, false, { "track10", "track2", "track1" }, {}, { "track1", "track2", "track10" } },
        { 0, false, { "b", "\xc3\xa9t\xc3\xa9", "a" }, {}, { "\xc3\xa9t\xc3\xa9", "a", "b" } },
        { 0, false, { "abc", "1abc", "ab", "a" }, {}, { "1abc", "a", "ab", "abc" } },
        { 2, false, { "x120", "x0", "x98" }, { 120, 0, 98 }, { "x98", "x120", "x0" } },
        { 2, true, { "x120", "x0", "x98" }, { 120, 0, 98 }, { "x0", "x120", "x98" } },
        { 7, true, { "a", "b", "c" }, {}, { "c", "b", "a" } },
    };
    for (const SortCase& c : cases) {
        AssetList list;
        fill(list, c.rows, c.values);
        list.sort(c.mode, c.reverse);
        EXPECT_EQ(keys(list), c.sorted) << "mode " << c.mode << (c.reverse ? " reversed" : "");
    }

    // Equal search texts keep their order, and reverse with the rest.
    AssetList ties;
    AssetListRowData row;
    row.m_searchText = String("same");
    row.m_key = String("first");
    ties.addEntry(row);
    row.m_key = String("second");
    ties.addEntry(row);
    ties.sort(0, false);
    EXPECT_EQ(keys(ties), (std::vector<std::string> { "first", "second" }));
    ties.sort(0, true);
    EXPECT_EQ(keys(ties), (std::vector<std::string> { "second", "first" }));
}

TEST(AssetList, NaturalOrder)
{
    auto less = [](const std::string& a, const std::string& b) {
        return naturalCompare(a.c_str(), 0, a.size(), b.c_str(), 0, b.size());
    };
    EXPECT_TRUE(less("track2", "track10"));
    EXPECT_TRUE(less("a", "ab"));
    EXPECT_TRUE(less("1abc", "abc"));
    EXPECT_FALSE(less("x007y", "x7y"));
    EXPECT_FALSE(less("x7y", "x007y"));
    EXPECT_FALSE(less("same", "same"));
    EXPECT_TRUE(less("x99999999999999999999a", "x99999999999999999999b") == false)
        << "after a run too long the rest reads as empty";
}

TEST(AssetList, RemovesDuplicatesKeepingTheFirst)
{
    AssetList list;
    AssetListRowData row;
    for (const char* text : { "b", "a", "b" }) {
        row.m_searchText = String(text);
        list.addEntry(row);
    }
    AssetListEntry* first = nullptr;
    list.getEntry(0, first);
    const int firstRow = first->m_rowIndex;
    list.removeDuplicates();
    ASSERT_EQ(list.count(), 2u);
    AssetListEntry* entry = nullptr;
    list.getEntry(0, entry);
    EXPECT_EQ(entry->m_searchText, String("a"));
    list.getEntry(1, entry);
    EXPECT_EQ(entry->m_rowIndex, firstRow);
}

TEST(AssetList, RowIndicesAndLookups)
{
    AssetList list;
    list.buildFromResIDs({ AssetResID(4, 1), AssetResID(5, 1), AssetResID(6, 10) });
    AssetListEntry* entry = nullptr;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(list.getEntry(i, entry));
        EXPECT_EQ(entry->m_rowIndex, i);
    }
    EXPECT_FALSE(list.getEntry(-1, entry));
    EXPECT_FALSE(list.getEntry(3, entry));
    EXPECT_TRUE(list.findEntryByResID(AssetResID(6, 10), entry));
    EXPECT_FALSE(list.findEntryByResID(AssetResID(6, 1), entry));

    AssetList rows;
    const int32_t start = g_nextAssetListRowIndex;
    fill(rows, { "A", "B", "C" });
    for (int i = 0; i < 3; ++i) {
        rows.getEntry(i, entry);
        EXPECT_EQ(entry->m_rowIndex, start + i);
    }
    EXPECT_EQ(entry->m_searchText, String("c"));
    EXPECT_TRUE(rows.findEntryByKey(String("B"), entry));
    EXPECT_TRUE(rows.findEntryByRowIndex(start + 2, entry));
    rows.removeEntryAt(7);
    rows.removeEntryAt(0);
    EXPECT_EQ(keys(rows), (std::vector<std::string> { "B", "C" }));
}

} // namespace
