#pragma once

#include <vector>

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIButton;
class UIImage;
} // namespace zo::vekit

namespace zo::kesk {

// The slicer overlay of a deck's scrolling waveform: two blocks dim the
// waveform outside the slicer region, a column of row-mode buttons sticks to
// the region's left edge with a highlight behind the active one, and a label
// naming the mode flashes whenever a mode is chosen. Only the mode buttons
// take touches; everything else falls through to the waveform below.
class UIChopGridSelector2 : public zo::vekit::UIItem {
public:
    static constexpr int kFirstModeId = 1903;
    // The width (points) over which the buttons fade as the region's left
    // edge runs off the selector's left edge.
    static constexpr float kFadeWidth = 20.0f;
    static constexpr float kLabelHold = 0.9f; // seconds
    static constexpr float kLabelFade = 0.65f; // seconds

    UIChopGridSelector2();
    ~UIChopGridSelector2() override = default;

    void selectMode(int id);
    void showModeLabel(int id);
    void reflashModeLabel();
    // Cuts a label's flash short, unless it is already fading.
    void fadeModeLabels();
    void setLabelAlpha(int alpha);
    void setRegionEdges(float left, float right);
    void setMixedView(bool on);
    // Takes effect at the next alpha change.
    void setShown(bool on);

    bool hitTest(const zo::vekit::UIPoint& p, zo::vekit::UIItem*& hit) override;
    void setHidden(bool hidden) override;
    void layoutContents() override;
    void applyAlpha(const float& alpha) override;

    int selectedId() const { return m_selectedId; }
    const std::vector<zo::vekit::UIButton*>& modeButtons() const { return m_modeButtons; }
    const std::vector<zo::vekit::UIImage*>& modeLabels() const { return m_modeLabels; }
    const std::vector<zo::vekit::UIImage*>& mixedViewLabels() const { return m_mixedViewLabels; }
    zo::vekit::UIImage* rowHighlight() const { return m_rowHighlight; }

private:
    void flashModeLabel(int id);
    void placeAtRegion();
    void moveHighlightToActiveButton();
    template <typename F> void forEachLabel(F&& f);

    std::vector<zo::vekit::UIButton*> m_modeButtons;
    std::vector<zo::vekit::UIImage*> m_modeLabels;
    std::vector<zo::vekit::UIImage*> m_mixedViewLabels;
    zo::vekit::UIImage* m_rowHighlight = nullptr;
    zo::vekit::UIImage* m_leftBlock = nullptr;
    zo::vekit::UIImage* m_rightBlock = nullptr;
    bool m_shown = true;
    bool m_mixedView = false;
    float m_regionLeft = 0.0f;
    float m_regionRight = 0.0f;
    int m_selectedId = kFirstModeId;
};

} // namespace zo::kesk
