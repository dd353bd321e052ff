#pragma once

#include <cstdint>
#include <memory>

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIImage;
}

namespace zo::kesk {

class GLPlotTexture;

// One 256-point strip of the scrolling waveform, rendered once into its own
// texture and moved while the view scrolls. The waveform manages its index
// (which strip of the track it holds; kNoIndex for none) and its last-use
// stamp.
class UIScrollingPlotTile : public zo::vekit::UIItem {
public:
    static constexpr int kNoIndex = -1024;

    UIScrollingPlotTile();
    ~UIScrollingPlotTile() override = default;

    void layoutContents() override;

    const std::shared_ptr<GLPlotTexture>& texture() const { return m_texture; }
    zo::vekit::UIImage* image() const { return m_image; }

    int index = kNoIndex;
    uint32_t stamp = 0;

private:
    std::shared_ptr<GLPlotTexture> m_texture;
    zo::vekit::UIImage* m_image = nullptr; // child
};

} // namespace zo::kesk
