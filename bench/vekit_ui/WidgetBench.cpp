// Widget costs per display frame: the table (10,000 rows) and a screen of
// 100 buttons. Budgets: reloadData <= 5 ms, layoutCells per scrolled frame
// <= 0.3 ms, updateTick on a still list <= 10 us, checkHold on 100 buttons
// <= 50 us.

#include <benchmark/benchmark.h>

#include <vector>

#include "vekit/base/UIMessage.h"
#include "vekit/ui/IUITableDataSource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UITable.h"
#include "vekit/ui/UITableRowInfo.h"

namespace {

using namespace zo::vekit;

// Gives the table 10,000 rows with the same short title and no lookup behind them, so the timings
// are mostly the table's own work.
class ManyRows : public IUITableDataSource {
public:
    int numberOfRows(UITable*) override { return 10000; }
    // Makes a new object on each call and keeps no pointer to it.
    UITableRowInfo* rowInfo(UITable*, int) override { return new UITableRowInfo(); }
    void fillRow(UITable*, int row, UITableRowInfo* info) override
    {
        info->rowId = row;
        info->title = "Track";
    }
};

// Hands the table back through the reference and leaves it without a data source; each benchmark
// sets its own.
void makeTable(UIItem& root, UITable*& table)
{
    table = new UITable();
    table->setOriginAndSize(UIPoint(0, 0), Size<float>(320, 480));
    root.addChild(table);
}

void BM_TableReloadData(benchmark::State& state)
{
    ManyRows source;
    UIItem root;
    UITable* table = nullptr;
    makeTable(root, table);
    table->setDataSource(&source);
    for (auto _ : state) {
        table->reloadData();
    }
}
BENCHMARK(BM_TableReloadData)->Unit(benchmark::kMillisecond);

void BM_TableLayoutPerScrolledFrame(benchmark::State& state)
{
    ManyRows source;
    UIItem root;
    UITable* table = nullptr;
    makeTable(root, table);
    table->setDataSource(&source);
    float row = 0;
    for (auto _ : state) {
        // About 16 points a frame, as a brisk flick.
        row += 0.33f;
        // Goes back to the top after about 27,000 iterations. The 1000 rows left below keep the
        // scroll away from the end of the list.
        if (row > 9000) {
            row = 0;
        }
        table->scrollToRow(false, row, 0);
    }
}
BENCHMARK(BM_TableLayoutPerScrolledFrame)->Unit(benchmark::kMicrosecond);

void BM_TableUpdateTickStill(benchmark::State& state)
{
    ManyRows source;
    UIItem root;
    UITable* table = nullptr;
    makeTable(root, table);
    table->setDataSource(&source);
    // Two ticks before timing take up work left over from setting the data source, so the loop
    // starts on a list at rest.
    table->updateTick();
    table->updateTick();
    for (auto _ : state) {
        table->updateTick();
    }
}
BENCHMARK(BM_TableUpdateTickStill)->Unit(benchmark::kMicrosecond);

void BM_CheckHoldOnHundredButtons(benchmark::State& state)
{
    UIItem root;
    std::vector<UIButton*> buttons;
    for (int i = 0; i < 100; ++i) {
        auto* button = new UIButton();
        // Centres are 10 apart and buttons 8 wide, so they do not overlap, and the touches below
        // fall on the centres.
        button->setCenterAndSize(UIPoint(10.0f * i, 10), Size<float>(8, 8));
        root.addChild(button);
        buttons.push_back(button);
    }
    // Half of them pressed, as under ten fingers and a controller.
    UIItem* handler = nullptr;
    // Presses buttons 0, 2 and so on up to 98, with touch ids 1, 3 up to 99: fifty distinct ids,
    // none of them zero.
    for (int i = 0; i < 100; i += 2) {
        buttons[static_cast<size_t>(i)]->touchBegan(UIPoint(10.0f * i, 10), i + 1, &handler);
    }
    UIMessage drained;
    for (auto _ : state) {
        for (UIButton* button : buttons) {
            button->checkHold();
        }
        state.PauseTiming();
        // Empties the messages that checkHold may have left at the root. Without this the queue
        // could grow from one iteration to the next; the pause keeps the draining out of the
        // result.
        while (root.popMessage(drained)) { }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CheckHoldOnHundredButtons)->Unit(benchmark::kMicrosecond);

} // namespace
