/*
 * Draws a texture at its own size and position and shows only the part inside the item. Setting a
 * region stores offset and draw size and recomputes the draw centre, which draw later reads
 * together with the size.
 */
#include "vekit/ui/UIAtlasImage.h"

#include "vekit/ui/GLTexture.h"
#include "vekit/ui/UIFrameCounter.h"
#include "vekit/ui/UIItemFactory.h"

namespace zo::vekit {

namespace {

UIItemRegistrar<UIAtlasImage> s_registrar("uiatlasimage");

} // namespace

void UIAtlasImage::configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap> folders)
{
    UIImage::configure(item, folders);
}

void UIAtlasImage::setAtlasRegion(const UIPoint& offset, const Size<float>& drawSize)
{
    m_atlasOffset = offset;
    m_atlasDrawSize = drawSize;
    invalidate();
    layoutContents();
}

void UIAtlasImage::layoutContents()
{
    const Size<float> content = m_texture ? m_texture->contentSize() : Size<float>(0, 0);
    const UIPoint centre = getCenter();
    // With centre x 100, offset 10 and a content width of 40, the draw centre x is 100 + 10 - 20 =
    // 90. Without a texture the content counts as zero.
    m_drawCenter
        = UIPoint(centre.x + m_atlasOffset.x - content.width / 2, centre.y + m_atlasOffset.y - content.height / 2);
}

void UIAtlasImage::draw(const UIRect& clip)
{
    setLastDrawnFrame(UIFrameCounter::value());
    reloadTexture();
    const UIRect visible = intersectRects(clip, UIRect(getOrigin(), getSize()));
    if (m_texture) {
        m_texture->draw(m_drawCenter, m_atlasDrawSize, visible, true, matrixEntry(0), getAlpha(), 0, 0, 0, 0, 0, 0);
    }
}

} // namespace zo::vekit
