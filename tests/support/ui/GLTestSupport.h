#pragma once

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

#include "platform/ui/FrameCapture.h"
#include "platform/ui/HeadlessGLContext.h"
#include "vekit/base/ScreenMapper.h"
#include "vekit/ui/GLRenderDest.h"
#include "vekit/ui/GLRenderer.h"

namespace testing_support {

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

} // namespace testing_support

#define EXPECT_RGBA_NEAR(actual, r_, g_, b_, a_, tolerance)                                                            \
    do {                                                                                                               \
        const testing_support::Rgba px = (actual);                                                                     \
        EXPECT_NEAR(px.r, (r_), (tolerance)) << "red";                                                                 \
        EXPECT_NEAR(px.g, (g_), (tolerance)) << "green";                                                               \
        EXPECT_NEAR(px.b, (b_), (tolerance)) << "blue";                                                                \
        EXPECT_NEAR(px.a, (a_), (tolerance)) << "alpha";                                                               \
    } while (0)
