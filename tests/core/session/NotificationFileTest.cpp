#include "core/session/NotificationFile.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/ScratchFolder.h"

using zo::kesk::readNotificationFile;
using zo::kesk::UINotifySection;
using zo::vekit::SimplePtrArray;
using zo::vekit::String;

namespace {

class NotificationFileTest : public ::testing::Test {
protected:
    String write(const std::string& content)
    {
        const std::string path = m_scratch.path() + "/NotificationFile" + std::to_string(m_files++) + ".xml";
        std::ofstream(path, std::ios::binary) << content;
        return String(path.c_str());
    }

    testing_support::ScratchFolder m_scratch;
    int m_files = 0;
};

const char* kTwoSections = R"(<?xml version="1.0"?>
<document>
  <sectionlist>
    <section title="Attention" type="Warnings">
      <item id="lowmemory" title="Storage" text="Free some space" height=""/>
      <!-- a comment between items -->
      <item id="nosync" height="120.5" xmluiitem="SyncPanel"/>
    </section>
    <!-- a comment between sections -->
    <news title="What's new" type="Newsfeed">
      <entry id="stripenavigate" linkimage="stripe.png" height="abc"/>
      <entry id="freezecue" height="64px"/>
    </news>
  </sectionlist>
</document>
)";

TEST_F(NotificationFileTest, SectionsAndItemsInDocumentOrderWithWarningsHiddenAndHeightsRead)
{
    SimplePtrArray<UINotifySection*> sections;
    ASSERT_TRUE(readNotificationFile(write(kTwoSections), sections));
    ASSERT_EQ(sections.count(), 2u);
    const UINotifySection& warnings = *sections.get(0);
    EXPECT_EQ(warnings.title.toStdString(), "Attention");
    EXPECT_EQ(warnings.type.toStdString(), "Warnings");
    ASSERT_EQ(warnings.items.count(), 2u);
    EXPECT_EQ(warnings.items.get(0)->id.toStdString(), "lowmemory");
    EXPECT_EQ(warnings.items.get(0)->text.toStdString(), "Free some space");
    EXPECT_EQ(warnings.items.get(0)->linkimage.toStdString(), "");
    EXPECT_FALSE(warnings.items.get(0)->shown);
    EXPECT_FLOAT_EQ(warnings.items.get(0)->height, 0.0f); // empty
    EXPECT_FLOAT_EQ(warnings.items.get(1)->height, 120.5f);
    EXPECT_EQ(warnings.items.get(1)->xmluiitem.toStdString(), "SyncPanel");

    const UINotifySection& news = *sections.get(1);
    ASSERT_EQ(news.items.count(), 2u);
    EXPECT_TRUE(news.items.get(0)->shown);
    EXPECT_EQ(news.items.get(0)->linkimage.toStdString(), "stripe.png");
    EXPECT_FLOAT_EQ(news.items.get(0)->height, 0.0f); // not a number
    EXPECT_FLOAT_EQ(news.items.get(1)->height, 64.0f); // the leading number

    // A second read appends.
    ASSERT_TRUE(readNotificationFile(write(kTwoSections), sections));
    EXPECT_EQ(sections.count(), 4u);
}

TEST_F(NotificationFileTest, MissingListsGiveNothingAndUnreadableFilesFail)
{
    struct Case {
        const char* content;
        bool ok;
    };
    const Case cases[] = {
        { "<document><other/></document>", true },
        { "<document/>", true },
        { "<root><sectionlist><s type=\"Newsfeed\"><i/></s></sectionlist></root>", true },
        { "<document><sectionlist/></document>", true },
        { "<document><sectionlist><s><i></s></sectionlist></document>", false },
        { "<!DOCTYPE d [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><document/>", false },
        { "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        SimplePtrArray<UINotifySection*> sections;
        EXPECT_EQ(readNotificationFile(write(c.content), sections), c.ok);
        EXPECT_EQ(sections.count(), 0u);
    }
    SimplePtrArray<UINotifySection*> sections;
    EXPECT_FALSE(readNotificationFile(String((m_scratch.path() + "/absent.xml").c_str()), sections));
    EXPECT_EQ(sections.count(), 0u);
}

} // namespace
