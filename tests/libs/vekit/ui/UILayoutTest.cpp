#include <gtest/gtest.h>

#include <memory>

#include "UITestItems.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UILayoutParams.h"
#include "vekit/ui/UILinearLayout.h"
#include "vekit/ui/UIResourceItem.h"

namespace zo::vekit {
namespace {

using testing::ManualClock;

constexpr float U = UILayoutParams::kUnset;

TEST(UILayoutParams, PlacementTable)
{
    struct Case {
        const char* what;
        UILayoutParams lp;
        UIRect parent;
        UIRect expected; // origin and size of the child
    };
    auto params = [](auto fill) {
        UILayoutParams lp;
        fill(lp);
        return lp;
    };
    const Case cases[] = {
        { "width fraction and height", params([](UILayoutParams& p) {
             p.widthFraction = 0.5f;
             p.height = 20;
         }),
            UIRect(10, 10, 300, 100), UIRect(85, 50, 150, 20) },
        { "left and right margins give the width", params([](UILayoutParams& p) {
             p.leftMargin = 10;
             p.rightMargin = 20;
         }),
            UIRect(0, 0, 200, 50), UIRect(10, 25, 170, 0) },
        { "right margin and width", params([](UILayoutParams& p) {
             p.rightMargin = 5;
             p.width = 40;
         }),
            UIRect(0, 0, 100, 50), UIRect(55, 25, 40, 0) },
        { "hcenter fraction beats the margins", params([](UILayoutParams& p) {
             p.hCenterFraction = 0.25f;
             p.width = 20;
             p.leftMargin = 3;
             p.rightMargin = 7;
         }),
            UIRect(0, 0, 200, 50), UIRect(40, 25, 20, 0) },
        { "absolute centres", params([](UILayoutParams& p) {
             p.hCenter = 30;
             p.vCenter = 40;
             p.width = 10;
             p.height = 10;
         }),
            UIRect(100, 200, 200, 100), UIRect(125, 235, 10, 10) },
        { "left margin fraction", params([](UILayoutParams& p) {
             p.leftMarginFraction = 0.25f;
             p.width = 10;
         }),
            UIRect(0, 0, 200, 100), UIRect(50, 50, 10, 0) },
        { "top and bottom margins give the height", params([](UILayoutParams& p) {
             p.topMargin = 10;
             p.bottomMargin = 30;
             p.width = 10;
         }),
            UIRect(0, 0, 100, 100), UIRect(45, 30, 10, 60) },
        { "top margin alone counts from the top", params([](UILayoutParams& p) {
             p.topMargin = 10;
             p.height = 20;
         }),
            UIRect(0, 0, 100, 100), UIRect(50, 70, 0, 20) },
        { "vcenter fraction", params([](UILayoutParams& p) {
             p.vCenterFraction = 0.5f;
             p.heightFraction = 0.2f;
         }),
            UIRect(0, 0, 100, 100), UIRect(50, 40, 0, 20) },
        { "negative sizes become 0", params([](UILayoutParams& p) {
             p.width = -5;
             p.leftMargin = 60;
             p.rightMargin = 60;
             p.height = -1;
         }),
            UIRect(0, 0, 100, 100), UIRect(60, 50, 0, 0) },
    };
    for (const Case& c : cases) {
        UIPoint origin;
        Size<float> size;
        ASSERT_TRUE(c.lp.place(c.parent.origin, c.parent.size, origin, size)) << c.what;
        EXPECT_EQ(UIRect(origin, size), c.expected) << c.what;
    }
    UIPoint origin(1, 2);
    Size<float> size(3, 4);
    EXPECT_FALSE(params([](UILayoutParams& p) { p.width = 10; }).place(UIPoint(), Size<float>(0, 100), origin, size));
    EXPECT_FALSE(params([](UILayoutParams& p) { p.width = 10; }).place(UIPoint(), Size<float>(100, -1), origin, size));
    EXPECT_EQ(origin, UIPoint(1, 2));
    (void)U;
}

TEST(UILayout, ParentGeometryPlacesChildrenWithParamsOnly)
{
    UIItem parent;
    auto* placed = new UIItem();
    auto* free = new UIItem();
    UILayoutParams lp;
    lp.widthFraction = 0.5f;
    lp.height = 20;
    lp.alpha = 0.5f;
    placed->setLayoutParams(lp);
    free->setCenterAndSize(UIPoint(1, 1), Size<float>(2, 2));
    parent.addChild(placed);
    parent.addChild(free);

    parent.setOriginAndSize(UIPoint(10, 10), Size<float>(300, 100));
    EXPECT_EQ(placed->getCenter(), UIPoint(160, 60));
    EXPECT_EQ(placed->getSize(), Size<float>(150, 20));
    EXPECT_FLOAT_EQ(placed->getAlpha(), 0.5f);
    EXPECT_EQ(free->getCenter(), UIPoint(1, 1)) << "children without parameters stay where they are";

    parent.setSize(Size<float>(0, 100));
    EXPECT_EQ(placed->getCenter(), UIPoint(160, 60)) << "a parent of width 0 leaves its children";
    EXPECT_EQ(placed->getSize(), Size<float>(150, 20));
}

TEST(UILayout, RunningAnimationIsRetargetedNotMoved)
{
    ManualClock clock;
    UIItem parent;
    parent.setOriginAndSize(UIPoint(0, 0), Size<float>(100, 100));
    auto* child = new UIItem();
    UILayoutParams lp;
    lp.leftMargin = 0;
    lp.bottomMargin = 0;
    lp.widthFraction = 0.5f;
    lp.heightFraction = 0.5f;
    child->setLayoutParams(lp);
    parent.addChild(child);
    parent.setOriginAndSize(UIPoint(0, 0), Size<float>(100, 100));
    child->animateFrame(UIPoint(80, 80), Size<float>(10, 10), 1.0f, 0, false);

    parent.setOriginAndSize(UIPoint(0, 0), Size<float>(200, 200));
    EXPECT_EQ(child->getCenter(), UIPoint(25, 25)) << "not moved";
    UIPoint target;
    Size<float> targetSize;
    ASSERT_TRUE(child->getAnimationTarget(target, targetSize));
    EXPECT_EQ(target, UIPoint(50, 50));
    EXPECT_EQ(targetSize, Size<float>(100, 100));

    child->setAnimationRetargetable(false);
    parent.setOriginAndSize(UIPoint(0, 0), Size<float>(400, 400));
    ASSERT_TRUE(child->getAnimationTarget(target, targetSize));
    EXPECT_EQ(target, UIPoint(50, 50)) << "a locked animation keeps its targets";
}

TEST(UILinearLayout, VerticalStacksFromTheBottomWithFractionsOfTheFreeSpace)
{
    UILinearLayout layout;
    layout.setOrientation(UILinearLayout::kVertical);
    auto* first = new UIItem();
    auto* second = new UIItem();
    auto* unplaced = new UIItem();
    UILayoutParams lp;
    lp.heightFraction = 0.5f;
    lp.width = 30;
    first->setLayoutParams(lp);
    second->setLayoutParams(lp);
    unplaced->setCenterAndSize(UIPoint(-5, -5), Size<float>(1, 1));
    layout.addChild(first);
    layout.addChild(unplaced);
    layout.addChild(second);

    layout.setOriginAndSize(UIPoint(0, 0), Size<float>(60, 100));
    EXPECT_EQ(first->getSize(), Size<float>(30, 50));
    EXPECT_EQ(first->getOrigin(), UIPoint(15, 0));
    EXPECT_EQ(second->getSize(), Size<float>(30, 25));
    EXPECT_EQ(second->getOrigin(), UIPoint(15, 50));
    EXPECT_EQ(unplaced->getCenter(), UIPoint(-5, -5)) << "takes no space and is not moved";
}

TEST(UILinearLayout, HorizontalUsesLeftMarginsAsSpacing)
{
    UILinearLayout layout;
    auto* a = new UIItem();
    auto* b = new UIItem();
    UILayoutParams lp;
    lp.width = 20;
    lp.height = 10;
    lp.leftMargin = 5;
    a->setLayoutParams(lp);
    b->setLayoutParams(lp);
    layout.addChild(a);
    layout.addChild(b);
    layout.setOriginAndSize(UIPoint(100, 0), Size<float>(100, 40));
    EXPECT_EQ(a->getOrigin(), UIPoint(105, 15));
    EXPECT_EQ(b->getOrigin(), UIPoint(130, 15));
}

TEST(UILinearLayout, RegistryCreatesHorizontalUntilConfigured)
{
    std::unique_ptr<UIItem> item(UIItemFactory::create("uilinearlayout"));
    auto* layout = dynamic_cast<UILinearLayout*>(item.get());
    ASSERT_NE(layout, nullptr);
    EXPECT_TRUE(layout->isLayoutContainer());
    EXPECT_EQ(layout->orientation(), UILinearLayout::kHorizontal);
    UIResourceItem resource;
    layout->configure(resource, nullptr);
    EXPECT_EQ(layout->orientation(), UILinearLayout::kVertical) << "a file without \"vertical\" stacks vertically";
    resource.vertical = false;
    layout->configure(resource, nullptr);
    EXPECT_EQ(layout->orientation(), UILinearLayout::kHorizontal);
}

} // namespace
} // namespace zo::vekit
