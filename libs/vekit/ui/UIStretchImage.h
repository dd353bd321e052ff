#pragma once

#include "vekit/ui/UIImage.h"

namespace zo::vekit {

// A nine-slice image: fixed corners of the end-cap size, edges stretched
// along one axis, the middle along both; the nine parts go to the GPU as one
// batch. Caps are in points.
class UIStretchImage : public UIImage {
public:
    UIStretchImage() = default;
    ~UIStretchImage() override = default;

    void draw(const UIRect& clip) override;
    // "image", then "hendcap"/"vendcap" (or "endcap"), taken only when both are positive.
    void configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap> folders) override;
    void layoutContents() override;
    void reloadTexture() override;

    void setEndCaps(float horizontal, float vertical);
    const Size<float>& endCaps() const { return m_endCaps; }
    const Size<float>& naturalSize() const { return m_naturalSize; }
    // Part 0..8 in the order lower-left, upper-right, upper-left, lower-right
    // corner, left, right, upper, lower edge, middle.
    UIPoint partCenter(int part) const;
    Size<float> partSize(int part) const;
    const UIRect& partRect(int part) const { return m_partRects[part]; }

private:
    Size<float> m_endCaps;
    Size<float> m_naturalSize;
    Size<float> m_lastSize;
    UIPoint m_lastOrigin;
    UIPoint m_partCenters[8];
    UIRect m_partRects[9];
    Size<float> m_verticalEdgeSize;
    Size<float> m_horizontalEdgeSize;
    Size<float> m_middleSize;
};

} // namespace zo::vekit
