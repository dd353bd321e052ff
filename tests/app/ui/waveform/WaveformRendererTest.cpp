/*
 * Draws waveforms from a fake source and checks the pixels, the draw counts and the failure
 * results. Most requests go through GLPlotTexture, which holds the target and has the
 * WaveformRenderer named in the request draw into it; other tests call the renderer directly on
 * the screen. The renderer pulls its records from the source during a draw, so a test sets the
 * source's data or failure flags first. The shader text and planning tests use only static members
 * and run without the GL fixture.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "FakeWaveformSource.h"
#include "app/ui/waveform/GLPlotTexture.h"
#include "app/ui/waveform/PlotTextureRequest.h"
#include "app/ui/waveform/WaveformRenderer.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ui/GLTestSupport.h"
#include "vekit/ui/GLCallCounter.h"

using zo::kesk::GLPlotTexture;
using zo::kesk::PlotTextureLine;
using zo::kesk::PlotTextureRequest;
using zo::kesk::WaveformRenderer;

namespace {

// Reads a texture's pixels (rows bottom first as GL stores them, flipped to
// top first) through a framebuffer of its own.
std::vector<uint8_t> readTexture(const zo::vekit::GLTexture& texture, int width, int height)
{
    GLint previous = 0;
    // The binding is saved and put back so that reading a texture does not redirect the drawing
    // that follows.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.name(), 0);
    std::vector<uint8_t> pixels = zo::platform::ui::FrameCapture::readRgba(width, height);
    // Rebinding comes before the delete, since deleting a bound framebuffer makes GL fall back to
    // binding 0. The texture itself is only borrowed and survives.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &framebuffer);
    return pixels;
}

testing_support::Rgba at(const std::vector<uint8_t>& pixels, int width, int x, int y)
{
    // Four bytes a pixel, rows from the top: x 256, y 64 in a 1024-wide image starts at (64 * 1024
    // + 256) * 4 = 263168. There is no bounds check.
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return { pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3] };
}

class WaveformRendererTest : public testing_support::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // A skip in the base SetUp only returns from that function. Without this test the GL calls
        // below would run with the test already skipped.
        if (IsSkipped()) {
            return;
        }
        ASSERT_TRUE(m_renderer.initGL());
        m_renderer.setDataSource(&m_source);
    }

    PlotTextureRequest stripeRequest()
    {
        PlotTextureRequest request;
        request.scale = 1;
        request.width = 1024;
        request.height = 128;
        request.fill = true;
        request.stripe = true;
        // The request only borrows the fixture's renderer, so it must not outlive the test.
        request.renderer = &m_renderer;
        return request;
    }

    // Declared before the renderer, which keeps a pointer to it: members are destroyed in reverse
    // order, so the renderer goes first.
    waveform_test::FakeWaveformSource m_source;
    WaveformRenderer m_renderer;
};

TEST(WaveformShaderTexts, LinesArePaddedAsTheProgramExpects)
{
    auto lineLengths = [](const std::string& text) {
        std::vector<size_t> lengths;
        std::stringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            lengths.push_back(line.size());
        }
        return lengths;
    };
    EXPECT_EQ(lineLengths(WaveformRenderer::kVertexShaderSource),
        (std::vector<size_t> { 38, 38, 38, 38, 39, 39, 39, 39, 39 }));
    EXPECT_EQ(lineLengths(WaveformRenderer::kFragmentShaderSource), (std::vector<size_t> { 45, 45, 45, 45, 45 }));
    // getline drops the newline and yields the same lengths whether or not the last line ends in
    // one, so the final newline needs a check of its own.
    EXPECT_EQ(std::string(WaveformRenderer::kFragmentShaderSource).back(), '\n');
    EXPECT_NE(std::string(WaveformRenderer::kVertexShaderSource).find("    gl_Position = matrix * vertex;"),
        std::string::npos);
}

TEST_F(WaveformRendererTest, ShaderFailuresPrintTheirMessageAndTheLogToStandardError)
{
    // The default texts have built here already, so a failure below comes from the one text that
    // its row replaces.
    EXPECT_TRUE(m_renderer.isReady());
    struct Row {
        const char* vertex;
        const char* fragment;
        const char* message;
    };
    const Row rows[] = {
        { "void main() { nonsense }\n", WaveformRenderer::kFragmentShaderSource,
            "compiling vertex shader failed! error log:\n" },
        { WaveformRenderer::kVertexShaderSource, "void main() { gl_FragColor = }\n",
            "compiling fragment shader failed! error log:\n" },
        // A varying the vertex shader never writes fails at link time.
        { WaveformRenderer::kVertexShaderSource, "varying mediump vec4 other;\nvoid main() { gl_FragColor = other; }\n",
            "linking shader failed! error log:\n" },
    };
    for (const Row& row : rows) {
        WaveformRenderer renderer;
        bool built = true;
        testing_support::OutputCapture standardOutput(stdout);
        testing_support::OutputCapture debugPrints(stderr);
        built = renderer.initGL(row.vertex, row.fragment);
        const std::string out = debugPrints.stop();
        EXPECT_EQ(standardOutput.stop(), "") << "standard output is the log's";
        EXPECT_FALSE(built) << row.message;
        // Searching backwards from position 0 can only match at the very start, so nothing may be
        // printed ahead of the message.
        EXPECT_EQ(out.rfind(row.message, 0), 0u) << out;
        EXPECT_GT(out.size(), std::string(row.message).size() + 1) << "the GL log follows";
        // A renderer without a program draws nothing and says so.
        renderer.setDataSource(&m_source);
        // The source has data, so the refusal below is due to the missing program. A failed initGL
        // is not made good by the draw, unlike a renderer on which initGL was never called.
        m_source.setConstantStripe(100, 1000, 0, 0);
        EXPECT_FALSE(renderer.drawStripe());
    }
}

TEST_F(WaveformRendererTest, ConstantStripeShowsColourAOfEachLaneAndNothingPastTheData)
{
    struct Row {
        int lane;
        int r, g, b, a; // colour A of the lane
    };
    const Row rows[] = { { 0, 48, 82, 125, 180 }, { 1, 110, 220, 220, 100 }, { 2, 165, 240, 210, 120 } };
    for (const Row& row : rows) {
        // Half the stripe holds data; heights of about 0.12 to 0.25 either
        // side of the centre.
        m_source.setConstantStripe(
            512, row.lane == 0 ? 16384 : 0, row.lane == 1 ? 30000 : 0, row.lane == 2 ? 16384 : 0);
        auto texture = GLPlotTexture::create();
        ASSERT_TRUE(texture->render(stripeRequest(), true));
        const std::vector<uint8_t> pixels = readTexture(*texture, 1024, 128);
        // Blended onto transparent black with (source alpha, 1 - source
        // alpha): colour times alpha, alpha squared.
        const float alpha = row.a / 255.0f;
        // For lane 0, alpha is 180 / 255 = 0.706: red becomes 48 * 0.706 = 34, and the stored
        // alpha 0.706 * 0.706 * 255 = 127. Row 64 is the vertical centre of the 128.
        SCOPED_TRACE(row.lane);
        EXPECT_RGBA_NEAR(
            at(pixels, 1024, 256, 64), row.r * alpha, row.g * alpha, row.b * alpha, alpha * alpha * 255, 3);
        // Above the band and past the data: untouched.
        EXPECT_RGBA_NEAR(at(pixels, 1024, 256, 2), 0, 0, 0, 0, 0);
        // The stripe is 1024 records wide and 512 are filled, so data ends at column 512: column
        // 256 lies within it and 800 beyond. The zero tolerance demands pixels that were never
        // blended.
        EXPECT_RGBA_NEAR(at(pixels, 1024, 800, 64), 0, 0, 0, 0, 0);
    }
}

// An overview drawn one lane at a time (a frame each) over the same target
// ends with the pixels of a drawing made whole at once; a later lane
// without the first one, or on a texture never drawn, draws nothing.
TEST_F(WaveformRendererTest, TheStripeDrawnLaneByLaneHasTheWholeDrawingsPixels)
{
    // Rising and falling heights in all three lanes, over most of the stripe.
    m_source.stripe.assign(900 * 8, 0);
    for (size_t r = 0; r < 900; ++r) {
        for (size_t lane = 0; lane < 3; ++lane) {
            // The modulo keeps values below 24000, so they stay positive when read as signed
            // 16-bit. Lane 0 climbs by 37 a record to 23976 at record 648 and drops to 13 at 649;
            // the other lanes climb faster and drop elsewhere.
            const auto value = static_cast<uint16_t>((r * (37 + 11 * lane)) % 24000);
            m_source.stripe[r * 8 + lane * 2] = static_cast<uint8_t>(value & 0xff);
            m_source.stripe[r * 8 + lane * 2 + 1] = static_cast<uint8_t>(value >> 8);
        }
    }
    PlotTextureRequest whole = stripeRequest();
    whole.lines.push_back({ 300, 1, 0, 0, 1, 2, 40 });
    auto wholeTexture = GLPlotTexture::create();
    ASSERT_TRUE(wholeTexture->render(whole, true));
    const std::vector<uint8_t> expected = readTexture(*wholeTexture, 1024, 128);

    auto partsTexture = GLPlotTexture::create();
    // The count runs on for the renderer's whole life and already includes the whole drawing, so
    // the loop compares against this base.
    const int drawsBefore = m_renderer.laneDraws();
    for (int lane = 0; lane < WaveformRenderer::kStripeLanes; ++lane) {
        // A part keeps the request's fill and line. The final comparison therefore also shows that
        // repeating them over three renders leaves no trace in the pixels.
        PlotTextureRequest part = whole;
        part.firstLane = lane;
        part.endLane = lane + 1;
        ASSERT_TRUE(partsTexture->render(part, true)) << lane;
        EXPECT_EQ(m_renderer.laneDraws(), drawsBefore + lane + 1);
        // If the first lane alone gave the full picture, the match after the loop would prove
        // nothing about the later ones.
        if (lane == 0) {
            EXPECT_NE(readTexture(*partsTexture, 1024, 128), expected) << "one lane is not the whole stripe";
        }
    }
    EXPECT_TRUE(readTexture(*partsTexture, 1024, 128) == expected) << "the parts' pixels differ from the whole's";

    PlotTextureRequest later = whole;
    later.firstLane = 1;
    later.endLane = 2;
    EXPECT_FALSE(GLPlotTexture::create()->render(later, true)) << "no first part on this texture";
    WaveformRenderer fresh;
    fresh.setDataSource(&m_source);
    // The stripe is read when lane 0 is drawn, so a draw that starts at lane 1 has no records to
    // work with.
    EXPECT_FALSE(fresh.drawStripe(1, 3)) << "no stripe read";
    // This is the same pointer that SetUp passed. Setting it still discards the stripe already
    // read, so drawing must begin again at lane 0.
    m_renderer.setDataSource(&m_source);
    EXPECT_FALSE(m_renderer.drawStripe(2, 3)) << "another source: its stripe is not read yet";
}

// A screen's waveforms build nothing in GL until one is drawn.
TEST_F(WaveformRendererTest, AFreshRendererBuildsItsProgramOnItsFirstDraw)
{
    WaveformRenderer fresh;
    // initGL is not called here. The source and its data must be in place before drawStripe, which
    // builds the program and reads the stripe in one go.
    EXPECT_FALSE(fresh.isReady());
    fresh.setDataSource(&m_source);
    m_source.setConstantStripe(512, 16384, 0, 0);
    EXPECT_TRUE(fresh.drawStripe());
    EXPECT_TRUE(fresh.isReady());
    const std::vector<uint8_t> screen = readScreen();
    EXPECT_GT(pixel(screen, 16, 32).a, 0) << "the band, where the stripe holds data";
    EXPECT_EQ(pixel(screen, 48, 32).a, 0) << "past the data";
}

TEST_F(WaveformRendererTest, FailingStripeReadsLeaveTheTargetUntouched)
{
    // A pre-filled screen target.
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    m_source.setConstantStripe(512, 20000, 0, 0);
    m_source.failStripe = true;
    EXPECT_FALSE(m_renderer.drawStripe());
    // A failed read of 1024 records of 8 bytes is tried once more with one record fewer, 8184
    // bytes, before the draw gives up.
    EXPECT_EQ(m_source.stripeReads, 2) << "8192 bytes, then 8184";
    // The clear colour as bytes: 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153. A draw that
    // cleared or filled before reading would change it.
    EXPECT_RGBA_NEAR(pixel(readScreen(), 32, 32), 51, 102, 153, 255, 1);

    m_source.failPlot = true;
    m_source.setConstantPlot(4, 20000, 0, 0);
    EXPECT_FALSE(m_renderer.drawPlot(0, 4096, 0, 0));
    EXPECT_RGBA_NEAR(pixel(readScreen(), 32, 32), 51, 102, 153, 255, 1);

    // With no source set, drawing throws and does not return false, so callers must bind a source
    // first.
    WaveformRenderer unbound;
    EXPECT_THROW(unbound.drawStripe(), std::bad_function_call);
    EXPECT_THROW(unbound.drawPlot(0, 2048, 0, 0), std::bad_function_call);
}

TEST(WaveformRendererPlan, PlotRangesSplitAtTheHighlight)
{
    using Segment = WaveformRenderer::Segment;
    // Sizes are compared first, so the loop can index both lists by one counter.
    auto same = [](const std::vector<Segment>& got, const std::vector<Segment>& want) {
        if (got.size() != want.size()) {
            return false;
        }
        for (size_t i = 0; i < got.size(); ++i) {
            if (got[i].start != want[i].start || got[i].end != want[i].end
                || got[i].highlighted != want[i].highlighted) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(same(WaveformRenderer::plotSegments(100, 200, 0, 0), { { 100, 200, false } })) << "no highlight";
    EXPECT_TRUE(same(WaveformRenderer::plotSegments(100, 200, 150, 120), { { 100, 200, false } })) << "c >= d";
    EXPECT_TRUE(same(WaveformRenderer::plotSegments(100, 200, 100, 200), { { 100, 200, true } })) << "whole range";
    // The highlight is clipped to the range: its start at 50 becomes 100. Segments meet without
    // gaps or overlaps, and a highlight edge on the range's own edge adds no empty segment.
    EXPECT_TRUE(same(WaveformRenderer::plotSegments(100, 200, 50, 150), { { 100, 150, true }, { 150, 200, false } }))
        << "cut at a";
    EXPECT_TRUE(same(WaveformRenderer::plotSegments(100, 200, 150, 400), { { 100, 150, false }, { 150, 200, true } }))
        << "cut at b";
    EXPECT_TRUE(same(WaveformRenderer::plotSegments(100, 200, 120, 160),
        { { 100, 120, false }, { 120, 160, true }, { 160, 200, false } }));
}

TEST(WaveformRendererPlan, LevelFollowsRecordsPerTwoPixelColumn)
{
    // Records per two-pixel column = 2 (b - a) / (64 W).
    struct Row {
        int64_t samples;
        int width;
        int level;
    };
    // The level is the whole part of log2 of that ratio, held within 0 to 5. At width 512, 64 *
    // 512 samples give 2 and level 1, and 64 fewer fall just short and stay at 0. A ratio of 1000
    // is capped at 5, and 10 samples, far below 1, give 0.
    const Row rows[]
        = { { 32 * 512, 512, 0 }, { 64 * 512 - 64, 512, 0 }, { 64 * 512, 512, 1 }, { 16 * 32 * 512, 512, 4 },
              { 32 * 32 * 512 - 64, 512, 4 }, { 32 * 32 * 512, 512, 5 }, { 1000 * 32 * 512, 512, 5 }, { 10, 512, 0 } };
    for (const Row& row : rows) {
        EXPECT_EQ(WaveformRenderer::plotLevel(0, row.samples, row.width), row.level) << row.samples;
    }
}

TEST_F(WaveformRendererTest, PlotDrawsEachSegmentsThreeLanes)
{
    m_source.setConstantPlot(64, 12000, 8000, 4000);
    auto texture = GLPlotTexture::create();
    PlotTextureRequest request;
    request.width = 256;
    request.height = 256;
    request.renderer = &m_renderer;
    request.start = 0;
    request.end = 2048 * 32;
    // The highlight covers samples 16384 to 32768 of 65536, which is columns 64 to 128 of 256. It
    // splits the range into three segments.
    request.highlightStart = 2048 * 8;
    request.highlightEnd = 2048 * 16;
    ASSERT_TRUE(texture->render(request, true));
    EXPECT_EQ(m_renderer.laneDraws(), 9) << "three segments of three lanes";
    const std::vector<uint8_t> pixels = readTexture(*texture, 256, 256);
    // Where only the low band reaches: blue outside the highlight, green in it.
    const testing_support::Rgba plain = at(pixels, 256, 20, 96);
    // Column 96 is sample 24576, within the highlight, while column 20 is sample 5120, before it.
    // Both are taken at the same height, so only the palette differs.
    const testing_support::Rgba lit = at(pixels, 256, 96, 96);
    EXPECT_GT(plain.b, plain.g);
    EXPECT_GT(lit.g, lit.b);
    // The highlight edge lines: column (2048 * 8) * 256 / (2048 * 32) = 64.
    const testing_support::Rgba edge = at(pixels, 256, 64, 5);
    EXPECT_GT(edge.g, 150);
}

TEST_F(WaveformRendererTest, PlotTextureKeepsItsFirstSizeAndDrawsLinesTwice)
{
    m_source.setConstantStripe(256, 8000, 0, 0);
    auto texture = GLPlotTexture::create();
    EXPECT_FALSE(texture->hasTarget());
    PlotTextureRequest request = stripeRequest();
    request.width = 128;
    request.height = 32;
    request.scale = 2;
    ASSERT_TRUE(texture->render(request, false));
    EXPECT_TRUE(texture->hasTarget());
    // The target is the requested size times the scale: 128 * 2 = 256 by 32 * 2 = 64.
    EXPECT_EQ(texture->targetWidth(), 256);
    EXPECT_EQ(texture->targetHeight(), 64);
    EXPECT_EQ(texture->width(), 256);

    // A later render of another size keeps the target.
    request.width = 64;
    request.lines.push_back(PlotTextureLine { 10, 1, 1, 1, 1, 1, 32 });
    // Without a renderer the waveform is skipped and render still succeeds, which leaves just the
    // fill and the lines to count.
    request.renderer = nullptr;
    const uint64_t before = zo::vekit::GLCallCounter::draws;
    EXPECT_TRUE(texture->render(request, true)) << "nothing drawn is a success";
    EXPECT_EQ(zo::vekit::GLCallCounter::draws - before, 3u) << "the fill, then the line twice";
    EXPECT_EQ(texture->targetWidth(), 256);

    // Highlight lines only strictly inside the range.
    struct Row {
        int64_t from, to;
        uint64_t lines;
    };
    // The range is 0 to 1000. For 0 to 200 the edge at 0 lies on the range's start and is left
    // out, so one line remains; -5 and 2000 are both outside and give none.
    const Row rows[] = { { 0, 0, 0 }, { 100, 200, 2 }, { 0, 200, 1 }, { 100, 1000, 1 }, { -5, 2000, 0 } };
    // With no lines of its own and no fill, the only draws left to the request are the highlight's
    // edges.
    request.lines.clear();
    request.fill = false;
    request.start = 0;
    request.end = 1000;
    for (const Row& row : rows) {
        request.highlightStart = row.from;
        request.highlightEnd = row.to;
        const uint64_t start = zo::vekit::GLCallCounter::draws;
        texture->render(request, true);
        EXPECT_EQ(zo::vekit::GLCallCounter::draws - start, row.lines) << row.from << ".." << row.to;
    }
}

TEST_F(WaveformRendererTest, RenderFailsWithTheReaderAndNeedsASharedOwner)
{
    // The failed read has to come back as render's result, even though the texture's target can be
    // set up.
    m_source.failStripe = true;
    auto texture = GLPlotTexture::create();
    EXPECT_FALSE(texture->render(stripeRequest(), true));
}

} // namespace
