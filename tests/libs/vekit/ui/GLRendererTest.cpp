/*
 * Tests the renderer by drawing quads and rectangles on the fixture's 64-pixel screen, then
 * reading back pixels, shader uniforms and counts of GL calls. Colours are premultiplied in the
 * textures, so expected values follow from blending by hand. The renderer is one shared object
 * that remembers its current program and bindings. Tests that count calls therefore draw once
 * first, and the one about building programs initialises it again.
 */
#include "GLTestSupport.h"

#include <cmath>

#include "vekit/ui/GLCallCounter.h"
#include "vekit/ui/GLTexture.h"

using namespace zo::vekit;
using testing_support::GLTest;

namespace {

// A texture of size x size pixels of one premultiplied colour.
std::shared_ptr<GLTexture> solidTexture(int size, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
        pixels[i + 3] = a;
    }
    auto texture = std::make_shared<GLTexture>();
    texture->upload(pixels.data(), size, size);
    return texture;
}

// A quad over the whole target (corners in clip space).
GLQuad fullScreenQuad(GLuint texture, float alpha)
{
    GLQuad quad;
    quad.alpha = alpha;
    quad.texture = texture;
    // Two floats per corner, in the order bottom left, bottom right, top left, top right; the
    // other quads built here follow it too.
    const float corners[8] = { -1, -1, 1, -1, -1, 1, 1, 1 };
    std::copy(corners, corners + 8, quad.corners);
    return quad;
}

GLQuad gridQuad(GLuint texture, int column, int row)
{
    // A 3 x 3 grid over clip space; texture coordinates follow the corners.
    GLQuad quad;
    quad.alpha = 1;
    quad.texture = texture;
    quad.hasTexCoords = true;
    // Neighbouring cells compute a common edge with the same expression: x1 of column 0 and x0 of
    // column 1 are both -1 + 1 * (2 / 3). Their corners are thus equal as floats, which sharing
    // vertices in a batch relies on.
    const float x0 = -1 + column * (2.0f / 3), x1 = -1 + (column + 1) * (2.0f / 3);
    const float y0 = -1 + row * (2.0f / 3), y1 = -1 + (row + 1) * (2.0f / 3);
    const float s0 = column / 3.0f, s1 = (column + 1) / 3.0f;
    // Runs against y: row 0, the lowest in clip space, goes from t 1 to 2/3.
    const float t0 = 1 - row / 3.0f, t1 = 1 - (row + 1) / 3.0f;
    const float corners[8] = { x0, y0, x1, y0, x0, y1, x1, y1 };
    const float coords[8] = { s0, t0, s1, t0, s0, t1, s1, t1 };
    std::copy(corners, corners + 8, quad.corners);
    std::copy(coords, coords + 8, quad.texCoords);
    return quad;
}

std::vector<float> uniform(GLuint program, const char* name, int count)
{
    // GL writes as many floats as the uniform's type has, up to 16 for a 4 x 4 matrix, whatever
    // count is asked for here. The -99 stays where nothing was written, as for a name the program
    // does not have.
    std::vector<float> values(16, -99.0f);
    glGetUniformfv(program, glGetUniformLocation(program, name), values.data());
    values.resize(static_cast<size_t>(count));
    return values;
}

} // namespace

TEST_F(GLTest, InitBuildsTheBuffersAndEachProgramOnItsFirstUse)
{
    // Afresh: the fixture's earlier tests built programs.
    g_glRenderer.initGL();
    for (unsigned slot = 0; slot < GLRenderer::kProgramSlots; ++slot) {
        EXPECT_FALSE(g_glRenderer.isProgramBuilt(slot)) << "program slot " << slot;
    }
    g_glRenderer.fillRect(UIPoint(10, 10), 20, 20, 1, 0, 0, 1, 0, 0, 0, 0, 0);
    EXPECT_TRUE(g_glRenderer.isProgramBuilt(4)) << "the colour program";
    auto texture = solidTexture(4, 0, 0, 255, 255);
    g_glRenderer.drawTexturedQuad(fullScreenQuad(texture->name(), 1.0f));
    EXPECT_TRUE(g_glRenderer.isProgramBuilt(0)) << "the texture program";
    // Has to come before the loop that calls program(), since asking for a program builds it if
    // need be, while isProgramBuilt() just looks.
    for (unsigned slot : { 1u, 2u, 3u, 5u }) {
        EXPECT_FALSE(g_glRenderer.isProgramBuilt(slot)) << "program slot " << slot << " was never used";
    }
    // Drawn with the programs built on the way.
    EXPECT_RGBA_NEAR(pixel(readScreen(), 30, 30), 0, 0, 255, 255, 1);
    for (unsigned slot = 0; slot < GLRenderer::kProgramSlots; ++slot) {
        EXPECT_NE(g_glRenderer.program(slot), 0u) << "program slot " << slot;
    }
    EXPECT_NE(g_glRenderer.vertexBuffer(), 0u);
    EXPECT_NE(g_glRenderer.quadIndexBuffer(), 0u);
    EXPECT_NE(g_glRenderer.batchIndexBuffer(), 0u);
    EXPECT_NE(g_glRenderer.vertexArray(), 0u);
}

TEST_F(GLTest, BrokenShaderLeavesSlotZeroAndFails)
{
    // A renderer of its own, without initGL, so that the broken shader does not touch the shared
    // one.
    GLRenderer renderer;
    EXPECT_FALSE(renderer.compileProgram(0, "void main() { this is not glsl }", "void main() {}"));
    EXPECT_FALSE(renderer.isProgramBuilt(0));
    EXPECT_EQ(renderer.program(0), 0u) << "nothing is built before initGL";
    EXPECT_FALSE(renderer.compileProgram(6, "", ""));
}

TEST_F(GLTest, TintTakesTheHueAndKeepsGrey)
{
    struct Case {
        uint8_t texel[3];
        float tint[4];
        int expected[3];
    } cases[] = {
        // (0.1, 0.3, 0.9) under red becomes (0.9, 0.1, 0.1).
        { { 26, 77, 230 }, { 1, 0, 0, 1 }, { 230, 26, 26 } },
        // Grey is unchanged by any tint.
        { { 128, 128, 128 }, { 1, 0, 0, 1 }, { 128, 128, 128 } },
        // Tint alpha 0 draws the texel untinted.
        { { 26, 77, 230 }, { 1, 0, 0, 0 }, { 26, 77, 230 } },
    };
    for (const Case& c : cases) {
        m_screen.clear();
        auto texture = solidTexture(4, c.texel[0], c.texel[1], c.texel[2], 255);
        GLQuad quad = fullScreenQuad(texture->name(), 1.0f);
        std::copy(c.tint, c.tint + 4, quad.tint);
        g_glRenderer.drawTexturedQuad(quad);
        // The tint's alpha picks the program: above 0 the tinted one, at 0 the plain texture one,
        // whatever the tint's colour.
        EXPECT_EQ(g_glRenderer.currentKind(), c.tint[3] > 0 ? kGLProgramTintedTexture : kGLProgramTexture);
        EXPECT_RGBA_NEAR(pixel(readScreen(), 10, 10), c.expected[0], c.expected[1], c.expected[2], 255, 1);
    }
}

TEST_F(GLTest, QuadAlphaBlendsPremultipliedOverTheTarget)
{
    // An opaque white target makes the blend visible in green and blue, which the red texture
    // leaves at 0.
    m_screen.setClearColor(UIColor(1, 1, 1, 1));
    m_screen.clear();
    auto red = solidTexture(4, 255, 0, 0, 255);
    g_glRenderer.drawTexturedQuad(fullScreenQuad(red->name(), 0.5f));
    // (0.5, 0, 0, 0.5) over white: (0.5 + 0.5, 0.5, 0.5, 0.5 + 0.5).
    EXPECT_RGBA_NEAR(pixel(readScreen(), 5, 5), 255, 128, 128, 255, 1);
}

TEST_F(GLTest, InvisibleQuadAndRepeatedProgramMakeNoGLCall)
{
    auto texture = solidTexture(4, 255, 255, 255, 255);
    // Sets the program and the bindings first, so that the counts below leave out the cost of a
    // first draw.
    g_glRenderer.drawTexturedQuad(fullScreenQuad(texture->name(), 1.0f));
    uint64_t before = GLCallCounter::calls;
    g_glRenderer.drawTexturedQuad(fullScreenQuad(texture->name(), 0.0f));
    g_glRenderer.drawTexturedQuad(fullScreenQuad(texture->name(), -0.5f));
    // Asking for the program already in use has to be free as well.
    g_glRenderer.useProgram(g_glRenderer.currentKind());
    EXPECT_EQ(GLCallCounter::calls, before);

    // A second identical quad binds nothing again: buffer upload and draw only.
    before = GLCallCounter::calls;
    g_glRenderer.drawTexturedQuad(fullScreenQuad(texture->name(), 1.0f));
    EXPECT_EQ(GLCallCounter::calls - before, 3u);
}

TEST_F(GLTest, FillRectPremultipliesTheFillButNotTheOutline)
{
    g_glRenderer.fillRect(UIPoint(0, 0), 64, 64, 1, 1, 1, 0.5f, 0, 0, 0, 0, 0);
    // White at alpha 0.5 is sent as (0.5, 0.5, 0.5, 0.5), so over the cleared screen all four
    // channels read about 128.
    EXPECT_RGBA_NEAR(pixel(readScreen(), 30, 30), 128, 128, 128, 128, 1);

    g_glRenderer.fillRect(UIPoint(10, 10), 20, 20, 1, 1, 1, 0.5f, 1, 1, 1, 0.5f, 2.0f);
    // The uniform keeps the last colour sent, here the outline's, as it is drawn after the fill. A
    // premultiplied one would read 0.5 in all four places.
    const std::vector<float> sent = uniform(g_glRenderer.program(4), "colorIn", 4);
    EXPECT_EQ(sent, (std::vector<float> { 1, 1, 1, 0.5f }));
}

TEST_F(GLTest, BlurPassesSetTheirOffsetsAndDrawOpaque)
{
    auto texture = solidTexture(4, 64, 0, 0, 128);
    GLQuad quad = fullScreenQuad(texture->name(), 1.0f);
    // The sign chooses the direction: a positive blur sets the horizontal offset, a negative one
    // sets the vertical offset to its magnitude, and the other offset must return to 0.
    quad.blur = 0.002f;
    g_glRenderer.drawTexturedQuad(quad);
    const GLuint blur = g_glRenderer.program(2);
    EXPECT_FLOAT_EQ(uniform(blur, "texelWidthOffset", 1)[0], 0.002f);
    EXPECT_FLOAT_EQ(uniform(blur, "texelHeightOffset", 1)[0], 0.0f);

    quad.blur = -0.002f;
    g_glRenderer.drawTexturedQuad(quad);
    EXPECT_FLOAT_EQ(uniform(blur, "texelWidthOffset", 1)[0], 0.0f);
    EXPECT_FLOAT_EQ(uniform(blur, "texelHeightOffset", 1)[0], 0.002f);
    // The texture's alpha is 128, so 255 here shows that the blur's output is opaque and not
    // blended by the texture's alpha.
    EXPECT_EQ(pixel(readScreen(), 20, 20).a, 255);
}

TEST_F(GLTest, NinePatchBatchSharesEdgesInOneDraw)
{
    auto texture = solidTexture(4, 0, 255, 0, 255);
    std::vector<GLQuad> quads;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            quads.push_back(gridQuad(texture->name(), column, row));
        }
    }
    const uint64_t draws = GLCallCounter::draws;
    g_glRenderer.drawQuadBatch(quads);
    EXPECT_EQ(GLCallCounter::draws - draws, 1u);
    // Nine separate quads would have 36 corners; shared ones leave the 4 x 4 = 16 points of the
    // grid. The indices are not reduced: 9 quads of two triangles make 54.
    EXPECT_EQ(g_glRenderer.lastBatchVertexCount(), 16);
    EXPECT_EQ(g_glRenderer.lastBatchIndexCount(), 54);
    const auto frame = readScreen();
    // One probe in each third of the 64 pixels, both ways, so that all nine cells are looked at.
    for (int y : { 2, 32, 61 }) {
        for (int x : { 2, 32, 61 }) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_RGBA_NEAR(pixel(frame, x, y), 0, 255, 0, 255, 1);
        }
    }
}

TEST_F(GLTest, LongBatchIsSplitAtTheGLBufferCapacity)
{
    // 40 separate quads (160 vertices) would overrun the 36-vertex GL buffer
    // in one draw; they go out in draws of at most 9 quads, all of them drawn.
    auto texture = solidTexture(4, 255, 255, 255, 255);
    std::vector<GLQuad> quads;
    for (int i = 0; i < 40; ++i) {
        GLQuad quad;
        quad.alpha = 1;
        quad.texture = texture->name();
        // Quads 0.125 wide at steps of 0.25 leave gaps, so no corners can be shared. Quad 10, for
        // example, is column 2, row 1 and starts at (-0.5, -0.75).
        const float x0 = -1 + (i % 8) * 0.25f, y0 = -1 + (i / 8) * 0.25f;
        const float corners[8] = { x0, y0, x0 + 0.125f, y0, x0, y0 + 0.125f, x0 + 0.125f, y0 + 0.125f };
        std::copy(corners, corners + 8, quad.corners);
        quads.push_back(quad);
    }
    const uint64_t draws = GLCallCounter::draws;
    g_glRenderer.drawQuadBatch(quads);
    // 36 vertices hold 9 quads, and 40 / 9 rounds up to 5 draws.
    EXPECT_EQ(GLCallCounter::draws - draws, 5u);
    EXPECT_LE(g_glRenderer.lastBatchVertexCount(), GLRenderer::kBufferVertices);
    const auto frame = readScreen();
    // The last quad (column 7, row 4) sits at x 58..62, y 18..22 from the bottom.
    EXPECT_RGBA_NEAR(pixel(frame, 59, 63 - 19), 255, 255, 255, 255, 1);
}

TEST_F(GLTest, ProjectionFollowsTheRectangle)
{
    // Left, right, bottom, top. With scale 2 / 320 and offset -1, x 0 maps to -1 and x 320 to 1; y
    // does the same over 480. The offsets sit at 12 and 13 because the matrix is stored by
    // columns.
    g_glRenderer.setProjection(0, 320, 0, 480);
    const float* m = g_glRenderer.projectionMatrix();
    EXPECT_FLOAT_EQ(m[0], 2.0f / 320);
    EXPECT_FLOAT_EQ(m[5], 2.0f / 480);
    EXPECT_FLOAT_EQ(m[10], -1.0f);
    EXPECT_FLOAT_EQ(m[12], -1.0f);
    EXPECT_FLOAT_EQ(m[13], -1.0f);
    EXPECT_FLOAT_EQ(m[15], 1.0f);
}
