#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PrefsViewTest.h"
#include "app/ui/prefs/PrefsViewTypes.h"
#include "app/ui/prefs/UIPreferences.h"
#include "app/ui/prefs/UIPrefsAudioRoute.h"
#include "app/ui/prefs/UIPrefsMixcloudIn.h"
#include "app/ui/prefs/UIPrefsScroller.h"
#include "app/ui/prefs/UIPrefsSignedOutPage.h"
#include "app/ui/prefs/UIPrefsSoundCloudIn.h"
#include "app/ui/prefs/UIPrefsTableCell.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UITable.h"
#include "vekit/ui/UITableDataItem.h"

using prefs_test::flag;
using prefs_test::message;
using zo::kesk::UIPreferences;
using zo::vekit::Size;
using zo::vekit::UIPoint;

namespace {

class UIPreferencesTest : public prefs_test::PrefsViewTest {
protected:
    UIPreferences* makeScreen()
    {
        auto* screen = new UIPreferences();
        m_root->addChild(screen);
        screen->setOriginAndSize(UIPoint(0, 0), Size<float>(760, 600));
        return screen;
    }
    static std::vector<std::string> titles(UIPreferences* screen)
    {
        std::vector<std::string> out;
        const int rows = screen->numberOfRows(screen->table());
        for (int r = 0; r < rows; ++r) {
            zo::kesk::UIPrefsRowInfo info;
            screen->fillRow(screen->table(), r, &info);
            out.push_back(info.title.toStdString());
        }
        return out;
    }
    static std::vector<int> shownPages(UIPreferences* screen)
    {
        std::vector<int> out;
        for (int id = 1; id <= 11; ++id) {
            zo::vekit::UIItem* page = screen->pageFor(id);
            if (page != nullptr && !page->isHidden()) {
                out.push_back(id);
            }
        }
        return out;
    }
};

TEST_F(UIPreferencesTest, StartsOnPlaybackWithTheSevenDefaultRows)
{
    prefs_test::ToggleSetting toggles({ { zo::kesk::kFeatureSoundcloud, true } });
    UIPreferences* screen = makeScreen();
    EXPECT_EQ(titles(screen),
        (std::vector<std::string> { "Playback", "Notifications", "Browser", "Mixcloud", "SoundCloud", "Features", "About" }));
    EXPECT_EQ(screen->currentPageId(), 1);
    EXPECT_EQ(shownPages(screen), std::vector<int> { 1 });
    EXPECT_EQ(screen->scroller()->content(), screen->pageFor(1));
    std::vector<int> selected;
    screen->table()->getSelectedRowIds(&selected);
    EXPECT_EQ(selected, std::vector<int> { 1 });
}

} // namespace
