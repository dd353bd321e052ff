// Both deck screens walked through the states a DJ meets, each checked for
// buttons drawn over buttons, buttons without a picture or a word, texts
// drawn over texts and texts cut off.

#include "DeckFrameTest.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ui/deck/UIControlDrawer.h"
#include "app/ui/frames/UIDeckFrameTablet.h"
#include "app/ui/panels/PanelViewTypes.h"
#include "app/ui/panels/UIDialogBox.h"
#include "app/ui/panels/UIUploadProgressPanel.h"
#include "app/ui/prefs/PrefsViewTypes.h"
#include "app/ui/prefs/UIPreferences.h"
#include "tests/support/ui/ScreenLayoutCheck.h"
#include "vekit/graphics/PngWriter.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UILayoutParams.h"

namespace {

using testing_support::ScreenLayoutCheck;
using zo::kesk::UIDeckFramePhone;
using zo::kesk::UIDeckFrameTablet;
using zo::vekit::UIPoint;

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// A screen test that checks what its root shows; with TURNOVA_SCREENS_DIR
// set, each state checked is also drawn and written there as a PNG, for a
// person to look at.
template <typename Base> class ScreenCheck : public Base {
protected:
    std::vector<std::string> checkScreen(
        float width, float height, std::string state, const std::vector<zo::vekit::UIItem*>& panels = {})
    {
        if (const char* folder = std::getenv("TURNOVA_SCREENS_DIR")) {
            this->makeScreen(static_cast<int>(width), static_cast<int>(height));
            this->m_root->draw(zo::vekit::UIRect(0, 0, width, height));
            std::string file = state;
            for (char& c : file) {
                c = std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
            }
            const std::vector<uint8_t> pixels = this->readScreen();
            zo::vekit::graphics::PngWriter::writeRgba(std::string(folder) + "/" + file + ".png", pixels.data(),
                static_cast<int>(width), static_cast<int>(height), static_cast<long>(width) * 4);
        }
        ScreenLayoutCheck checker(zo::vekit::UIRect(0, 0, width, height));
        return checker.faults(*this->m_root, state, panels);
    }
};

class PhoneScreensCheck : public ScreenCheck<deck_frame_test::PhoneFrameTest> {
protected:
    std::vector<std::string> check(const std::string& state, const std::vector<zo::vekit::UIItem*>& panels = {})
    {
        return checkScreen(kWidth, kHeight, state, panels);
    }
    // The drawer opens by dragging the scroll button to the right.
    void openDrawer()
    {
        zo::vekit::UIItem* handler = nullptr;
        const UIPoint p = frame->scrollButton()->getCenter();
        frame->touchBegan(p, 7, &handler);
        for (const float x : { p.x + 40, kWidth / 2 }) {
            frame->touchMoved(UIPoint(x, p.y), 7);
            frames(1);
        }
        frame->touchEnded(UIPoint(kWidth / 2, p.y), 7);
        settle();
    }
};

TEST_F(PhoneScreensCheck, EveryStateReads)
{
    std::vector<std::string> faults;
    const auto add = [&](const std::string& state, const std::vector<zo::vekit::UIItem*>& panels = {}) {
        const std::vector<std::string> found = check(state, panels);
        faults.insert(faults.end(), found.begin(), found.end());
    };
    settle();
    add("phone, empty decks");
    twoDecks();
    settle();
    add("phone, two decks");
    for (const auto& [layout, name] :
        { std::pair { UIDeckFramePhone::kLayoutA, "deck A" }, std::pair { UIDeckFramePhone::kLayoutB, "deck B" } }) {
        frame->slideToLayout(layout);
        settle();
        add(std::string("phone, ") + name + " full");
    }
    frame->slideToLayout(UIDeckFramePhone::kLayoutMiddle);
    settle();
    openDrawer();
    ASSERT_TRUE(frame->isDrawerOpen());
    add("phone, control drawer open", std::vector<zo::vekit::UIItem*> { frame->drawer() });
    frame->closeDrawer();
    settle();
    frame->openBrowser(0);
    settle();
    ASSERT_TRUE(frame->isPhoneBrowserOpen());
    add("phone, browser open", std::vector<zo::vekit::UIItem*> { frame->browser() });
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

class TabletScreensCheck : public ScreenCheck<deck_frame_test::TabletFrameFixture> {
protected:
    std::vector<std::string> check(const std::string& state, const std::vector<zo::vekit::UIItem*>& panels = {})
    {
        return checkScreen(kWidth, kHeight, state, panels);
    }
};

TEST_F(TabletScreensCheck, EveryStateReads)
{
    std::vector<std::string> faults;
    const auto add = [&](const std::string& state, const std::vector<zo::vekit::UIItem*>& panels = {}) {
        const std::vector<std::string> found = check(state, panels);
        faults.insert(faults.end(), found.begin(), found.end());
    };
    frames(40);
    add("tablet, empty decks");
    twoDecks();
    frames(40);
    add("tablet, two decks");
    frame->showTempoPopup(true);
    frames(40);
    add("tablet, tempo popup");
    frame->showTempoPopup(false);
    frame->showVolumePopup(true);
    frames(40);
    add("tablet, mixer popup");
    frame->showVolumePopup(false);
    frames(40);
    frame->openBrowser(0);
    runSlide();
    add("tablet, browser open", std::vector<zo::vekit::UIItem*> { frame->browser() });
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

// A screen made of one item or layout, checked on its own: the preference
// pages and the panels.
class ItemScreensCheck : public ScreenCheck<testing_support::AppViewTest> {
protected:
    void place(float width, float height)
    {
        m_width = width;
        m_height = height;
        m_root->setOriginAndSize(UIPoint(0, 0), zo::vekit::Size<float>(width, height));
    }
    void settle()
    {
        for (int i = 0; i < 40; ++i) {
            m_clock.advance(1.0 / 60);
            m_root->stepAnimations();
        }
    }
    std::vector<std::string> check(const std::string& state) { return checkScreen(m_width, m_height, state); }

    float m_width = 0;
    float m_height = 0;
};

TEST_F(ItemScreensCheck, EveryPreferencePageReads)
{
    ASSERT_TRUE(zo::kesk::prefsViewTypesRegistered() && zo::kesk::deckViewTypesRegistered());
    place(760, 600);
    auto* preferences = static_cast<zo::kesk::UIPreferences*>(zo::vekit::UIItemFactory::create("uipreferences"));
    m_root->addChild(preferences);
    preferences->setOriginAndSize(UIPoint(0, 0), zo::vekit::Size<float>(760, 600));
    std::vector<std::string> faults;
    for (int i = 0; i < zo::kesk::UIPreferences::pageListSize(); ++i) {
        const zo::kesk::UIPrefsPageEntry& entry = zo::kesk::UIPreferences::pageList()[i];
        preferences->rowTapped(preferences->table(), UIPoint(), entry.pageId, 0);
        settle();
        const std::vector<std::string> found
            = check("preferences page " + std::to_string(entry.pageId) + " " + entry.title.toStdString());
        faults.insert(faults.end(), found.begin(), found.end());
    }
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

TEST_F(ItemScreensCheck, ThePanelsAndADialogRead)
{
    ASSERT_TRUE(zo::kesk::panelViewTypesRegistered());
    place(1024, 768);
    zo::vekit::UIResource gallery;
    gallery.load(zo::vekit::String("panelgallery.xml"));
    gallery.instantiate(m_root.get());
    m_root->relayoutAnimated(0.0f, 3);
    settle();
    std::vector<std::string> faults;
    // The upload panel through its states, as an upload moves it.
    zo::kesk::UIUploadProgressPanel* upload = nullptr;
    for (zo::vekit::UIItem* child : m_root->getChildren()) {
        if (auto* found = dynamic_cast<zo::kesk::UIUploadProgressPanel*>(child)) {
            upload = found;
        }
    }
    ASSERT_NE(upload, nullptr);
    for (int state = zo::kesk::UIUploadProgressPanel::kEncoding; state <= zo::kesk::UIUploadProgressPanel::kComplete;
         ++state) {
        upload->setState(state);
        settle();
        const std::vector<std::string> found = check("panels, upload state " + std::to_string(state));
        faults.insert(faults.end(), found.begin(), found.end());
    }
    // The dialog shows alone, as the host frame shows it over a darkened screen.
    zo::kesk::UIDialogBox* box = nullptr;
    for (zo::vekit::UIItem* child : m_root->getChildren()) {
        if (auto* found = dynamic_cast<zo::kesk::UIDialogBox*>(child)) {
            box = found;
        } else {
            child->setHidden(true);
        }
    }
    ASSERT_NE(box, nullptr);
    zo::vekit::Size<float> size;
    ASSERT_TRUE(box->setDialog(zo::vekit::String("splitaudio"), size));
    box->setCenterAndSize(UIPoint(512, 384), size);
    box->setHidden(false);
    settle();
    const std::vector<std::string> dialog = check("dialog");
    faults.insert(faults.end(), dialog.begin(), dialog.end());
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

} // namespace
