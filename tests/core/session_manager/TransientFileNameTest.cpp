#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "core/analysis/AnalysisArchives.h"
#include "core/library/files/AssetAnalysisFile.h"
#include "core/library/files/AssetListFile.h"
#include "core/library/records/AssetItem.h"
#include "core/session_manager/tempo/BeatGridTools.h"

namespace {

using namespace session_test;
using zo::kesk::SessionMgr;

// A library of analysed (120 BPM) tracks known only by their guid text.
struct GuidLibrary : SessionHome {
    explicit GuidLibrary(const std::vector<const char*>& guids)
    {
        std::vector<zo::kesk::AssetItem*> items;
        for (const char* guid : guids) {
            auto* item = new zo::kesk::AssetItem(true);
            item->m_properties.m_guid = String(guid);
            item->m_properties.m_title = String(guid);
            item->m_properties.setDurationMs(30000);
            TrackAnalysisInfo info;
            info.setAutoBPM(120.0f);
            item->m_properties.setAnalysisInfo(info, false);
            items.push_back(item);
        }
        zo::kesk::writeAssetListFile(folders->getCatalogPath(), items);
        for (auto* item : items)
            delete item;
        make();
        initialize();
    }

    std::optional<AssetResID> idOf(const char* guid)
    {
        for (int32_t index = 0; index < 16; ++index) {
            zo::kesk::AssetProperties properties(true);
            if (session->assetMgr().getAssetProperties(AssetResID(index, 1), properties)
                && properties.m_guid == String(guid))
                return AssetResID(index, 1);
        }
        return std::nullopt;
    }

    // Transients at 1 s and 2 s under the guid's name in the profiles folder,
    // wherever that name leads.
    void writeTransients(const char* guid)
    {
        const std::filesystem::path path = std::filesystem::path(folders->getProfilesPath().c_str())
            / zo::kesk::assetTransientsFileName(String(guid)).c_str();
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(daz::dsp::writeTransientArchive({ { 1.0, 1.0f, 0.0f }, { 2.0, 1.0f, 0.0f } }, path.string()));
    }
};

TEST(TransientFileNameTest, AGuidNamesTheFileOnlyWhenItIsPlainLettersAndDigits)
{
    struct Case {
        const char* guid;
        bool snaps;
    };
    const Case cases[] = {
        { "5f3a9c", true },
        { "../5f3a9c", false }, // would read a file outside the profiles folder
        { "5f/3a9c", false },
    };
    std::vector<const char*> guids;
    for (const Case& c : cases)
        guids.push_back(c.guid);
    GuidLibrary library(guids);
    SessionMgr& session = *library.session;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guid);
        const std::optional<AssetResID> found = library.idOf(c.guid);
        ASSERT_TRUE(found.has_value());
        const AssetResID track = *found;
        library.writeTransients(c.guid);
        EXPECT_EQ(session.beatGrid().transientFilePath(track).isEmpty(), !c.snaps);
        EXPECT_EQ(session.beatGrid().snapToTransient(track, 10100000), c.snaps ? 10000000 : 10100000);
    }
}

} // namespace
