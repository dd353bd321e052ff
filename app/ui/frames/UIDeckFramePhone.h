#pragma once

#include <memory>

#include "app/ui/frames/UIDeckFrameBase.h"
#include "vekit/ui/Resource.h"

namespace zo::vekit {
class UIImage;
class UISlider;
class UIStretchImage;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

class UIControlBtnGroup;
class UIControlDrawer;

// The phone's deck screen. A phone is too small for two full decks, so the
// screen moves between three layouts: layout A (the position-0 deck full),
// the middle layout (both decks mini) and layout B (the position-1 deck
// full), by the slide buttons or by a swipe on the scroll button that
// follows the finger. The media browser lies parked one screen below and
// slides up over the whole screen; the control drawer lies parked beyond
// the left edge. The frame routes its touches itself (layout swipe, drawer
// drag, browser pull, tempo taps). Main thread only.
class UIDeckFramePhone : public UIDeckFrameBase {
public:
    static constexpr int kLayoutA = 2000;
    static constexpr int kLayoutMiddle = 2001;
    static constexpr int kLayoutB = 2002;
    static constexpr const char* kLayoutFileA = "DeckFramePhoneA.xml";
    static constexpr const char* kLayoutFileMiddle = "DeckFramePhoneMiddle.xml";
    static constexpr const char* kLayoutFileB = "DeckFramePhoneB.xml";
    // Deck display modes.
    static constexpr int kModeFull = 1;
    static constexpr int kModeMini = 3;
    // Drawer bounce states after closeDrawer.
    static constexpr int kDrawerIdle = 11;
    // The drawer's slide open or closed once let go, or when a button opens it.
    static constexpr float kDrawerSeconds = 0.25f;

    explicit UIDeckFramePhone(IDeckFrameSession& session);
    ~UIDeckFramePhone() override;

    // --- Item and frame overrides ---
    bool hitTest(const zo::vekit::UIPoint& p, zo::vekit::UIItem*& hit) override;
    void touchBegan(const zo::vekit::UIPoint& p, int touchId, zo::vekit::UIItem** handler) override;
    void touchMoved(const zo::vekit::UIPoint& p, int touchId) override;
    void touchEnded(const zo::vekit::UIPoint& p, int touchId) override;
    void childRemoved(int childSerial) override;
    void layoutContents() override;
    void animationFinished(int childSerial) override;
    bool handleMessage(const zo::vekit::UIMessage& message) override;
    void setup() override;
    void updateTick(int drawing) override;
    void handleEngineMessage(const zo::vekit::UIMessage& message) override;
    void updateBeforeDraw() override;

    // --- Deck frame operations ---
    void rebuildDecks() override;
    void openBrowser(int flags) override;
    void closeBrowser() override;
    void updatePaneButtons(int deckId) override;
    void setRecordEnabled(bool on) override;
    bool animationStep(int tag, float& progress) override;
    bool animationReachedEnd(int tag, float progress) override;

    // --- Phone operations ---
    void slideToLayout(const int& layoutId);
    void setDecksVisible(const bool& visible);
    // Tag 0: a timed change; any other tag: driven by the layout swipe.
    void setSideDisplayMode(int side, int mode, int tag);
    void updateSideControls();
    void updateControlBar(const zo::vekit::UIMessage& message);
    void closeDrawer();
    // Slides the control drawer open on the tab with this id, as a drag would.
    void openDrawer(int tab);
    // Opens the browser on the preferences screen.
    void openPreferences();
    void beginLayoutSwipe(const bool& upward);
    void trackLayoutSwipe();

    // --- State ---
    int currentLayoutId() const;
    int returnLayoutId() const;
    int touchReturnLayoutId() const { return m_touchReturnLayoutId; }
    bool isPhoneBrowserOpen() const { return m_phoneBrowserOpen; }
    bool isDrawerOpen() const { return m_drawerOpen; }
    int drawerHintState() const { return m_drawerHintState; }
    bool hasPendingDeckMessage() const { return m_pendingDeckMessage != nullptr; }
    float swipeProgress() const { return m_swipeProgress; }
    bool isSwipeDone() const { return m_swipeDone; }
    int swipeTag() const { return m_swipeTag; }
    bool isLayoutSwipeAllowed() const { return m_layoutSwipeAllowed; }
    bool opensDrawerAfterBrowser() const { return m_openDrawerAfterBrowser; }
    // Position of the open touch record (kind), or -1 when none.
    int touchKind(int touchId) const;

    UIControlBtnGroup* topButtons() const { return m_topButtons; }
    UIControlBtnGroup* bottomButtons() const { return m_bottomButtons; }
    zo::vekit::UISlider* crossfader() const { return m_crossfader; }
    zo::vekit::UIButton* scrollButton() const { return m_scrollButton; }
    zo::vekit::UIButton* slideButton(int layoutId) const;
    UIControlDrawer* drawer() const { return m_drawer; }
    zo::vekit::UIImage* drawerTab() const { return m_drawerTab; }
    zo::vekit::UIImage* playFlashA() const { return m_playFlashA; }
    zo::vekit::UIImage* playFlashB() const { return m_playFlashB; }
    zo::vekit::UIImage* endFlashA() const { return m_endFlashA; }
    zo::vekit::UIImage* endFlashB() const { return m_endFlashB; }
    zo::vekit::UIImage* glow(int index) const; // 0 A, 1 AB, 2 B
    zo::vekit::UIButton* resetButton() const { return m_resetButton; }

protected:
    bool isBrowserShownOpen() const override { return m_phoneBrowserOpen; }
    void afterLoadRequested(int deckUIPos) override;

private:
    void findWidgets();
    void setupCrossfader();
    zo::kesk::Resource* layoutForId(int layoutId);
    int idOfLayout(const zo::kesk::Resource* layout) const;
    void applyLayout(zo::kesk::Resource* layout);
    // Apply the layout and restart the children's animations under the
    // swipe with the tag.
    void reapplyForSwipe(zo::kesk::Resource* layout, int tag);
    void relayoutTrackDecks(bool immediate);
    void hideDecksOffLayout();
    void cancelTouchesOfSide(int side);
    void animateDrawerTo(float centreX, float seconds);
    void showDrawerTabForDrawer();
    void flash(zo::vekit::UIImage* image, float seconds);
    void stepBeatFlashes(bool audibleA, bool audibleB);
    void updateGlows();
    void deliverPendingDeckMessage();
    void finishDrawerBounceStep();
    void browserAnimationEnded();
    bool handlePhoneMessage(const zo::vekit::UIMessage& message);
    bool handleSlideButton(const zo::vekit::UIMessage& message, int id);
    void handlePaneButton(const zo::vekit::UIMessage& message);
    void handleDeckTouchState(const zo::vekit::UIMessage& message);
    bool handleTextEntry(const zo::vekit::UIMessage& message);
    void handleLeaveSearch();
    void handlePanelMessage(const zo::vekit::UIMessage& message);
    void handleUploadFlow(int id);
    void reportDrawTimes(const zo::vekit::UIMessage& message);
    UIControlBtnGroup* groupFor(const zo::vekit::UIMessage& message) const;
    // Touch routing parts.
    void forwardBegan(UIDeckFrameTouch& touch, zo::vekit::UIItem** handler);
    zo::vekit::UIItem* targetOf(const UIDeckFrameTouch& touch);
    void logPendingEffectUse(const UIDeckFrameTouch& touch);
    void endTouch(UIDeckFrameTouch& touch, const zo::vekit::UIPoint& p);
    // The progress of the swipe tag for a finger at y.
    float swipeProgressAt(int tag, float y) const;
    // The root screen's notify button sits in the screen's top-left corner,
    // where the browser and the drawer have tabs of their own: it is asked
    // to hide while either lies over that corner. Reported when that
    // changes, or always.
    bool coversTopLeftCorner() const;
    void reportTopLeftCorner(bool always);

    // Widgets of layout A (not owned; the item tree owns them).
    UIControlBtnGroup* m_topButtons = nullptr;
    UIControlBtnGroup* m_bottomButtons = nullptr;
    zo::vekit::UISlider* m_crossfader = nullptr;
    zo::vekit::UIButton* m_scrollButton = nullptr;
    UIControlDrawer* m_drawer = nullptr;
    zo::vekit::UIStretchImage* m_deckShadow = nullptr;
    zo::vekit::UIButton* m_slideToA = nullptr;
    zo::vekit::UIButton* m_slideToMiddle = nullptr;
    zo::vekit::UIButton* m_slideToB = nullptr;
    zo::vekit::UIImage* m_glowA = nullptr;
    zo::vekit::UIImage* m_glowAB = nullptr;
    zo::vekit::UIImage* m_glowB = nullptr;
    zo::vekit::UIImage* m_playFlashA = nullptr;
    zo::vekit::UIImage* m_playFlashB = nullptr;
    zo::vekit::UIImage* m_endFlashA = nullptr;
    zo::vekit::UIImage* m_endFlashB = nullptr;
    zo::vekit::UIImage* m_deckBackground = nullptr;
    zo::vekit::UIImage* m_drawerTab = nullptr;
    zo::vekit::UITextLabel* m_beatPosition = nullptr;

    zo::kesk::Resource m_layoutA;
    zo::kesk::Resource m_layoutMiddle;
    zo::kesk::Resource m_layoutB;
    zo::kesk::Resource* m_currentLayout = nullptr;
    zo::kesk::Resource* m_savedLayout = nullptr;
    zo::kesk::Resource* m_returnLayout = nullptr;
    int m_touchReturnLayoutId = 0;
    bool m_phoneBrowserOpen = false;
    bool m_drawerOpen = false;
    int m_drawerHintState = kDrawerIdle;
    bool m_openDrawerAfterBrowser = false;
    std::unique_ptr<zo::vekit::UIMessage> m_pendingDeckMessage;
    float m_swipeProgress = 0;
    bool m_swipeDone = true;
    int m_swipeTag = 0;
    int m_visitedLayouts = 0;
    bool m_layoutSwipeAllowed = false;
    int m_lastBeat = 0;
    int m_lastHalfBeat = 0;
    bool m_browserParked = true;
    bool m_topLeftCovered = false;
};

} // namespace zo::kesk
