#pragma once

#include "vekit/base/String.h"
#include "vekit/ui/IUITableDataSource.h"
#include "vekit/ui/IUITableDelegate.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UITable;
class UITextLabel;
class UIImage;
} // namespace zo::vekit

namespace zo::kesk {

class UIPrefsAbout;
class UIPrefsAudioRoute;
class UIPrefsBrowser;
class UIPrefsCruise;
class UIPrefsFeatures;
class UIPrefsMixcloudIn;
class UIPrefsMixcloudOut;
class UIPrefsMixer;
class UIPrefsNotifications;
class UIPrefsPlayback;
class UIPrefsScroller;
class UIPrefsSoundCloudIn;
class UIPrefsSoundCloudOut;
class UIPrefsTempoChange;

// One entry of the page table.
struct UIPrefsPageEntry {
    zo::vekit::String title;
    int pageId;
};

// The settings area of the media browser: a table of page titles and a page
// area that shows one preference page at a time. It decides which pages are
// listed, switches pages when a title is tapped, and routes the engine's
// state messages to the pages that show them, whether open or not.
class UIPreferences : public zo::vekit::UIItem,
                      public zo::vekit::IUITableDataSource,
                      public zo::vekit::IUITableDelegate {
public:
    enum PageId {
        kPagePlayback = 1,
        kPageNotifications = 2,
        kPageAudioSetup = 3,
        kPageCruise = 4,
        kPageTempoChange = 5,
        kPageMixer = 6,
        kPageFeatures = 7,
        kPageAbout = 8,
        kPageMixcloud = 9,
        kPageBrowser = 10,
        kPageSoundCloud = 11,
    };

    UIPreferences();
    ~UIPreferences() override;

    void layoutContents() override;

    // IUITableDataSource / IUITableDelegate.
    int numberOfRows(zo::vekit::UITable* table) override;
    void fillRow(zo::vekit::UITable* table, int row, zo::vekit::UITableRowInfo* info) override;
    zo::vekit::UITableRowInfo* rowInfo(zo::vekit::UITable* table, int row) override;
    // Selects the page whose page id is rowId; -1 does nothing.
    void rowTapped(zo::vekit::UITable* table, const zo::vekit::UIPoint& point, int rowId, int touchId) override;
    zo::vekit::UITableCell* createCell(zo::vekit::UITable* table) override;

    // Once per frame while shown.
    void update();
    void handleEngineMessage(const zo::vekit::UIMessage& message);

    // Every page's title in table order.
    static const UIPrefsPageEntry* pageList();
    static int pageListSize();

    int currentPageId() const { return m_currentPageId; }
    bool isAudioSetupListed() const { return m_audioSetupListed; }
    bool isMixerListed() const { return m_mixerListed; }
    zo::vekit::UITable* table() const { return m_table; }
    UIPrefsScroller* scroller() const { return m_scroller; }
    zo::vekit::UITextLabel* statusLabel() const { return m_status; }
    zo::vekit::UIItem* currentMixcloudPage() const { return m_currentMixcloud; }
    zo::vekit::UIItem* currentSoundCloudPage() const { return m_currentSoundCloud; }
    // The page item a page id shows (the current account page for 9 and
    // 11); null for an id without a page.
    zo::vekit::UIItem* pageFor(int pageId) const;

    UIPrefsPlayback* playbackPage() const { return m_playback; }
    UIPrefsNotifications* notificationsPage() const { return m_notifications; }
    UIPrefsAudioRoute* audioRoutePage() const { return m_audioRoute; }
    UIPrefsCruise* cruisePage() const { return m_cruise; }
    UIPrefsTempoChange* tempoChangePage() const { return m_tempoChange; }
    UIPrefsMixer* mixerPage() const { return m_mixer; }
    UIPrefsFeatures* featuresPage() const { return m_features; }
    UIPrefsAbout* aboutPage() const { return m_about; }
    UIPrefsMixcloudIn* mixcloudInPage() const { return m_mixcloudIn; }
    UIPrefsMixcloudOut* mixcloudOutPage() const { return m_mixcloudOut; }
    UIPrefsBrowser* browserPage() const { return m_browser; }
    UIPrefsSoundCloudIn* soundCloudInPage() const { return m_soundCloudIn; }
    UIPrefsSoundCloudOut* soundCloudOutPage() const { return m_soundCloudOut; }

private:
    void selectPage(int pageId) { rowTapped(m_table, zo::vekit::UIPoint(), pageId, 0); }
    void showAsContent(zo::vekit::UIItem* page);
    void sizeAudioRoutePage();
    void switchMixcloudPage(bool signedIn);
    void switchSoundCloudPage(bool signedIn);
    // Steps 1-5 of switching an account page: the new current page, shown
    // in place of the old one when that was shown.
    zo::vekit::UIItem* switchAccountPage(zo::vekit::UIItem* current, zo::vekit::UIItem* next);
    void reloadAndReselect(bool listed, int pageId);

    zo::vekit::UITable* m_table = nullptr;
    UIPrefsScroller* m_scroller = nullptr;
    zo::vekit::UIImage* m_scrollerBackground = nullptr;
    zo::vekit::UITextLabel* m_version = nullptr;
    zo::vekit::UITextLabel* m_status = nullptr; // optional
    UIPrefsPlayback* m_playback = nullptr;
    UIPrefsNotifications* m_notifications = nullptr;
    UIPrefsAudioRoute* m_audioRoute = nullptr;
    UIPrefsCruise* m_cruise = nullptr;
    UIPrefsTempoChange* m_tempoChange = nullptr;
    UIPrefsMixer* m_mixer = nullptr;
    UIPrefsFeatures* m_features = nullptr;
    UIPrefsAbout* m_about = nullptr;
    UIPrefsMixcloudIn* m_mixcloudIn = nullptr;
    UIPrefsMixcloudOut* m_mixcloudOut = nullptr;
    UIPrefsBrowser* m_browser = nullptr;
    UIPrefsSoundCloudIn* m_soundCloudIn = nullptr;
    UIPrefsSoundCloudOut* m_soundCloudOut = nullptr;
    zo::vekit::UIItem* m_currentMixcloud = nullptr;
    zo::vekit::UIItem* m_currentSoundCloud = nullptr;
    bool m_audioSetupListed = false;
    bool m_mixerListed = false;
    int m_currentPageId = 0;
};

} // namespace zo::kesk
