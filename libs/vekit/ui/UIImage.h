#pragma once

#include <memory>

#include "vekit/base/String.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {

// The toolkit's textured quad: an item that draws one texture filling its
// rectangle. A named image comes from the texture cache lazily, at its first
// draw, and goes back to it when purged; a texture made from pixels or handed
// in is never purged. Touches pass through images.
class UIImage : public UIItem {
public:
    UIImage();
    ~UIImage() override;

    void draw(const UIRect& clip) override;
    // Reads "image"; nothing loads before the first draw.
    void configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap> folders) override;
    // Chooses nearest filtering when the image is shown at its natural size
    // (within half a pixel), linear filtering otherwise.
    void layoutContents() override;
    // Releases a named image not drawn for 61 frames or more, or always when
    // forced; it loads again at its next draw.
    void purgeTextures(bool force) override;
    void restoreTextures() override;
    // Fetches the named image when a fetch is pending.
    virtual void reloadTexture();

    void setImage(const String& name, bool deferred);
    // Takes premultiplied RGBA pixels (the power-of-two storage, content at
    // the top left) into a texture of the item's own. False, with a log line,
    // for a null buffer or a side of 0 or less.
    bool setImageData(const void* rgbaPixels, int width, int height);
    void setTexture(std::shared_ptr<GLTexture> texture, bool own);
    bool hasImage() const;
    // Natural size in points: content pixels / screen scale.
    Size<float> getImageSize() const;
    void releaseTexture();

    const String& imageName() const { return m_imageName; }
    const std::shared_ptr<GLTexture>& texture() const { return m_texture; }
    bool isReloadPending() const { return m_reloadPending; }
    bool isLinearFilter() const { return m_linearFilter; }
    bool ownsTexture() const { return m_ownTexture; }

protected:
    // clip intersected with the item's frame and, when set, its clip rectangle.
    UIRect visibleRect(const UIRect& clip) const;
    // The filter choice of layoutContents for the texture held now; also
    // made when a texture arrives after the last layout.
    void chooseFilter();

    bool m_reloadPending = false;
    float m_blur = 0;
    bool m_ownTexture = false;
    String m_imageName;
    bool m_linearFilter = false;
};

// Toolkit screen scale with 0 counted as 1.
float toolkitScale();
// The overlap of two rectangles; a negative extent when they do not meet.
UIRect intersectRects(const UIRect& a, const UIRect& b);

} // namespace zo::vekit
