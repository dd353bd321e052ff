#pragma once

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/FrameCapture.h"
#include "platform/ui/HeadlessGLContext.h"
#include "vekit/base/Destination.h"
#include "vekit/base/Logger.h"
#include "vekit/base/ScreenMapper.h"
#include "vekit/ui/GLRenderDest.h"
#include "vekit/ui/GLRenderer.h"

namespace testsupport {

// Lines the process logger hands out, kept for the tests to look at. One
// instance is added to the logger for the whole test binary.
class CapturedLog : public zo::logger::Destination {
public:
    static CapturedLog& instance()
    {
        static CapturedLog* log = [] {
            auto owned = std::make_unique<CapturedLog>();
            CapturedLog* raw = owned.get();
            zo::logger::Logger::instance().addDestination(std::move(owned));
            zo::logger::Logger::instance().start();
            return raw;
        }();
        return *log;
    }

    void start() override { }
    void stop() override { }
    void log(const std::string& line) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(line);
    }
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> lines;
        lines.swap(m_lines);
        return lines;
    }
    int count(const std::string& needle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const std::string& line : m_lines) {
            n += line.find(needle) != std::string::npos ? 1 : 0;
        }
        return n;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

struct Rgba {
    int r, g, b, a;
};

// A test with a current headless GL context, the renderer initialised once,
// and a fresh offscreen screen target of width x height pixels whose
// projection is the same rectangle in points (scale 1), bound and cleared
// to transparent black.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override { makeScreen(64, 64); }
    void TearDown() override { zo::vekit::ScreenMapper().setScaleFactor(1.0f); }

    // width x height pixels; the projection is in points at the given scale,
    // which also becomes the toolkit's screen scale.
    void makeScreen(int width, int height, float scale = 1.0f)
    {
        zo::vekit::ScreenMapper().setScaleFactor(scale);
        if (zo::platform::ui::HeadlessGLContext::shared() == nullptr) {
            GTEST_SKIP() << "no headless OpenGL ES context could be made (EGL surfaceless or pbuffer on Mesa)";
        }
        static bool initialised = false;
        if (!initialised) {
            zo::vekit::g_glRenderer.initGL();
            initialised = true;
        }
        zo::vekit::g_glRenderer.useProgram(zo::vekit::kGLProgramNone);
        zo::vekit::GLRenderDest::s_targetStack.clear();
        zo::vekit::GLRenderDest::createScreenTarget();
        zo::platform::ui::HeadlessGLContext::allocateScreenStorage(width, height);
        zo::vekit::GLRenderDest::attachEAGLRenderbuffer();
        m_screen.setOrtho(zo::vekit::UIRect(0, 0, width / scale, height / scale), false);
        zo::vekit::GLRenderDest::bindTarget();
        m_screen.clear();
        m_width = width;
        m_height = height;
    }

    // The whole screen, top row first.
    std::vector<uint8_t> readScreen() { return zo::platform::ui::FrameCapture::readRgba(m_width, m_height); }

    // Pixel (x, y) counted from the top left.
    Rgba pixel(const std::vector<uint8_t>& frame, int x, int y) const
    {
        const size_t i = (static_cast<size_t>(y) * m_width + x) * 4;
        return Rgba { frame[i], frame[i + 1], frame[i + 2], frame[i + 3] };
    }

    zo::vekit::GLRenderDest m_screen;
    int m_width = 0;
    int m_height = 0;
};

// A folder of its own for one test, removed afterwards.
class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/turnova-ui-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_path = made != nullptr ? made : "/tmp";
    }
    ~TempFolder() { std::filesystem::remove_all(m_path); }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace testsupport

#define EXPECT_RGBA_NEAR(actual, r_, g_, b_, a_, tolerance)                                                            \
    do {                                                                                                               \
        const testsupport::Rgba px = (actual);                                                                         \
        EXPECT_NEAR(px.r, (r_), (tolerance)) << "red";                                                                 \
        EXPECT_NEAR(px.g, (g_), (tolerance)) << "green";                                                               \
        EXPECT_NEAR(px.b, (b_), (tolerance)) << "blue";                                                                \
        EXPECT_NEAR(px.a, (a_), (tolerance)) << "alpha";                                                               \
    } while (0)
