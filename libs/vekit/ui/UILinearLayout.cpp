/*
 * Places children one after another along one axis, using the relative layout's placement for the
 * rest. For each child, placeChild works on the space still free, then the coordinate along the
 * axis is replaced by the running offset plus the child's margin. A child without layout
 * parameters is skipped and takes no space.
 */
#include "vekit/ui/UILinearLayout.h"

#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UILayoutParams.h"
#include "vekit/ui/UIResourceItem.h"

namespace zo::vekit {

namespace {

UIItemRegistrar<UILinearLayout> s_registrar("uilinearlayout");

} // namespace

// Without extern, a namespace-scope const is local to its source file, and UIItemFactory.cpp could
// not refer to it.
extern const bool kUILinearLayoutRegistered = true;

void UILinearLayout::configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap> folders)
{
    UIRelativeLayout::configure(item, folders);
    m_orientation = item.vertical ? kVertical : kHorizontal;
}

void UILinearLayout::layoutChildren(const UIPoint& origin, const Size<float>& size)
{
    const bool vertical = m_orientation == kVertical;
    float offset = 0.0f;
    Size<float> remaining = size;
    const ItemList& children = getChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        UIItem* child = children[i];
        const UILayoutParams* lp = child->getLayoutParams();
        if (!lp) {
            continue;
        }
        placeChild(child, origin, remaining);

        UIPoint targetCenter;
        Size<float> targetSize;
        const bool animating = child->getAnimationTarget(targetCenter, targetSize);
        // A moving child is stacked by where its animation will end, and the new position goes
        // back into that target instead of the current frame.
        UIPoint childOrigin = animating
            ? UIPoint(targetCenter.x - targetSize.width / 2.0f, targetCenter.y - targetSize.height / 2.0f)
            : child->getOrigin();

        float spacing;
        if (vertical) {
            spacing = UILayoutParams::isSet(lp->topMargin) ? lp->topMargin : 0.0f;
            childOrigin.y = origin.y + offset + spacing;
        } else {
            spacing = UILayoutParams::isSet(lp->leftMargin) ? lp->leftMargin : 0.0f;
            childOrigin.x = origin.x + offset + spacing;
        }
        childOrigin = snapToPixels(childOrigin);

        if (animating) {
            child->updateAnimationTarget(
                UIPoint(childOrigin.x + targetSize.width / 2.0f, childOrigin.y + targetSize.height / 2.0f), targetSize);
        } else {
            child->setOrigin(childOrigin);
        }

        if (vertical) {
            offset += spacing + child->getHeight();
            // In a height of 100, a child 30 high with margin 10 leaves 60, so a following height
            // fraction of 0.5 means 30.
            remaining.height = size.height - offset;
        } else {
            offset += spacing + child->getWidth();
            remaining.width = size.width - offset;
        }
    }
}

} // namespace zo::vekit
