/*
 * Builds an untouchable item whose one child image shows the plot texture created with it, and
 * lays that image over the item's bounds.
 */
#include "UIScrollingPlotTile.h"

#include "GLPlotTexture.h"
#include "vekit/ui/UIImage.h"

namespace zo::kesk {

UIScrollingPlotTile::UIScrollingPlotTile()
    : m_texture(GLPlotTexture::create())
{
    setTouchable(false);
    m_image = new zo::vekit::UIImage();
    m_image->setTexture(m_texture, true);
    addChild(m_image);
}

void UIScrollingPlotTile::layoutContents()
{
    m_image->setOriginAndSize(getOrigin(), getSize());
}

} // namespace zo::kesk
