#pragma once

#include <optional>
#include <vector>

#include "UIDeckFrameTouch.h"
#include "app/ui/deck/IUIBaseDeckDelegate.h"
#include "app/ui/frames/PacedDeckPlots.h"
#include "app/ui/frames/ShownDeckPosition.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/UIMessage.h"
#include "vekit/ui/IUIAnimationDelegate.h"
#include "vekit/ui/UIBaseFrame.h"

class Command;

namespace zo::vekit {
class UIButton;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

class IDeckFrameSession;
class UIBaseDeck;
class UITrackDeck;
class UIMediaBrowser;

// The common part of the phone and tablet deck screens: the deck views, the
// media browser, the open touches and the flags both screens share; the
// message and engine-message handling that is the same on both; and the
// cover-art tap, the deck-track refresh, cover-art delivery and the
// browser's availability flags. Main thread only.
class UIDeckFrameBase : public zo::vekit::UIBaseFrame,
                        public IUIBaseDeckDelegate,
                        public zo::vekit::IUIAnimationDelegate {
public:
    // Browser availability flags handed to the browser.
    static constexpr int kAvailabilityRecording = 1;
    static constexpr int kAvailabilityStreamingBlocked = 2;

    explicit UIDeckFrameBase(IDeckFrameSession& session);
    ~UIDeckFrameBase() override;

    // --- Screen-specific operations ---
    virtual void rebuildDecks() = 0;
    virtual void openBrowser(int flags) = 0;
    virtual void closeBrowser() = 0;
    virtual void updatePaneButtons(int deckId) = 0;
    virtual void setRecordEnabled(bool on) = 0;

    // Executes a deck view's (or the frame's own) command at once.
    void handleDeckCommand(Command& command) override;
    bool animationStep(int tag, float& progress) override;
    bool animationReachedEnd(int tag, float progress) override;

    // --- Shared operations ---
    UIBaseDeck* findDeck(int deckId) const;
    void onCoverArtTapped(const int& deckId);
    void refreshDeckTrack(int deckId);
    void coverArtLoaded(const AssetResID& asset);
    // `kUIMsgStreamingBlocked`, `kUIMsgTrackInfo` and `kUIMsgRecordingState`; others do nothing.
    void handleBrowserAvailability(const zo::vekit::UIMessage& message);
    int browserAvailability() const;

    // The UI-message rows that both screens handle alike. Empty when the
    // message is not one of them; else whether it is consumed.
    std::optional<bool> handleSharedMessage(const zo::vekit::UIMessage& message);
    // The engine-message rows that both screens handle alike; false when
    // the message is not one of them.
    bool handleSharedEngineMessage(const zo::vekit::UIMessage& message);

    // --- State (read by tests and the screens' parts) ---
    const std::vector<UIBaseDeck*>& deckViews() const { return m_decks; }
    UIMediaBrowser* browser() const { return m_browser; }
    bool isBrowserFlagOpen() const { return m_browserOpen; }
    bool isEffectUsed() const { return m_effectUsed; }
    bool isFilterUsed() const { return m_filterUsed; }
    float crossfaderValue() const { return m_crossfaderValue; }
    bool isFromRecommendation() const { return m_fromRecommendation; }
    bool isTempoWheelHeld() const { return m_tempoWheelHeld; }
    bool isPluggedIn() const { return m_pluggedIn; }
    bool opensPrefsAfterBrowserOpen() const { return m_openPrefsAfterBrowserOpen; }
    std::size_t openTouchRecords() const { return m_touches.size(); }

protected:
    IDeckFrameSession& session() const { return m_session; }
    // Before drawing: every track deck shows the session's play position and
    // active range, then redraws its display.
    void showDeckPositions();
    // At each tick: a frame is asked for when a track deck's play position
    // or active range is not what the last drawn frame showed, as positions
    // are read only before a draw.
    void askForFrameWhenDecksMoved();
    // At a rebuild: the deck's overview and scrolling plots from the
    // session's streams of the asset (hidden when it has none), given in
    // later frames one plot a frame (PacedDeckPlots). The floating cue shown
    // goes at once; a view that showed another track hides its plots at once.
    void showDeckPlotsSoon(UITrackDeck& track, const AssetResID& asset, bool sameTrack);
    // At each tick: the next queued plot, if any.
    void stepPacedDeckPlots();
    // The engine message to every deck view, in list order.
    void toEveryDeck(const zo::vekit::UIMessage& message);
    // The engine message to the deck named by "deckid" (default 0), if any.
    void toNamedDeck(const zo::vekit::UIMessage& message);
    void toBrowser(const zo::vekit::UIMessage& message);
    // The record of a touch id, or null.
    UIDeckFrameTouch* findTouch(int touchId) const;
    void removeTouch(int touchId);
    // The browser open flag of the screen (the phone keeps its own).
    virtual bool isBrowserShownOpen() const { return m_browserOpen; }
    // The hot-cue count preference (`kUIMsgPrefsPicked` id 11100) is the phone's only.
    virtual bool handlesHotCueCountPreference() const { return true; }
    // After a track load was asked for (`kUIMsgLoadSelectedTrack`) from the browser.
    virtual void afterLoadRequested(int deckUIPos) { (void)deckUIPos; }
    // The first part of the draw-time report (`kUIMsgDebugDrawTimes`): the frame's own
    // line, then the browser's and the decks' reports; the screen adds its
    // own lines and the closing empty line.
    void beginDrawTimeReport(const zo::vekit::UIMessage& message);
    // Search starts (`kUIMsgShowTextEntry`, text type 154, enabled): `kUIMsgEnterSearch` after
    // 15 frames, then the text field message after 30 frames moved to where
    // the browser's search field will be.
    void postSearchStart(const zo::vekit::UIMessage& message);
    // `kUIMsgEnterSearch`: the browser enters search mode (refreshing the library
    // first when it was not searching yet).
    void enterBrowserSearch();
    // The browser shows the session's library; both constructors call this
    // once the browser exists.
    void giveBrowserDataSource();
    // Usage event with the current date and time as "DateTimeStamp".
    static void logLoadSelectedTrack();

    std::vector<UIBaseDeck*> m_decks; // children of the frame, not owned
    UIMediaBrowser* m_browser = nullptr; // a child of the frame
    bool m_browserOpen = false; // the tablet's flag; the phone keeps its own
    zo::vekit::SimplePtrArray<UIDeckFrameTouch*> m_touches;
    bool m_filterUsed = false;
    bool m_effectUsed = false;
    float m_crossfaderValue = 0;
    zo::vekit::UIButton* m_resetButton = nullptr;
    bool m_fromRecommendation = false;
    bool m_tempoWheelHeld = false;
    bool m_pluggedIn = false;
    bool m_openPrefsAfterBrowserOpen = false;
    bool m_streamingBlocked = false;
    bool m_recordingOn = false;
    // "AUTO" beside the decks while the automatic mode is on (layout item
    // "automode"; a layout without it shows nothing).
    zo::vekit::UITextLabel* m_automaticModeSign = nullptr;

private:
    // By the deck's place in m_decks, as the last drawn frame showed them.
    std::vector<ShownDeckPosition> m_shownPositions;
    PacedDeckPlots m_pacedPlots;

    bool handleEffectSlotTouch(const zo::vekit::UIMessage& message);
    bool handlePreferencePicked(const zo::vekit::UIMessage& message);
    void handleLoadSelectedTrack(const zo::vekit::UIMessage& message);
    // `kUIMsgCreateList`: a folder, or a playlist of the browser's selection.
    void createListFromBrowser(const zo::vekit::UIMessage& message);
    // `kUIMsgPopupCreatePlaylist` and `kUIMsgPopupItemChosen`: the picker's chosen list gets the browser's
    // selection added (`kUIMsgPopupCreatePlaylist`) or moved (`kUIMsgPopupItemChosen`).
    void putSelectionIntoChosenList(const zo::vekit::UIMessage& message);

    IDeckFrameSession& m_session;
};

} // namespace zo::kesk
