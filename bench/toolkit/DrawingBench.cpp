// Frame cost of screens drawn headless on Mesa's software rasteriser:
// - a reference screen of 200 image items, 10 stretch images and 40 labels
//   on a 1280 x 800 screen at scale 1. Counters: GL calls, draw calls and
//   text renderings per frame (a still screen renders no text);
// - a busy screen of 700 images and 300 labels at 1024 x 768: main-thread
//   CPU per frame, whose budget is 8 ms with llvmpipe's own threads (run
//   without LP_NUM_THREADS=0, as `make bench` does);
// - one glowing 512 x 64 label at scale 2 rendered again each frame: what a
//   read-out whose text changes every frame costs (its texture is kept while
//   text, font, colour and size stay).

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/ui/GLViewController.h"
#include "platform/ui/HeadlessGLSurface.h"
#include "platform/ui/HeapTuning.h"
#include "vekit/base/ScreenMapper.h"
#include "vekit/graphics/PngWriter.h"
#include "vekit/ui/GLCallCounter.h"
#include "vekit/ui/GLTextTexture.h"
#include "vekit/ui/UIBaseFrame.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UINavController.h"
#include "vekit/ui/UIStretchImage.h"
#include "vekit/ui/UITextLabel.h"

using namespace zo::vekit;

namespace {

// Fills each byte with one shade, then puts 255 in the alpha bytes, so the picture is an opaque
// grey square. The returned path is what the screens hand to setImage.
std::string writeArt(const std::string& folder, const std::string& name, int size, uint8_t shade)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4, shade);
    // Four bytes make a pixel and alpha is the last of them: at size 16 the buffer holds 1024
    // bytes and the loop visits 3, 7 and so on up to 1023.
    for (size_t i = 3; i < pixels.size(); i += 4) {
        pixels[i] = 255;
    }
    const std::string path = folder + "/" + name;
    // The last argument is the length of a row in bytes, 128 for a picture 32 pixels wide.
    zo::vekit::graphics::PngWriter::writeRgba(path, pixels.data(), size, size, size * 4L);
    return path;
}

// The constructor writes the art first and then builds 250 children in three bands that do not
// overlap: images, stretch images and labels. Each item comes from new and is handed to addChild;
// nothing here deletes it.
class ReferenceScreen : public UIBaseFrame {
public:
    explicit ReferenceScreen(const std::string& folder)
    {
        const std::string icons[4] = { writeArt(folder, "a.png", 32, 200), writeArt(folder, "b.png", 32, 120),
            writeArt(folder, "c.png", 64, 80), writeArt(folder, "d.png", 16, 240) };
        const std::string panel = writeArt(folder, "panel.png", 24, 60);
        // Twenty columns 64 apart and ten rows 40 apart. Image 199 lands at (1216, 360) and ends
        // at 1248 x 392, inside the screen and above the stretch images at 420.
        for (int i = 0; i < 200; ++i) {
            auto* image = new UIImage();
            image->setOriginAndSize(
                UIPoint(static_cast<float>((i % 20) * 64), static_cast<float>((i / 20) * 40)), Size<float>(32, 32));
            image->setImage(String(icons[i % 4]), true);
            addChild(image);
        }
        // A width of 120 at a step of 128 leaves gaps of 8; the tenth item ends at 1272, just
        // inside the 1280 of the screen.
        for (int i = 0; i < 10; ++i) {
            auto* stretch = new UIStretchImage();
            stretch->setOriginAndSize(UIPoint(static_cast<float>(i * 128), 420), Size<float>(120, 60));
            stretch->setEndCaps(8, 8);
            stretch->setImage(String(panel), true);
            addChild(stretch);
        }
        for (int i = 0; i < 40; ++i) {
            auto* label = new UITextLabel();
            label->setFont("Helvetica", 14);
            label->setText(String(("Track " + std::to_string(i)).c_str()));
            // The division is done on integers, so five labels in a row share one y. Label 39 goes
            // to (1024, 752).
            label->setOrigin(UIPoint(static_cast<float>((i % 5) * 256), static_cast<float>(500 + (i / 5) * 36)));
            addChild(label);
        }
    }
};

// Builds the screen once, draws one untimed frame and then times drawFrame alone. The argument
// decides whether an iteration also waits for the rasteriser.
void BM_ReferenceScreenFrame(benchmark::State& state)
{
    // The process id in the name keeps two runs at the same time from writing to, or removing,
    // each other's pictures.
    const std::string folder
        = (std::filesystem::temp_directory_path() / ("turnova-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    auto surface = std::make_unique<zo::platform::ui::HeadlessGLSurface>(1280, 800, 1);
    // Has to be tested before the move below, which leaves this pointer empty.
    if (!surface->isValid()) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    zo::platform::ui::GLViewController controller(std::move(surface));
    controller.viewDidLoad();
    ReferenceScreen screen(folder);
    controller.navController().pushFrame(&screen, false);
    controller.activateGlRendering();
    controller.drawFrame(); // images load and text renders on the first frame
    // Waits for the warm-up frame, so that its rasterising does not spill into the first timed
    // iteration.
    glFinish();

    // These three are running totals that are not reset here, so the values after warm-up are kept
    // and subtracted later. Taking them earlier would add the first frame's loading and text
    // rendering to the averages.
    const uint64_t calls = GLCallCounter::calls;
    const uint64_t draws = GLCallCounter::draws;
    const uint64_t renders = GLTextTexture::s_renderCount;
    for (auto _ : state) {
        controller.drawFrame();
        if (state.range(0) != 0) {
            glFinish(); // the whole frame, rasterising included
        }
    }
    // The count is final once the loop has ended. A rise of 5000 calls over 10 iterations is
    // reported as 500 per frame.
    const double frames = static_cast<double>(state.iterations());
    state.counters["gl_calls_per_frame"] = static_cast<double>(GLCallCounter::calls - calls) / frames;
    state.counters["draws_per_frame"] = static_cast<double>(GLCallCounter::draws - draws) / frames;
    state.counters["text_renders_per_frame"] = static_cast<double>(GLTextTexture::s_renderCount - renders) / frames;
    controller.deactivateGlRendering();
    std::filesystem::remove_all(folder);
}

// CPU time of the calling thread, in milliseconds.
double threadCpuMilliseconds()
{
    timespec now {};
    // This clock advances only while the calling thread runs. Work on the rasteriser's own threads
    // is left out, and so is time spent blocked in glFinish.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Both parts are brought to milliseconds: 2 s and 500,000,000 ns give 2500.
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// 700 images (a quarter of them scaled) in a 35 x 20 grid and 300 labels.
class BusyScreen : public UIBaseFrame {
public:
    explicit BusyScreen(const std::string& folder)
    {
        const std::string icons[4] = { writeArt(folder, "busy-a.png", 16, 200), writeArt(folder, "busy-b.png", 16, 120),
            writeArt(folder, "busy-c.png", 32, 80), writeArt(folder, "busy-d.png", 8, 240) };
        // Image 699 is in column 34 of row 19, at (986, 361), and ends at 1002 x 377, above the
        // first label row at 390.
        for (int i = 0; i < 700; ++i) {
            auto* image = new UIImage();
            image->setOriginAndSize(
                UIPoint(static_cast<float>((i % 35) * 29), static_cast<float>((i / 35) * 19)), Size<float>(16, 16));
            image->setImage(String(icons[i % 4]), true);
            addChild(image);
        }
        // Ten columns by thirty rows; label 299 is at (918, 738). Rows are 12 apart while a text
        // area is 16 high, so areas in neighbouring rows overlap by 4.
        for (int i = 0; i < 300; ++i) {
            auto* label = new UITextLabel();
            label->setFont("Helvetica", 11);
            label->setTextAreaSize(96, 16);
            label->setText(String(("Track " + std::to_string(i)).c_str()));
            label->setOrigin(UIPoint(static_cast<float>((i % 10) * 102), static_cast<float>(390 + (i / 10) * 12)));
            addChild(label);
        }
    }
};

void BM_BusyScreenFrame(benchmark::State& state)
{
    // Comes first, ahead of the allocations made for the surface, the controller and the 1000
    // items.
    zo::platform::ui::HeapTuning::applyForDrawing();
    const std::string folder
        = (std::filesystem::temp_directory_path() / ("turnova-bench-busy-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    auto surface = std::make_unique<zo::platform::ui::HeadlessGLSurface>(1024, 768, 1);
    if (!surface->isValid()) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    zo::platform::ui::GLViewController controller(std::move(surface));
    controller.viewDidLoad();
    BusyScreen screen(folder);
    controller.navController().pushFrame(&screen, false);
    controller.activateGlRendering();
    controller.drawFrame();
    glFinish();

    double cpu = 0;
    for (auto _ : state) {
        const double start = threadCpuMilliseconds();
        controller.drawFrame();
        // Inside the measured stretch, so the processor time this thread itself spends on
        // finishing the frame counts towards the budget.
        glFinish();
        cpu += threadCpuMilliseconds() - start;
    }
    state.counters["main_thread_cpu_ms_per_frame"] = cpu / static_cast<double>(state.iterations());
    // Reported beside the measured mean for comparison; going over it does not fail the run.
    state.counters["budget_ms"] = 8;
    controller.deactivateGlRendering();
    std::filesystem::remove_all(folder);
}

// One label's text rendered anew each iteration (glow 0: plain text).
void labelRerender(benchmark::State& state, float glow)
{
    auto surface = std::make_unique<zo::platform::ui::HeadlessGLSurface>(512, 128, 2);
    if (!surface->isValid()) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    // The controller draws no frame here, but it takes over the surface and so must live until the
    // loop is done.
    zo::platform::ui::GLViewController controller(std::move(surface));
    controller.viewDidLoad();
    // Set before the label is configured and drawn, and put back to 1 at the end, because later
    // benchmarks in the same process expect scale 1.
    ScreenMapper().setScaleFactor(2);
    UITextLabel label;
    label.setFont("Helvetica-Bold", 24);
    label.setTextAreaSize(256, 32); // 512 x 64 pixels at scale 2
    label.setColorFloats(0.3f, 0.9f, 1.0f, 1.0f);
    label.setGlow(glow);
    label.setOriginAndSize(UIPoint(0, 0), label.getSize());
    const uint64_t renders = GLTextTexture::s_renderCount;
    double cpu = 0;
    int n = 0;
    for (auto _ : state) {
        // The text runs from 128.0 to 128.9 and round again, so it always differs from the one
        // before. With an unchanged text the kept texture would be reused and the loop would
        // measure no rendering.
        label.setText(String(("128." + std::to_string(n++ % 10)).c_str()));
        // Starts after setText, so the counter covers draw alone, while the benchmark's own time
        // includes both.
        const double start = threadCpuMilliseconds();
        label.draw(UIRect(0, 0, 256, 64));
        cpu += threadCpuMilliseconds() - start;
    }
    state.counters["cpu_ms_per_rerender"] = cpu / static_cast<double>(state.iterations());
    // A value of 1 confirms that one text rendering took place per iteration; less would mean that
    // some draws reused a texture.
    state.counters["renders_per_frame"]
        = static_cast<double>(GLTextTexture::s_renderCount - renders) / static_cast<double>(state.iterations());
    ScreenMapper().setScaleFactor(1);
}

// Differs from the plain benchmark only in the glow value, so the gap between the two results is
// the cost of the glow.
void BM_GlowingLabelRerender(benchmark::State& state)
{
    labelRerender(state, 0.8f);
}

void BM_PlainLabelRerender(benchmark::State& state)
{
    labelRerender(state, 0.0f);
}

} // namespace

BENCHMARK(BM_BusyScreenFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlowingLabelRerender)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLabelRerender)->Unit(benchmark::kMillisecond);

// Arg 0: toolkit-side cost (GL commands issued, not waited for); arg 1: whole frame.
BENCHMARK(BM_ReferenceScreenFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
