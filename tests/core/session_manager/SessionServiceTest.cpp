#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/records/AssetItem.h"

namespace {

using namespace session_test;
using zo::kesk::SessionMgr;

UIMessage trackMessage(uint32_t type, int resid, int restype)
{
    UIMessage message(type);
    message.setInt("resid", resid);
    message.setInt("restype", restype);
    return message;
}

TEST(SessionServiceTest, ProcessorMessagesAreActedOnAndAllForwarded)
{
    SessionHome home;
    SessionMgr& session = home.make();
    home.initialize();
    home.update();
    home.update();

    auto* item = new zo::kesk::AssetItem(true);
    item->m_properties.m_title = "Night Drive";
    const int32_t index = session.assetMgr().database()->addAsset(item);
    ASSERT_GT(index, 0);

    SimplePtrArray<UIMessage*> messages;
    messages.add(new UIMessage(trackMessage(128, index, 1)));
    messages.add(new UIMessage(trackMessage(128, index + 100, 1))); // unknown track
    UIMessage analysed(109);
    analysed.setString("globalid", "not-a-hex-id");
    messages.add(new UIMessage(analysed));
    messages.add(new UIMessage(trackMessage(130, index, 1))); // no deck holds it
    messages.add(new UIMessage(trackMessage(129, index, 1)));
    session.serviceSongProcessorMessages(messages);

    EXPECT_EQ(home.update(), (std::vector<uint32_t> { 128, 128, 109, 130, 129 }));
    String name;
    EXPECT_TRUE(home.delivered[0].getString("trackname", name));
    EXPECT_EQ(name.toStdString(), "Night Drive");
    EXPECT_FALSE(home.delivered[1].hasParam("trackname"));
    EXPECT_FALSE(home.delivered[3].hasParam("trackname"));
}

} // namespace
