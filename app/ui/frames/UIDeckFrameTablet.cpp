/*
 * Runs the tablet's deck screen: it builds the widgets from a layout file and keeps the header
 * pop-ups, the sliding browser and the deck views in step. The constructor creates the widgets,
 * and bindChildren looks them up by name; later code tests them for null, so the screen copes with
 * missing ones. The tempo, volume and upload pop-ups exclude one another and share one dismiss
 * button, and their flags, not their alpha, say which is open. rebuildDecks matches the views to
 * the session's decks, animationFinished completes a browser slide and runs what waited for it,
 * and updateTick drives the regular updates.
 */
#include "app/ui/frames/UIDeckFrameTablet.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/ui/browser/UIMediaBrowser.h"
#include "app/ui/deck/UIBaseDeck.h"
#include "app/ui/deck/UIBpmControl.h"
#include "app/ui/deck/UIControlBar.h"
#include "app/ui/deck/UITouchMapper.h"
#include "app/ui/deck/UITrackDeck.h"
#include "app/ui/deck/UIVolumeControl.h"
#include "app/ui/frames/IDeckFrameSession.h"
#include "app/ui/panels/FindLayoutChild.h"
#include "app/ui/panels/UIUploadProgressPanel.h"
#include "core/audio/plot/PlotStream.h"
#include "core/session/IdSetDifference.h"
#include "vekit/base/AppFeatureToggles.h"
#include "vekit/base/Command.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/FeatureToggle.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIStretchImage.h"
#include "vekit/ui/UITextLabel.h"
#include "vekit/ui/UITriStateButton.h"

namespace zo::kesk {

namespace {

using zo::vekit::String;
using zo::vekit::UIMessage;
using Layout = TabletBrowserSlide::Layout;

constexpr float kPopupFade = 0.25f; // seconds
// Used for the mode change in rebuildDecks and in setDeckDisplayMode alike, so both run at the
// same speed.
constexpr float kDeckModeDuration = 0.15f; // seconds
constexpr float kResetHoldTime = 2.0f; // seconds
constexpr float kNotifyTextArea = 32.0f; // points
// The master tick counts 4096 per beat; bits 12 and 13 are the beat in the bar.
constexpr int kBeatShift = 12;
constexpr int64_t kBeatMask = 3;

// The flag says hidden, not shown, which is why the pop-up methods pass !show.
template <typename T> void hideIfAny(T* item, bool hidden)
{
    if (item != nullptr) {
        item->setHidden(hidden);
    }
}

// Sets the alpha at once, where fadePopup animates it.
template <typename T> void setAlphaIfAny(T* item, float alpha)
{
    if (item != nullptr) {
        item->setAlpha(alpha);
    }
}

} // namespace

// The order matters: the layouts are loaded, the widgets made, then bound, and only then given
// their starting state. If making them fails, the error is logged and the frame carries on without
// them.
UIDeckFrameTablet::UIDeckFrameTablet(IDeckFrameSession& session)
    : UIDeckFrameBase(session)
{
    m_deckLayout.load(String(kLayoutFile));
    m_browserLayout.load(String(kBrowserLayoutFile));
    m_intermediateLayout.load(String(kIntermediateLayoutFile));
    m_bounceLayout.load(String(kBounceLayoutFile));
    m_fullScreenLayout.load(String(kFullScreenLayoutFile));
    try {
        // Only the deck layout creates widgets. rebuildDecks applies the browser and full-screen
        // layouts to these same children.
        m_deckLayout.instantiate(this);
        // Reached only if instantiate did not throw; bindChildren does nothing without it.
        m_layoutMade = true;
    } catch (const std::exception& error) {
        zo::logger::Logger::instance().logf("%s: %s\n", kLayoutFile, error.what());
    }
    bindChildren();

    // Toggle 3 (the hardware overlay) is the one that also shows the reset button.
    if (m_resetButton != nullptr && !zo::vekit::FeatureToggle(kFeatureHardwareEmulationOverlay)) {
        m_resetButton->setHidden(true);
    }
    hideIfAny(m_feedbackButton, true);
    hideIfAny(m_versionText, true);

    // The pop-ups are put away with alpha 0 rather than hidden, since fadePopup changes nothing
    // but the alpha.
    setAlphaIfAny(m_tempoControl, 0.0f);
    setAlphaIfAny(m_volumeControl, 0.0f);
    setAlphaIfAny(m_tempoGlowText, 0.0f);
    setAlphaIfAny(m_tempoGlowBackground, 0.0f);

    // Made in code and not by the layout file, so it exists even if the layout failed. It has no
    // place in the layouts, and layoutContents has to size it.
    m_dismissButton = new zo::vekit::UIButton();
    m_dismissButton->setId(kDismissButtonId);
    // Spread over the whole screen behind an open pop-up: a tap anywhere else closes it.
    m_dismissButton->setCovering(true);
    m_dismissButton->setHidden(true);
    addChild(m_dismissButton);

    if (m_resetButton != nullptr) {
        m_resetButton->setHoldTime(kResetHoldTime);
    }
    // Filled by bindChildren through setItems, so this must stay below that call.
    const TabletDeckHeader::Items& header = m_header.items();
    hideIfAny(header.notifyBadge, true);
    hideIfAny(header.notifyBadge2, true);
    if (header.notifyText != nullptr) {
        header.notifyText->setHidden(true);
        header.notifyText->setTouchable(false);
        header.notifyText->setTextAreaSize(kNotifyTextArea, kNotifyTextArea);
    }
    hideIfAny(m_uploadButton, true);
    hideIfAny(m_uploadTouchMap, true);
    setAlphaIfAny(m_uploadPanel, 0.0f);
    // Parked below the frame until it first opens, as after every close;
    // a rebuild reads "hidden" as "the decks are full size".
    hideIfAny(m_browser, true);
}

UIDeckFrameTablet::~UIDeckFrameTablet() = default;

// Finds the widgets by the names they have in the layout file. A name must be changed in both
// places, or the widget is no longer found. Without a layout it returns at once.
void UIDeckFrameTablet::bindChildren()
{
    if (!m_layoutMade) {
        return;
    }
    const char* file = kLayoutFile;
    // Collects the header's widgets during the lookups and is handed to m_header in one go at the
    // end.
    TabletDeckHeader::Items header;
    m_controlBar = findLayoutChild<UIControlBar>(this, "controlbar", file);
    m_tempoText = findLayoutChild<zo::vekit::UITextLabel>(this, "bpmtext", file);
    m_tempoGlowText = findLayoutChild<zo::vekit::UITextLabel>(this, "bpmglowtext", file);
    m_tempoGlowBackground = findLayoutChild<zo::vekit::UIImage>(this, "bpmglowbg", file);
    header.batteryText = findLayoutChild<zo::vekit::UITextLabel>(this, "battery", file);
    header.clockText = findLayoutChild<zo::vekit::UITextLabel>(this, "clock", file);
    header.batteryImage = findLayoutChild<zo::vekit::UIImage>(this, "batteryimage", file);
    m_feedbackButton = findLayoutChild<zo::vekit::UIButton>(this, "feedbackbtn", file);
    m_versionText = findLayoutChild<zo::vekit::UITextLabel>(this, "version", file);
    m_beatPosition = findLayoutChild<zo::vekit::UITextLabel>(this, "beatpos", file);
    m_automaticModeSign = findLayoutChild<zo::vekit::UITextLabel>(this, "automode", file);
    if (m_automaticModeSign != nullptr) {
        m_automaticModeSign->setHidden(true);
        m_automaticModeSign->setTouchable(false);
    }
    m_tempoControl = findLayoutChild<UIBpmControl>(this, "bpmcontrol", file);
    m_tempoButton = findLayoutChild<zo::vekit::UIButton>(this, "bpmbtn", file);
    m_volumeControl = findLayoutChild<UIVolumeControl>(this, "volcontrol", file);
    m_browser = findLayoutChild<UIMediaBrowser>(this, "mediabrowser", file);
    giveBrowserDataSource();
    m_frameBackground = findLayoutChild<zo::vekit::UIImage>(this, "framebkg", file);
    m_headerBackground = findLayoutChild<zo::vekit::UIImage>(this, "headerbg", file);
    m_frameNoMiddle = findLayoutChild<zo::vekit::UIStretchImage>(this, "framenomid", file);
    m_middleBar = findLayoutChild<zo::vekit::UIImage>(this, "midbar", file);
    m_browseButton = findLayoutChild<zo::vekit::UIButton>(this, "browsebtn", file);
    header.notifyBadge = findLayoutChild<zo::vekit::UIImage>(this, "notifybadge", file);
    header.notifyBadge2 = findLayoutChild<zo::vekit::UIImage>(this, "notifybadge2digit", file);
    header.notifyText = findLayoutChild<zo::vekit::UITextLabel>(this, "notifytext", file);
    m_logo = findLayoutChild<zo::vekit::UIImage>(this, "turnovalogo", file);
    header.notifyBlock = findLayoutChild<zo::vekit::UIImage>(this, "notifyblock", file);
    // The reset button goes by the name "logger" in the layout file.
    m_resetButton = findLayoutChild<zo::vekit::UIButton>(this, "logger", file);
    m_uploadPanel = findLayoutChild<UIUploadProgressPanel>(this, "uploadprogpanel", file);
    m_volumeButton = findLayoutChild<zo::vekit::UITriStateButton>(this, "volume", file);
    m_volumeTouchMap = findLayoutChild<UITouchMapper>(this, "volumeOnOffTouchMap", file);
    m_tempoTouchMap = findLayoutChild<UITouchMapper>(this, "bmpButtonMap", file);
    m_uploadButton = findLayoutChild<zo::vekit::UITriStateButton>(this, "uploadbtn", file);
    m_uploadTouchMap = findLayoutChild<UITouchMapper>(this, "uploadButtonTouchMap", file);
    header.notifyButton = findLayoutChild<zo::vekit::UITriStateButton>(this, "notifybtn", file);
    // The tempo texts are shared: the frame fades the glow text as part of the tempo pop-up, while
    // the header holds the same pointers.
    header.tempoText = m_tempoText;
    header.tempoGlowText = m_tempoGlowText;
    m_header.setItems(header);

    // The touch maps get their targets last, when both the maps and the buttons have been looked
    // up.
    if (m_volumeTouchMap != nullptr) {
        m_volumeTouchMap->setTarget(m_volumeButton);
    }
    if (m_tempoTouchMap != nullptr) {
        m_tempoTouchMap->setTarget(m_tempoButton);
    }
    if (m_uploadTouchMap != nullptr) {
        m_uploadTouchMap->setTarget(m_uploadButton);
    }
}

// The switch names each layout and has no default, so a compiler can warn when a new one is added.
// Deck leaves the switch and gets the final return.
zo::kesk::Resource& UIDeckFrameTablet::layoutOf(Layout layout)
{
    switch (layout) {
    case Layout::Intermediate:
        return m_intermediateLayout;
    case Layout::Browser:
        return m_browserLayout;
    case Layout::Bounce:
        return m_bounceLayout;
    case Layout::FullScreen:
        return m_fullScreenLayout;
    case Layout::Deck:
        break;
    }
    return m_deckLayout;
}

void UIDeckFrameTablet::layoutContents()
{
    // The base pass must come first, because it is what overwrites the alphas restored below.
    UIDeckFrameBase::layoutContents();
    // A layout pass gives every item its layout alpha again; the popups keep
    // what their flags say.
    setAlphaIfAny(m_volumeControl, m_volumePopupShown ? 1.0f : 0.0f);
    // The alpha was set just above, so it is exactly 1 or 0 here and the button ends up matching
    // m_volumePopupShown.
    if (m_volumeButton != nullptr && m_volumeControl != nullptr) {
        m_volumeButton->setActive(m_volumeControl->getAlpha() > 0.5f);
    }
    const float tempoAlpha = m_tempoPopupShown ? 1.0f : 0.0f;
    setAlphaIfAny(m_tempoControl, tempoAlpha);
    setAlphaIfAny(m_tempoGlowText, tempoAlpha);
    setAlphaIfAny(m_tempoGlowBackground, tempoAlpha);
    setAlphaIfAny(m_uploadPanel, m_uploadPanelShown ? 1.0f : 0.0f);
    if (m_dismissButton != nullptr) {
        // Resized on each pass so that it goes on covering the whole frame when the frame changes.
        m_dismissButton->setOriginAndSize(getOrigin(), getSize());
    }
    if (m_browser != nullptr) {
        // Keeps the part of the browser that lies outside the frame from being drawn while it
        // slides or is parked.
        m_browser->setClipRect(zo::vekit::UIRect(getOrigin(), getSize()));
    }
}

// --- Header popups ---

void UIDeckFrameTablet::fadePopup(zo::vekit::UIItem* item, bool show)
{
    if (item != nullptr) {
        // A faded-out item is not hidden; it stays in place at alpha 0, ready for the next fade.
        item->animateAlpha(show ? 1.0f : 0.0f, kPopupFade, kEaseInOut, false, 0.0f);
    }
}

// Each call places its item above the one before, so the order of calls is the stacking order:
// dismiss button, pop-up, then the touch maps.
void UIDeckFrameTablet::bringPopupToFront(zo::vekit::UIItem* popup, bool tempoFirst)
{
    // The header buttons stay touchable above the popup; everything else
    // lies under the dismiss button.
    for (zo::vekit::UIItem* item : { static_cast<zo::vekit::UIItem*>(m_dismissButton), popup }) {
        if (item != nullptr) {
            bringChildToFront(item);
        }
    }
    // The later map ends up higher. With tempoFirst the order is volume, tempo, upload, so the
    // tempo map lies above the volume map; without it those two swap. The upload map is on top
    // either way.
    zo::vekit::UIItem* maps[] = { tempoFirst ? m_volumeTouchMap : m_tempoTouchMap,
        tempoFirst ? m_tempoTouchMap : m_volumeTouchMap, m_uploadTouchMap };
    for (zo::vekit::UIItem* map : maps) {
        if (map != nullptr) {
            bringChildToFront(map);
        }
    }
}

// Opening first closes whichever other pop-up is open, then raises this one and fades it in.
// Closing fades it out and dismisses the tempo control.
void UIDeckFrameTablet::showTempoPopup(bool show)
{
    if (show) {
        if (m_volumePopupShown) {
            // The two methods call each other, but a call with false skips this block, so it
            // cannot go round in circles.
            showVolumePopup(false);
        }
        if (m_uploadPanelShown) {
            showUploadPanel(false);
        }
    }
    bringPopupToFront(m_tempoControl, true);
    fadePopup(m_tempoControl, show);
    fadePopup(m_tempoGlowText, show);
    fadePopup(m_tempoGlowBackground, show);
    // Has to follow the nested closes above, since they hide this same button. Done earlier, the
    // pop-up would be open with nothing behind it to catch a tap.
    hideIfAny(m_dismissButton, !show);
    m_tempoPopupShown = show;
    if (!show && m_tempoControl != nullptr) {
        m_tempoControl->dismiss();
    }
}

// Works like showTempoPopup but puts the volume touch map above the tempo one and keeps the volume
// button's active state in step.
void UIDeckFrameTablet::showVolumePopup(bool show)
{
    if (show) {
        if (m_tempoPopupShown) {
            showTempoPopup(false);
        }
        if (m_uploadPanelShown) {
            showUploadPanel(false);
        }
    }
    bringPopupToFront(m_volumeControl, false);
    fadePopup(m_volumeControl, show);
    hideIfAny(m_dismissButton, !show);
    // While this is set, updateTick asks for the master volume on each tick, and layoutContents
    // keeps the pop-up visible.
    m_volumePopupShown = show;
    if (m_volumeButton != nullptr) {
        m_volumeButton->setActive(show);
    }
}

// The third pop-up follows the same pattern: close the others, raise, fade, then set the dismiss
// button, the flag and the button state.
void UIDeckFrameTablet::showUploadPanel(bool show)
{
    if (show) {
        if (m_tempoPopupShown) {
            showTempoPopup(false);
        }
        if (m_volumePopupShown) {
            showVolumePopup(false);
        }
    }
    bringPopupToFront(m_uploadPanel, false);
    fadePopup(m_uploadPanel, show);
    hideIfAny(m_dismissButton, !show);
    m_uploadPanelShown = show;
    if (m_uploadButton != nullptr) {
        m_uploadButton->setActive(show);
    }
}

// --- End of the browser animation ---

void UIDeckFrameTablet::animationFinished(int childSerial)
{
    UIDeckFrameBase::animationFinished(childSerial);
    // Other children's animations end here too; only the browser's serial goes on to the steps
    // below.
    if (m_browser == nullptr || childSerial != m_browser->getSerial()) {
        return;
    }
    m_browser->relayoutPanes();
    m_browser->resetLoadSliders();
    Command flag(kCmdSetControlFlagB);
    // The browser's position tells whether it has just opened or closed. With the frame's origin
    // at y 0, a centre at 300 means open and one at -300 means parked below.
    if (m_browser->getCenter().y >= getOrigin().y) {
        flag.setParam(CommandKey::kEnable, true);
        handleDeckCommand(flag);
        if (m_openPrefsAfterBrowserOpen) {
            m_browser->openPreferences();
            // The request counts once. Left set, it would open the preferences again at the next
            // browser opening.
            m_openPrefsAfterBrowserOpen = false;
        }
        return;
    }
    m_browser->closePreferences();
    m_browser->closeTextEntry();
    // rebuildDecks reads this as the sign that the decks have the full size, so it is set only
    // when the slide is over.
    m_browser->setHidden(true);
    m_browser->sendTrackListState();
    for (UIBaseDeck* deck : m_decks) {
        // The deck is laid out without the browser before its side panes reopen.
        deck->relayoutAnimated(0.0f, kEaseInOut);
        if (UITrackDeck* track = deck->asTrackDeck()) {
            track->reopenSidePanes();
        }
    }
    flag.setParam(CommandKey::kEnable, false);
    handleDeckCommand(flag);
    // The upload panel waits until the browser is out of the way, and this request too is used
    // once.
    if (m_showUploadAfterBrowser) {
        showUploadPanel(true);
        m_showUploadAfterBrowser = false;
    }
}

// --- Deck views ---

void UIDeckFrameTablet::rebuildDecks()
{
    // The old ids are noted before any view is changed, because a view that is taken over gets a
    // new id below.
    std::vector<uint32_t> oldIds;
    for (UIBaseDeck* deck : m_decks) {
        oldIds.push_back(static_cast<uint32_t>(deck->getId()));
    }
    // Read before the loop adds views. On the first build it is false, and the new decks are given
    // no display mode.
    const bool hadViews = !m_decks.empty();
    std::vector<uint32_t> newIds;
    DeckFrameDeckInfo info;
    // Runs until the session has no deck at the index. Decks at positions other than 0 and 1 get
    // no view, but the count goes on past them.
    for (int index = 0; session().getDeckInfo(index, info); ++index) {
        if (info.position != 0 && info.position != 1) {
            continue;
        }
        newIds.push_back(static_cast<uint32_t>(info.deckId));
        // A view is looked up by deck id, then by screen position, and only then created. One
        // found by its own id skips the set-up below.
        UIBaseDeck* view = findDeck(info.deckId);
        if (view == nullptr) {
            // A deck that took another's screen position keeps that view.
            for (UIBaseDeck* deck : m_decks) {
                if (deck->deckPosition() == info.position) {
                    view = deck;
                    break;
                }
            }
            if (view != nullptr) {
                // If view 7 is at position 0 and the session now reports deck 9 there, the view
                // becomes 9 and stays on screen.
                view->setId(info.deckId);
            } else {
                view = new UITrackDeck();
                view->setId(info.deckId);
                addChild(view);
                m_decks.push_back(view);
            }
            view->setDelegate(this);
            view->setName(String(info.position != 0 ? "deckb" : "decka"));
            view->setDeckPosition(info.position);
            if (m_controlBar != nullptr) {
                m_controlBar->setDeckGroupId(info.deckId, info.position);
            }
        }
        if (UITrackDeck* track = view->asTrackDeck()) {
            const bool sameTrack = track->track() == info.asset;
            if (!sameTrack) {
                // Clears what belonged to the old track before the new plots are requested. The
                // same track keeps its contents.
                track->resetForEmptyDeck();
            }
            showDeckPlotsSoon(*track, info.asset, sameTrack);
            if (hadViews) {
                const bool browserShown = m_browser != nullptr && !m_browser->isHidden();
                // Mini applies only when the browser is shown and its slide is done. While it is
                // still moving, the decks stay in full mode.
                const int mode = !browserShown
                    ? TabletBrowserSlide::kModeFull
                    : (m_slide.isDone() ? TabletBrowserSlide::kModeMini : TabletBrowserSlide::kModeFull);
                track->setDisplayMode(mode, nullptr, 0, kDeckModeDuration);
            }
        }
    }

    std::vector<uint32_t> vanished;
    std::vector<uint32_t> appeared;
    diffSortedIdSets(oldIds, newIds, vanished, appeared);
    for (uint32_t id : vanished) {
        UIBaseDeck* view = findDeck(static_cast<int>(id));
        // An id may have vanished while its view lives on under a new one. In the example of 7
        // becoming 9, 7 is no longer found here and nothing is removed.
        if (view == nullptr) {
            continue;
        }
        // Taken out of the list before it is removed as a child, so m_decks does not keep a
        // pointer to a removed view.
        m_decks.erase(std::find(m_decks.begin(), m_decks.end(), view));
        removeChild(view);
    }
    // Loops over a copy, so the loop stays valid even if m_decks changes during a refresh.
    for (UIBaseDeck* deck : std::vector<UIBaseDeck*>(m_decks)) {
        refreshDeckTrack(deck->getId());
    }

    // A closed browser means the deck layout; an open one means the full-screen layout during a
    // search and the browser layout otherwise.
    Resource& layout = !m_browserOpen                           ? m_deckLayout
        : (m_browser != nullptr && m_browser->isSearchActive()) ? m_fullScreenLayout
                                                                : m_browserLayout;
    layout.applyLayout(this);
    relayoutAnimated(0.0f, kEaseInOut);
    // Must follow the new layout, because it gives the pop-ups back the alpha their flags call
    // for.
    layoutContents();
    // Newly added deck views would otherwise cover these items. The later ones end up higher, so
    // the pop-ups lie above the browser.
    for (zo::vekit::UIItem* item : std::initializer_list<zo::vekit::UIItem*> {
             m_controlBar, m_frameNoMiddle, m_middleBar, m_browser, m_volumeControl, m_tempoControl, m_uploadPanel }) {
        if (item != nullptr) {
            bringChildToFront(item);
        }
    }
}

// Reads both pane states back from the deck and sends the control bar one message for each, with
// no level in either.
void UIDeckFrameTablet::updatePaneButtons(int deckId)
{
    UIBaseDeck* deck = findDeck(deckId);
    if (deck == nullptr || m_controlBar == nullptr) {
        return;
    }
    UIMessage fx(kUIMsgFxPaneState);
    fx.set(UIKey::kDeckId, deckId);
    fx.set(UIKey::kEnable, deck->isFxPaneOpen());
    m_controlBar->handleEngineMessage(fx);
    UIMessage eq(kUIMsgEqPaneState);
    eq.set(UIKey::kDeckId, deckId);
    eq.set(UIKey::kEnable, deck->isEqPaneOpen());
    m_controlBar->handleEngineMessage(eq);
}

void UIDeckFrameTablet::setRecordEnabled(bool on)
{
    if (m_volumeControl != nullptr) {
        m_volumeControl->setRecordEnabled(on);
    }
}

// With a tag other than 0 the frame passes itself along with it; with 0 it passes null. The track
// decks share one tag, so it does not tell them apart.
void UIDeckFrameTablet::setDeckDisplayMode(int mode, int tag)
{
    for (UIBaseDeck* deck : m_decks) {
        if (UITrackDeck* track = deck->asTrackDeck()) {
            track->setDisplayMode(mode, tag != 0 ? this : nullptr, tag, kDeckModeDuration);
        }
    }
}

// --- Per frame ---

void UIDeckFrameTablet::updateTick(int)
{
    stepPacedDeckPlots();
    askForFrameWhenDecksMoved();
    // At tick 20480 the shift gives 5 whole beats and the mask leaves 1. The result runs from 0 to
    // 3 and then starts over.
    const int beat = static_cast<int>((session().getMasterTick() >> kBeatShift) & kBeatMask);
    // Several ticks fall within one beat, so the flash and the decks' beat call happen only when
    // the number changes.
    if (beat != m_lastBeat) {
        if (m_browserOpen && m_browser != nullptr) {
            m_browser->flashLoadSliders();
        }
        m_lastBeat = beat;
        for (UIBaseDeck* deck : m_decks) {
            deck->onMasterBeat(beat);
        }
    }
    if (m_browser != nullptr) {
        m_browser->update(session().isDeckAudible(0), session().isDeckAudible(1), session().isLoadBlockEnabled());
    }
    if (m_controlBar != nullptr) {
        m_controlBar->update();
    }
    for (UIBaseDeck* deck : m_decks) {
        deck->stepEqFaders();
    }
    trackBrowserSlide();
    for (UIBaseDeck* deck : m_decks) {
        deck->update();
    }
    // Asked only while the pop-up is open, so no query is sent on other ticks.
    if (m_volumePopupShown) {
        // The popup follows the engine's master volume.
        Command query(kCmdQueryInterfaceMasterVolume);
        handleDeckCommand(query);
    }
    if (m_resetButton != nullptr) {
        // The hold set up with kResetHoldTime is checked from here on each tick.
        m_resetButton->checkHold();
    }
}

// Only the deck positions are shown at this point; the beats, faders and deck updates are stepped
// in updateTick.
void UIDeckFrameTablet::updateBeforeDraw()
{
    showDeckPositions();
}

} // namespace zo::kesk
