/*
 * Checks that items can be created from a registered type name, that the lookup is exact, and that
 * an unknown or repeated name ends in an exception with a fixed message. The registry is shared by
 * the whole process, and create hands the caller a new item to delete, which is why the results go
 * into unique_ptr.
 */
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/OutputCapture.h"
#include "vekit/ui/UIBaseFrame.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIItemRegisterException.h"
#include "vekit/ui/UILinearLayout.h"
#include "vekit/ui/UIRelativeLayout.h"

namespace zo::vekit {
namespace {

TEST(UIItemFactory, ToolkitTypesAreRegisteredAtStart)
{
    std::unique_ptr<UIItem> frame(UIItemFactory::create("uibaseframe"));
    std::unique_ptr<UIItem> relative(UIItemFactory::create("uirelativelayout"));
    std::unique_ptr<UIItem> linear(UIItemFactory::create("uilinearlayout"));
    EXPECT_NE(dynamic_cast<UIBaseFrame*>(frame.get()), nullptr);
    EXPECT_NE(dynamic_cast<UIRelativeLayout*>(relative.get()), nullptr);
    EXPECT_EQ(dynamic_cast<UILinearLayout*>(relative.get()), nullptr);
    EXPECT_NE(dynamic_cast<UILinearLayout*>(linear.get()), nullptr);
    EXPECT_TRUE(relative->isLayoutContainer());
    EXPECT_FALSE(frame->isLayoutContainer());
}

TEST(UIItemFactory, NamesAreExactAndUnknownNamesThrow)
{
    for (const char* name : { "UIBaseFrame", "uibaseframe ", "nosuchitem", "", "uiplaceholder" }) {
        try {
            // The delete matters only if create does return an item, which would otherwise leak
            // before the failure is reported.
            delete UIItemFactory::create(name);
            ADD_FAILURE() << "no exception for '" << name << "'";
        } catch (const UIItemRegisterException& e) {
            EXPECT_EQ(std::string(e.what()), std::string("type not found typeid: ") + name + "\n");
        }
    }
}

TEST(UIItemFactory, DuplicateRegistrationLogsAndThrows)
{
    UIItemFactory::registerType("uitestonlyitem", []() -> UIItem* { return new UIItem(); });
    // Capturing starts after the first registration, so the output compared below comes from the
    // refused one alone.
    testing_support::OutputCapture output(stderr);
    try {
        UIItemFactory::registerType("uitestonlyitem", []() -> UIItem* { return new UIItem(); });
        ADD_FAILURE() << "no exception";
    } catch (const UIItemRegisterException& e) {
        EXPECT_STREQ(e.what(), "type already registered typeid: uitestonlyitem\n");
    }
    EXPECT_EQ(output.stop(), "Exception : uitestonlyitem");
    // The refused call leaves the name usable.
    std::unique_ptr<UIItem> item(UIItemFactory::create("uitestonlyitem"));
    EXPECT_NE(item, nullptr);
}

} // namespace
} // namespace zo::vekit
