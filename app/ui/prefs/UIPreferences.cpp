/*
 * Runs the preferences screen: a table of page names beside a scroller that holds the chosen page.
 * The constructor builds all pages from the layout and hides them; rowTapped then hides the old
 * page, puts the new one into the scroller and records its id. Some rows come and go with engine
 * state and feature switches, so the table's row numbers are translated to entries of a fixed
 * list, while selection works by page id. Engine messages arrive at handleEngineMessage, which
 * forwards them to the pages concerned, changes the listed rows or swaps the signed-in and
 * signed-out account pages.
 */
#include "UIPreferences.h"

#include "PrefsChildren.h"
#include "PrefsMessageParams.h"
#include "PrefsViewTypes.h"
#include "UIPrefsAbout.h"
#include "UIPrefsAudioRoute.h"
#include "UIPrefsBrowser.h"
#include "UIPrefsCruise.h"
#include "UIPrefsFeatures.h"
#include "UIPrefsMixcloudIn.h"
#include "UIPrefsMixer.h"
#include "UIPrefsNotifications.h"
#include "UIPrefsPlayback.h"
#include "UIPrefsScroller.h"
#include "UIPrefsSignedOutPage.h"
#include "UIPrefsSoundCloudIn.h"
#include "UIPrefsTableCell.h"
#include "UIPrefsTempoChange.h"
#include "core/online/SoundCloudWeb.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/AppFeatureToggles.h"
#include "vekit/base/FeatureToggles.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UITable.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

// Registers the screen's type name during static initialisation, so that a layout loaded later can
// create it by name.
const bool kUIPreferencesRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIPreferences> registrar("uipreferences");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "Preferences.xml";
constexpr float kStatusWidth = 160.0f;
constexpr float kStatusHeight = 48.0f;

// The order here is the order of the rows. fillRow's checks for unlisted pages follow it too, so
// moving Mixer, Audio Setup, SoundCloud or Features means reordering those checks.
const UIPrefsPageEntry kPageList[] = {
    { "Playback", UIPreferences::kPagePlayback },
    { "Tempo Range", UIPreferences::kPageTempoChange },
    { "Automatic Mode", UIPreferences::kPageCruise },
    { "Notifications", UIPreferences::kPageNotifications },
    { "Browser", UIPreferences::kPageBrowser },
    { "Mixer", UIPreferences::kPageMixer },
    { "Audio Setup", UIPreferences::kPageAudioSetup },
    { "Mixcloud", UIPreferences::kPageMixcloud },
    { "SoundCloud", UIPreferences::kPageSoundCloud },
    { "Features", UIPreferences::kPageFeatures },
    { "About", UIPreferences::kPageAbout },
};
constexpr int kPageCount = static_cast<int>(sizeof kPageList / sizeof kPageList[0]);

// The page list's index of a page id, first match; 0 for an unlisted id.
int pageIndex(int pageId)
{
    for (int i = 0; i < kPageCount; ++i) {
        if (kPageList[i].pageId == pageId) {
            return i;
        }
    }
    return 0;
}

// Null when the layout has no such child, so the result needs a check before use.
template <typename T> T* requiredPage(zo::vekit::UIItem* screen, const char* name)
{
    return findPrefsChild<T>(screen, name, kLayoutFile, true);
}

} // namespace

const UIPrefsPageEntry* UIPreferences::pageList()
{
    return kPageList;
}

int UIPreferences::pageListSize()
{
    return kPageCount;
}

UIPreferences::UIPreferences()
{
    // The pages' types must be registered before the layout names them.
    (void)prefsViewTypesRegistered();
    Resource layout(kLayoutFile);
    layout.instantiate(this);
    // A layout that lacks a child is logged here, once per child; every use
    // below checks for null.
    m_table = findPrefsChild<zo::vekit::UITable>(this, "browser", kLayoutFile, true);
    m_scroller = findPrefsChild<UIPrefsScroller>(this, "scroller", kLayoutFile, true);
    m_scrollerBackground = findPrefsChild<zo::vekit::UIImage>(this, "scrollerbkg", kLayoutFile, true);
    m_version = findPrefsChild<zo::vekit::UITextLabel>(this, "version", kLayoutFile, true);
    m_status = findPrefsChild<zo::vekit::UITextLabel>(this, "status", kLayoutFile, false);
    m_playback = requiredPage<UIPrefsPlayback>(this, "playback");
    m_notifications = requiredPage<UIPrefsNotifications>(this, "notifications");
    m_audioRoute = requiredPage<UIPrefsAudioRoute>(this, "audioroute");
    m_cruise = requiredPage<UIPrefsCruise>(this, "cruise");
    m_tempoChange = requiredPage<UIPrefsTempoChange>(this, "tempoChange");
    m_mixer = requiredPage<UIPrefsMixer>(this, "mixer");
    m_features = requiredPage<UIPrefsFeatures>(this, "features");
    m_about = requiredPage<UIPrefsAbout>(this, "about");
    m_mixcloudIn = requiredPage<UIPrefsMixcloudIn>(this, "mixcloudin");
    m_mixcloudOut = requiredPage<UIPrefsMixcloudOut>(this, "mixcloudout");
    m_browser = requiredPage<UIPrefsBrowser>(this, "livedeckloader");
    m_soundCloudIn = requiredPage<UIPrefsSoundCloudIn>(this, "soundcloudin");
    m_soundCloudOut = requiredPage<UIPrefsSoundCloudOut>(this, "soundcloudout");

    // Both account variants of Mixcloud and SoundCloud are listed here. rowTapped can't hide them
    // both, because pageFor returns just the current one, so the other variant has to start
    // hidden.
    zo::vekit::UIItem* const pages[] = { m_playback, m_notifications, m_audioRoute, m_cruise, m_tempoChange, m_mixer,
        m_features, m_about, m_mixcloudIn, m_mixcloudOut, m_browser, m_soundCloudIn, m_soundCloudOut };
    for (zo::vekit::UIItem* page : pages) {
        showItem(page, false);
    }
    // The signed-out pages stand until the engine reports a login.
    m_currentMixcloud = m_mixcloudOut;
    m_currentSoundCloud = m_soundCloudOut;
    // Set before the table gets its data source, because numberOfRows and fillRow read both flags.
    // The two rows stay out until the engine's messages list them.
    m_audioSetupListed = false;
    m_mixerListed = false;
    if (m_table != nullptr) {
        m_table->setDelegate(this);
        m_table->setDataSource(this);
    }
    m_currentPageId = 0;
    selectPage(kPagePlayback);
    if (m_status != nullptr) {
        m_status->setTextAreaSize(kStatusWidth, kStatusHeight);
        // The label exists in the layout either way but is shown only with the hardware emulation
        // overlay switched on.
        m_status->setHidden(!zo::vekit::FeatureToggles::installed().isOn(kFeatureHardwareEmulationOverlay));
    }
}

UIPreferences::~UIPreferences()
{
    // The table outlives nothing of ours, but it must not call back into a
    // half-destroyed screen while the children go.
    if (m_table != nullptr) {
        m_table->setDataSource(nullptr);
        m_table->setDelegate(nullptr);
    }
}

int UIPreferences::numberOfRows(zo::vekit::UITable*)
{
    // Starts from the full list and takes one off for each unlisted page. With Audio Setup and
    // Mixer out and the other two in, 11 entries give 9 rows. The four conditions must match those
    // in fillRow, or rows would be missing or left blank.
    int rows = kPageCount;
    rows -= m_audioSetupListed ? 0 : 1;
    rows -= m_mixerListed ? 0 : 1;
    rows -= isSoundCloudEnabled() ? 0 : 1;
    rows -= UIPrefsFeatures::isAvailable() ? 0 : 1;
    return rows;
}

void UIPreferences::fillRow(zo::vekit::UITable*, int row, zo::vekit::UITableRowInfo* info)
{
    if (info == nullptr) {
        return;
    }
    // Turns a visible row into a list index by stepping over unlisted entries. The checks must run
    // in list order, as each one relies on the steps before it. With Mixer (5) and Audio Setup (6)
    // unlisted, row 5 becomes 6, then 7, which is Mixcloud. With those two checks swapped it would
    // stop at 6, an unlisted page.
    int k = row;
    if (!m_mixerListed && k >= pageIndex(kPageMixer)) {
        ++k;
    }
    if (!m_audioSetupListed && k >= pageIndex(kPageAudioSetup)) {
        ++k;
    }
    if (!isSoundCloudEnabled() && k >= pageIndex(kPageSoundCloud)) {
        ++k;
    }
    if (!UIPrefsFeatures::isAvailable() && k >= pageIndex(kPageFeatures)) {
        ++k;
    }
    // A row beyond the listed pages leaves the info untouched.
    if (k < 0 || k >= kPageCount) {
        return;
    }
    info->title = kPageList[k].title;
    info->rowId = kPageList[k].pageId;
    if (auto* prefsRow = dynamic_cast<UIPrefsRowInfo*>(info)) {
        // Uses the visible row, not the list index, so odd and even rows still alternate where a
        // page is left out.
        prefsRow->oddRow = row % 2 != 0 ? 1 : 0;
    }
}

zo::vekit::UITableRowInfo* UIPreferences::rowInfo(zo::vekit::UITable*, int)
{
    // The concrete type matters: fillRow's cast finds oddRow only in a UIPrefsRowInfo.
    return new UIPrefsRowInfo();
}

zo::vekit::UITableCell* UIPreferences::createCell(zo::vekit::UITable*)
{
    return new UIPrefsTableCell();
}

zo::vekit::UIItem* UIPreferences::pageFor(int pageId) const
{
    // Mixcloud and SoundCloud have one id each but two pages, so their answer depends on the login
    // state. An unknown id gives null.
    switch (pageId) {
    case kPagePlayback:
        return m_playback;
    case kPageNotifications:
        return m_notifications;
    case kPageAudioSetup:
        return m_audioRoute;
    case kPageCruise:
        return m_cruise;
    case kPageTempoChange:
        return m_tempoChange;
    case kPageMixer:
        return m_mixer;
    case kPageFeatures:
        return m_features;
    case kPageAbout:
        return m_about;
    case kPageMixcloud:
        return m_currentMixcloud;
    case kPageBrowser:
        return m_browser;
    case kPageSoundCloud:
        return m_currentSoundCloud;
    default:
        return nullptr;
    }
}

void UIPreferences::showAsContent(zo::vekit::UIItem* page)
{
    // Without a page the scroller keeps the content it has.
    if (page == nullptr) {
        return;
    }
    page->setHidden(false);
    if (m_scroller != nullptr) {
        m_scroller->setContent(page);
    }
}

void UIPreferences::sizeAudioRoutePage()
{
    if (m_audioRoute != nullptr) {
        // Keeps the width and takes the height the page asks for. This is done before the page
        // goes into the scroller and again on layout, since the needed height can differ from the
        // layout's.
        m_audioRoute->setSize(zo::vekit::Size<float>(m_audioRoute->getWidth(), m_audioRoute->requiredHeight()));
    }
}

void UIPreferences::rowTapped(zo::vekit::UITable*, const zo::vekit::UIPoint&, int rowId, int)
{
    // An id of -1 stands for no row; the current page stays as it is.
    if (rowId == -1) {
        return;
    }
    if (m_table != nullptr) {
        m_table->clearSelection();
        // Selects by page id, which stays valid when rows appear or vanish and the row numbers
        // shift.
        m_table->setRowSelectionById(rowId, true, false);
    }
    // Hides all listed pages, not just the last one, so the result doesn't depend on
    // m_currentPageId being right.
    for (int id : { kPageCruise, kPageNotifications, kPageMixer, kPageAudioSetup, kPageFeatures, kPagePlayback,
             kPageTempoChange, kPageAbout, kPageMixcloud, kPageBrowser, kPageSoundCloud }) {
        showItem(pageFor(id), false);
    }
    zo::vekit::UIItem* page = pageFor(rowId);
    if (rowId == kPageAudioSetup && m_audioRoute != nullptr) {
        sizeAudioRoutePage();
        m_audioRoute->setHidden(false);
        // Re-selecting the page keeps its scroll position.
        if (m_scroller != nullptr && m_scroller->content() != m_audioRoute) {
            m_scroller->setContent(m_audioRoute);
        }
    } else {
        showAsContent(page);
    }
    // Sent after the page is in place, and for the signed-out variant as well as the signed-in
    // one.
    if (rowId == kPageMixcloud) {
        sendMessage(zo::vekit::UIMessage(kUIMsgPrefsPageShown));
    } else if (rowId == kPageSoundCloud) {
        sendMessage(zo::vekit::UIMessage(kUIMsgSoundCloudPageShown));
    }
    // Remembered so that reloadAndReselect can return to this page after the rows change.
    m_currentPageId = rowId;
}

void UIPreferences::update()
{
    if (m_table != nullptr) {
        m_table->updateTick();
    }
    if (m_scroller != nullptr) {
        m_scroller->update();
    }
}

void UIPreferences::layoutContents()
{
    sizeAudioRoutePage();
    if (m_status != nullptr && m_table != nullptr) {
        // Keeps the status text inside the table's rectangle.
        m_status->setClipRect(zo::vekit::UIRect(m_table->getOrigin(), m_table->getSize()));
    }
}

zo::vekit::UIItem* UIPreferences::switchAccountPage(zo::vekit::UIItem* current, zo::vekit::UIItem* next)
{
    // The new variant is brought up only if the old one was in the scroller. A login reported
    // while Playback is open therefore changes what the row will show later but leaves Playback on
    // screen. The caller must store the returned page as current, since pageFor reads it from
    // there.
    const bool wasShown = current != nullptr && m_scroller != nullptr && m_scroller->content() == current;
    showItem(current, false);
    if (wasShown) {
        showAsContent(next);
    }
    return next;
}

void UIPreferences::switchMixcloudPage(bool signedIn)
{
    // The cast gives both branches a common type; two unrelated page pointers can't be mixed in
    // one conditional expression.
    zo::vekit::UIItem* next = signedIn ? static_cast<zo::vekit::UIItem*>(m_mixcloudIn) : m_mixcloudOut;
    if (!signedIn && m_mixcloudIn != nullptr) {
        // The old profile is cleared on sign-out even when the page isn't showing, so the next
        // login doesn't start with the previous account's details.
        m_mixcloudIn->clearProfile();
    }
    m_currentMixcloud = switchAccountPage(m_currentMixcloud, next);
}

void UIPreferences::switchSoundCloudPage(bool signedIn)
{
    zo::vekit::UIItem* next = signedIn ? static_cast<zo::vekit::UIItem*>(m_soundCloudIn) : m_soundCloudOut;
    m_currentSoundCloud = switchAccountPage(m_currentSoundCloud, next);
}

void UIPreferences::reloadAndReselect(bool listed, int pageId)
{
    // The table's data must already be reloaded by the caller; this part only restores the
    // selection. If the open page has just lost its row, Playback takes its place: with Mixer
    // open, a message that unlists it leads there. Otherwise the open page is selected again, as
    // its row may have moved.
    if (!listed && m_currentPageId == pageId) {
        selectPage(kPagePlayback);
    } else {
        selectPage(m_currentPageId);
    }
}

void UIPreferences::handleEngineMessage(const zo::vekit::UIMessage& message)
{
    switch (message.getType()) {
    case kUIMsgTouchDisplay:
    case kUIMsgCruiseState:
    case kUIMsgDiskSpace:
        if (m_cruise != nullptr) {
            m_cruise->handleEngineMessage(message);
        }
        break;
    case kUIMsgBeatQuantize:
    case kUIMsgDefaultLoopSize:
    case kUIMsgDefaultZoom:
    case kUIMsgTempoDetectionRange:
    case kUIMsgFreezeOnLoad:
    case kUIMsgSlicerQuantized:
    case kUIMsgHotCueCount:
    case kUIMsgTempoRangeOption:
        if (m_playback != nullptr) {
            m_playback->handleEngineMessage(message);
        }
        // The tempo range picker is on two pages, so both get this message and show the same
        // state.
        if (message.getType() == kUIMsgTempoRangeOption && m_tempoChange != nullptr) {
            m_tempoChange->handleEngineMessage(message);
        }
        break;
    case kUIMsgAnalysisProgress:
        if (m_status != nullptr) {
            // The text is set even while the label is hidden.
            m_status->setText(stringParam(message, UIKey::kText));
        }
        break;
    case kUIMsgShowNotifications:
        if (m_notifications != nullptr) {
            m_notifications->handleEngineMessage(message);
        }
        break;
    case kUIMsgLoadBlockState:
    case kUIMsgShowMissingTracksState:
        if (m_browser != nullptr) {
            m_browser->handleEngineMessage(message);
        }
        break;
    case kUIMsgExtMixerMode: {
        const bool listed = boolParam(message, UIKey::kEnable, false);
        // Compared before the flag is overwritten, so that a repeated message doesn't reload the
        // table. The page still gets the message and the selection is still restored.
        const bool changed = listed != m_audioSetupListed;
        m_audioSetupListed = listed;
        if (changed && m_table != nullptr) {
            m_table->reloadData();
        }
        if (m_audioRoute != nullptr) {
            m_audioRoute->handleEngineMessage(message);
        }
        reloadAndReselect(listed, kPageAudioSetup);
        break;
    }
    case kUIMsgVersionText:
        if (m_about != nullptr) {
            m_about->setVersionText(stringParam(message, UIKey::kText));
        }
        break;
    case kUIMsgDriftControlOnHardware:
    case kUIMsgDriftModeAvailable:
    case kUIMsgSlicerState:
        if (m_features != nullptr) {
            m_features->handleEngineMessage(message);
        }
        break;
    case kUIMsgSharpCrossfade:
        if (m_mixer != nullptr) {
            m_mixer->handleEngineMessage(message);
        }
        break;
    case kUIMsgHardwareCrossfader:
        // The flag must change before reloadData, because the row count and the row mapping read
        // it.
        m_mixerListed = boolParam(message, UIKey::kEnable, false);
        if (m_table != nullptr) {
            m_table->reloadData();
        }
        reloadAndReselect(m_mixerListed, kPageMixer);
        break;
    case kUIMsgShowFeaturesPage:
        selectPage(kPageFeatures);
        break;
    case kUIMsgShowMixcloudPage:
        selectPage(kPageMixcloud);
        break;
    case kUIMsgShowSoundCloudPage:
        selectPage(kPageSoundCloud);
        break;
    case kUIMsgMixcloudLoginState:
        switchMixcloudPage(boolParam(message, UIKey::kEnable, false));
        break;
    case kUIMsgMixcloudUserInfo:
    case kUIMsgRecordMixMetadata:
        if (m_mixcloudIn != nullptr) {
            m_mixcloudIn->handleEngineMessage(message);
        }
        break;
    case kUIMsgReachabilityChanged:
        // Only the signed-out pages are told about the connection.
        if (m_mixcloudOut != nullptr) {
            m_mixcloudOut->handleEngineMessage(message);
        }
        if (m_soundCloudOut != nullptr) {
            m_soundCloudOut->handleEngineMessage(message);
        }
        break;
    case kUIMsgSoundCloudLoginState: {
        const bool signedIn = boolParam(message, UIKey::kEnable, false);
        switchSoundCloudPage(signedIn);
        if (signedIn) {
            ::Analytics::logEvent("SoundCloud: Logged in", false);
        }
        break;
    }
    case kUIMsgSoundCloudUserInfo:
        // User details imply a login, so the signed-in page is made current first, even if no
        // login message came before. If it's current already, the switch just shows it again where
        // it was showing.
        switchSoundCloudPage(true);
        if (m_soundCloudIn != nullptr) {
            m_soundCloudIn->handleEngineMessage(message);
        }
        break;
    case kUIMsgSoundCloudStreamQuality:
        // Unrouted, the stream quality picker would never show the engine's
        // state; like every other picker it follows the engine's answer.
        if (m_soundCloudIn != nullptr) {
            m_soundCloudIn->handleEngineMessage(message);
        }
        break;
    default:
        break;
    }
}

} // namespace zo::kesk
