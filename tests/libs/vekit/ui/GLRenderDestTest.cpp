/*
 * Tests how render targets set up their projection, nest on a shared stack and give drawing back
 * to the target below. Pushing and binding are separate steps, and a pop rebinds the outer target
 * only if that one was in the middle of drawing. The tests therefore watch both the stack and the
 * framebuffer that GL reports.
 */
#include "GLTestSupport.h"

#include "vekit/ui/GLTexture.h"

using namespace zo::vekit;
using testing_support::GLTest;

namespace {

// Asks GL itself, so the tests see the real binding and not what the stack believes is bound.
GLint boundFramebuffer()
{
    GLint name = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
    return name;
}

} // namespace

TEST_F(GLTest, OrthoRectangleFollowsTheFlip)
{
    GLRenderDest dest;
    dest.setOrtho(UIRect(0, 0, 320, 480), false);
    const GLRenderDestState& current = GLRenderDest::s_targetStack.back();
    EXPECT_EQ((std::vector<float> { current.m_left, current.m_right, current.m_bottom, current.m_top }),
        (std::vector<float> { 0, 320, 0, 480 }));
    dest.setOrtho(UIRect(0, 0, 320, 480), true);
    // The first check read the top of the shared stack, this one reads the target's own state. The
    // flip swaps bottom and top, 0 and 480, and leaves left and right alone.
    const GLRenderDestState& mine = dest.state();
    EXPECT_EQ((std::vector<float> { mine.m_left, mine.m_right, mine.m_bottom, mine.m_top }),
        (std::vector<float> { 0, 320, 480, 0 }));
}

TEST_F(GLTest, PopRebindsTheOuterTargetOnlyWhileItDraws)
{
    const GLint screen = boundFramebuffer();
    auto texture = std::make_shared<GLTexture>();
    GLRenderDest cache;
    cache.initTextureTarget(8, 8, texture);
    GLRenderDest::bindTarget();
    const GLint inner = boundFramebuffer();
    ASSERT_NE(inner, screen);
    GLRenderDest::popTarget(); // the screen is drawing: bound again
    EXPECT_EQ(boundFramebuffer(), screen);
    EXPECT_TRUE(GLRenderDest::s_targetStack.back().m_isDrawing);

    // Ends the screen's drawing while it is still on the stack, which sets up the case where the
    // next pop must leave the inner framebuffer bound.
    GLRenderDest::endDrawing();
    cache.pushTarget();
    GLRenderDest::bindTarget();
    GLRenderDest::popTarget(); // the screen is not drawing: nothing is bound
    EXPECT_EQ(boundFramebuffer(), inner);
    EXPECT_FALSE(GLRenderDest::s_targetStack.back().m_isDrawing);

    GLRenderDest::popTarget();
    EXPECT_TRUE(GLRenderDest::s_targetStack.empty());
    // Popping an empty stack is allowed: the viewport width reads 0 and the binding stays as it
    // was.
    GLRenderDest::popTarget();
    EXPECT_EQ(GLRenderDest::currentViewportWidth(), 0);
    EXPECT_EQ(boundFramebuffer(), inner);
}

TEST_F(GLTest, TextureTargetDrawsBackUpright)
{
    // Paint the upper half of an 8 x 8 texture target red, then show the
    // texture over the whole screen: red must be at the top.
    auto texture = std::make_shared<GLTexture>();
    GLRenderDest target;
    target.initTextureTarget(8, 8, texture);
    target.setOrtho(UIRect(0, 0, 8, 8), true);
    GLRenderDest::bindTarget();
    target.clear();
    g_glRenderer.fillRect(UIPoint(0, 4), 8, 4, 1, 0, 0, 1, 0, 0, 0, 0, 0);
    GLRenderDest::popTarget();
    EXPECT_EQ(GLRenderDest::currentViewportWidth(), 64);

    bool dirty = true;
    float corners[GLCornerCache::kFloats] = {};
    texture->draw(UIPoint(32, 32), Size<float>(64, 64), UIRect(0, 0, 64, 64), false, GLCornerCache(dirty, corners), 1,
        0, 0, 0, 0, 0, 0);
    const auto frame = readScreen();
    // Rows 5 and 58 lie equally far from the top and bottom of the 64-pixel frame, so an
    // upside-down texture would swap the two results.
    EXPECT_RGBA_NEAR(pixel(frame, 30, 5), 255, 0, 0, 255, 0);
    EXPECT_RGBA_NEAR(pixel(frame, 30, 58), 0, 0, 0, 0, 0);
}
