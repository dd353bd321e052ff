/*
 * Checks the drawing path beneath the views without a window: the renderer's programs are built, a
 * 40 by 20 screen target is set up, and a two-coloured picture drawn on it goes through a PNG file
 * and back. The order matters: the shared context comes first, then initGL, then the target with
 * its storage and attachment, and only then the drawing.
 */
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include "platform/ui/FrameCapture.h"
#include "platform/ui/HeadlessGLContext.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/graphics/PngDecoder.h"
#include "vekit/ui/GLRenderDest.h"
#include "vekit/ui/GLRenderer.h"

using zo::platform::ui::FrameCapture;
using zo::platform::ui::HeadlessGLContext;
using zo::vekit::g_glRenderer;
using zo::vekit::GLRenderDest;

TEST(HeadlessGL, ScreenTargetIsAnRgba8FramebufferReadBackTopFirst)
{
    HeadlessGLContext* context = HeadlessGLContext::shared();
    if (context == nullptr) {
        GTEST_SKIP() << "no headless OpenGL ES context could be made (EGL surfaceless or pbuffer on Mesa)";
    }
    EXPECT_FALSE(context->description().empty());
    g_glRenderer.initGL();
    for (unsigned slot = 0; slot < zo::vekit::GLRenderer::kProgramSlots; ++slot) {
        EXPECT_NE(g_glRenderer.program(slot), 0u) << "program slot " << slot;
    }
    EXPECT_NE(g_glRenderer.vertexArray(), 0u);

    // The screen target as the view sets it up: framebuffer and renderbuffer,
    // storage of the configured size, attachment.
    GLRenderDest::s_targetStack.clear();
    GLRenderDest::createScreenTarget();
    HeadlessGLContext::allocateScreenStorage(40, 20);
    GLRenderDest::attachEAGLRenderbuffer();
    EXPECT_EQ(GLRenderDest::currentViewportWidth(), 40);
    EXPECT_EQ(GLRenderDest::currentViewportHeight(), 20);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    GLRenderDest screen;
    // One unit per pixel, so the rectangle filled below, 10 units high, covers exactly half of the
    // 20 rows.
    screen.setOrtho(zo::vekit::UIRect(0, 0, 40, 20), false);
    GLRenderDest::bindTarget();
    screen.setClearColor(zo::vekit::UIColor(0, 0, 1, 1));
    screen.clear();
    // Red over the lower half (UI y grows upwards).
    g_glRenderer.fillRect(zo::vekit::UIPoint(0, 0), 40, 10, 1, 0, 0, 1, 0, 0, 0, 0, 0);

    const testing_support::ScratchFolder scratch;
    const std::string path = scratch / "frame.png";
    ASSERT_TRUE(FrameCapture::writePng(path, 40, 20));
    zo::vekit::graphics::RgbaBitmap bitmap;
    ASSERT_EQ(zo::vekit::graphics::PngDecoder::decodeFile(path, 4096, bitmap),
        zo::vekit::graphics::PngDecoder::Result::kDecoded);
    EXPECT_EQ(bitmap.contentWidth, 40);
    EXPECT_EQ(bitmap.contentHeight, 20);
    // Row 2 lies in the blue half and row 17 in the red one, both well away from the border at row
    // 10. A picture read back bottom first would swap the two colours.
    const uint8_t* top = &bitmap.pixels[(2 * bitmap.width + 5) * 4];
    const uint8_t* bottom = &bitmap.pixels[(17 * bitmap.width + 5) * 4];
    EXPECT_EQ(top[2], 255);
    EXPECT_EQ(top[0], 0);
    EXPECT_EQ(bottom[0], 255);
    EXPECT_EQ(bottom[2], 0);

    // A size with a zero side gives an empty result.
    EXPECT_TRUE(FrameCapture::readRgba(0, 5).empty());
}
