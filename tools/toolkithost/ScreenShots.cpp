#include "ScreenShots.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

#include "app/shell/text_field/TextFieldView.h"
#include "platform/ui/FrameCapture.h"
#include "platform/ui/HeadlessGLContext.h"
#include "tools/screen_tour/ScreenTour.h"
#include "vekit/base/CurrentTime.h"
#include "vekit/base/ScreenMapper.h"
#include "vekit/base/UIColor.h"
#include "vekit/ui/GLRenderDest.h"
#include "vekit/ui/GLRenderer.h"
#include "vekit/ui/UIAnimationClock.h"

namespace {

// The tour moves time by hand, one display frame at a time: the toolkit's
// clocks read this one.
double g_tourSeconds = 1000.0;
double tourTime()
{
    return g_tourSeconds;
}

// A fresh offscreen screen of width x height pixels, one pixel a point,
// bound and cleared to the application window's colour (what shows where
// no item draws).
void makeScreen(zo::vekit::GLRenderDest& screen, int width, int height)
{
    zo::vekit::ScreenMapper().setScaleFactor(1.0f);
    zo::vekit::g_glRenderer.useProgram(zo::vekit::kGLProgramNone);
    zo::vekit::GLRenderDest::s_targetStack.clear();
    zo::vekit::GLRenderDest::createScreenTarget();
    zo::platform::ui::HeadlessGLContext::allocateScreenStorage(width, height);
    zo::vekit::GLRenderDest::attachEAGLRenderbuffer();
    screen.setOrtho(zo::vekit::UIRect(0, 0, static_cast<float>(width), static_cast<float>(height)), false);
    zo::vekit::GLRenderDest::bindTarget();
    screen.setClearColor(zo::vekit::UIColor(0.0625f, 0.0625f, 0.0664f, 1.0f));
    screen.clear();
}

// The states the walk writes: those the comparison with the running
// application (the test toolkit_host_screens_match_app) reaches there and
// compares, so that every picture written is known to show what the
// application shows. The tour walks its other states all the same, for the
// layout check that reads them in memory.
const std::set<std::string>& comparedStates()
{
    static const std::set<std::string> names = [] {
        std::set<std::string> all;
        for (const char* idiom : { "phone", "tablet" }) {
            for (const char* state : { "decks-empty", "decks-loaded", "decks-deck-a-effects-pane", "browser-open",
                     "browser-search-found", "browser-playlist-picker", "dialog-new-playlist" }) {
                all.insert(std::string(idiom) + "-" + state + ".png");
            }
        }
        return all;
    }();
    return names;
}

// The parts of the tour that hold compared states.
const std::vector<std::string> kWrittenParts = { "phone", "tablet" };

// One part of the tour, each compared state drawn and written; the exit
// status of its process.
int writePart(const std::string& part, const std::string& folder)
{
    if (zo::platform::ui::HeadlessGLContext::shared() == nullptr) {
        std::fprintf(stderr, "no headless OpenGL ES context\n");
        return 1;
    }
    zo::vekit::g_glRenderer.initGL();
    zo::vekit::setCurrentTimeSource(&tourTime);
    zo::vekit::UIAnimationClock::setSource(&tourTime);
    bool written = true;
    zo::vekit::GLRenderDest screen;
    zo::vekit::UIItem root;
    screen_tour::ScreenTour tour(
        root, [](double seconds) { g_tourSeconds += seconds; },
        [&](const screen_tour::ScreenState& state) {
            if (comparedStates().count(state.fileName()) == 0) {
                return;
            }
            const int width = static_cast<int>(state.bounds.size.width);
            const int height = static_cast<int>(state.bounds.size.height);
            makeScreen(screen, width, height);
            state.root.draw(state.bounds);
            if (state.textField != nullptr) {
                // Over the frame, as the application's shell draws it.
                zo::kesk::TextFieldView(*state.textField).draw(state.bounds);
            }
            const std::string path = (std::filesystem::path(folder) / state.fileName()).string();
            if (zo::platform::ui::FrameCapture::writePng(path, width, height)) {
                std::printf("%s\n", path.c_str());
            } else {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                written = false;
            }
        });
    const std::vector<std::string> missed = tour.walk(part);
    for (const std::string& line : missed) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::fflush(stdout);
    return written && missed.empty() ? 0 : 1;
}

} // namespace

bool writeScreenShots(const std::string& folder, const std::function<void()>& prepare)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "--screens: cannot make the folder %s\n", folder.c_str());
        return false;
    }
    bool all = true;
    for (const std::string& part : kWrittenParts) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child < 0) {
            std::fprintf(stderr, "--screens: cannot start a process for the %s screens\n", part.c_str());
            return false;
        }
        if (child == 0) {
            prepare();
            std::exit(writePart(part, folder));
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "--screens: the %s screens were not all written\n", part.c_str());
            all = false;
        }
    }
    return all;
}
