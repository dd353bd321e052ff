#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "vekit/base/Size.h"
#include "vekit/base/String.h"
#include "vekit/base/UIColor.h"
#include "vekit/base/UIPoint.h"
#include "vekit/base/UIRect.h"
#include "vekit/ui/UIItemModelMatrixCache.h"

namespace zo::vekit {

class FileDirectoryMap;
class GLTexture;
class IUIAnimationDelegate;
class UIAnimation;
class UIItemCache;
class UIMessage;
class UIResourceItem;
struct UIAnimationParams;
struct UILayoutParams;

// The base of every element of the toolkit's retained-mode interface.
//
// Items form a tree: an item owns its children and knows its parent. Every
// item of a tree uses the root's coordinate space (UI coordinates in points,
// origin at the bottom left, y upwards); a child's centre is not relative to
// its parent. Moving a parent re-places only the children that have layout
// parameters. Alpha is the effective opacity, already multiplied down the
// tree. A root (an item without a parent) also carries the tree's queue of
// unhandled UI messages and its list of animating items.
//
// Everything here runs on the main thread.
class UIItem : public UIItemModelMatrixCache {
public:
    using ItemList = std::vector<UIItem*>;

    UIItem();
    // Deletes the animations, caches, layout parameters, queued messages and
    // every child. An item that is still in an animating list unlinks
    // itself first, so deleting it by any path never leaves a dangling link.
    ~UIItem() override;
    UIItem(const UIItem&) = delete;
    UIItem& operator=(const UIItem&) = delete;

    // --- Overridable operations (defaults as documented) ---

    // Records the frame, then draws the children inside the clip rectangle
    // intersected with clip.
    virtual void draw(const UIRect& clip);
    virtual UIPoint getCenter() const;
    // Widgets read their layout attributes here; the base does nothing.
    virtual void configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap> folders);
    // Cancels a running alpha animation, then applyAlpha.
    virtual void setAlpha(const float& alpha);
    // Centre minus half the size: the minimum corner.
    virtual UIPoint getOrigin() const;
    virtual Size<float> getSize() const;
    virtual float getWidth() const;
    virtual float getHeight() const;
    // Appends the child and takes it over.
    virtual void addChild(UIItem* child);
    // The topmost touchable item under p (children last to first, then this
    // item), honouring the clip rectangle with its edges inside.
    virtual bool hitTest(const UIPoint& p, UIItem*& hit);
    // Centres of the items matching a dotted name path; true once match
    // number matchIndex (from 0) has been found.
    virtual bool findItemPositionsByPath(
        const String& path, int id, int tag, unsigned matchIndex, std::vector<UIPoint>& out, int depth);
    // Centres of the visible, touchable items matching name, id and tag.
    virtual bool findItemPositions(const String& name, int id, int tag, unsigned matchIndex, std::vector<UIPoint>& out);
    virtual void touchBegan(const UIPoint& p, int touchId, UIItem** handler);
    virtual void touchMoved(const UIPoint& p, int touchId);
    virtual bool touchHeld(const UIPoint& p, int touchId);
    virtual void touchEnded(const UIPoint& p, int touchId);
    virtual void touchCancelled(const UIPoint& p, int touchId);
    // True inside the frame, edges included.
    virtual bool containsPoint(const UIPoint& p) const;
    virtual void setId(int id);
    virtual int getId() const;
    virtual void setHidden(bool hidden);
    virtual int getSerial() const;
    virtual String getName() const;
    // Seconds spent in this item's own drawing since the last call.
    virtual float takeDrawTime();
    virtual void setColor(UIColor color);
    virtual bool isLayoutContainer() const;
    // Widgets place their own parts here; the base does nothing.
    virtual void layoutContents();
    virtual void animationFinished(int childSerial);
    // True when the message is consumed.
    virtual bool handleMessage(const UIMessage& message);
    virtual void purgeTextures(bool force);
    virtual void childRemoved(int childSerial);
    // Draws every child that is neither hidden nor fully transparent.
    virtual void drawChildren(const UIRect& clip);
    // Stores this item in *handler when handler is not null.
    virtual void claimTouch(UIItem** handler);
    virtual void restoreTextures();
    // Places every child that has layout parameters inside (origin, size).
    virtual void layoutChildren(const UIPoint& origin, const Size<float>& size);
    // Stores alpha and passes it down, multiplied by each child's layout
    // alpha; nothing when alpha is unchanged.
    virtual void applyAlpha(const float& alpha);

    // --- Tree ---

    // Tells every ancestor of the child (childRemoved), unlinks its subtree
    // from the animating list, then deletes it when it is this item's child.
    void removeChild(UIItem* child);
    void removeChildrenWithId(int id);
    // Deletes every child without notifications.
    void removeAllChildren();
    // Moves the child to the end: drawn last, hit first.
    void bringChildToFront(UIItem* child);
    bool findChildByName(const String& name, UIItem*& out) const;
    // This item, then its descendants depth first.
    bool findBySerial(int serial, UIItem*& out);
    // The descendants only; null when none has the serial.
    UIItem* findDescendantBySerial(int serial);
    // The item's name preceded by the non-empty names of its ancestors,
    // joined with ".".
    String getPath() const;

    UIItem* getParent() const { return m_parent; }
    UIItem* getRoot();
    const ItemList& getChildren() const { return m_children; }
    std::size_t childCount() const { return m_children.size(); }
    UIItem* childAt(std::size_t index) const { return index < m_children.size() ? m_children[index] : nullptr; }

    // --- Geometry ---
    // Each change marks the transforms dirty, cancels a running position
    // animation and lays out the children and the contents again.

    void setCenter(const UIPoint& center);
    void setSize(const Size<float>& size);
    void setCenterAndSize(const UIPoint& center, const Size<float>& size);
    void setOrigin(const UIPoint& origin);
    void setOriginAndSize(const UIPoint& origin, const Size<float>& size);
    // A rectangle of width 0 and height 0 means no clipping.
    void setClipRect(const UIRect& rect);
    const UIRect& getClipRect() const { return m_clipRect; }
    // p rounded to the pixel grid of the screen scale; unchanged while the
    // item animates.
    UIPoint snapToPixels(const UIPoint& p) const;

    // --- Visibility and identity ---

    bool isHidden() const { return m_hidden; }
    float getAlpha() const { return m_alpha; }
    void setName(const String& name) { m_name = name; }
    const String& name() const { return m_name; }
    void setTag(int tag) { m_tag = tag; }
    int getTag() const { return m_tag; }
    void setTouchable(bool touchable) { m_touchable = touchable; }
    // A covering item lies over buttons on purpose (the layout's "covering"
    // attribute): a touch blocker, a handle, a glow or look that fades in
    // over another.
    void setCovering(bool covering) { m_covering = covering; }
    bool isCovering() const { return m_covering; }
    bool isTouchable() const { return m_touchable; }
    void setSingleTouch(bool singleTouch) { m_singleTouch = singleTouch; }
    bool isSingleTouch() const { return m_singleTouch; }
    void setRotation(float radians);
    float getRotation() const { return m_rotation; }
    UIColor getColor() const { return m_color; }
    int32_t lastDrawnFrame() const { return m_lastDrawnFrame; }
    // An item whose drawing follows something that moves on its own (a play
    // position): changes inside it ask for a frame of its area only, and the
    // screen cache redraws the area such an item covered in the last frame
    // and covers in this one in the frames in which something inside it
    // asked. So whatever it draws from must ask when it changes.
    void setRedrawnEveryFrame(bool on);
    bool isRedrawnEveryFrame() const { return m_redrawnEveryFrame; }
    // This item or an ancestor is redrawn every frame; an item without a
    // parent that another draws as part of its own drawing (setDrawnBy)
    // counts that one as its parent.
    bool isWithinRedrawnEveryFrame() const;
    // The outermost such item (the one whose area is redrawn), or null.
    const UIItem* outermostRedrawnEveryFrame() const;
    void setDrawnBy(const UIItem* owner) { m_drawnBy = owner; }

    // --- Messages ---

    // Offers the message to each ancestor in turn; when none consumes it, a
    // copy is queued on the root and false is returned.
    bool sendMessage(const UIMessage& message);
    // On a root: the oldest queued message, removed from the queue.
    bool popMessage(UIMessage& out);

    // --- Textures ---

    void purgeTexturesRecursive(bool force);
    void restoreTexturesRecursive();

    // --- Render caches (defined with UIItemCache) ---

    // On: enables the item's render cache (creating it, dirty) and
    // invalidates it; off: disables it, keeping its texture.
    void setCacheEnabled(const bool& on);
    // Marks the render cache of this item and of every ancestor dirty.
    void invalidateCache();
    bool isCacheEnabled() const;
    // Releases the texture and framebuffer of both caches of the item.
    void invalidateCaches();
    // Renders the children into the render cache at the item's snapped frame;
    // a size of 0 leaves the cache dirty.
    void renderToCache();
    // The root's snapshot cache, created when missing; always true.
    bool getRootSnapshotCache(UIItemCache*& out);
    void retainRootSnapshot();
    void releaseRootSnapshot();
    UIRect getRootRect();

    // --- Layout parameters ---

    // Creates the record when the item has none and copies every value.
    void setLayoutParams(const UILayoutParams& params);
    const UILayoutParams* getLayoutParams() const { return m_layoutParams.get(); }

    // --- Animations ---

    void animateFrame(
        const UIPoint& center, const Size<float>& size, const float& duration, int easing, const bool& removeWhenDone);
    void animateAlpha(
        const float& alpha, const float& duration, int easing, const bool& removeWhenDone, const float& delay);
    void animateFrameWithParams(const UIAnimationParams& params, IUIAnimationDelegate* delegate);
    void animateAlphaWithParams(const UIAnimationParams& params, IUIAnimationDelegate* delegate);
    // Animates every child with layout parameters from where it is to where
    // the layout puts it. Duration 0 only lays out.
    void relayoutAnimated(const float& duration, int easing);
    void relayoutAnimatedIn(const UIPoint& origin, const Size<float>& size, const float& duration, int easing);
    void relayoutWithDelegate(IUIAnimationDelegate* delegate, int tag);
    void relayoutWithDelegateIn(
        const UIPoint& origin, const Size<float>& size, IUIAnimationDelegate* delegate, int tag);
    void updateAnimationTarget(const UIPoint& center, const Size<float>& size);
    bool getAnimationTarget(UIPoint& center, Size<float>& size) const;
    bool getAnimationStart(UIPoint& center, Size<float>& size) const;
    void setAlphaAnimationTarget(const float& alpha);
    void setAnimationRetargetable(const bool& retargetable);
    void cancelChildAnimations();
    bool anyChildAnimating() const;
    // Unlinks this item and its whole subtree from the animating list.
    void removeFromAnimationList();
    void setAnimationNotify(bool notify) { m_animationNotify = notify; }
    void setRemoveWhenDone(bool remove) { m_removeWhenDone = remove; }
    bool isPositionAnimating() const { return m_positionAnimation != nullptr; }
    bool isAlphaAnimating() const { return m_alphaAnimation != nullptr; }
    UIAnimation* positionAnimation() const { return m_positionAnimation.get(); }
    UIAnimation* alphaAnimation() const { return m_alphaAnimation.get(); }
    // True while the item is in an animating list.
    bool isInAnimatingList() const { return m_animatingRoot != nullptr; }
    // The per-frame animation pass, called on a root.
    void stepAnimations();

protected:
    // Places one child inside (origin, size) by its layout parameters: a
    // running position animation is retargeted, anything else is moved; the
    // layout alpha becomes the child's alpha (or its alpha animation's
    // target).
    static void placeChild(UIItem* child, const UIPoint& origin, const Size<float>& size);
    // Stores centre and size without touching animations or layout.
    void storeFrame(const UIPoint& center, const Size<float>& size);
    // For items that draw without calling the base draw.
    void setLastDrawnFrame(int32_t frame) { m_lastDrawnFrame = frame; }
    // Steps 2 and 3 of draw: through the render cache or the root snapshot;
    // true when the item was drawn that way.
    bool drawThroughCaches(const UIRect& clip);
    // Whether anything of the item's cached texture could be drawn inside clip.
    bool mayShowInside(const UIRect& clip) const;

    float m_drawTime = 0.0f;

private:
    void geometryChanged();
    // Asks for a frame when the item's frame would change.
    void showFrameChange(const UIPoint& center, const Size<float>& size) const;
    void cancelPositionAnimation();
    void cancelAlphaAnimation();
    void appendToAnimatingList();
    void unlinkFromAnimatingList();
    void unlinkIfIdle();
    void relayoutChildrenAnimated(float duration, int easing);
    void relayoutChildrenWithDelegate(IUIAnimationDelegate* delegate, int tag);
    void clearChildRetargetable();
    bool findItemPositionsByPathPieces(const std::vector<std::string>& pieces, const String& path, int id, int tag,
        unsigned matchIndex, std::vector<UIPoint>& out, int depth);

    std::unique_ptr<UILayoutParams> m_layoutParams;
    ItemList m_children;
    UIPoint m_center;
    Size<float> m_size;
    std::unique_ptr<UIAnimation> m_positionAnimation;
    std::unique_ptr<UIAnimation> m_alphaAnimation;
    UIItem* m_parent = nullptr;
    UIRect m_clipRect;
    bool m_removeWhenDone = false;
    int32_t m_id = 0;
    int32_t m_serial;
    bool m_singleTouch = false;
    bool m_touchable = true;
    float m_alpha = 1.0f;
    float m_rotation = 0.0f;
    String m_name;
    // Head of the animating list; only used on a root.
    UIItem* m_animatingHead = nullptr;
    UIItem* m_nextAnimating = nullptr;
    // The root whose list holds this item; null while unlinked.
    UIItem* m_animatingRoot = nullptr;
    // While a root runs its pass: the items being stepped, so that an item
    // unlinked or deleted by a callback is skipped.
    std::vector<UIItem*>* m_passItems = nullptr;
    int32_t m_lastDrawnFrame = 0;
    bool m_animationNotify = true;
    UIColor m_color;
    int32_t m_tag = 0;
    bool m_hidden = false;
    bool m_covering = false;
    bool m_redrawnEveryFrame = false;
    const UIItem* m_drawnBy = nullptr;
    std::deque<std::shared_ptr<UIMessage>> m_messages;

protected:
    // Used by image items.
    std::shared_ptr<GLTexture> m_texture;
    // Render caches (the root's snapshot cache only on a root); owned.
    std::shared_ptr<UIItemCache> m_renderCache;
    std::shared_ptr<UIItemCache> m_snapshotCache;
    int32_t m_snapshotRetainCount = 0;
};

// value rounded to a multiple of step, halves away from zero, keeping the
// sign of value.
float roundToMultiple(float value, unsigned step);

} // namespace zo::vekit
