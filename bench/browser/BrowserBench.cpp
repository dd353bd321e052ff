// Costs of the browser lists:
//   CellFillTablet: setRowInfo (fill and truncation) over 1,000 varied rows on
//     a tablet; target 0.2 ms or less per row ("seconds_per_row").
//   PhoneTitleCut: phone truncation of titles twice the room; counter
//     "renders_per_title" (text measurements per truncated title) should
//     stay at 4 or below on average.
//   IdlePaneFrame: an idle list pane drawn again and again; counter
//     "draws_per_frame" should be 1 (its cache as one textured quad).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/ui/browser/UIMediaPane.h"
#include "app/ui/browser_cell/UIMediaTableCell.h"
#include "app/ui/browser_cell/UIMediaTableRowInfo.h"
#include "platform/ui/HeadlessGLContext.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/Device.h"
#include "vekit/base/FileDirectoryMap.h"
#include "vekit/base/ScreenInfoSource.h"
#include "vekit/base/ScreenMapper.h"
#include "vekit/ui/GLCallCounter.h"
#include "vekit/ui/GLRenderDest.h"
#include "vekit/ui/GLRenderer.h"
#include "vekit/ui/IUITableDataSource.h"
#include "vekit/ui/TextureCache.h"
#include "vekit/ui/UIResource.h"
#include "vekit/ui/UITextLabel.h"

namespace {

// Reports fixed screen measures, so that the device class and the layout do not depend on the
// machine that runs the benchmark. Scale 1 makes one point one pixel.
class FixedScreen : public zo::vekit::ScreenInfoSource {
public:
    explicit FixedScreen(bool tablet)
    {
        m_metrics.idiom = tablet ? zo::vekit::ScreenMetrics::kTablet : zo::vekit::ScreenMetrics::kPhone;
        m_metrics.widthPoints = tablet ? 768 : 320;
        m_metrics.heightPoints = tablet ? 1024 : 568;
        m_metrics.scale = 1;
    }
    zo::vekit::ScreenMetrics metrics() const override { return m_metrics; }

private:
    zo::vekit::ScreenMetrics m_metrics;
};

// The application's resources, a device class and a home folder.
class Environment {
public:
    // Installs process-wide state that cells and panes rely on, so a benchmark declares its
    // Environment before any UI item. Locals are destroyed in reverse order, and the items are
    // then gone before the destructor clears this state.
    explicit Environment(bool tablet)
    {
        zo::vekit::Device::instance().setScreenSource(std::make_shared<FixedScreen>(tablet));
        zo::vekit::Bundle::setMain(
            std::make_shared<zo::vekit::Bundle>(zo::vekit::String(TURNOVA_RESOURCE_DIR), zo::vekit::String("bench")));
        const std::string home = (std::filesystem::temp_directory_path() / "turnova-bench-browser").string();
        std::filesystem::create_directories(home);
        auto folders = std::make_shared<zo::vekit::FileDirectoryMap>(zo::vekit::String(home));
        zo::vekit::UIResource::setDirectoryMap(folders);
        zo::vekit::g_textureCache.setDirectoryMap(folders);
    }
    // Clears what the constructor installed, so that the next benchmark can choose another device
    // class.
    ~Environment()
    {
        zo::vekit::UIResource::setDirectoryMap(nullptr);
        zo::vekit::g_textureCache.setDirectoryMap(nullptr);
        zo::vekit::Bundle::setMain(nullptr);
        zo::vekit::Device::instance().setScreenSource(nullptr);
    }
};

// The index arithmetic in makeRow takes remainders by 15, the length of this table; a change of
// length must be made there too. The accented words bring in characters of more than one byte.
const char* const kWords[] = { "Night", "Über", "Drive", "Kaleidoskop", "Tides", "of", "the", "Extended", "Mix", "Zero",
    "Sonne", "Café", "Long", "Way", "Home" };

// Builds a row from its number alone, so each run sees the same data. The fields change with
// different periods (2, 3, 5, 7, 11, 13), which mixes their states over the rows.
zo::kesk::UIMediaTableRowInfo makeRow(int row, int words)
{
    zo::kesk::UIMediaTableRowInfo info;
    info.setCellType("MediaTCTrack");
    std::string title;
    for (int w = 0; w < words; ++w) {
        // Row 1 with three words takes indexes 7, 10 and 13: "Extended Sonne Way". The step of 3
        // comes round after five words, so a longer title repeats its first ones.
        title += std::string(w > 0 ? " " : "") + kWords[(row * 7 + w * 3) % 15];
    }
    info.title = title.c_str();
    info.artistText = kWords[row % 15];
    info.albumText = "Album";
    // Every fifth row has a tempo of 0; the others run from 101 to 159, so row 61 gets 101.
    info.bpm = row % 5 == 0 ? 0.0f : 100.0f + static_cast<float>(row % 60);
    info.musicalKey = row % 7 == 0 ? 1000 : row % 24;
    // Sets one bit in each of two groups: 0x1100 for row 0, 0x2200 for row 1, 0x4400 for row 2,
    // then round again.
    info.rowState = (0x1000u << (row % 3)) | (0x100u << (row % 3));
    info.unavailable = row % 11 == 0 ? 1 : 0;
    info.cellMode = row % 13 == 0 ? 0x1 : 0;
    info.rowId = row;
    info.shade = row % 2;
    return info;
}

void CellFillTablet(benchmark::State& state)
{
    Environment environment(true);
    std::vector<zo::kesk::UIMediaTableRowInfo> rows;
    for (int row = 0; row < 1000; ++row) {
        // Title lengths run from 1 to 12 words, so short and long titles are both filled.
        rows.push_back(makeRow(row, 1 + row % 12));
    }
    zo::vekit::UIItem root;
    auto* cell = new zo::kesk::UIMediaTableCell(1);
    root.addChild(cell);
    cell->setOriginAndSize(zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(540, 50));
    for (auto _ : state) {
        for (const auto& row : rows) {
            cell->setRowInfo(row);
        }
    }
    // The inverted rate is time divided by rows: an iteration of 200 ms over 1,000 rows gives
    // 0.0002 s, which is just the target.
    state.counters["seconds_per_row"] = benchmark::Counter(
        1000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(CellFillTablet)->Unit(benchmark::kMillisecond);

int g_measures = 0;

// Stands in for the cell's text measurement and counts the calls. It puts the text into the label,
// reads the width and then restores the old text, so the label is left as the cell had set it. A
// failed measurement gives width 0.
float countingMeasure(zo::vekit::UITextLabel& label, const zo::vekit::String& text)
{
    ++g_measures;
    const zo::vekit::String kept = label.getText();
    label.setText(text);
    zo::vekit::Size<float> size;
    const float width = label.getTextSize(size) ? size.width : 0.0f;
    label.setText(kept);
    return width;
}

void PhoneTitleCut(benchmark::State& state)
{
    Environment environment(false);
    // The hook belongs to the class, not to one cell, so it must be taken out again at the end or
    // later benchmarks would go on counting.
    zo::kesk::UIMediaTableCell::setTextMeasurer(&countingMeasure);
    zo::vekit::UIItem root;
    auto* cell = new zo::kesk::UIMediaTableCell(1);
    root.addChild(cell);
    cell->setOriginAndSize(zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(540, 50));
    // Titles about twice the room between title and artist (200 points).
    std::vector<zo::kesk::UIMediaTableRowInfo> rows;
    for (int row = 0; row < 100; ++row) {
        zo::kesk::UIMediaTableRowInfo info = makeRow(row, 7);
        // Undoes the variations of makeRow that would make some rows differ in more than the
        // title; row 0, for instance, would be unavailable.
        info.unavailable = 0;
        info.cellMode = 0;
        info.artistText = "";
        rows.push_back(info);
    }
    long titles = 0;
    // The library may run this function several times with different iteration counts, so each run
    // counts from zero. With 1,000 titles and 4,000 measurements the counter becomes (4000 - 1000)
    // / 1000 = 3.
    g_measures = 0;
    for (auto _ : state) {
        for (const auto& row : rows) {
            cell->setRowInfo(row);
            ++titles;
        }
    }
    // One measurement per fill gives the glyph width; the rest are the cut.
    state.counters["renders_per_title"]
        = static_cast<double>(g_measures - titles) / static_cast<double>(titles > 0 ? titles : 1);
    zo::kesk::UIMediaTableCell::setTextMeasurer(nullptr);
}
BENCHMARK(PhoneTitleCut)->Unit(benchmark::kMillisecond);

// A list of 40 rows for the pane. Each row object is complete when rowInfo returns it, which is
// why fillRow has nothing to do, and the list type doubles as the list id.
class Rows : public zo::vekit::IUITableDataSource {
public:
    int numberOfRows(zo::vekit::UITable*) override { return 40; }
    zo::vekit::UITableRowInfo* rowInfo(zo::vekit::UITable*, int row) override
    {
        return new zo::kesk::UIMediaTableRowInfo(makeRow(row, 3));
    }
    void fillRow(zo::vekit::UITable*, int, zo::vekit::UITableRowInfo*) override { }
    int createList(int type) override { return type; }
};

void IdlePaneFrame(benchmark::State& state)
{
    // This check comes first because the renderer set-up below needs a current context.
    if (zo::platform::ui::HeadlessGLContext::shared() == nullptr) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    Environment environment(true);
    zo::vekit::ScreenMapper().setScaleFactor(1.0f);
    zo::vekit::g_glRenderer.initGL();
    zo::vekit::GLRenderDest screen;
    // The target stack is static and outlives a run, so it is emptied before the screen target is
    // made anew.
    zo::vekit::GLRenderDest::s_targetStack.clear();
    zo::vekit::GLRenderDest::createScreenTarget();
    zo::platform::ui::HeadlessGLContext::allocateScreenStorage(540, 600);
    zo::vekit::GLRenderDest::attachEAGLRenderbuffer();
    screen.setOrtho(zo::vekit::UIRect(0, 0, 540, 600), false);
    zo::vekit::GLRenderDest::bindTarget();

    Rows rows;
    zo::vekit::UIItem root;
    auto* pane = new zo::kesk::UIMediaPane(1);
    root.addChild(pane);
    pane->setOriginAndSize(zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(540, 600));
    pane->setDataSource(&rows);
    pane->showList(1);
    const zo::vekit::UIRect all(0, 0, 540, 600);
    for (int frame = 0; frame < 15; ++frame) { // past the delayed redraw
        pane->update();
        screen.clear();
        root.draw(all);
    }
    uint64_t draws = 0;
    for (auto _ : state) {
        pane->update();
        // The counter is read on both sides of root.draw, so draws made by the pane's update are
        // left out.
        const uint64_t before = zo::vekit::GLCallCounter::draws;
        root.draw(all);
        draws += zo::vekit::GLCallCounter::draws - before;
    }
    state.counters["draws_per_frame"]
        = static_cast<double>(draws) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
}
BENCHMARK(IdlePaneFrame)->Unit(benchmark::kMicrosecond);

} // namespace
