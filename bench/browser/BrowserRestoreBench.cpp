// Cost of coming back to a browser mode:
//   RestoreSixPanes: a phone browser re-enters a mode whose saved chain holds
//     six panes, each over a list of 10,000 rows; target 5 ms or less per
//     restore on the main thread.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/browser/AssetDataSource.h"
#include "app/ui/browser/UIMediaBrowserPhone.h"
#include "app/ui/browser/UIMediaModeBar.h"
#include "app/ui/browser/UIMediaPane.h"
#include "app/ui/browser_cell/UIMediaTableRowInfo.h"
#include "platform/ui/HeadlessGLContext.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/Device.h"
#include "vekit/base/FileDirectoryMap.h"
#include "vekit/base/ScreenInfoSource.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/GLRenderer.h"
#include "vekit/ui/TextureCache.h"
#include "vekit/ui/UIResource.h"
#include "vekit/ui/UITable.h"

namespace {

// Also the distance between the asset ids of neighbouring lists: with row numbers below it, no two
// lists share an id.
constexpr int kRowsPerList = 10000;

// Fixed phone measures, independent of the machine that runs the benchmark.
class PhoneScreen : public zo::vekit::ScreenInfoSource {
public:
    zo::vekit::ScreenMetrics metrics() const override
    {
        zo::vekit::ScreenMetrics metrics;
        metrics.idiom = zo::vekit::ScreenMetrics::kPhone;
        metrics.widthPoints = 320;
        metrics.heightPoints = 568;
        metrics.scale = 1;
        return metrics;
    }
};

// Playlists whose first rows are folders, every list 10,000 rows long.
class Library : public zo::kesk::AssetDataSource {
public:
    Library()
        : AssetDataSource(nullptr, nullptr)
    {
    }
    // Only lists that were handed out have rows; an unknown id gives an empty table.
    int numberOfRows(zo::vekit::UITable* table) override
    {
        return m_lists.count(table->getListId()) != 0 ? kRowsPerList : 0;
    }
    zo::vekit::UITableRowInfo* rowInfo(zo::vekit::UITable*, int) override
    {
        auto* info = new zo::kesk::UIMediaTableRowInfo();
        info->setCellType("MediaTCPlaylist");
        return info;
    }
    void fillRow(zo::vekit::UITable* table, int row, zo::vekit::UITableRowInfo* info) override
    {
        auto* media = static_cast<zo::kesk::UIMediaTableRowInfo*>(info);
        // Row ids start at 100. The lookups below use the same offset, and so do the taps in the
        // benchmark, so they must change together.
        media->rowId = 100 + row;
        media->title = "Playlist";
        // Packs list and row into one number: row 5 of list 2 becomes 2 * 10000 + 5 + 1 = 20006.
        media->assetId = AssetResID(table->getListId() * kRowsPerList + row + 1, 4);
        media->rowState = row < 8 ? kRowIsFolder : 0;
        media->checkState = row < 8 ? 0x10000 : 0;
    }
    void getIndexRows(zo::vekit::UITable*, std::vector<int>*) override { }
    int createList(int) override { return add(); }
    int createChildList(int, int) override { return add(); }
    // A released list stays in the map, so its id still has 10,000 rows when a saved chain comes
    // back to it.
    void releaseList(int) override { }
    void sortList(int, int, bool) override { }
    bool getRowHeight(zo::vekit::UITable*, int, float*) override { return false; }
    void loadRowCoverArt(zo::vekit::UITable*, int, zo::kesk::UIMediaTableRowInfo&) override { }
    // Reverses the packing of fillRow. Asset 20006 in list 2 gives row 5 and adds row id 105; in
    // list 1 it gives 10005, which is out of range, so nothing is added and the result is false.
    bool findRowsOfAsset(int32_t listId, const AssetResID& resID, std::vector<int32_t>& rows) override
    {
        const int row = resID.resid - listId * kRowsPerList - 1;
        if (m_lists.count(listId) == 0 || row < 0 || row >= kRowsPerList) {
            return false;
        }
        rows.push_back(100 + row);
        return true;
    }
    bool getRowAsset(int32_t listId, int32_t rowNumber, AssetResID& out) override
    {
        // Turns a row id back into an asset: list 2 with row id 105 gives 20000 + 105 - 99 =
        // 20006. The output is written even for an unknown list, so callers must go by the result.
        out = AssetResID(listId * kRowsPerList + rowNumber - 99, 4);
        return m_lists.count(listId) != 0;
    }
    bool getListType(int32_t listId, uint32_t& type) override
    {
        type = 8;
        return m_lists.count(listId) != 0;
    }
    int32_t getSortMode(int32_t) override { return 0; }

private:
    int add()
    {
        const int id = m_next++;
        m_lists[id] = true;
        return id;
    }
    // Used as a set: lookups ask only whether the id is there.
    std::map<int, bool> m_lists;
    // Ids start at 1 and are not reused, so a new list cannot be mistaken for an earlier one.
    int m_next = 1;
};

// Changes the mode by handing the browser a button-released message that carries the mode as its
// id, with no touch input involved.
void pressMode(zo::kesk::UIMediaBrowser& browser, int mode)
{
    zo::vekit::UIMessage press(kUIMsgButtonReleased);
    press.setInt("id", mode);
    browser.handleMessage(press);
}

void RestoreSixPanes(benchmark::State& state)
{
    if (zo::platform::ui::HeadlessGLContext::shared() == nullptr) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    zo::vekit::Device::instance().setScreenSource(std::make_shared<PhoneScreen>());
    zo::vekit::Bundle::setMain(
        std::make_shared<zo::vekit::Bundle>(zo::vekit::String(TURNOVA_RESOURCE_DIR), zo::vekit::String("bench")));
    const std::string home = (std::filesystem::temp_directory_path() / "turnova-bench-browser").string();
    std::filesystem::create_directories(home);
    auto folders = std::make_shared<zo::vekit::FileDirectoryMap>(zo::vekit::String(home));
    zo::vekit::UIResource::setDirectoryMap(folders);
    zo::vekit::g_textureCache.setDirectoryMap(folders);
    zo::vekit::g_glRenderer.initGL();
    {
        // The library is declared before the root, so it is destroyed after it; the browser holds
        // only a pointer to it. The enclosing block ends the life of both before the process-wide
        // state is cleared.
        Library library;
        zo::vekit::UIItem root;
        auto* browser = new zo::kesk::UIMediaBrowserPhone();
        root.addChild(browser);
        browser->setDataSource(&library);
        browser->setOriginAndSize(zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(568, 320));
        browser->modeBar()->setButtonShown(zo::kesk::UIMediaModeBar::kModePlaylists, true);
        pressMode(*browser, zo::kesk::UIMediaModeBar::kModePlaylists);
        // Five folder taps: pane 0 and five more panes deep.
        for (int depth = 0; depth < 5; ++depth) {
            // The deepest pane so far; its serial and list id are read afresh because each tap
            // adds a pane with a list of its own.
            zo::kesk::UIMediaPane* pane = browser->pane(depth);
            zo::vekit::UIMessage tap(kUIMsgBrowserRowTapped);
            tap.setInt("serial", pane->getSerial());
            // Row ids 101, 102, 103, 104 and 101 again stand for rows 1 to 4, all among the first
            // eight, which are folders.
            tap.setInt("tableSelectedID", 101 + depth % 4);
            tap.setInt("datasetid", pane->table()->getListId());
            tap.setBool("folder", true);
            browser->handleMessage(tap);
            // Lets the browser act on the tap before the next round asks for the new pane.
            browser->update(false, false, false);
        }
        for (auto _ : state) {
            // Leaving the mode is not timed; only the return, which rebuilds the chain, counts.
            state.PauseTiming();
            pressMode(*browser, zo::kesk::UIMediaModeBar::kModeLibrary);
            state.ResumeTiming();
            pressMode(*browser, zo::kesk::UIMediaModeBar::kModePlaylists);
        }
        // Shows whether the whole chain came back: the first pane and five taps should give 6.
        state.counters["panes"] = browser->paneCount();
    }
    zo::vekit::UIResource::setDirectoryMap(nullptr);
    zo::vekit::g_textureCache.setDirectoryMap(nullptr);
    zo::vekit::Bundle::setMain(nullptr);
    zo::vekit::Device::instance().setScreenSource(nullptr);
}
BENCHMARK(RestoreSixPanes)->Unit(benchmark::kMillisecond);

} // namespace
