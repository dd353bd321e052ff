#pragma once

#include <array>

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIImage;
class UIStretchImage;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

// The ruler over a deck's waveform while the beat grid is edited: two bar
// markers one bar apart, beat markers at the quarters between them and four
// numbered beat columns, the current one highlighted. It draws and reports
// positions only; it takes no touches and sends nothing.
class UIGridEditor : public zo::vekit::UIItem {
public:
    static constexpr int kBeats = 4;

    UIGridEditor();
    ~UIGridEditor() override = default;

    // -1 (or anything outside 0..3) highlights no column.
    void setCurrentBeat(const int& beat);
    // (left edge of the bar marker - the editor's left edge) / the editor's width.
    float firstBarFraction() const;
    float secondBarFraction() const;
    float firstBarLeft() const;
    float secondBarLeft() const;
    void layoutContents() override;

private:
    float fractionOf(const zo::vekit::UIItem* bar) const;

    std::array<zo::vekit::UITextLabel*, kBeats> m_labels {};
    std::array<zo::vekit::UIStretchImage*, kBeats> m_boxes {};
    std::array<zo::vekit::UIStretchImage*, kBeats> m_backgrounds {};
    zo::vekit::UIImage* m_firstBar = nullptr;
    std::array<zo::vekit::UIImage*, kBeats - 1> m_beatMarkers {};
    zo::vekit::UIImage* m_secondBar = nullptr;
};

} // namespace zo::kesk
