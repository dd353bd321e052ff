#pragma once

#include <cstdint>

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UITextLabel;
}

namespace zo::kesk {

// A hot-cue segment of the scrolling waveform: a coloured bar along its
// bottom (or top) edge from the cue's start to its end, faint with its
// number in full colour while the play position is elsewhere, full colour
// with a black number while the play position is inside. Drawn by the
// waveform's own drawing pass, not through the item tree.
class UIPlotSegment : public zo::vekit::UIItem {
public:
    UIPlotSegment();
    ~UIPlotSegment() override = default;

    // Top and bottom labels take r, g, b at alpha 1.
    void setSegmentColor(float r, float g, float b, float a);
    void setLabel(const zo::vekit::String& text);
    void setBarHeight(float height) { barHeight = height; }
    void setBars(bool top, bool bottom);
    void setLabelsShown(bool shown) { labelsShown = shown; }
    void layoutContents() override;
    void draw(const zo::vekit::UIRect& clip) override;

    const zo::vekit::String& label() const;

    // Set by the waveform.
    float r = 0, g = 0, b = 0, a = 1;
    float dimFactor = 0.2f; // colour factor while the play position is outside
    int64_t start = 0; // 100-ns units
    int64_t end = 0;
    float barHeight = 20;
    bool topBar = true;
    bool bottomBar = true;
    bool labelsShown = true;
    float leftGap = 0; // points kept free at both ends
    float rightGap = 0;
    bool enabled = false;
    bool active = false;

private:
    zo::vekit::UITextLabel* m_topLabel = nullptr; // children
    zo::vekit::UITextLabel* m_bottomLabel = nullptr;
    zo::vekit::UITextLabel* m_activeLabel = nullptr;
};

} // namespace zo::kesk
