#pragma once

#include <vector>

#include "core/library/records/CuePoint.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIStretchImage;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

// The flag that marks a cue on the waveforms: a nine-slice image chosen by
// the cue type and a short label (the hot-cue number) just below its top
// edge. Created in code only; not touchable. The owner sets the item id to
// the hot-cue index and finds markers by it.
class UICuePoint : public zo::vekit::UIItem {
public:
    // The floating cue's marker type, after the cue types 0 to 5.
    static constexpr int kFloatingType = 6;

    UICuePoint();
    UICuePoint(int type, const zo::vekit::String& label);
    ~UICuePoint() override = default;

    // 0 cue, 1 loop, 2 and 3 fade, 4 load, 5 grid, 6 floating; any other
    // type shows no image.
    void setType(const int& type);
    int getType() const { return m_type; }
    void setLabel(const zo::vekit::String& text);
    void layoutContents() override;

    zo::vekit::UIStretchImage* image() const { return m_image; }
    zo::vekit::UITextLabel* label() const { return m_label; }

    // Sizes in points, by device: 24 x 20 with the left edge 2 points left
    // of the cue on tablets; 17 x 15 and 1 point on phones.
    static float markerWidth();
    static float markerHeight();
    static float markerOffset();
    // Shows the marker of the list whose id is the cue's hot-cue index and
    // whose type is the cue's, or adds a new one (labelled with the hot-cue
    // number) to the list and as a child of parent.
    static UICuePoint* showMarkerFor(const CuePoint& cue, std::vector<UICuePoint*>& markers, zo::vekit::UIItem* parent);
    // Deletes every marker of the list still hidden, from the last to the first.
    static void removeHiddenMarkers(std::vector<UICuePoint*>& markers, zo::vekit::UIItem* parent);
    // The image file of a type ("" for none).
    static const char* imageFor(int type);

private:
    zo::vekit::UIStretchImage* m_image = nullptr; // child
    zo::vekit::UITextLabel* m_label = nullptr; // child
    int m_type = -1;
};

} // namespace zo::kesk
