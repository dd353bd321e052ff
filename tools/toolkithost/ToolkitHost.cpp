// Hosts one layout file the way the application hosts its screens, so that
// any screen can be looked at on its own: in a window, or rendered headless
// and written to a PNG.
//
//   turnova-toolkit-host --layout NAME.xml [--resources DIR] [--size WxH]
//                        [--scale S] [--png FILE] [--frame N] [--tap PATH]...
//   turnova-toolkit-host --item TYPE [--page N] [the same options]
//                        [--dialog NAME]
//   turnova-toolkit-host --media-pane KIND [same options]
//   turnova-toolkit-host --media-browser MODE [same options]
//   turnova-toolkit-host --screens DIR
//
// --media-pane shows one browser list pane of that kind (1..16) filled with
// generated rows instead of a layout file; --media-browser the whole track
// browser in a mode (258..265) over a generated library, as a tablet or a
// phone by the screen's size.
// The layout is looked up among the resources' layouts ("common/layout" and
// the idiom folders); its images and fonts likewise. Each --tap has the test
// gesture driver tap the item at that dotted name path, from a script thread
// of its own; the UI messages the screen sends are printed, one a line.
// --item makes a whole screen by its type name instead ("uipreferences",
// "uihardwaredebug"); --page selects a page of the preferences screen.
// --dialog shows the named dialog of "DialogText.xml" in the layout's dialog
// box, centred, as the host frame would (the panel gallery layout has one).
// --screens walks the phone's and the tablet's screens through the screen
// tour and writes to DIR one PNG for each state that the comparison with the
// running application covers.
// TURNOVADJ_HEADLESS=1 shows it on the headless surface instead of a window.

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DialogPreview.h"
#include "MediaBrowserDemo.h"
#include "MediaPaneDemo.h"
#include "ScreenItem.h"
#include "ScreenShots.h"
#include "WidgetGallery.h"

#include "app/ui/browser/BrowserViewTypes.h"
#include "app/ui/panels/PanelViewTypes.h"
#include "app/ui/waveform/WaveformViewTypes.h"
#include "platform/ui/ApplicationHome.h"
#include "platform/ui/FrameCapture.h"
#include "platform/ui/GLViewController.h"
#include "platform/ui/HeadlessGLSurface.h"
#include "platform/ui/HeadlessScreen.h"
#include "platform/ui/HeapTuning.h"
#include "platform/ui/SdlGLSurface.h"
#include "platform/ui/ViewSurfaceFactory.h"
#include "platform/ui/WindowScreen.h"
#include "tools/command_line/OptionErrors.h"
#include "tools/command_line/VersionOption.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/ConsoleDestination.h"
#include "vekit/base/Device.h"
#include "vekit/base/FileDirectoryMap.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessage.h"
#include "vekit/ui/TextRenderBudget.h"
#include "vekit/ui/TextureCache.h"
#include "vekit/ui/UIBaseFrame.h"
#include "vekit/ui/UINavController.h"
#include "vekit/ui/UIResource.h"
#include "vekit/ui/UITestGestureDriver.h"

namespace {

// Frames drawn after --frame while texts wait for their turn: ten seconds'
// worth at 60 Hz, far more than a screenful of texts needs.
constexpr int kMostFramesForTexts = 600;

struct Options {
    std::string layout;
    std::string item;
    int page = 0;
    std::string resources = TURNOVA_RESOURCE_DIR;
    int width = 375;
    int height = 667;
    float scale = 2;
    std::string png;
    int frame = 1;
    std::vector<std::string> taps;
    std::string dialog;
    bool frameGiven = false;
    int mediaPaneKind = 0; // 0: show the layout
    int mediaBrowserMode = 0; // 0: show the layout
    std::string screens; // the folder of --screens
    bool help = false;
};

void usage(FILE* out)
{
    std::fprintf(out,
        "usage: turnova-toolkit-host --layout NAME.xml [--resources DIR] [--size WxH] [--scale S]\n"
        "                            [--png FILE] [--frame N] [--tap PATH]... [--dialog NAME]\n"
        "       turnova-toolkit-host --item TYPE [--page N] [the same options]\n"
        "       turnova-toolkit-host --media-pane KIND [the same options]\n"
        "       turnova-toolkit-host --media-browser MODE [the same options]\n"
        "       turnova-toolkit-host --screens DIR\n"
        "Shows the layout in a window; with --png renders frame N headless (or the first after it\n"
        "in which every text was drawn) and writes it.\n"
        "--item shows a screen made by its type name (uipreferences, uihardwaredebug);\n"
        "--page N selects page N of the preferences screen.\n"
        "Each --tap taps the item at PATH through the test gesture driver and prints the UI messages.\n"
        "--dialog shows the named dialog in the layout's dialog box (e.g. --layout panelgallery.xml).\n"
        "--media-pane shows a browser list pane of KIND (1..16) with generated rows instead of a layout.\n"
        "--media-browser shows the track browser in MODE (258 playlists, 259 collection, 260 history,\n"
        "261 recordings, 263 track list, 265 streaming) over a generated library.\n"
        "--screens walks the screens of the phone (1136x640) and the tablet (1024x768) with a stand-in\n"
        "session and writes to DIR (made if missing) a PNG of each state that the comparison with the\n"
        "running application covers, named by idiom, screen and state: decks-empty, decks-loaded,\n"
        "decks-deck-a-effects-pane, browser-open, browser-search-found, browser-playlist-picker and\n"
        "dialog-new-playlist (phone-decks-empty.png); 14 files. Other states (alerts, dialogs,\n"
        "preference pages, drawers, popups, the slicer) are walked for the layout check but not written.\n");
}

// Every option but --help takes a value.
const std::set<std::string> kValueOptions = { "--layout", "--item", "--page", "--resources", "--size", "--scale",
    "--media-pane", "--media-browser", "--tap", "--dialog", "--png", "--frame", "--screens" };

bool refused(const char* program, const std::string& what)
{
    command_line::optionError(program, what);
    return false;
}

// Reads the command line into options; an option error is named on standard
// error and gives false.
bool parse(int argc, char** argv, Options& options)
{
    // Every option but --help takes the value that follows it.
    for (int i = 1; i < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            options.help = true;
            return true;
        }
        if (command_line::valueOptionError(argv[0], kValueOptions, argc, argv, i) != 0) {
            return false;
        }
        const char* value = argv[i + 1];
        if (arg == "--layout") {
            options.layout = value;
        } else if (arg == "--item") {
            options.item = value;
        } else if (arg == "--page") {
            options.page = std::atoi(value);
        } else if (arg == "--resources") {
            options.resources = value;
        } else if (arg == "--size") {
            if (std::sscanf(value, "%dx%d", &options.width, &options.height) != 2 || options.width <= 0
                || options.height <= 0) {
                return refused(argv[0], "--size takes WxH, both above 0");
            }
        } else if (arg == "--scale") {
            options.scale = std::strtof(value, nullptr);
            if (!(options.scale > 0)) {
                return refused(argv[0], "--scale takes a number above 0");
            }
        } else if (arg == "--media-pane") {
            options.mediaPaneKind = std::atoi(value);
            options.layout = "media pane " + std::string(value);
        } else if (arg == "--media-browser") {
            options.mediaBrowserMode = std::atoi(value);
            options.layout = "media browser " + std::string(value);
        } else if (arg == "--tap") {
            options.taps.emplace_back(value);
        } else if (arg == "--dialog") {
            options.dialog = value;
        } else if (arg == "--screens") {
            options.screens = value;
        } else if (arg == "--png") {
            options.png = value;
        } else if (arg == "--frame") {
            options.frame = std::atoi(value);
            options.frameGiven = true;
            if (options.frame < 1) {
                return refused(argv[0], "--frame takes a frame number from 1");
            }
        } else {
            return false;
        }
    }
    const int screens
        = (options.layout.empty() ? 0 : 1) + (options.item.empty() ? 0 : 1) + (options.screens.empty() ? 0 : 1);
    if (screens != 1) {
        return refused(argv[0], "needs one of --layout, --item, --media-pane, --media-browser or --screens");
    }
    return true;
}

// The toolkit's log lines go to standard error.
void startLogging()
{
    zo::logger::Logger::instance().addDestination(std::make_unique<zo::logger::ConsoleDestination>());
    zo::logger::Logger::instance().start();
}

// The device's screen, headless: the size and scale asked for.
void installHeadlessScreen(const Options& options)
{
    auto screen = std::make_shared<zo::platform::ui::HeadlessScreen>();
    zo::vekit::ScreenMetrics metrics;
    metrics.widthPoints = static_cast<float>(options.width);
    metrics.heightPoints = static_cast<float>(options.height);
    metrics.scale = options.scale;
    screen->setMetrics(metrics);
    zo::vekit::Device::instance().setScreenSource(screen);
}

// The frame that holds the layout's items.
class LayoutFrame : public zo::vekit::UIBaseFrame {
public:
    // The items go first: a table still talks to its data source, the gallery.
    ~LayoutFrame() override { removeAllChildren(); }
    bool loadItem(const std::string& type, int page) { return createScreenItem(*this, type, page) != nullptr; }
    void setMediaPaneKind(int kind) { m_mediaPaneKind = kind; }
    void setMediaBrowserMode(int mode) { m_mediaBrowserMode = mode; }
    bool load(const std::string& layout)
    {
        if (m_mediaPaneKind != 0) {
            return m_mediaPane.attach(*this, m_mediaPaneKind);
        }
        if (m_mediaBrowserMode != 0) {
            return m_mediaBrowser.attach(*this, m_mediaBrowserMode);
        }
        zo::vekit::UIResource resource;
        resource.load(zo::vekit::String(layout));
        if (resource.items().count() == 0) {
            std::fprintf(stderr, "no items in layout %s\n", layout.c_str());
            return false;
        }
        try {
            resource.instantiate(this);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "layout %s: %s\n", layout.c_str(), e.what());
            return false;
        }
        m_gallery.attach(*this);
        return true;
    }
    WidgetGallery& gallery() { return m_gallery; }
    void tick() { m_mediaBrowser.update(); }

private:
    WidgetGallery m_gallery;
    MediaPaneDemo m_mediaPane;
    int m_mediaPaneKind = 0;
    MediaBrowserDemo m_mediaBrowser;
    int m_mediaBrowserMode = 0;
};

// One line per message: its type, then every parameter as name=value.
void printMessage(const zo::vekit::UIMessage& message)
{
    std::string line = "message " + std::to_string(message.getType());
    for (size_t i = 0; i < message.getParamCount(); ++i) {
        const zo::vekit::UIMessageParam* param = message.getParamAt(i);
        line += " " + param->getName().toStdString() + "=";
        if (!param->m_text.isEmpty()) {
            line += param->m_text.toStdString();
        } else if (param->m_value != 0.0f) {
            char number[32];
            std::snprintf(number, sizeof number, "%.4g", param->m_value);
            line += number;
        } else {
            line += std::to_string(param->m_intValue);
        }
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The toolkit's own host: a view controller whose view shows the layout frame.
class HostController : public zo::platform::ui::GLViewController {
public:
    HostController(std::unique_ptr<zo::platform::ui::GLSurface> surface, const Options& options)
        : GLViewController(std::move(surface))
        , m_layout(options.layout)
        , m_item(options.item)
        , m_page(options.page)
    {
        m_frame.setMediaPaneKind(options.mediaPaneKind);
        m_frame.setMediaBrowserMode(options.mediaBrowserMode);
    }
    void setupView() override
    {
        m_loaded = m_item.empty() ? m_frame.load(m_layout) : m_frame.loadItem(m_item, m_page);
        if (m_loaded) {
            navController().pushFrame(&m_frame, false);
            m_frame.setup();
        }
    }
    bool loaded() const { return m_loaded; }
    LayoutFrame& frame() { return m_frame; }
    // The frame's messages are printed and echoed into the widgets, as the
    // screen owning them would.
    void updateTick() override
    {
        GLViewController::updateTick();
        m_frame.tick();
        zo::vekit::UIMessage message;
        while (navController().popMessage(message)) {
            printMessage(message);
            m_frame.gallery().echo(message);
        }
    }
    // Taps each path from a script thread while this thread runs frames;
    // false (with one line on stderr) when the driver gave up waiting or a
    // path named no item.
    bool playTaps(const std::vector<std::string>& paths)
    {
        auto driver = navController().getGestureDriver().lock();
        if (!driver) {
            return false;
        }
        std::atomic<bool> done { false };
        bool delivered = false;
        std::thread script([&] {
            for (const std::string& path : paths) {
                driver->tap(zo::vekit::String(path.c_str()), 0, 0, 0);
            }
            delivered = driver->waitUntilDone();
            done = true;
        });
        while (!done) {
            run(1);
        }
        script.join();
        if (driver->missedItems() != 0) {
            std::fprintf(stderr, "--tap: %u of the paths name no item on the screen\n", driver->missedItems());
            return false;
        }
        if (!delivered) {
            std::fprintf(stderr, "--tap: the scripted taps were not all delivered\n");
        }
        return delivered;
    }

private:
    std::string m_layout;
    std::string m_item;
    int m_page = 0;
    LayoutFrame m_frame;
    bool m_loaded = false;
};

} // namespace

int main(int argc, char** argv)
{
    if (command_line::answeredVersion(argc, argv))
        return 0;
    // First, before anything draws: keeps Mesa's per-frame buffers in the heap.
    zo::platform::ui::HeapTuning::applyForDrawing();
    Options options;
    if (!parse(argc, argv, options)) {
        return command_line::kOptionErrorStatus;
    }
    if (options.help) {
        usage(stdout);
        command_line::printStandardOptions();
        return 0;
    }
    // Layouts may name the waveform views, the panels and the browser views.
    if (!zo::kesk::waveformViewTypesRegistered() || !zo::kesk::panelViewTypesRegistered()
        || !zo::kesk::browserViewTypesRegistered() || !screenTypesRegistered()) {
        return 1;
    }
    zo::vekit::Bundle::setMain(
        std::make_shared<zo::vekit::Bundle>(zo::vekit::String(options.resources), zo::vekit::String("toolkit-host")));
    auto folders = std::make_shared<zo::vekit::FileDirectoryMap>(zo::platform::ui::ApplicationHome::path());
    zo::vekit::UIResource::setDirectoryMap(folders);
    zo::vekit::g_textureCache.setDirectoryMap(folders);
    // Before the logger's thread starts: each part of the tour runs in a
    // process forked from this one, which starts its own.
    if (!options.screens.empty()) {
        return writeScreenShots(options.screens, startLogging) ? 0 : 1;
    }
    startLogging();

    if (!options.png.empty()) {
        installHeadlessScreen(options);
        auto surface = std::make_unique<zo::platform::ui::HeadlessGLSurface>(
            static_cast<float>(options.width), static_cast<float>(options.height), options.scale);
        if (!surface->isValid()) {
            std::fprintf(stderr, "no headless OpenGL ES context\n");
            return 1;
        }
        const int pixelWidth = surface->pixelWidth();
        const int pixelHeight = surface->pixelHeight();
        HostController controller(std::move(surface), options);
        if (!controller.viewDidLoad() || !controller.loaded()) {
            return 1;
        }
        controller.activateGlRendering();
        if (!options.dialog.empty()
            && !showDialog(controller.frame(), options.dialog, options.width / 2.0f, options.height / 2.0f)) {
            controller.deactivateGlRendering();
            return 1;
        }
        const bool tapped = options.taps.empty() || controller.playTaps(options.taps);
        controller.run(options.frame);
        // The picture waits for every text it shows to have its turn
        // (TextRenderBudget), within ten seconds of frames.
        for (int extra = 0; zo::vekit::TextRenderBudget::waiting() > 0; ++extra) {
            if (extra == kMostFramesForTexts) {
                std::fprintf(stderr, "--png: texts still wait after %d more frames\n", kMostFramesForTexts);
                break;
            }
            controller.run(1);
        }
        const bool written = zo::platform::ui::FrameCapture::writePng(options.png, pixelWidth, pixelHeight);
        if (!written) {
            std::fprintf(stderr, "cannot write %s\n", options.png.c_str());
        }
        controller.deactivateGlRendering();
        return written && tapped ? 0 : 1;
    }

    // TURNOVADJ_HEADLESS=1 (or SDL's offscreen driver) runs the same loop on
    // the headless surface, for machines without a display.
    const bool headless = zo::platform::ui::ViewSurfaceFactory::headlessRequested();
    if (headless) {
        installHeadlessScreen(options);
    }
    std::unique_ptr<zo::platform::ui::GLSurface> surface = zo::platform::ui::ViewSurfaceFactory::create(
        "Turnova toolkit: " + (options.layout.empty() ? options.item : options.layout), options.width, options.height,
        options.scale);
    if (!surface) {
        return 1;
    }
    if (!headless) {
        auto* window = dynamic_cast<zo::platform::ui::SdlGLSurface*>(surface.get());
        zo::vekit::Device::instance().setScreenSource(
            std::make_shared<zo::platform::ui::WindowScreen>(window ? window->window() : nullptr));
    }
    HostController controller(std::move(surface), options);
    if (!controller.viewDidLoad() || !controller.loaded()) {
        return 1;
    }
    controller.view().rebuildLayout(false);
    if (!options.dialog.empty()
        && !showDialog(controller.frame(), options.dialog, options.width / 2.0f, options.height / 2.0f)) {
        return 1;
    }
    controller.viewWillAppear();
    const bool tapped = options.taps.empty() || controller.playTaps(options.taps);
    // Headless, the loop runs the frames asked for (--frame, else until
    // interrupted).
    controller.run(headless && options.frameGiven ? options.frame : -1);
    controller.viewWillDisappear();
    SDL_Quit();
    return tapped ? 0 : 1;
}
