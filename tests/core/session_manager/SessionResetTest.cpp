#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/session_manager/persistence/SessionFile.h"
#include "core/session_manager/persistence/SessionRestore.h"
#include "core/session_manager/tempo/MasterClock.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/SettingItem.h"

namespace {

using namespace session_test;
using zo::kesk::SessionMgr;
using zo::vekit::Bundle;

class ReadyResetSession : public SessionMgr {
protected:
    bool isMusicLibraryReady() const override { return true; }
};

// A notification file installed as the program's resource while it lives
// (none when text is empty).
class NotificationResource {
public:
    explicit NotificationResource(const std::string& text)
    {
        if (text.empty())
            return;
        std::filesystem::create_directories(m_folder.path() + "/common/layout");
        std::ofstream(m_folder.path() + "/common/layout/NotificationFile.xml") << text;
        Bundle::setMain(std::make_shared<Bundle>(String(m_folder.path().c_str()), String("test")));
    }
    ~NotificationResource() { Bundle::setMain(nullptr); }

private:
    testing_support::ScratchFolder m_folder;
};

const char* const kNotices = "<document><sectionlist>"
                             "<section type=\"Undiscovered Features\"><item id=\"stripenavigate\"/>"
                             "<item id=\"newfeaturedriftmode\"/></section>"
                             "<section type=\"Newsfeed\"><item id=\"nosuchsetting\"/></section>"
                             "</sectionlist></document>";

std::set<std::string> privateTree(const std::string& root)
{
    std::set<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        out.insert(entry.path().string().substr(root.size()));
    return out;
}

std::map<std::string, std::string> settingsOf(const zo::kesk::SettingsMgr& settings)
{
    std::map<std::string, std::string> out;
    for (const zo::kesk::SettingItem* item : settings.items())
        out[std::string(item->name.c_str()) + "/" + std::to_string(item->type)] = std::string(item->text.c_str()) + "|"
            + std::to_string(item->intValue) + "|" + std::to_string(item->floatValue);
    return out;
}

std::vector<uint32_t> typesOf(const std::vector<UIMessage>& messages)
{
    std::vector<uint32_t> out;
    for (const UIMessage& m : messages)
        out.push_back(m.getType());
    return out;
}

} // namespace

// A reset leaves a first start's state; a second one changes nothing more.
TEST(SessionResetTest, ResetToDefaultsTwiceEqualsOnce)
{
    NotificationResource notices(kNotices);
    DeckHome home({ { 0xA1, 120.0f } }, static_cast<const ReadyResetSession*>(nullptr));
    const std::string privatePath = home.folders->getPrivatePath().c_str();
    home.session->sessionRestore().restoreSession();
    home.load(0, home.idOf(0xA1));
    home.session->master().setMasterTempo(130.0f, 1);
    home.session->settings()->setInt("Default loop size", 16);
    home.session->settings()->setString("Turnova Larkin", String("34"), 0);
    home.session->settings()->setInt("stripenavigate", 1);
    home.session->sessionFile().saveSession();
    std::ofstream(privatePath + "/uistate.xml") << "<ui/>";
    ASSERT_TRUE(std::filesystem::exists(privatePath + "/session.xml"));
    home.update();

    home.session->resetToDefaults();
    home.update();
    const std::set<std::string> treeOnce = privateTree(privatePath);
    const auto settingsOnce = settingsOf(*home.session->settings());
    EXPECT_FALSE(std::filesystem::exists(privatePath + "/session.xml"));
    EXPECT_FALSE(std::filesystem::exists(privatePath + "/uistate.xml"));
    EXPECT_EQ(home.session->defaultLoopSize(), 4u);
    EXPECT_EQ(home.session->settings()->getString("Turnova Larkin", String(), 0), String("10"));
    EXPECT_EQ(home.session->settings()->getString("Turnova Vesper", String(), 1), String("12"));
    EXPECT_FALSE(home.session->settings()->exists("stripenavigate"));
    EXPECT_EQ(home.session->deckControllers().count(), 2u);
    for (auto* deck : home.session->deckControllers())
        EXPECT_EQ(deck->getPlayer()->GetClipCount(), 0u);
    auto tempo = home.messagesOf(39);
    ASSERT_FALSE(tempo.empty());
    float bpm = 0.0f;
    tempo.back().getFloat("fvalue", bpm);
    EXPECT_FLOAT_EQ(bpm, 120.0f);
    EXPECT_FALSE(home.messagesOf(34).empty());

    home.session->resetToDefaults();
    home.update();
    EXPECT_EQ(privateTree(privatePath), treeOnce);
    EXPECT_EQ(settingsOf(*home.session->settings()), settingsOnce);
}

// The notice reset removes the listed settings, posts UI 135 and UI 179 for
// the what's-new keys that existed; the discovered ones are posted as 133.
TEST(SessionResetTest, NoticeResetAndDiscoveredFeatures)
{
    struct Case {
        const char* name;
        const char* file;
        bool driftExisted;
        std::vector<uint32_t> reset; // types posted by the notice reset
        std::vector<uint32_t> discovered;
    };
    const Case cases[] = {
        { "drift key stored", kNotices, true, { 135, 179 }, { 133, 133 } },
        { "drift key absent", kNotices, false, { 135 }, { 133 } },
        { "no notification file", "", true, {}, {} },
        { "malformed file", "<document><sectionlist>", true, {}, {} },
    };
    for (const Case& c : cases) {
        NotificationResource notices(c.file);
        SessionHome home;
        home.make();
        home.initialize();
        home.update();
        home.update(); // UI 14
        zo::kesk::SettingsMgr& settings = *home.session->settings();
        settings.setInt("stripenavigate", 1);
        settings.setInt("loadrecommend", 1); // not listed: kept
        if (c.driftExisted)
            settings.setInt("newfeaturedriftmode", 1);

        home.session->postDiscoveredFeatures();
        home.update();
        EXPECT_EQ(typesOf(home.delivered), c.discovered) << c.name;

        home.session->resetDiscoveredFeatures();
        home.update();
        EXPECT_EQ(typesOf(home.delivered), c.reset) << c.name;
        const bool listed = c.file[0] != '\0' && std::string(c.file).find("</document>") != std::string::npos;
        EXPECT_EQ(settings.exists("stripenavigate"), !listed) << c.name;
        EXPECT_TRUE(settings.exists("loadrecommend")) << c.name;
    }
}
