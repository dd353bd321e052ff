#pragma once

#include "vekit/ui/UIImage.h"

namespace zo::vekit {

// A region of a larger texture: the texture is drawn at the draw size,
// shifted by the atlas offset, and clipped to the item. Both are zero until
// set, so an atlas image from a layout alone draws nothing.
class UIAtlasImage : public UIImage {
public:
    UIAtlasImage() = default;
    ~UIAtlasImage() override = default;

    void draw(const UIRect& clip) override;
    void configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap> folders) override;
    void layoutContents() override;

    // Offset of the texture's centre from the item's centre, and its drawn size, in points.
    void setAtlasRegion(const UIPoint& offset, const Size<float>& drawSize);
    const UIPoint& drawCenter() const { return m_drawCenter; }

private:
    UIPoint m_atlasOffset;
    Size<float> m_atlasDrawSize;
    UIPoint m_drawCenter;
};

} // namespace zo::vekit
