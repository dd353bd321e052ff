/*
 * Runs a tree in which each item owns its children: drawing goes from first child to last, hit
 * tests from last to first, and messages climb towards the root. A new frame set from outside
 * cancels a running move and lays out the children again, which carries the change down the tree.
 * Animating items are linked in a list held by their root; stepAnimations on that root advances
 * them, then handles removals and finish notices. Callbacks may delete items in between, so those
 * later stages go by serial number and not by pointer.
 */
#include "vekit/ui/UIItem.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "vekit/base/Logger.h"
#include "vekit/base/ScreenMapper.h"
#include "vekit/base/UIMessage.h"
#include "vekit/ui/GLRenderer.h"
#include "vekit/ui/UIAnimation.h"
#include "vekit/ui/UIAnimationParams.h"
#include "vekit/ui/UIDisplayDemand.h"
#include "vekit/ui/UIFrameCounter.h"
#include "vekit/ui/UILayoutParams.h"

namespace zo::vekit {

namespace {

// Serials start at 1 and are handed out in order of construction. The counter is not atomic, so
// items must be created on one thread at a time.
int32_t g_nextSerial = 1;

// The toolkit's screen scale (points to pixels); 0 counts as 1.
float screenScale()
{
    return ScreenMapper::currentScaleFactor();
}

// A rectangle with both sides at 0 means no clip is set. One of 0 x 10 counts as set, and draw
// then shows no children.
bool isEmptyClip(const UIRect& r)
{
    return r.size.width == 0.0f && r.size.height == 0.0f;
}

// Empty pieces are dropped, so "a..b." gives "a" and "b", and an empty path gives no pieces. The
// loop ends because start moves past the text once the last piece is taken.
std::vector<std::string> splitPath(const String& path)
{
    std::vector<std::string> pieces;
    std::string_view text(path.c_str(), static_cast<size_t>(path.length()));
    size_t start = 0;
    while (start <= text.size()) {
        size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            dot = text.size();
        }
        if (dot > start) {
            pieces.emplace_back(text.substr(start, dot - start));
        }
        start = dot + 1;
    }
    return pieces;
}

// While an animation pass runs: where animations dropped by a callback go,
// so that the step still running on one of them never touches freed memory.
// Main thread only; freed when the pass ends.
std::vector<std::unique_ptr<UIAnimation>>* g_retiredDuringPass = nullptr;

// During a pass the animation moves to the retired list and the slot is left empty; outside a pass
// it is freed at once. Code that drops an animation a callback may be running in must go through
// here.
void dropAnimation(std::unique_ptr<UIAnimation>& slot)
{
    if (slot && g_retiredDuringPass) {
        g_retiredDuringPass->push_back(std::move(slot));
    }
    slot.reset();
}

} // namespace

UIItem::UIItem()
    : m_serial(g_nextSerial++)
{
}

UIItem::~UIItem()
{
    // An item deleted while still animating must not stay in its root's list.
    unlinkFromAnimatingList();
    // A root forgets its list before its children go, so no child walks it.
    for (UIItem* item = m_animatingHead; item;) {
        UIItem* next = item->m_nextAnimating;
        item->m_animatingRoot = nullptr;
        item->m_nextAnimating = nullptr;
        item = next;
    }
    m_animatingHead = nullptr;

    // This item may be deleted from a callback of its own animation, so its animations go to the
    // retired list if a pass is running.
    dropAnimation(m_positionAnimation);
    dropAnimation(m_alphaAnimation);
    m_renderCache.reset();
    m_snapshotCache.reset();
    m_layoutParams.reset();
    m_texture.reset();
    m_messages.clear();
    // The children are owned and deleted here. Emptying m_children first means that nothing run by
    // their destructors can reach a sibling already deleted through this list.
    ItemList children;
    children.swap(m_children);
    for (UIItem* child : children) {
        delete child;
    }
}

// --- Overridable operations ---

void UIItem::draw(const UIRect& clip)
{
    // Stamped before the caches are tried, so an item shown from its cache still counts as drawn
    // when purgeTexturesRecursive looks at its age.
    m_lastDrawnFrame = UIFrameCounter::value();
    if (drawThroughCaches(clip)) {
        return;
    }
    if (isEmptyClip(m_clipRect)) {
        drawChildren(clip);
        return;
    }
    const float x0 = std::max(m_clipRect.origin.x, clip.origin.x);
    const float y0 = std::max(m_clipRect.origin.y, clip.origin.y);
    const float x1 = std::min(m_clipRect.origin.x + m_clipRect.size.width, clip.origin.x + clip.size.width);
    const float y1 = std::min(m_clipRect.origin.y + m_clipRect.size.height, clip.origin.y + clip.size.height);
    // Both extents must be positive: a clip that misses the area skips the whole subtree.
    if (x1 - x0 > 0.0f && y1 - y0 > 0.0f) {
        drawChildren(UIRect(x0, y0, x1 - x0, y1 - y0));
    }
}

UIPoint UIItem::getCenter() const
{
    return m_center;
}

void UIItem::configure(const UIResourceItem&, std::shared_ptr<FileDirectoryMap>) { }

void UIItem::setAlpha(const float& alpha)
{
    // A fade left running would overwrite the new value at its next step.
    cancelAlphaAnimation();
    applyAlpha(alpha);
}

UIPoint UIItem::getOrigin() const
{
    return UIPoint(m_center.x - m_size.width / 2.0f, m_center.y - m_size.height / 2.0f);
}

Size<float> UIItem::getSize() const
{
    return m_size;
}

float UIItem::getWidth() const
{
    return m_size.width;
}

float UIItem::getHeight() const
{
    return m_size.height;
}

// Takes ownership: the child is deleted with this item or by removeChild. It goes last in the
// list, so it is drawn on top and hit first. It is not taken out of an earlier parent, so it must
// not have one, and it is not laid out until the next layoutChildren.
void UIItem::addChild(UIItem* child)
{
    if (!child) {
        return;
    }
    m_children.push_back(child);
    child->m_parent = this;
    UIDisplayDemand::requestFor(*this);
}

bool UIItem::hitTest(const UIPoint& p, UIItem*& hit)
{
    // A point outside the clip rectangle rules out the whole subtree. Without a clip, a child
    // reaching beyond this item's bounds can still be hit, because the bounds are tested only for
    // the item itself.
    if (!isEmptyClip(m_clipRect)) {
        const UIRect& c = m_clipRect;
        if (p.x < c.origin.x || p.x > c.origin.x + c.size.width || p.y < c.origin.y
            || p.y > c.origin.y + c.size.height) {
            return false;
        }
    }
    // Runs from last to first, the reverse of drawing, so the topmost child wins.
    for (size_t i = m_children.size(); i-- > 0;) {
        UIItem* child = m_children[i];
        if (child->m_hidden || child->m_alpha == 0.0f || !child->m_touchable) {
            continue;
        }
        if (child->hitTest(p, hit)) {
            return true;
        }
    }
    if (m_touchable && containsPoint(p)) {
        hit = this;
        return true;
    }
    return false;
}

bool UIItem::findItemPositionsByPath(
    const String& path, int id, int tag, unsigned matchIndex, std::vector<UIPoint>& out, int depth)
{
    return findItemPositionsByPathPieces(splitPath(path), path, id, tag, matchIndex, out, depth);
}

bool UIItem::findItemPositionsByPathPieces(const std::vector<std::string>& pieces, const String& path, int id, int tag,
    unsigned matchIndex, std::vector<UIPoint>& out, int depth)
{
    const int count = static_cast<int>(pieces.size());
    const bool hasSegment = depth >= 0 && depth < count;
    const bool segmentMatches = hasSegment && pieces[depth] == m_name.c_str();
    // A name that matches a segment before the last uses it up, and the search starts again from
    // this item one level deeper. For "menu.ok" the item "menu" goes on with depth 1, where a
    // descendant named "ok" matches the last segment.
    if (segmentMatches && depth < count - 1) {
        if (findItemPositionsByPathPieces(pieces, path, id, tag, matchIndex, out, depth + 1)) {
            return true;
        }
    }
    for (size_t i = m_children.size(); i-- > 0;) {
        // The depth is passed on unchanged, so items whose names are not in the path may lie
        // between two segments.
        if (m_children[i]->findItemPositionsByPathPieces(pieces, path, id, tag, matchIndex, out, depth)) {
            return true;
        }
    }
    const int itemId = getId();
    const bool isLast = depth == count - 1;
    const bool wholePath = path == m_name;
    // An id of 0 asks for the name or path alone, and an empty path asks for the id alone. When
    // both are given, the tag has to agree as well.
    const bool match = (itemId == id && path.isEmpty()) || (id == 0 && wholePath)
        || (wholePath && itemId == id && m_tag == tag) || (segmentMatches && id == 0 && isLast)
        || (segmentMatches && isLast && itemId == id && m_tag == tag);
    if (!match) {
        return false;
    }
    out.push_back(getCenter());
    // Matches pile up in out across the whole search, and true stops it. With matchIndex 2 the
    // third match ends the search and is the last entry; out should therefore start empty.
    return out.size() > matchIndex;
}

// Unlike the path search, this passes over hidden, fully transparent and untouchable children with
// all they contain. Children are tried before the item itself, the last one first.
bool UIItem::findItemPositions(const String& name, int id, int tag, unsigned matchIndex, std::vector<UIPoint>& out)
{
    for (size_t i = m_children.size(); i-- > 0;) {
        UIItem* child = m_children[i];
        if (child->m_hidden || child->m_alpha == 0.0f || !child->m_touchable) {
            continue;
        }
        if (child->findItemPositions(name, id, tag, matchIndex, out)) {
            return true;
        }
    }
    const int itemId = getId();
    const bool sameName = name == m_name;
    const bool match
        = (itemId == id && name.isEmpty()) || (id == 0 && sameName) || (sameName && itemId == id && m_tag == tag);
    if (!match) {
        return false;
    }
    out.push_back(getCenter());
    return out.size() > matchIndex;
}

void UIItem::touchBegan(const UIPoint&, int, UIItem** handler)
{
    claimTouch(handler);
}

void UIItem::touchMoved(const UIPoint&, int) { }

bool UIItem::touchHeld(const UIPoint&, int)
{
    return false;
}

void UIItem::touchEnded(const UIPoint&, int) { }

void UIItem::touchCancelled(const UIPoint&, int) { }

bool UIItem::containsPoint(const UIPoint& p) const
{
    const float left = m_center.x - m_size.width / 2.0f;
    const float bottom = m_center.y - m_size.height / 2.0f;
    // All four edges count as inside, so a point on the border shared by two items lies in both.
    return left <= p.x && p.x <= left + m_size.width && bottom <= p.y && p.y <= bottom + m_size.height;
}

void UIItem::setId(int id)
{
    m_id = id;
}

int UIItem::getId() const
{
    return m_id;
}

void UIItem::setHidden(bool hidden)
{
    if (hidden != m_hidden) {
        UIDisplayDemand::requestFor(*this);
    }
    m_hidden = hidden;
}

int UIItem::getSerial() const
{
    return m_serial;
}

String UIItem::getName() const
{
    return m_name;
}

// Reading resets the sum, so each call gives only the time added since the one before.
float UIItem::takeDrawTime()
{
    const float t = m_drawTime;
    m_drawTime = 0.0f;
    return t;
}

void UIItem::setColor(UIColor color)
{
    if (color != m_color) {
        UIDisplayDemand::requestFor(*this);
    }
    m_color = color;
}

bool UIItem::isLayoutContainer() const
{
    return false;
}

void UIItem::layoutContents() { }

void UIItem::animationFinished(int) { }

bool UIItem::handleMessage(const UIMessage&)
{
    return false;
}

void UIItem::purgeTextures(bool) { }

void UIItem::childRemoved(int) { }

void UIItem::drawChildren(const UIRect& clip)
{
    // Goes by index and reads the size on each turn, so a child appended by a draw call does not
    // break the loop and is drawn in the same run.
    for (size_t i = 0; i < m_children.size(); ++i) {
        UIItem* child = m_children[i];
        if (child->m_hidden || child->m_alpha == 0.0f) {
            continue;
        }
        if (child->m_redrawnEveryFrame) {
            // Its area is what the next frame redraws; what it changes while
            // drawing is inside it.
            const UIDisplayDemand::Within within(*child);
            g_glRenderer.beginBounds(child);
            child->draw(clip);
            g_glRenderer.endBounds();
        } else {
            child->draw(clip);
        }
    }
}

void UIItem::setRedrawnEveryFrame(bool on)
{
    if (on != m_redrawnEveryFrame) {
        m_redrawnEveryFrame = on;
        // The flag has already changed, so requestFor would ask only for this item's own area when
        // it is switched on. request() asks for the whole screen, unless a Within scope is open.
        UIDisplayDemand::request();
    }
}

bool UIItem::isWithinRedrawnEveryFrame() const
{
    return outermostRedrawnEveryFrame() != nullptr;
}

const UIItem* UIItem::outermostRedrawnEveryFrame() const
{
    const UIItem* outermost = nullptr;
    // Goes on to the top without stopping at the first hit, because the outermost marked item
    // decides the area. Where an item has no parent, the walk continues through m_drawnBy.
    for (const UIItem* item = this; item != nullptr; item = item->m_parent ? item->m_parent : item->m_drawnBy) {
        if (item->m_redrawnEveryFrame) {
            outermost = item;
        }
    }
    return outermost;
}

void UIItem::claimTouch(UIItem** handler)
{
    if (handler) {
        *handler = this;
    }
}

void UIItem::restoreTextures() { }

void UIItem::layoutChildren(const UIPoint& origin, const Size<float>& size)
{
    for (size_t i = 0; i < m_children.size(); ++i) {
        placeChild(m_children[i], origin, size);
    }
}

void UIItem::applyAlpha(const float& alpha)
{
    // An unchanged value ends the walk here, so the children keep the alpha they have.
    if (alpha == m_alpha) {
        return;
    }
    m_alpha = alpha;
    UIDisplayDemand::requestFor(*this);
    for (size_t i = 0; i < m_children.size(); ++i) {
        UIItem* child = m_children[i];
        const UILayoutParams* lp = child->m_layoutParams.get();
        // The product is passed down as the child's own alpha. With 0.5 here and a layout alpha of
        // 0.8 the child gets 0.4, and a grandchild without a layout alpha gets 0.4 too.
        child->applyAlpha(lp && lp->hasAlpha() ? alpha * lp->alpha : alpha);
    }
}

// --- Tree ---

void UIItem::removeChild(UIItem* child)
{
    // On success the child is deleted, so the caller's pointer is dead afterwards. An item that is
    // not a direct child is left as it is.
    if (!child) {
        return;
    }
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) {
        zo::logger::Logger::instance().logf(
            "UIItem: \"%s\" is not a child of \"%s\"; not removed\n", child->m_name.c_str(), m_name.c_str());
        return;
    }
    const int serial = child->getSerial();
    // Told from the nearest ancestor up, while the child is still in the tree. The iterator found
    // above is used after these calls, so a childRemoved override must not add or remove children
    // of this item.
    for (UIItem* ancestor = child->m_parent; ancestor; ancestor = ancestor->m_parent) {
        ancestor->childRemoved(serial);
    }
    // Takes the whole subtree off the root's list, which also blanks its entries in a running
    // pass.
    child->removeFromAnimationList();
    child->m_parent = nullptr;
    m_children.erase(it);
    UIDisplayDemand::requestFor(*this);
    delete child;
}

void UIItem::removeChildrenWithId(int id)
{
    // Collected first, because removeChild erases from m_children and would upset a loop over it.
    // Only direct children are looked at.
    ItemList matches;
    for (UIItem* child : m_children) {
        if (child->getId() == id) {
            matches.push_back(child);
        }
    }
    for (UIItem* child : matches) {
        removeChild(child);
    }
}

void UIItem::removeAllChildren()
{
    for (UIItem* child : m_children) {
        child->removeFromAnimationList();
        child->m_parent = nullptr;
    }
    // The list is emptied before the first delete, so code run by a destructor sees no children
    // here.
    ItemList children;
    children.swap(m_children);
    for (UIItem* child : children) {
        delete child;
    }
}

void UIItem::bringChildToFront(UIItem* child)
{
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it != m_children.end()) {
        // Moves the child to the end and keeps the order of the rest: with a, b, c, d, bringing b
        // to the front gives a, c, d, b.
        std::rotate(it, it + 1, m_children.end());
    }
}

bool UIItem::findChildByName(const String& name, UIItem*& out) const
{
    for (UIItem* child : m_children) {
        if (child->getName() == name) {
            out = child;
            return true;
        }
    }
    // A failed search clears out, whereas findBySerial leaves it untouched.
    out = nullptr;
    return false;
}

// Counts this item as well as its subtree, unlike findDescendantBySerial.
bool UIItem::findBySerial(int serial, UIItem*& out)
{
    if (m_serial == serial) {
        out = this;
        return true;
    }
    for (UIItem* child : m_children) {
        if (child->findBySerial(serial, out)) {
            return true;
        }
    }
    return false;
}

// Never returns this item itself; stepAnimations relies on that to tell the root from its
// descendants. A null result is the normal answer for an item deleted in the meantime.
UIItem* UIItem::findDescendantBySerial(int serial)
{
    for (UIItem* child : m_children) {
        if (child->getSerial() == serial) {
            return child;
        }
        if (UIItem* found = child->findDescendantBySerial(serial)) {
            return found;
        }
    }
    return nullptr;
}

String UIItem::getPath() const
{
    std::string path = m_name.toStdString();
    for (const UIItem* ancestor = m_parent; ancestor; ancestor = ancestor->m_parent) {
        // Unnamed ancestors leave no empty segment, so an "ok" inside an unnamed item inside
        // "menu" gives "menu.ok".
        if (!ancestor->m_name.isEmpty()) {
            path = ancestor->m_name.toStdString() + "." + path;
        }
    }
    return String(path);
}

UIItem* UIItem::getRoot()
{
    UIItem* root = this;
    while (root->m_parent) {
        root = root->m_parent;
    }
    return root;
}

// --- Geometry ---

void UIItem::storeFrame(const UIPoint& center, const Size<float>& size)
{
    // Compares with the stored frame, so it must run before the members change. This method
    // neither cancels the animation nor lays anything out, which lets an animation step use it.
    showFrameChange(center, size);
    invalidate();
    m_center = center;
    m_size = size;
}

void UIItem::showFrameChange(const UIPoint& center, const Size<float>& size) const
{
    if (center != m_center || size != m_size) {
        UIDisplayDemand::requestFor(*this);
    }
}

// To be called once the new centre and size are stored, since the layout reads them back. Children
// placed here get their frame through setOriginAndSize and so come through this method themselves,
// which takes the layout down the tree.
void UIItem::geometryChanged()
{
    cancelPositionAnimation();
    layoutChildren(getOrigin(), getSize());
    layoutContents();
}

void UIItem::setCenter(const UIPoint& center)
{
    showFrameChange(center, m_size);
    invalidate();
    m_center = center;
    geometryChanged();
}

void UIItem::setSize(const Size<float>& size)
{
    showFrameChange(m_center, size);
    invalidate();
    m_size = size;
    geometryChanged();
}

void UIItem::setCenterAndSize(const UIPoint& center, const Size<float>& size)
{
    showFrameChange(center, size);
    invalidate();
    cancelPositionAnimation();
    m_center = center;
    m_size = size;
    geometryChanged();
}

void UIItem::setOrigin(const UIPoint& origin)
{
    showFrameChange(UIPoint(origin.x + m_size.width / 2.0f, origin.y + m_size.height / 2.0f), m_size);
    invalidate();
    // Only the centre is stored; the origin is derived from it. An origin of 10,20 with a size of
    // 40 x 10 gives the centre 30,25.
    m_center = UIPoint(origin.x + m_size.width / 2.0f, origin.y + m_size.height / 2.0f);
    geometryChanged();
}

void UIItem::setOriginAndSize(const UIPoint& origin, const Size<float>& size)
{
    showFrameChange(UIPoint(origin.x + size.width / 2.0f, origin.y + size.height / 2.0f), size);
    invalidate();
    m_size = size;
    m_center = UIPoint(origin.x + size.width / 2.0f, origin.y + size.height / 2.0f);
    geometryChanged();
}

void UIItem::setRotation(float radians)
{
    if (radians != m_rotation) {
        UIDisplayDemand::requestFor(*this);
    }
    m_rotation = radians;
}

void UIItem::setClipRect(const UIRect& rect)
{
    if (rect != m_clipRect) {
        UIDisplayDemand::requestFor(*this);
    }
    m_clipRect = rect;
    invalidate();
}

UIPoint UIItem::snapToPixels(const UIPoint& p) const
{
    // An item that is moving or fading keeps its exact position; rounding would make slow motion
    // advance in whole-pixel jumps.
    if (m_positionAnimation || m_alphaAnimation) {
        return p;
    }
    const float scale = screenScale();
    const float s = scale == 0.0f ? 1.0f : 1.0f / scale;
    // At scale 3 a pixel is a third of a point: 10.2 points are 30.6 pixels, rounded to 31, which
    // gives about 10.33.
    return UIPoint(s * std::round(p.x / s), s * std::round(p.y / s));
}

// --- Messages ---

bool UIItem::sendMessage(const UIMessage& message)
{
    // Starts at the parent, so the sender is not asked to handle its own message. The nearest
    // ancestor that handles it ends the climb.
    for (UIItem* ancestor = m_parent; ancestor; ancestor = ancestor->m_parent) {
        if (ancestor->handleMessage(message)) {
            return true;
        }
    }
    // A copy waits at the root, so the caller's message need not outlive the call. False therefore
    // means queued, not lost.
    getRoot()->m_messages.push_back(std::make_shared<UIMessage>(message));
    return false;
}

// Reads this item's own queue, oldest first. Unhandled messages are queued at the root, so that is
// the item to call this on.
bool UIItem::popMessage(UIMessage& out)
{
    if (m_messages.empty()) {
        return false;
    }
    out = *m_messages.front();
    m_messages.pop_front();
    return true;
}

// --- Textures ---

void UIItem::purgeTexturesRecursive(bool force)
{
    // Render caches of items not drawn for more than 10 frames are dropped.
    if (force || UIFrameCounter::value() - m_lastDrawnFrame > 10) {
        invalidateCaches();
    }
    // Runs whether or not the caches were dropped, since a class may use its own age limit, as
    // UIImage does with 61 frames.
    purgeTextures(force);
    for (size_t i = 0; i < m_children.size(); ++i) {
        m_children[i]->purgeTexturesRecursive(force);
    }
}

void UIItem::restoreTexturesRecursive()
{
    restoreTextures();
    for (size_t i = 0; i < m_children.size(); ++i) {
        m_children[i]->restoreTexturesRecursive();
    }
}

// --- Layout ---

void UIItem::setLayoutParams(const UILayoutParams& params)
{
    // The parameters are copied and nothing moves yet; they take effect the next time the parent
    // lays out its children.
    if (!m_layoutParams) {
        m_layoutParams = std::make_unique<UILayoutParams>();
    }
    *m_layoutParams = params;
}

void UIItem::placeChild(UIItem* child, const UIPoint& parentOrigin, const Size<float>& parentSize)
{
    const UILayoutParams* lp = child->m_layoutParams.get();
    // A child without layout parameters keeps the frame it was given.
    if (!lp) {
        return;
    }
    UIPoint origin;
    Size<float> size;
    // When no frame results, the child's alpha is left alone as well.
    if (!lp->place(parentOrigin, parentSize, origin, size)) {
        return;
    }
    if (child->m_positionAnimation) {
        // A running animation glides to the new frame; while it is not
        // retargetable its targets stay as they are.
        child->updateAnimationTarget(UIPoint(origin.x + size.width / 2.0f, origin.y + size.height / 2.0f), size);
    } else {
        child->setOriginAndSize(origin, size);
    }
    if (lp->hasAlpha()) {
        if (child->m_alphaAnimation) {
            // Only the goal of a running fade is changed, because setAlpha would cancel it.
            child->m_alphaAnimation->toAlpha = lp->alpha;
        } else {
            child->setAlpha(lp->alpha);
        }
    }
}

// --- Animations ---

void UIItem::cancelPositionAnimation()
{
    if (m_positionAnimation) {
        dropAnimation(m_positionAnimation);
        unlinkIfIdle();
    }
}

void UIItem::cancelAlphaAnimation()
{
    if (m_alphaAnimation) {
        dropAnimation(m_alphaAnimation);
        unlinkIfIdle();
    }
}

// One list entry serves both animations, so the item leaves the list only when neither is left.
void UIItem::unlinkIfIdle()
{
    if (!m_positionAnimation && !m_alphaAnimation) {
        unlinkFromAnimatingList();
    }
}

void UIItem::appendToAnimatingList()
{
    UIItem* root = getRoot();
    // Already linked under this root, so a second animation does not add a second entry.
    if (m_animatingRoot == root) {
        return;
    }
    // Each item has a single next pointer and can be in one list only, so it has to leave the list
    // of a former root first.
    unlinkFromAnimatingList();
    UIItem** link = &root->m_animatingHead;
    // Appending at the tail makes items step in the order in which they joined.
    while (*link) {
        link = &(*link)->m_nextAnimating;
    }
    *link = this;
    m_nextAnimating = nullptr;
    m_animatingRoot = root;
}

void UIItem::unlinkFromAnimatingList()
{
    // Goes by the remembered root and not by getRoot(), so the right list is found even after the
    // item has been cut from its parent.
    UIItem* root = m_animatingRoot;
    if (!root) {
        return;
    }
    for (UIItem** link = &root->m_animatingHead; *link; link = &(*link)->m_nextAnimating) {
        if (*link == this) {
            *link = m_nextAnimating;
            break;
        }
    }
    if (root->m_passItems) {
        // A blanked entry tells stepAnimations that the item was unlinked, and perhaps deleted,
        // during the pass. An item that joins again in the same pass is stepped from the next one
        // on.
        std::replace(root->m_passItems->begin(), root->m_passItems->end(), this, static_cast<UIItem*>(nullptr));
    }
    m_nextAnimating = nullptr;
    m_animatingRoot = nullptr;
}

void UIItem::removeFromAnimationList()
{
    unlinkFromAnimatingList();
    for (UIItem* child : m_children) {
        child->removeFromAnimationList();
    }
}

void UIItem::animateFrame(
    const UIPoint& center, const Size<float>& size, const float& duration, int easing, const bool& removeWhenDone)
{
    // A running move is reused and starts over from the present frame, so a new target bends the
    // motion without a jump.
    if (!m_positionAnimation) {
        m_positionAnimation = std::make_unique<UIAnimation>();
    }
    UIAnimation& a = *m_positionAnimation;
    a.fromCenter = m_center;
    a.currentCenter = m_center;
    a.fromSize = m_size;
    a.toCenter = center;
    a.toSize = size;
    a.flags = UIAnimation::kCenter | UIAnimation::kSize;
    a.setDuration(duration);
    a.setEasing(easing);
    a.restart();
    a.delegate = nullptr;
    a.tag = 0;
    a.finished = false;
    a.retargetable = true;
    // One flag serves both the move and the fade, so whichever was started last decides whether
    // the item is removed.
    m_removeWhenDone = removeWhenDone;
    appendToAnimatingList();
}

void UIItem::animateAlpha(
    const float& alpha, const float& duration, int easing, const bool& removeWhenDone, const float& delay)
{
    if (!m_alphaAnimation) {
        m_alphaAnimation = std::make_unique<UIAnimation>();
    }
    UIAnimation& a = *m_alphaAnimation;
    // Starts from the alpha shown now, so turning a fade around midway causes no jump.
    a.fromAlpha = m_alpha;
    a.toAlpha = alpha;
    a.flags = UIAnimation::kAlpha;
    a.restart();
    a.addDelay(delay);
    a.setDuration(duration);
    a.setEasing(easing);
    a.delegate = nullptr;
    a.tag = 0;
    a.finished = false;
    m_removeWhenDone = removeWhenDone;
    appendToAnimatingList();
}

void UIItem::animateFrameWithParams(const UIAnimationParams& params, IUIAnimationDelegate* delegate)
{
    animateFrame(params.targetCenter, params.targetSize, static_cast<float>(params.duration), params.easing,
        params.removeWhenDone);
    UIAnimation& a = *m_positionAnimation;
    // A negative value here and in the three tests below means not given and leaves the
    // animation's setting alone; 0 is passed on.
    if (params.bounciness >= 0.0f) {
        a.setSpringBounciness(params.bounciness);
    }
    if (params.speed >= 0.0f) {
        a.setSpringSpeed(params.speed);
    }
    if (params.velocity >= 0.0f) {
        a.setSpringVelocity(params.velocity);
    }
    if (params.deceleration >= 0.0f) {
        a.setDecayDeceleration(params.deceleration);
    }
    // Has to follow animateFrame, which clears the delegate and the tag.
    a.delegate = delegate;
    a.tag = params.tag;
}

void UIItem::animateAlphaWithParams(const UIAnimationParams& params, IUIAnimationDelegate* delegate)
{
    animateAlpha(params.targetAlpha, static_cast<float>(params.duration), params.easing, params.removeWhenDone, 0.0f);
    m_alphaAnimation->delegate = delegate;
    m_alphaAnimation->tag = params.tag;
}

void UIItem::relayoutChildrenAnimated(float duration, int easing)
{
    for (size_t i = 0; i < m_children.size(); ++i) {
        UIItem* child = m_children[i];
        const UILayoutParams* lp = child->m_layoutParams.get();
        if (lp) {
            // The animation starts with the present frame as its target. The caller's
            // layoutChildren then finds it running and moves the target to the new place, so the
            // child glides there; without this step placeChild would set the frame at once.
            child->animateFrame(child->m_center, child->m_size, duration, easing, false);
            if (lp->hasAlpha()) {
                child->animateAlpha(lp->alpha, duration, easing, false, 0.0f);
            }
        }
        // Containers are entered even if they have no layout parameters of their own, so their
        // children animate too.
        if (child->isLayoutContainer() && !child->m_children.empty()) {
            child->relayoutAnimated(duration, easing);
        }
    }
}

// Locks the targets of the children that take part in layout. The layouts done at each animation
// step use the item's own current frame and would otherwise pull the children away from the frame
// they were aimed at.
void UIItem::clearChildRetargetable()
{
    for (UIItem* child : m_children) {
        if (child->m_layoutParams && child->m_positionAnimation) {
            child->m_positionAnimation->retargetable = false;
        }
    }
}

void UIItem::relayoutAnimated(const float& duration, int easing)
{
    // With a duration of 0 or less no animation is started: the children are placed at once,
    // except those already moving, which are given a new target.
    if (duration > 0.0f) {
        relayoutChildrenAnimated(duration, easing);
    }
    layoutChildren(getOrigin(), getSize());
    layoutContents();
}

void UIItem::relayoutAnimatedIn(const UIPoint& origin, const Size<float>& size, const float& duration, int easing)
{
    if (duration > 0.0f) {
        relayoutChildrenAnimated(duration, easing);
    }
    // Lays the children out in the given frame, which may differ from the one this item has now,
    // without changing the item itself.
    layoutChildren(origin, size);
    layoutContents();
    clearChildRetargetable();
}

void UIItem::relayoutChildrenWithDelegate(IUIAnimationDelegate* delegate, int tag)
{
    // Without a delegate nothing is started, and the layout that follows in the callers places
    // idle children directly.
    if (!delegate) {
        return;
    }
    for (size_t i = 0; i < m_children.size(); ++i) {
        UIItem* child = m_children[i];
        const UILayoutParams* lp = child->m_layoutParams.get();
        UIAnimationParams params;
        params.targetCenter = child->m_center;
        params.targetSize = child->m_size;
        // The alpha is read only in the hasAlpha() branch below, so the unset value never becomes
        // a target.
        params.targetAlpha = lp ? lp->alpha : UILayoutParams::kAlphaUnset;
        params.easing = UIAnimation::kLinear;
        params.duration = 0.25;
        params.removeWhenDone = false;
        params.tag = tag;
        if (lp) {
            // As in relayoutChildrenAnimated, the target is the present frame until the caller's
            // layoutChildren corrects it.
            child->animateFrameWithParams(params, delegate);
            if (lp->hasAlpha()) {
                child->animateAlphaWithParams(params, delegate);
            }
        }
        if (child->isLayoutContainer() && !child->m_children.empty()) {
            child->relayoutWithDelegate(delegate, tag);
        }
    }
}

void UIItem::relayoutWithDelegate(IUIAnimationDelegate* delegate, int tag)
{
    relayoutChildrenWithDelegate(delegate, tag);
    layoutChildren(getOrigin(), getSize());
    layoutContents();
}

void UIItem::relayoutWithDelegateIn(
    const UIPoint& origin, const Size<float>& size, IUIAnimationDelegate* delegate, int tag)
{
    // An earlier call may have locked these animations. With a null delegate they are not started
    // again, so without this loop they would ignore the layout below.
    for (UIItem* child : m_children) {
        if (child->m_positionAnimation) {
            child->m_positionAnimation->retargetable = true;
        }
    }
    relayoutChildrenWithDelegate(delegate, tag);
    layoutChildren(origin, size);
    layoutContents();
    clearChildRetargetable();
}

void UIItem::updateAnimationTarget(const UIPoint& center, const Size<float>& size)
{
    if (m_positionAnimation) {
        m_positionAnimation->retargetCenter(center);
        m_positionAnimation->retargetSize(size);
    }
}

bool UIItem::getAnimationTarget(UIPoint& center, Size<float>& size) const
{
    // When no move is running, both outputs keep the values the caller put in.
    if (!m_positionAnimation) {
        return false;
    }
    center = m_positionAnimation->toCenter;
    size = m_positionAnimation->toSize;
    return true;
}

bool UIItem::getAnimationStart(UIPoint& center, Size<float>& size) const
{
    if (!m_positionAnimation) {
        return false;
    }
    center = m_positionAnimation->fromCenter;
    size = m_positionAnimation->fromSize;
    return true;
}

void UIItem::setAlphaAnimationTarget(const float& alpha)
{
    if (m_alphaAnimation) {
        m_alphaAnimation->toAlpha = alpha;
    }
}

void UIItem::setAnimationRetargetable(const bool& retargetable)
{
    if (m_positionAnimation) {
        m_positionAnimation->retargetable = retargetable;
    }
}

void UIItem::cancelChildAnimations()
{
    // Direct children only. They stop at the frame and alpha they have reached, and no finish
    // notice follows. Both slots are emptied, so each child can be unlinked without a further
    // test.
    for (UIItem* child : m_children) {
        dropAnimation(child->m_positionAnimation);
        dropAnimation(child->m_alphaAnimation);
        child->unlinkFromAnimatingList();
    }
}

bool UIItem::anyChildAnimating() const
{
    for (const UIItem* child : m_children) {
        if (child->m_positionAnimation || child->m_alphaAnimation) {
            return true;
        }
    }
    return false;
}

// Call this on the root, since the list hangs there. It steps a copy of the list, then unlinks
// items with nothing left to run, removes those marked for it, and last of all reports what
// finished.
void UIItem::stepAnimations()
{
    // Serials, because either item may be deleted before the notices go out.
    struct Finished {
        int item;
        int parent;
    };
    std::vector<Finished> finished;

    // Works on a copy, because callbacks change the linked list. Items added meanwhile wait for
    // the next pass, and unlinked ones turn null here.
    std::vector<UIItem*> items;
    for (UIItem* item = m_animatingHead; item; item = item->m_nextAnimating) {
        items.push_back(item);
    }
    for (const UIItem* item : items) {
        // Asked for up front, because a step that leaves the values as they are would ask for no
        // frame itself.
        UIDisplayDemand::requestFor(*item);
    }
    // A delegate or layout callback may remove or re-animate any item,
    // including the one being stepped: its animations are kept alive until
    // the pass ends.
    std::vector<std::unique_ptr<UIAnimation>> retired;
    // Kept and put back at the end, so a pass started on another root from inside a callback
    // leaves the outer pass its own list.
    std::vector<std::unique_ptr<UIAnimation>>* const outerRetired = g_retiredDuringPass;
    g_retiredDuringPass = &retired;
    m_passItems = &items;
    for (size_t i = 0; i < items.size(); ++i) {
        UIItem* item = items[i];
        if (!item) {
            continue;
        }
        bool anyFinished = false;
        if (UIAnimation* a = item->m_positionAnimation.get()) {
            UIAnimation::Values v;
            v.center = item->m_center;
            v.size = item->m_size;
            const bool done = a->step(v);
            // The step may have called a delegate that deleted the item, so the entry has to be
            // tested before item is touched again.
            if (!items[i]) {
                continue;
            }
            // A callback may have dropped or replaced the animation, and its values are then out
            // of date. Comparing addresses works because a dropped animation stays allocated in
            // retired, so a new one cannot have the same address.
            if (item->m_positionAnimation.get() == a) {
                // storeFrame is used because the public setters would cancel the very animation
                // being stepped. The layout they would have done follows here by hand.
                item->storeFrame(v.center, v.size);
                item->layoutChildren(item->getOrigin(), item->getSize());
                item->layoutContents();
                if (!items[i]) {
                    continue;
                }
            }
            if (done && item->m_positionAnimation.get() == a) {
                item->m_positionAnimation.reset();
                anyFinished = true;
            }
        }
        if (UIAnimation* a = item->m_alphaAnimation.get()) {
            UIAnimation::Values v;
            v.alpha = item->m_alpha;
            const bool done = a->step(v);
            if (!items[i]) {
                continue;
            }
            if (item->m_alphaAnimation.get() == a) {
                // applyAlpha for the same reason: setAlpha would cancel this fade.
                item->applyAlpha(v.alpha);
            }
            if (done && item->m_alphaAnimation.get() == a) {
                item->m_alphaAnimation.reset();
                anyFinished = true;
            }
        }
        if (anyFinished && item->m_animationNotify) {
            // The parent is noted now, while the item is known to exist. An item without a parent
            // is the root, which then stands in as its own parent.
            finished.push_back({ item->getSerial(), item->m_parent ? item->m_parent->getSerial() : getSerial() });
        }
    }
    g_retiredDuringPass = outerRetired;
    m_passItems = nullptr;

    std::vector<int> removals;
    for (UIItem* item = m_animatingHead; item;) {
        // Read before the unlinking, which clears the item's next pointer.
        UIItem* next = item->m_nextAnimating;
        if (!item->m_positionAnimation && !item->m_alphaAnimation) {
            // Removal waits until both the move and the fade have ended. An item whose last
            // animation was cancelled has already left the list and is not removed.
            if (item->m_removeWhenDone) {
                removals.push_back(item->getSerial());
            }
            item->unlinkFromAnimatingList();
        }
        item = next;
    }

    for (int serial : removals) {
        // Looked up again each time, since removing one item deletes its subtree, which may hold
        // others due for removal.
        UIItem* item = findDescendantBySerial(serial);
        if (item && item->m_parent) {
            item->m_parent->removeChild(item);
        }
    }

    for (const Finished& f : finished) {
        // The lookup gives null both for the root's own serial and for a parent that has been
        // deleted; the root receives the notice in either case.
        UIItem* parent = findDescendantBySerial(f.parent);
        (parent ? parent : this)->animationFinished(f.item);
    }
}

float roundToMultiple(float value, unsigned step)
{
    if (step == 0) {
        return value;
    }
    const float s = static_cast<float>(step);
    // Halves round away from zero, and the sign is put back afterwards. With a step of 5, 7 gives
    // 5, 7.5 gives 10 and -7.5 gives -10.
    const float magnitude = s * std::floor(std::fabs(value) / s + 0.5f);
    return value < 0.0f ? -magnitude : magnitude;
}

} // namespace zo::vekit
