#include <cstring>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "core/library/records/AssetItem.h"
#include "core/library/records/LibraryTime.h"
#include "core/library/records/PlaylistData.h"

namespace {

using namespace zo::kesk;
using zo::vekit::String;

boost::uuids::uuid uuidStartingWith(uint8_t first)
{
    boost::uuids::uuid uuid {};
    uuid.data[0] = first;
    uuid.data[15] = 1;
    return uuid;
}

std::shared_ptr<PlaylistData> namedNode(const char* name, bool folder = false)
{
    auto node = std::make_shared<PlaylistData>();
    node->setName(String(name), false);
    node->setSortedIndexEnabled(folder);
    return node;
}

std::vector<std::string> names(const std::vector<std::shared_ptr<PlaylistItem>>& items)
{
    std::vector<std::string> out;
    for (const auto& item : items) {
        out.push_back(item->m_node->m_name.c_str());
    }
    return out;
}

TEST(PlaylistModel, NewNodesAndRunningIDs)
{
    auto a = std::make_shared<PlaylistData>();
    auto b = std::make_shared<PlaylistData>();
    EXPECT_EQ(b->m_runningID, a->m_runningID + 1);
    EXPECT_EQ(a->m_parentID, kRootPlaylistID);
    EXPECT_EQ(a->getModificationTime(), minDateTime());
    EXPECT_EQ(a->m_uuid.version(), boost::uuids::uuid::version_random_number_based);

    a->m_id = 9;
    a->clear();
    EXPECT_EQ(a->m_runningID, 0);
    EXPECT_EQ(a->m_parentID, 0u);
    EXPECT_EQ(a->m_id, 0u);
}

TEST(PlaylistModel, FolderKeepsInsertionOrderAndAUuidIndex)
{
    auto folder = namedNode("folder", true);
    for (uint8_t first : { 0xff, 0x00, 0x80 }) {
        auto child = std::make_shared<PlaylistData>();
        child->m_uuid = uuidStartingWith(first);
        folder->addNode(child, false);
    }
    std::vector<uint8_t> order;
    for (const auto& item : folder->m_items) {
        order.push_back(item->getUUID().data[0]);
    }
    EXPECT_EQ(order, (std::vector<uint8_t> { 0xff, 0x00, 0x80 }));
    order.clear();
    for (const auto& item : folder->m_sortedItems) {
        order.push_back(item->getUUID().data[0]);
    }
    EXPECT_EQ(order, (std::vector<uint8_t> { 0x00, 0x80, 0xff }));
}

TEST(PlaylistModel, MovesEntries)
{
    auto make = [] {
        auto list = namedNode("list");
        for (const char* name : { "A", "B", "C" }) {
            list->addNode(namedNode(name), false);
        }
        return list;
    };
    auto list = make();
    list->moveItem(0, 2, false);
    EXPECT_EQ(names(list->m_items), (std::vector<std::string> { "C", "A", "B" }));
    list = make();
    list->moveItem(2, 0, false);
    EXPECT_EQ(names(list->m_items), (std::vector<std::string> { "B", "C", "A" }));
    list = make();
    list->moveItem(3, 0, true);
    EXPECT_EQ(names(list->m_items), (std::vector<std::string> { "A", "B", "C" }));
    EXPECT_EQ(list->getModificationTime(), minDateTime());
}

TEST(PlaylistModel, RemovalAndNaming)
{
    auto list = namedNode("list");
    list->addNode(namedNode("A"), false);
    list->removeItemByID(-77, true);
    EXPECT_EQ(list->m_items.size(), 1u);
    EXPECT_EQ(list->getModificationTime(), minDateTime());
    list->setName(String("list"), true);
    EXPECT_EQ(list->getModificationTime(), minDateTime());
    list->setName(String("other"), true);
    EXPECT_NE(list->getModificationTime(), minDateTime());
}

TEST(PlaylistModel, TrackEntriesAnswerWithTheirOwnIdsUntilAttached)
{
    auto list = namedNode("list");
    list->addTrackByPersistentID(77, false, 1);
    auto entry = list->m_items.back();
    EXPECT_EQ(entry->getPersistentID(), 77u);
    EXPECT_EQ(entry->getID(), 0);

    AssetItem asset(true);
    asset.m_properties.m_persistentID = 500;
    const int id = nextPlaylistItemID();
    entry->setAsset(&asset, id);
    EXPECT_EQ(entry->getPersistentID(), 500u);
    EXPECT_EQ(entry->getID(), id);

    const auto uuid = uuidStartingWith(0x42);
    list->addTrackByUUID(uuid, true);
    EXPECT_EQ(list->m_items.back()->getPersistentID(), 0u);
    EXPECT_EQ(list->m_items.back()->m_resType, 1);
    EXPECT_EQ(list->m_items.back()->getUUID(), uuid);
    EXPECT_NE(list->getModificationTime(), minDateTime());
}

TEST(PlaylistModel, CountsNodesAndCopiesDeeply)
{
    auto folder = namedNode("folder", true);
    folder->addNode(namedNode("one"), false);
    folder->addNode(namedNode("two"), false);
    folder->addNode(namedNode("empty", true), false);
    PlaylistItem holder(folder, 1);
    EXPECT_EQ(PlaylistData::countNodes(holder), 4);

    auto copy = holder.clone(nullptr);
    EXPECT_NE(copy->m_node.get(), folder.get());
    EXPECT_EQ(copy->m_node->m_runningID, folder->m_runningID);
    EXPECT_EQ(PlaylistData::countNodes(*copy), 4);
    EXPECT_NE(copy->m_node->m_items[0]->m_node.get(), folder->m_items[0]->m_node.get());
    EXPECT_EQ(copy->m_node->m_sortedItems.size(), 3u);
}

} // namespace
