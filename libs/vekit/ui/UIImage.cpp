/*
 * Draws one texture over the item's rectangle and manages where that texture comes from. A named
 * image is only marked pending when set or purged, and reloadTexture fetches it from the texture
 * cache, usually from draw. Pixels and handed-in textures replace the name and cancel any pending
 * fetch. Every change of source goes through releaseTexture, which returns cached textures to the
 * cache and merely drops owned ones, so m_ownTexture must match the texture held.
 */
#include "vekit/ui/UIImage.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "vekit/base/Logger.h"
#include "vekit/base/ScreenMapper.h"
#include "vekit/ui/GLTexture.h"
#include "vekit/ui/TextureCache.h"
#include "vekit/ui/UIDisplayDemand.h"
#include "vekit/ui/UIFrameCounter.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIResourceItem.h"

namespace zo::vekit {

namespace {

UIItemRegistrar<UIImage> s_registrar("uiimage");

} // namespace

float toolkitScale()
{
    const float scale = ScreenMapper::currentScaleFactor();
    return scale == 0.0f ? 1.0f : scale;
}

UIRect intersectRects(const UIRect& a, const UIRect& b)
{
    const float x0 = std::max(a.origin.x, b.origin.x);
    const float y0 = std::max(a.origin.y, b.origin.y);
    const float x1 = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
    const float y1 = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
    // Spans 0 to 10 and 15 to 20 give an origin of 15 and a width of -5, so callers must test the
    // extent before using it.
    return UIRect(x0, y0, x1 - x0, y1 - y0);
}

UIImage::UIImage()
{
    setTouchable(false);
}

UIImage::~UIImage()
{
    // The base destructor only resets the pointer; a cached texture has to be handed back to the
    // cache here.
    releaseTexture();
}

UIRect UIImage::visibleRect(const UIRect& clip) const
{
    UIRect visible = intersectRects(clip, UIRect(getOrigin(), getSize()));
    const UIRect& own = getClipRect();
    // Both sides at 0 mean that no clip rectangle is set; one with a single zero side still clips.
    if (own.size.width != 0 || own.size.height != 0) {
        visible = intersectRects(visible, own);
    }
    return visible;
}

void UIImage::draw(const UIRect& clip)
{
    const auto start = std::chrono::steady_clock::now();
    setLastDrawnFrame(UIFrameCounter::value());
    reloadTexture();
    const UIRect visible = visibleRect(clip);
    if (visible.size.width <= 0 && visible.size.height <= 0) {
        return;
    }
    const UIPoint snapped = snapToPixels(UIPoint(getWidth(), getHeight()));
    const Size<float> size(snapped.x, snapped.y);
    const UIPoint centre = getCenter();
    // The corner is worked out from the snapped size, so that both edges land on whole pixels. At
    // scale 2 a width of 10.3 becomes 10.5, and with the centre at 20 the left edge moves from
    // 14.75 to 15.
    const UIPoint corner = snapToPixels(UIPoint(centre.x - size.width / 2, centre.y - size.height / 2));
    if (m_texture) {
        const UIColor tint = getColor();
        m_texture->draw(UIPoint(corner.x + size.width / 2, corner.y + size.height / 2), size, visible, m_linearFilter,
            matrixEntry(0), getAlpha(), getRotation(), m_blur, tint.red, tint.green, tint.blue, tint.alpha);
    }
    m_drawTime += std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
}

void UIImage::configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap>)
{
    releaseTexture();
    m_imageName = item.images[0];
    m_reloadPending = true;
}

void UIImage::layoutContents()
{
    chooseFilter();
}

void UIImage::chooseFilter()
{
    if (!m_texture) {
        return;
    }
    const float scale = ScreenMapper::currentScaleFactor();
    const float pointsPerPixel = scale == 0.0f ? 1.0f : 1.0f / scale;
    const Size<float> content = m_texture->contentSize();
    const float naturalWidth = content.width * pointsPerPixel;
    const float naturalHeight = content.height * pointsPerPixel;
    if (naturalWidth <= 0 || naturalHeight <= 0) {
        return;
    }
    // The tolerance is 0.49 of a pixel, expressed in points. At scale 2, content 100 pixels wide
    // is 50 points naturally and the threshold is 0.245, so a width of 50.2 keeps nearest
    // filtering and 50.3 turns on linear.
    const float threshold = scale == 0.0f ? 0.49f : 0.49f / scale;
    m_linearFilter
        = std::fabs(naturalWidth - getWidth()) > threshold || std::fabs(naturalHeight - getHeight()) > threshold;
}

void UIImage::purgeTextures(bool force)
{
    // Without a name the texture could not be fetched again, so it is kept even when forced.
    if (!m_texture || m_imageName.isEmpty()) {
        return;
    }
    // An image last drawn at frame 100 stays at frame 160 and goes at 161.
    if (force || UIFrameCounter::value() - lastDrawnFrame() >= 61) {
        releaseTexture();
        m_reloadPending = true;
    }
}

void UIImage::restoreTextures()
{
    reloadTexture();
}

void UIImage::reloadTexture()
{
    if (!m_reloadPending) {
        return;
    }
    releaseTexture();
    if (!m_imageName.isEmpty()) {
        m_texture = g_textureCache.getTexture(m_imageName);
    }
    // Cleared even if the cache gave no texture, so a failed fetch is not repeated at every draw;
    // setImage or configure starts a new one.
    m_reloadPending = false;
    chooseFilter();
}

void UIImage::setImage(const String& name, bool deferred)
{
    releaseTexture();
    m_imageName = name;
    m_reloadPending = true;
    UIDisplayDemand::requestFor(*this);
    if (!deferred) {
        reloadTexture();
    }
}

bool UIImage::setImageData(const void* rgbaPixels, int width, int height)
{
    if (rgbaPixels == nullptr || width <= 0 || height <= 0) {
        zo::logger::Logger::instance().logf("UIImage: image data refused (%d x %d)\n", width, height);
        return false;
    }
    // An owned texture is filled again in place. That includes one handed in through setTexture
    // with own set, whose other holders then see the new pixels.
    if (!m_ownTexture) {
        releaseTexture();
        m_texture = std::make_shared<GLTexture>();
        m_ownTexture = true;
    }
    // A fetch still pending would replace these pixels at the next draw.
    m_reloadPending = false;
    m_imageName = String();
    m_texture->upload(rgbaPixels, width, height);
    chooseFilter();
    UIDisplayDemand::requestFor(*this);
    return true;
}

void UIImage::setTexture(std::shared_ptr<GLTexture> texture, bool own)
{
    releaseTexture();
    m_reloadPending = false;
    m_imageName = String();
    m_texture = std::move(texture);
    if (m_texture) {
        m_ownTexture = own;
    }
    chooseFilter();
    UIDisplayDemand::requestFor(*this);
}

bool UIImage::hasImage() const
{
    // A purged or not yet loaded image counts as present, because its fetch is pending.
    return m_reloadPending || m_texture != nullptr;
}

Size<float> UIImage::getImageSize() const
{
    const float scale = ScreenMapper::currentScaleFactor();
    if (!m_texture || scale == 0.0f) {
        return Size<float>(0, 0);
    }
    const Size<float> content = m_texture->contentSize();
    return Size<float>(content.width / scale, content.height / scale);
}

void UIImage::releaseTexture()
{
    if (m_texture && !m_ownTexture) {
        // Must precede the reset, while the pointer still says which texture goes back.
        g_textureCache.releaseTexture(m_texture);
    }
    m_texture.reset();
    m_ownTexture = false;
}

} // namespace zo::vekit
