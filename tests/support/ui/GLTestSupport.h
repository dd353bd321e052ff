#pragma once

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/FrameCapture.h"
#include "platform/ui/HeadlessGLContext.h"
#include "vekit/base/ScreenMapper.h"
#include "vekit/base/UIColor.h"
#include "vekit/ui/GLRenderDest.h"
#include "vekit/ui/GLRenderer.h"
#include "vekit/ui/GLTexture.h"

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
        m_screenScale = scale;
    }

    // The whole screen, top row first.
    std::vector<uint8_t> readScreen() { return zo::platform::ui::FrameCapture::readRgba(m_width, m_height); }

    // What the screen would show were draw to draw it whole over a clear to
    // the colour: drawn into a texture of the screen's size, so that the
    // screen keeps its pixels. Top row first.
    std::vector<uint8_t> drawnWhole(const std::function<void()>& draw, const zo::vekit::UIColor& clearColour)
    {
        auto texture = std::make_shared<zo::vekit::GLTexture>();
        zo::vekit::GLRenderDest target;
        target.initTextureTarget(m_width, m_height, texture);
        target.setOrtho(zo::vekit::UIRect(0, 0, m_width / m_screenScale, m_height / m_screenScale), false);
        zo::vekit::GLRenderDest::bindTarget();
        target.setClearColor(clearColour);
        target.clear();
        draw();
        std::vector<uint8_t> pixels = readScreen();
        zo::vekit::GLRenderDest::popTarget();
        return pixels;
    }

    // The pixels in which two pictures of the screen differ in their first
    // channels (4: alpha too; 3: what is shown), the first of them named in
    // a failure; -1 when their sizes differ.
    int differingPixels(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected, int channels = 4)
    {
        if (actual.size() != expected.size()) {
            ADD_FAILURE() << "pictures of " << actual.size() << " and " << expected.size() << " bytes";
            return -1;
        }
        int differing = 0;
        for (std::size_t i = 0; i < actual.size(); i += 4) {
            if (!std::equal(actual.begin() + i, actual.begin() + i + channels, expected.begin() + i)
                && ++differing == 1) {
                ADD_FAILURE() << "first differing pixel " << (i / 4) % m_width << "," << (i / 4) / m_width;
            }
        }
        return differing;
    }

    // Pixel (x, y) counted from the top left.
    Rgba pixel(const std::vector<uint8_t>& frame, int x, int y) const
    {
        const size_t i = (static_cast<size_t>(y) * m_width + x) * 4;
        return Rgba { frame[i], frame[i + 1], frame[i + 2], frame[i + 3] };
    }

    zo::vekit::GLRenderDest m_screen;
    int m_width = 0;
    int m_height = 0;
    float m_screenScale = 1.0f;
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
