#pragma once

#include <cstdint>
#include <functional>

#include "DeckPlotTouch.h"
#include "PlotViewAnimator.h"
#include "UIBaseDeck.h"
#include "app/ui/waveform/IUIPlotThumbnailDelegate.h"
#include "app/ui/waveform/IUIScrollingPlotDelegate.h"
#include "core/audio/plot/PlotStreamRef.h"
#include "core/library/records/CuePoint.h"
#include "core/playback/DeckPlayPosition.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/DeckTouchMode.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"
#include "vekit/ui/IUIAnimationDelegate.h"

class Command;

namespace zo::vekit {
class UIButton;
class UIImage;
class UIStretchImage;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

class UIBpmPropWindow;
class UIChopGridSelector2;
class UICrossfadeButton;
class UIFreezeButton;
class UIGridEditor;
class UIHotCueDrawer;
class UIOptionsPad;
class UIPlotThumbnail;
class UIScrollingPlot;
class UITouchMapper;
struct ClipData;
struct CoverArt;

// The view of one track deck: the scrolling waveform and its overview, the
// header with title, artist, tempo and key, the cover art, the freeze,
// set-cue and Drift buttons, the hot-cue drawer, the tempo window, the grid
// editor, the options pad, the slicer selector and the loading blocks, over
// the base's effect and EQ panes. The deck frames create one per engine deck,
// feed it the play position and the engine's messages every frame, and pass
// the commands it hands its delegate on to the session. Main thread only.
class UITrackDeck : public UIBaseDeck,
                    public IUIScrollingPlotDelegate,
                    public IUIPlotThumbnailDelegate,
                    public zo::vekit::IUIAnimationDelegate {
public:
    // Layout files; the first is instantiated, the others applied to it.
    static constexpr const char* kLayoutFull = "TrackDeck.xml";
    static constexpr const char* kLayoutHotCues = "TrackDeckHotCues.xml";
    static constexpr const char* kLayoutMini = "TrackDeckMini.xml";
    static constexpr const char* kLayoutIntermediate = "TrackDeckIntermediate.xml";

    enum GridEditorState { kGridHidden = 0, kGridEntering = 1, kGridShown = 2, kGridLeaving = 3 };

    UITrackDeck();
    ~UITrackDeck() override;

    // Whether a two- or four-deck controller is connected; the frames point
    // it at the session, tests at a stand-in. Unset: none is.
    static void setControllerQuery(std::function<bool()> query);
    static bool isDeckControllerConnected();

    // --- UIBaseDeck and UIItem ---
    bool hitTest(const zo::vekit::UIPoint& p, zo::vekit::UIItem*& hit) override;
    void layoutContents() override;
    void animationFinished(int childSerial) override;
    bool handleMessage(const zo::vekit::UIMessage& message) override;
    bool update() override;
    UITrackDeck* asTrackDeck() override { return this; }
    void handleEngineMessage(const zo::vekit::UIMessage& message) override;
    void setPlaying(bool playing) override;
    bool isPlaying() const override { return m_playing; }
    void setFxPaneOpen(const bool& open, const bool& force, const bool& setByHardware) override;
    bool isFxPaneOpen() const override;
    void setEqPaneOpen(const bool& open, const bool& force, const bool& setByHardware) override;
    bool isEqPaneOpen() const override;
    void onMasterBeat(const int& beat) override;
    void flushPlotRequests() override;

    // --- Waveform and overview touches ---
    void onPlotTouchBegan(UIScrollingPlot* plot, int64_t time, const zo::vekit::UIPoint& point, int touchId) override;
    void onPlotTouchMoved(UIScrollingPlot* plot, int64_t time, const zo::vekit::UIPoint& point, int touchId) override;
    void onPlotTouchEnded(UIScrollingPlot* plot, int64_t time, const zo::vekit::UIPoint& point, int touchId) override;
    void onPlotTouchCancelled(UIScrollingPlot* plot, int touchId) override;
    void onThumbnailTouchBegan(
        UIPlotThumbnail* thumbnail, int64_t time, const zo::vekit::UIPoint& point, int touchId) override;
    void onThumbnailTouchMoved(
        UIPlotThumbnail* thumbnail, int64_t time, const zo::vekit::UIPoint& point, int touchId) override;
    void onThumbnailTouchEnded(
        UIPlotThumbnail* thumbnail, int64_t time, const zo::vekit::UIPoint& point, int touchId) override;
    void onThumbnailTouchCancelled(UIPlotThumbnail* thumbnail, int touchId) override;
    void onThumbnailSwipeLeft(UIPlotThumbnail*) override { }

    // --- Animation delegate (display-mode changes under the frame's) ---
    bool animationStep(int tag, float& progress) override;
    bool animationReachedEnd(int tag, float progress) override;

    // --- Called by the deck frames ---
    void setPlayPosition(const DeckPlayPosition& position);
    void updateDisplay();
    void setLoopMarkers(int64_t start, int64_t end, int kind);
    void setCuesAndLoop(const zo::vekit::SimplePtrArray<CuePoint*>& hotCues, const CuePoint* floating, bool loopActive,
        int64_t loopStart, int64_t loopEnd);
    void setOpenLoopMarker(bool shown, int64_t start);
    void setOverviewPlot(PlotStream* stripe);
    void setScrollingPlot(PlotStream* hiRes);
    void hideOverviewPlot();
    void hideScrollingPlot();
    void hideFloatingCue();
    void setDisplayMode(
        const int& mode, zo::vekit::IUIAnimationDelegate* delegate, const int& tag, const float& duration);
    void relayout(bool immediate);
    void reopenSidePanes();
    void forgetSidePanes();
    bool hitsCueOrFreeze(const zo::vekit::UIPoint& p) const;
    bool isNearEndWhilePlaying() const;
    bool isGridEditTouchMode() const { return m_touchMode == kDeckModeGridEdit; }
    void onBrowserShown() { }
    void resetForEmptyDeck();
    void setHotCueDrawerOpen(bool open);
    // The tempo popup the gauge button beside the header opens: it takes
    // the header's place until the gauge is tapped again. Only with a
    // track, and not while grid editing shows the popup on its own.
    void setTempoPopupOpen(bool open);
    bool isTempoPopupOpen() const { return m_tempoPopupOpen; }

    // --- Grid editing, touch beats and zoom steps ---
    void setGridEditMode(const bool& on, const bool& keepZoom);
    void snapGridEditView(bool animate, bool floorToGrid, bool fromPlayPosition);
    void updateTouchBeats(int twoBeatAllowed);
    void stepTouchBeats(int step, int twoBeatAllowed);
    void stepZoomBeats(int direction);

    // --- Header, cover art and loading block ---
    void updateHeaderVisibility();
    void layoutHeaderTexts();
    void fitTitleText(float right);
    // Places the album after the header row's texts, fitted before rowRight.
    void layoutAlbum(float rowRight, bool rowInside);
    void setTrackInfo(const zo::vekit::UIMessage& message);
    void showBpm(const float& bpm);
    void setTrack(const ClipData& clip);
    void setCoverArt(const CoverArt& art);
    void updateLoadingBlock();
    void dismissLoadingBlock(bool dismissed);

    // --- State, for the frames, tools and tests ---
    const AssetResID& track() const { return m_track; }
    int displayMode() const { return m_displayMode; }
    int touchMode() const { return m_touchMode; }
    int gridEditorState() const { return m_gridEditorState; }
    bool isGridEdited() const { return m_gridEdited; }
    bool needsRedraw() const { return m_redraw; }
    int64_t touchBeatLength() const { return m_touchBeats; }
    float trackTempo() const { return m_trackTempo; }
    int64_t gridAnchor() const { return m_gridAnchor; }
    bool rememberedFxOpen() const { return m_rememberFxOpen; }
    bool rememberedEqOpen() const { return m_rememberEqOpen; }
    bool optionsToggleActive() const { return m_optionsToggle; }
    int stripeChecks() const { return m_stripeChecks; }
    int headerRelayouts() const { return m_headerRelayouts; }
    bool viewportFlashing() const { return m_viewportFlash; }
    const char* lastAppliedLayout() const { return m_lastLayout; }
    PlotViewAnimator& viewAnimator() { return m_animator; }
    const DeckPlayPosition& playPosition() const { return m_position; }

    UIScrollingPlot* mainPlot() const { return m_mainPlot; }
    UIPlotThumbnail* thumbnail() const { return m_thumbnail; }
    UIDynamicButtonGroup* header() const { return m_header; }
    UIFreezeButton* freezeButton() const { return m_freeze; }
    zo::vekit::UIButton* setCueButton() const { return m_setCue; }
    UICrossfadeButton* driftButton() const { return m_drift; }
    UIHotCueDrawer* hotCueDrawer() const { return m_hotCues; }
    UIBpmPropWindow* tempoWindow() const { return m_bpmProp; }
    UIGridEditor* gridEditor() const { return m_gridEditor; }
    UIOptionsPad* optionsPad() const { return m_optionsPad; }
    UIChopGridSelector2* slicerSelector() const { return m_slicerSelector; }
    zo::vekit::UIImage* albumArt() const { return m_albumArt; }
    zo::vekit::UIStretchImage* latchSlider() const { return m_latchSlider; }
    zo::vekit::UITextLabel* titleLabel() const { return m_title; }
    UICrossfadeButton* tempoWindowButton() const { return m_showBpmProp; }
    zo::vekit::UITextLabel* artistLabel() const { return m_artist; }
    zo::vekit::UITextLabel* tempoLabel() const { return m_bpm; }
    zo::vekit::UITextLabel* keyLabel() const { return m_key; }
    zo::vekit::UITextLabel* elapsedLabel() const { return m_timeElapsed; }
    zo::vekit::UITextLabel* remainingLabel() const { return m_timeRemaining; }
    zo::vekit::UIImage* heartIcon() const { return m_heart; }
    zo::vekit::UIImage* noteIcon() const { return m_note; }
    zo::vekit::UITextLabel* lowMemoryWarning() const { return m_lowMemory; }
    zo::vekit::UIImage* loadingBlock() const { return m_loadingBlock; }
    zo::vekit::UIImage* streamingBlock() const { return m_streamingBlock; }
    zo::vekit::UIImage* streamingMessage() const { return m_streamingMessage; }
    zo::vekit::UIImage* albumArtShadow() const { return m_albumArtShadow; }
    zo::vekit::UIButton* albumArtButton() const { return m_albumArtButton; }

private:
    void findChildren();
    void applyLayout(const char* file);
    void sendDeckCommand(Command& command);
    void sendUpMessage(zo::vekit::UIMessage& message);
    bool paneTouched(bool fx) const;
    void setSidePaneOpen(bool fx, const bool& open, const bool& force, const bool& setByHardware);
    void layoutDriftRoom(float fade);
    // The top edge of the hot-cue drawer's row where its slide ends; minus
    // infinity while the drawer is hidden.
    float hotCueDrawerTop() const;
    // Where the layout put an item the drift room moves, and where the
    // drift room put it last: each move starts from the layout's place, so
    // that repeated layouts (a pane sliding, the drawer) never add up.
    struct DriftRoomPlace {
        zo::vekit::UIRect laidOut;
        zo::vekit::UIRect placed;
        bool known = false;
    };
    static zo::vekit::UIRect laidOutFrame(const zo::vekit::UIItem& item, DriftRoomPlace& place);
    // Tells the session the drawer state shown by the set-cue button.
    void sendHotCueDrawerState();
    float headerFade() const;
    void updateSlicerSelectorShown();
    // The header's key-lock button shows where a controller drives key lock,
    // and wherever key lock is on, so that a locked deck says so with its
    // tempo popup closed.
    void showKeylockStack();
    void alignSlicerOverlay();
    void setViewportFromPlot();
    void updateFreezeEnabled();
    void runAlbumArtSlide();
    void setTempoButtonAlpha();
    void showHeaderForGridEdit(bool on);
    void markTempoStep();
    void beatFix();
    void zoomToHeldLoop();
    void setViewMargins();

    // Messages.
    void handleTouchModeChange(int mode);
    void handleFxButton(int type);
    void handleFxSlotState(const zo::vekit::UIMessage& message);
    void handleFreezeState(const zo::vekit::UIMessage& message);
    void handleLoopRange(const zo::vekit::UIMessage& message);
    void handleBeatgridChanged(const zo::vekit::UIMessage& message);
    void handleTempoValue(const zo::vekit::UIMessage& message);
    void handleSyncState(const zo::vekit::UIMessage& message);
    void handleSlicerState(const zo::vekit::UIMessage& message);
    void handleAnalysisProgress(const zo::vekit::UIMessage& message);
    bool handleButton(const zo::vekit::UIMessage& message);
    void sendSlicerPad(int commandType, const zo::vekit::UIMessage& message);

    // Gestures.
    void gestureStep();
    void twoFingerGestureStep();
    void twoFingerHoldStep();
    int64_t offsetOf(const DeckPlotTouch& touch) const;
    DeckPlotTouch& leftTouch();
    DeckPlotTouch& rightTouch();
    void sendTwoTimes(Command& command);
    int64_t stripePlayheadTime() const;
    float stripeZoomRatio() const;
    void sendStripeZoom(bool final);
    void fadeLatchSlider();

    // Children (null when the layout lacks one).
    UIScrollingPlot* m_mainPlot = nullptr;
    UIPlotThumbnail* m_thumbnail = nullptr;
    UIFreezeButton* m_freeze = nullptr;
    zo::vekit::UIButton* m_setCue = nullptr;
    UICrossfadeButton* m_drift = nullptr;
    zo::vekit::UIImage* m_albumArt = nullptr;
    zo::vekit::UIImage* m_albumArtOn = nullptr;
    zo::vekit::UIImage* m_albumArtOff = nullptr;
    zo::vekit::UIButton* m_albumArtButton = nullptr;
    zo::vekit::UIImage* m_albumArtShadow = nullptr;
    zo::vekit::UIImage* m_shadowOn = nullptr;
    zo::vekit::UIImage* m_shadowOff = nullptr;
    zo::vekit::UITextLabel* m_title = nullptr;
    zo::vekit::UITextLabel* m_artist = nullptr;
    zo::vekit::UITextLabel* m_album = nullptr;
    zo::vekit::UITextLabel* m_bpm = nullptr;
    zo::vekit::UITextLabel* m_key = nullptr;
    zo::vekit::UITextLabel* m_timeRemaining = nullptr;
    zo::vekit::UITextLabel* m_timeElapsed = nullptr;
    UIOptionsPad* m_optionsPad = nullptr;
    UIBpmPropWindow* m_bpmProp = nullptr;
    UICrossfadeButton* m_showBpmProp = nullptr;
    UIHotCueDrawer* m_hotCues = nullptr;
    zo::vekit::UIStretchImage* m_latchSlider = nullptr;
    zo::vekit::UIImage* m_heart = nullptr;
    zo::vekit::UIImage* m_note = nullptr;
    UIGridEditor* m_gridEditor = nullptr;
    zo::vekit::UITextLabel* m_lowMemory = nullptr;
    zo::vekit::UIStretchImage* m_stripeBackground = nullptr;
    UIChopGridSelector2* m_slicerSelector = nullptr;
    zo::vekit::UIImage* m_loadingBlock = nullptr;
    zo::vekit::UIImage* m_streamingBlock = nullptr;
    zo::vekit::UIImage* m_streamingMessage = nullptr;
    UITouchMapper* m_bpmTouchMap = nullptr;
    UITouchMapper* m_driftTouchMap = nullptr;
    UITouchMapper* m_bpmPropTouchMap = nullptr;

    // Plot streams, each holding one reference.
    PlotStreamRef m_stripeStream;
    PlotStreamRef m_hiResStream;
    int32_t m_stripeSeen = 0; // the stripe's update count last drawn
    // When the overview's data is next looked at and tiles without data are
    // next tried (currentTime seconds).
    double m_nextStripeCheck = 0.0;
    double m_nextTileRetry = 0.0;
    int64_t m_stripeLength = 0;
    int64_t m_hiResFill = 0;
    int m_stripeChecks = 0;

    DeckPlayPosition m_position;
    bool m_redraw = true;
    bool m_viewportFlash = false;

    // Gestures.
    DeckPlotTouch m_touch[2];
    DeckStripeTouch m_stripeTouch[2];
    double m_scratchDeadline = 0;
    double m_latchShowTime = 0;
    double m_quickSecondDeadline = 0;
    bool m_quickSecondTouch = false;
    double m_twoFingerDeadline = 0;
    bool m_holdFired = false;
    bool m_gestureFired = false;
    double m_stripeNavStart = 0;
    double m_hotCueHoldDeadline = 0;
    int m_heldHotCue = -1;
    double m_trashPressTime = 0;
    zo::vekit::UIPoint m_latchCentre;
    PlotViewAnimator m_animator;
    double m_scratchDelay = 0.06;

    bool m_loopActive = false;
    int64_t m_loopStart = 0;
    int64_t m_loopEnd = 0;
    int64_t m_touchBeats = 4096;

    // Track.
    AssetResID m_track;
    int64_t m_duration = 0;
    float m_trackTempo = 0;
    float m_lastDeckTempo = 0;
    float m_masterTempo = 0;
    bool m_synced = false;
    zo::vekit::String m_fullArtist;
    zo::vekit::String m_fullTitle; // the title as the session gave it
    zo::vekit::String m_fullAlbum;
    zo::vekit::String m_shownTitle; // what fitTitleText left on the label
    // The layout's title for a deck with no track: how to load one.
    zo::vekit::String m_emptyTitle;
    float m_artistCharWidth = 0;
    float m_lastHeaderX = -1e9f;
    int m_headerRelayouts = 0;

    // Modes.
    bool m_playing = false;
    int m_displayMode = 0;
    int m_touchMode = kDeckModeNone;
    int m_gridEditorState = kGridHidden;
    bool m_gridEditOn = false;
    bool m_tempoPopupOpen = false;
    bool m_gridEdited = false;
    bool m_beatFixCounted = false;
    bool m_resyncPending = false;
    int64_t m_gridAnchor = 0;
    bool m_driftAvailable = false;
    bool m_keylockOn = false;
    bool m_keylockControl = false;
    DriftRoomPlace m_stripeBackgroundPlace;
    DriftRoomPlace m_thumbnailPlace;
    DriftRoomPlace m_elapsedPlace;
    bool m_slicerShown = false;
    float m_slicerWidth = 0;
    float m_slicerRightMargin = 0;
    bool m_albumArtSlide = false;
    bool m_slicerFollowUp = false;
    bool m_slotHeld[5] = {};

    // Panes.
    bool m_rememberEqOpen = false;
    bool m_rememberFxOpen = false;
    bool m_rememberPanes = true;
    bool m_eqClosedByMode = false;
    bool m_fxClosedByMode = false;
    bool m_reopenFxRequest = false;
    bool m_reopenEqRequest = false;

    zo::vekit::IUIAnimationDelegate* m_frameDelegate = nullptr;
    float m_frameProgress = 0;

    // Loading.
    bool m_streamingBlocked = false;
    bool m_loadingDismissed = false;
    bool m_analysisPending = false;
    float m_analysisProgress = 0;

    bool m_initialZoomPending = true;
    int64_t m_defaultZoom = 40960;
    float m_waveformWidth = 0;
    bool m_optionsToggle = true;
    bool m_isPad = true;
    const char* m_lastLayout = kLayoutFull;
};

} // namespace zo::kesk
