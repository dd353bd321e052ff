#pragma once

#include <memory>

#include "vekit/ui/GLRenderDest.h"
#include "vekit/ui/GLTexture.h"

namespace zo::kesk {

struct PlotTextureRequest;

// A texture the waveform views draw waveform data into, offscreen, with
// its own render target made at the first render (whose size it keeps).
// Always owned by a shared pointer (create), so that render can hand the
// render target a pointer to it. Main thread only.
class GLPlotTexture : public zo::vekit::GLTexture, public std::enable_shared_from_this<GLPlotTexture> {
public:
    static std::shared_ptr<GLPlotTexture> create();
    ~GLPlotTexture() override;

    // Draws the request into the texture: the waveform, its lines and, with
    // drawHighlightLines, green lines at the highlight's edges when they lie
    // strictly inside the range (the lines with the stripe's last part). The
    // draw's result, or true when no waveform was asked for; false for a
    // later part of a stripe without its first. Throws std::bad_weak_ptr when no shared
    // pointer owns the texture.
    bool render(const PlotTextureRequest& request, bool drawHighlightLines);

    bool hasTarget() const { return m_targetCreated; }
    int targetWidth() const { return m_destination.state().m_viewportWidth; }
    int targetHeight() const { return m_destination.state().m_viewportHeight; }

protected:
    GLPlotTexture() = default;

private:
    bool m_targetCreated = false;
    zo::vekit::GLRenderDest m_destination;
};

} // namespace zo::kesk
