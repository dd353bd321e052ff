#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "core/session/NotificationFile.h"

namespace {

// The keys the session posts for features used for the first time (133) and
// for notices and what's-new flags (178, 179, 182); the notification file's
// item ids must be among them, or a topic never moves or shows.
const std::set<std::string> kPostedKeys = {
    "holdloop",
    "quickloop",
    "stripenavigate",
    "freezecue",
    "loopunlock",
    "coldcues",
    "slicermode",
    "loadrecommend",
    "lowmemory",
    "trackskipped",
    "newfeaturedriftmode",
    "newfeaturemixcloud",
    "newfeaturechopgridmode",
};

TEST(ShippedNotificationFile, ItemIdsAreKeysTheSessionPostsAndContentExists)
{
    namespace fs = std::filesystem;
    const char* source = std::getenv("TURNOVA_SOURCE_DIR");
    const fs::path resources = fs::path(source != nullptr ? source : ".") / "resources";
    zo::vekit::SimplePtrArray<zo::kesk::UINotifySection*> sections;
    ASSERT_TRUE(zo::kesk::readNotificationFile(
        zo::vekit::String((resources / "common/layout/NotificationFile.xml").string()), sections));
    std::set<std::string> types;
    for (const zo::kesk::UINotifySection* section : sections) {
        types.insert(section->type.toStdString());
        for (const zo::kesk::UINotifyItem* item : section->items) {
            const std::string id = item->id.toStdString();
            EXPECT_EQ(kPostedKeys.count(id), 1u) << id;
            if (!item->xmluiitem.isEmpty()) {
                EXPECT_TRUE(fs::exists(resources / "common/layout" / item->xmluiitem.toStdString())) << id;
                EXPECT_GT(item->height, 0.0f) << id;
            }
            if (!item->linkimage.isEmpty()) {
                EXPECT_TRUE(fs::exists(resources / "common/images" / item->linkimage.toStdString())) << id;
            }
        }
    }
    EXPECT_EQ(types, (std::set<std::string> { "Undiscovered Features", "Features", "Warnings", "Newsfeed" }));
}

// A tapped topic opens the detail page only with an item layout or a
// picture, and a picture says nothing by itself: every topic has a layout
// whose text items show at least its title as it reads in the list.
TEST(ShippedNotificationFile, EveryTopicOpensALayoutThatShowsItsTitle)
{
    namespace fs = std::filesystem;
    const char* source = std::getenv("TURNOVA_SOURCE_DIR");
    const fs::path layouts = fs::path(source != nullptr ? source : ".") / "resources/common/layout";
    zo::vekit::SimplePtrArray<zo::kesk::UINotifySection*> sections;
    ASSERT_TRUE(
        zo::kesk::readNotificationFile(zo::vekit::String((layouts / "NotificationFile.xml").string()), sections));
    for (const zo::kesk::UINotifySection* section : sections) {
        for (const zo::kesk::UINotifyItem* item : section->items) {
            const std::string id = item->id.toStdString();
            ASSERT_FALSE(item->xmluiitem.isEmpty()) << id;
            std::ifstream in(layouts / item->xmluiitem.toStdString());
            const std::string layout((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_NE(layout.find("text=\"" + item->title.toStdString() + "\""), std::string::npos) << id;
            EXPECT_NE(layout.find("type=\"uitext\""), std::string::npos) << id;
        }
    }
}

} // namespace

namespace {

// A single touch on the overview stripe does not jump (it scrubs when it
// drags); a double tap does. The topic that teaches it says so, in the
// list and on its page.
TEST(ShippedNotificationFile, TheStripeTopicTeachesTheDoubleTapThatJumps)
{
    namespace fs = std::filesystem;
    const char* source = std::getenv("TURNOVA_SOURCE_DIR");
    const fs::path layouts = fs::path(source != nullptr ? source : ".") / "resources/common/layout";
    zo::vekit::SimplePtrArray<zo::kesk::UINotifySection*> sections;
    ASSERT_TRUE(
        zo::kesk::readNotificationFile(zo::vekit::String((layouts / "NotificationFile.xml").string()), sections));
    int seen = 0;
    for (const zo::kesk::UINotifySection* section : sections) {
        for (const zo::kesk::UINotifyItem* item : section->items) {
            if (item->id.toStdString() != "stripenavigate") {
                continue;
            }
            ++seen;
            EXPECT_EQ(item->text.toStdString().rfind("Double-tap the overview stripe", 0), 0u)
                << item->text.toStdString();
            std::ifstream in(layouts / item->xmluiitem.toStdString());
            const std::string layout((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_NE(layout.find("text=\"Double-tap the overview stripe"), std::string::npos);
            EXPECT_EQ(layout.find("Touch the overview stripe"), std::string::npos);
        }
    }
    EXPECT_EQ(seen, 1);
}

} // namespace
