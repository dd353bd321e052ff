/*
 * Draws waveform data and marker lines into an offscreen texture. The first render creates the
 * target and later ones push it again; each then clears it unless it continues a stripe, lets the
 * request's renderer draw, adds the lines on top and pops the target. Blend mode and current
 * program are shared GL state, so the order of these steps matters.
 */
#include "GLPlotTexture.h"

#include "PlotTextureRequest.h"
#include "WaveformRenderer.h"
#include "vekit/ui/GLRenderer.h"

namespace zo::kesk {

namespace {

// A GLPlotTexture that make_shared can construct.
struct ConstructibleTexture : GLPlotTexture { };

} // namespace

// The constructor is protected, which make_shared can't call; the derived struct gives it a public
// one.
std::shared_ptr<GLPlotTexture> GLPlotTexture::create()
{
    return std::make_shared<ConstructibleTexture>();
}

GLPlotTexture::~GLPlotTexture()
{
    m_destination.releaseFramebuffer();
}

bool GLPlotTexture::render(const PlotTextureRequest& request, bool drawHighlightLines)
{
    using zo::vekit::g_glRenderer;
    using zo::vekit::GLRenderDest;
    const int w = static_cast<int>(request.width * request.scale);
    const int h = static_cast<int>(request.scale * request.height);
    const int lanes = WaveformRenderer::kStripeLanes;
    // A stripe may come in parts: lanes [0, 2) clear the target and draw, then [2, -1) draws over
    // them to the last lane and adds the lines. A request that isn't a stripe both clears and
    // ends.
    const bool continued = request.stripe && request.firstLane > 0;
    const bool ends = !request.stripe || request.endLane < 0 || request.endLane >= lanes;
    // Returns before a target is pushed, so no popTarget is owed.
    if (continued && !m_targetCreated) {
        return false;
    }
    if (m_targetCreated) {
        m_destination.pushTarget();
    } else {
        const std::shared_ptr<GLPlotTexture> self = shared_from_this();
        m_destination.initTextureTarget(w, h, self);
        m_destination.setOrtho(zo::vekit::UIRect(-1, -1, 2, 2), true);
    }
    const int targetWidth = m_destination.state().m_viewportWidth;
    const int targetHeight = m_destination.state().m_viewportHeight;
    GLRenderDest::bindTarget();

    // A later part of a stripe goes on over the earlier parts' pixels.
    if (!continued && request.fill) {
        g_glRenderer.fillRect(zo::vekit::UIPoint(-1, -1), 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    } else if (!continued) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    bool result = true;
    if (request.start >= 0 && request.renderer != nullptr) {
        if (request.stripe) {
            result = request.renderer->drawStripe(request.firstLane, request.endLane < 0 ? lanes : request.endLane);
        } else {
            result = request.renderer->drawPlot(static_cast<int>(request.start), static_cast<int>(request.end),
                static_cast<int>(request.highlightStart), static_cast<int>(request.highlightEnd));
        }
        g_glRenderer.useProgram(zo::vekit::kGLProgramNone);
    }

    // Set after the waveform is drawn, so the lines blend by their own alpha whatever the renderer
    // left behind.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const float pixelWidth = static_cast<float>(w > 0 ? w : 1);
    if (ends) {
        for (const PlotTextureLine& line : request.lines) {
            // Maps a pixel column to its centre in the -1..1 range: column 50 of 200 gives -1 +
            // 0.005 + 0.5 = -0.495. For y, a length of 10 in a height of 40 ends at 0.5.
            const float x = -1 + 1 / pixelWidth + line.x * 2 / pixelWidth;
            const float y = request.height > 0 ? 1 - 2 * line.length / request.height : -1;
            // Two passes, at half and at full width, overlap in the middle, so a translucent line
            // is denser there than at its edges.
            for (const float part : { 0.5f, 1.0f }) {
                g_glRenderer.drawLine(zo::vekit::UIPoint(x, y), zo::vekit::UIPoint(x, 1), line.r, line.g, line.b,
                    line.a, line.width * request.scale * part);
            }
        }
    }
    if (ends && drawHighlightLines && request.end > request.start) {
        for (const int64_t edge : { request.highlightStart, request.highlightEnd }) {
            if (edge <= request.start || edge >= request.end) {
                continue;
            }
            // Multiplies before dividing, as the integer quotient would otherwise lose the
            // fraction: sample 1500 of 1000..3000 at 200 pixels is 500 * 200 / 2000 = column 50.
            const int64_t column = (edge - request.start) * w / (request.end - request.start);
            const float x = -1 + 1 / pixelWidth + static_cast<float>(column) * 2 / pixelWidth;
            g_glRenderer.drawLine(zo::vekit::UIPoint(x, -1), zo::vekit::UIPoint(x, 1), 25 / 255.0f, 206 / 255.0f,
                18 / 255.0f, 1, 2 * request.scale);
        }
    }

    GLRenderDest::popTarget();
    // The target keeps the size of the first render.
    m_width = targetWidth;
    m_height = targetHeight;
    setContentSize(targetWidth, targetHeight);
    // Leaves the blend function for premultiplied colours set for whatever is drawn next.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    m_targetCreated = true;
    return result;
}

} // namespace zo::kesk
