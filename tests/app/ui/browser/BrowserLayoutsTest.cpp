// The browser's layout files supply the children, kinds and button ids the
// views bind, and the images the views name exist.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "BrowserViewTest.h"
#include "app/ui/browser/BrowserViewTypes.h"
#include "app/ui/deck/DeckViewTypes.h"
#include "vekit/base/FileDirectoryMap.h"
#include "vekit/base/ResourceSearchPath.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UITextLabel.h"

namespace {

// Builds layout files into live items so that the tests can look at child names, kinds and ids
// without opening a browser. Only the direct children of the built root are examined, both here
// and in the tests that loop over getChildren.
class BrowserLayoutsTest : public browser_test::BrowserViewTest {
protected:
    // The layout's items under a fresh root.
    std::unique_ptr<zo::vekit::UIItem> build(const char* file)
    {
        zo::kesk::Resource resource;
        resource.load(zo::vekit::String(file));
        // An empty or unreadable layout is reported here with its file name. EXPECT does not
        // return, so the caller still gets a root, though one without the children it looks for.
        EXPECT_GT(resource.items().count(), 0u) << file;
        auto root = std::make_unique<zo::vekit::UIItem>();
        // The layout's items are attached to a plain UIItem, which the caller owns through the
        // returned pointer. Child pointers taken from it must not be used after that root is gone.
        resource.instantiate(root.get());
        return root;
    }
    // Maps the name of each direct child button to its id. A button nested deeper is not found,
    // and when two buttons share a name emplace keeps the id of the first.
    static std::map<std::string, int> buttonIds(const zo::vekit::UIItem& root)
    {
        std::map<std::string, int> ids;
        for (const zo::vekit::UIItem* child : root.getChildren()) {
            // The cast selects by real type, so a child with the right name that is not a button
            // stays out of the map.
            if (dynamic_cast<const zo::vekit::UIButton*>(child) != nullptr) {
                ids.emplace(child->name().c_str(), child->getId());
            }
        }
        return ids;
    }
};

TEST_F(BrowserLayoutsTest, CellLayoutsHaveATitleAndTheirButtonsTheirIds)
{
    const char* files[] = { "MediaTableCellTrack.xml", "MediaTableCellRecommend.xml", "MediaTableCellAlbum.xml",
        "MediaTableCellTrackDel.xml", "MediaTableCellTrackCheck.xml", "MediaTableCellGroup.xml",
        "MediaTableCellGrpDel.xml", "MediaTableCellPlaylist.xml", "MediaTableCellPlistDel.xml",
        "MediaTableCellHeaderNotice.xml" };
    // An id is checked only when the layout has a button of that name. A cell without "retry"
    // passes, while a "delete" button with any id but 902 fails.
    const std::map<std::string, int> wanted
        = { { "deleteenb", 900 }, { "delete", 902 }, { "checkbox", 903 }, { "retry", 904 } };
    for (const char* file : files) {
        auto root = build(file);
        zo::vekit::UIItem* title = nullptr;
        // ASSERT ends the whole test at the first layout without a title, so the files after it
        // are not checked in that run.
        ASSERT_TRUE(root->findChildByName("title", title)) << file;
        EXPECT_NE(dynamic_cast<zo::vekit::UITextLabel*>(title), nullptr) << file;
        for (const auto& [name, id] : buttonIds(*root)) {
            const auto expected = wanted.find(name);
            if (expected != wanted.end()) {
                EXPECT_EQ(id, expected->second) << file << " " << name;
            }
        }
    }
    // The variants switch by re-applying positions: same child names as their plain layout.
    const std::pair<const char*, const char*> variants[]
        = { { "MediaTableCellTrack.xml", "MediaTableCellTrackDel.xml" },
              { "MediaTableCellTrack.xml", "MediaTableCellTrackCheck.xml" },
              { "MediaTableCellGroup.xml", "MediaTableCellGrpDel.xml" },
              { "MediaTableCellPlaylist.xml", "MediaTableCellPlistDel.xml" } };
    // Names are compared as sets, so order and repeated names do not matter. A child present in
    // only one of the two layouts fails the pair, because re-applying positions by name would have
    // no counterpart for it.
    for (const auto& [plain, variant] : variants) {
        std::set<std::string> a;
        std::set<std::string> b;
        const auto plainRoot = build(plain);
        const auto variantRoot = build(variant);
        for (const auto* child : plainRoot->getChildren()) {
            a.insert(child->name().c_str());
        }
        for (const auto* child : variantRoot->getChildren()) {
            b.insert(child->name().c_str());
        }
        EXPECT_EQ(a, b) << variant;
    }
}

TEST_F(BrowserLayoutsTest, PaneLayoutsCarryTheSortPaneAndFocusPanelButtons)
{
    // Both calls have to return true before the first layout is built. Otherwise the test stops
    // here, not at a child missing further down.
    ASSERT_TRUE(zo::kesk::browserViewTypesRegistered());
    ASSERT_TRUE(zo::kesk::deckViewTypesRegistered());
    // Ids are pooled over all seven pane layouts. An id passes when at least one of them has it,
    // so a failure below names the id but not the file that should carry it.
    std::set<int> ids;
    for (const char* file : { "MediaPaneTrack.xml", "MediaPaneTrackExt.xml", "MediaPaneTrackHist.xml",
             "MediaPaneGroup.xml", "MediaPaneRoot.xml", "MediaPaneDetail.xml", "MediaPaneDetailRec.xml" }) {
        auto root = build(file);
        zo::vekit::UIItem* table = nullptr;
        EXPECT_TRUE(root->findChildByName("browser", table)) << file;
        for (const zo::vekit::UIItem* child : root->getChildren()) {
            if (dynamic_cast<const zo::vekit::UIButton*>(child) != nullptr) {
                ids.insert(child->getId());
            }
        }
    }
    for (int id : { 300, 301, 302, 303, 304, 305, 401, 402, 403, 404, 405 }) {
        EXPECT_EQ(ids.count(id), 1u) << id;
    }
    auto panel = build("MediaPaneFocusPanel.xml");
    const auto panelIds = buttonIds(*panel);
    // The at() call throws when the name is absent or belongs to something other than a button,
    // and the test framework reports that as a failure. A button with the wrong id fails the
    // comparison instead.
    EXPECT_EQ(panelIds.at("addtoplist"), 102);
    EXPECT_EQ(panelIds.at("ulmixcloud"), 103);
    EXPECT_EQ(panelIds.at("openin"), 104);
    EXPECT_EQ(panelIds.at("soundcloudfavorite"), 105);
    auto bar = build("MediaModeBar.xml");
    const auto modes = buttonIds(*bar);
    // The map is keyed by name, so this asks for at least four differently named buttons and
    // leaves their ids open.
    EXPECT_GE(modes.size(), 4u);
}

TEST_F(BrowserLayoutsTest, TheImagesTheViewsNameAreFound)
{
    const zo::vekit::FileDirectoryMap folders(zo::vekit::String(m_home.path()));
    for (const char* image : { "missing_track.png", "browser/tablecells/missing_track_big.png",
             "trackdeck/cover-art-large.png", "browser/listitem/bpm_indic_green.png",
             "browser/listitem/bpm_indic_yellow.png", "browser/listitem/bpm_indic_red.png",
             "browser/listitem/key_indic_green.png", "browser/listitem/key_indic_yellow.png",
             "browser/listitem/key_indic_red.png", "browser/soundcloud/sc_icon_stream.png" }) {
        // Each of the ten images is looked up once per idiom, which makes twenty lookups. Only
        // success counts; the path found is not compared with anything.
        for (int idiom : { 0, 1 }) {
            zo::vekit::String path;
            EXPECT_TRUE(folders.findInSearchPath(
                idiom, 1, zo::vekit::ResourceSearchPath::kImages, zo::vekit::String(image), path))
                << image << " idiom " << idiom;
        }
    }
}

} // namespace
