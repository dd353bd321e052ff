// The toolkit core's per-frame costs on a screen-sized tree: a full
// re-layout, the animation pass and a hit test. Budget together: a small
// part of a 16.7 ms frame (targets: 0.5 ms, 0.2 ms and 20 us).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "vekit/ui/UIBaseFrame.h"
#include "vekit/ui/UILayoutParams.h"
#include "vekit/ui/UILinearLayout.h"
#include "vekit/ui/UIRelativeLayout.h"

namespace {

using namespace zo::vekit;

// A frame holding 10 horizontal linear layouts, each with 10 relative
// layouts of 10 leaves: 1111 items, all placed by layout parameters.
struct Screen {
    Screen()
    {
        frame = std::make_unique<UIBaseFrame>();
        for (int r = 0; r < 10; ++r) {
            auto* row = new UILinearLayout();
            UILayoutParams rowParams;
            rowParams.leftMargin = 0;
            rowParams.rightMargin = 0;
            rowParams.heightFraction = 0.1f;
            rowParams.bottomMargin = 80.0f * r;
            row->setLayoutParams(rowParams);
            frame->addChild(row);
            for (int c = 0; c < 10; ++c) {
                auto* cell = new UIRelativeLayout();
                UILayoutParams cellParams;
                cellParams.widthFraction = 0.1f;
                cellParams.heightFraction = 1.0f;
                cell->setLayoutParams(cellParams);
                row->addChild(cell);
                for (int l = 0; l < 10; ++l) {
                    auto* leaf = new UIItem();
                    UILayoutParams leafParams;
                    leafParams.leftMargin = 2.0f * l;
                    leafParams.bottomMargin = 3;
                    leafParams.widthFraction = 0.1f;
                    leafParams.height = 20;
                    leafParams.alpha = 0.9f;
                    leaf->setLayoutParams(leafParams);
                    cell->addChild(leaf);
                    leaves.push_back(leaf);
                }
            }
        }
        frame->setCenterAndSize(UIPoint(640, 400), Size<float>(1280, 800));
    }
    std::unique_ptr<UIBaseFrame> frame;
    std::vector<UIItem*> leaves;
};

void BM_FullRelayout(benchmark::State& state)
{
    Screen screen;
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        screen.frame->setCenterAndSize(UIPoint(640, 400), Size<float>(wide ? 1280.0f : 1024.0f, 800.0f));
    }
}
BENCHMARK(BM_FullRelayout)->Unit(benchmark::kMicrosecond);

void BM_StepAnimations200(benchmark::State& state)
{
    Screen screen;
    for (size_t i = 0; i < 200; ++i) {
        UIItem* leaf = screen.leaves[i * 5];
        // Long enough never to finish during the run.
        leaf->animateFrame(UIPoint(100, 100), Size<float>(50, 50), 1e9f, 3, false);
    }
    for (auto _ : state) {
        screen.frame->stepAnimations();
    }
}
BENCHMARK(BM_StepAnimations200)->Unit(benchmark::kMicrosecond);

void BM_HitTest(benchmark::State& state)
{
    Screen screen;
    // The first leaf of the first row: visited last.
    const UIPoint p = screen.leaves.front()->getCenter();
    for (auto _ : state) {
        UIItem* hit = nullptr;
        benchmark::DoNotOptimize(screen.frame->hitTest(p, hit));
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_HitTest);

} // namespace
