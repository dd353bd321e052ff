#pragma once

#include <map>

#include "app/ui/frames/TabletBrowserSlide.h"
#include "app/ui/frames/TabletDeckHeader.h"
#include "app/ui/frames/UIDeckFrameBase.h"
#include "vekit/ui/Resource.h"

namespace zo::vekit {
class UIImage;
class UIStretchImage;
class UITextLabel;
class UITriStateButton;
} // namespace zo::vekit

namespace zo::kesk {

class UIBpmControl;
class UIControlBar;
class UITouchMapper;
class UITrackDeck;
class UIUploadProgressPanel;
class UIVolumeControl;

// The tablet's deck screen ("DeckFrame.xml"): a header line with tempo,
// clock, battery and notification items and three popups (tempo, volume,
// upload progress), both decks at once and the control bar. The media
// browser rises from the bottom edge through four further layouts while the
// decks shrink; TabletBrowserSlide drives that, from a button or message or
// following a finger on the browser's top edge. Main thread only.
class UIDeckFrameTablet : public UIDeckFrameBase, private TabletBrowserSlide::Stage {
public:
    static constexpr const char* kLayoutFile = "DeckFrame.xml";
    static constexpr const char* kIntermediateLayoutFile = "DeckFrameIntermediate.xml";
    static constexpr const char* kBrowserLayoutFile = "DeckFrameWithBrowser.xml";
    static constexpr const char* kBounceLayoutFile = "DeckFrameBrowserBounce.xml";
    static constexpr const char* kFullScreenLayoutFile = "DeckFrameFullScreenBrowser.xml";
    // The imageless button under an open popup that closes it.
    static constexpr int kDismissButtonId = -142147584;
    // Touch kinds of this screen besides the shared ones.
    static constexpr int kBrowserSlideTouch = 3;

    explicit UIDeckFrameTablet(IDeckFrameSession& session);
    ~UIDeckFrameTablet() override;

    // --- Item and frame ---
    bool hitTest(const zo::vekit::UIPoint& p, zo::vekit::UIItem*& hit) override;
    void touchBegan(const zo::vekit::UIPoint& p, int touchId, zo::vekit::UIItem** handler) override;
    void touchMoved(const zo::vekit::UIPoint& p, int touchId) override;
    void touchEnded(const zo::vekit::UIPoint& p, int touchId) override;
    void touchCancelled(const zo::vekit::UIPoint& p, int touchId) override;
    void layoutContents() override;
    void animationFinished(int childSerial) override;
    bool handleMessage(const zo::vekit::UIMessage& message) override;
    void childRemoved(int childSerial) override;
    void updateTick(int drawing) override;
    void handleEngineMessage(const zo::vekit::UIMessage& message) override;
    void updateBeforeDraw() override;

    // --- Deck screen ---
    void rebuildDecks() override;
    void openBrowser(int swipe) override;
    void closeBrowser() override;
    void updatePaneButtons(int deckId) override;
    void setRecordEnabled(bool on) override;
    bool animationStep(int tag, float& progress) override;
    bool animationReachedEnd(int tag, float progress) override;

    // --- Header popups: at most one is up ---
    void showTempoPopup(bool show);
    void showVolumePopup(bool show);
    void showUploadPanel(bool show);

    // One step of the browser slide per display frame; the release of a
    // finger that drove it.
    void trackBrowserSlide();
    void releaseBrowserSlide(const UIDeckFrameTouch& touch, const zo::vekit::UIPoint& p);
    // Every track deck takes the mode; tag 0 animates it without delegate.
    void setDeckDisplayMode(int mode, int tag);

    // --- State, for the tests ---
    const TabletBrowserSlide& slide() const { return m_slide; }
    const TabletDeckHeader& header() const { return m_header; }
    bool isTempoPopupShown() const { return m_tempoPopupShown; }
    bool isVolumePopupShown() const { return m_volumePopupShown; }
    bool isUploadPanelShown() const { return m_uploadPanelShown; }
    bool showsUploadAfterBrowser() const { return m_showUploadAfterBrowser; }
    zo::vekit::UIButton* dismissButton() const { return m_dismissButton; }
    UIControlBar* controlBar() const { return m_controlBar; }
    UIBpmControl* tempoControl() const { return m_tempoControl; }
    UIVolumeControl* volumeControl() const { return m_volumeControl; }
    UIUploadProgressPanel* uploadPanel() const { return m_uploadPanel; }
    zo::vekit::UITriStateButton* uploadButton() const { return m_uploadButton; }
    zo::vekit::UITriStateButton* volumeButton() const { return m_volumeButton; }
    zo::vekit::UIButton* browseButton() const { return m_browseButton; }
    UITouchMapper* uploadTouchMap() const { return m_uploadTouchMap; }
    // The browser's top edge above the frame's bottom (points).
    float browserEdge() const;

protected:
    bool handlesHotCueCountPreference() const override { return false; }

private:
    // The toolkit's ease-in-and-out curve.
    static constexpr int kEaseInOut = 3;

    // TabletBrowserSlide::Stage
    void applyLayout(TabletBrowserSlide::Layout layout, int tag) override;
    void setDeckMode(int mode, int tag) override { setDeckDisplayMode(mode, tag); }
    void relayoutDecksNow() override;
    void setControlBarMini(bool mini) override;
    void setBrowserOpen(bool open) override { m_browserOpen = open; }

    void bindChildren();
    zo::kesk::Resource& layoutOf(TabletBrowserSlide::Layout layout);
    TabletBrowserSlide::Frame slideFrame() const;
    // The driving finger of the slide: the first touch of kind 3, or null.
    const UIDeckFrameTouch* slideTouch() const;
    zo::vekit::UIItem* childWithSerial(int serial) const;
    void fadePopup(zo::vekit::UIItem* item, bool show);
    void bringPopupToFront(zo::vekit::UIItem* popup, bool tempoFirst);
    void setTouchMapsHidden(bool hidden);
    void sendUp(uint32_t type, bool enable);

    // Message rows of this screen (UIDeckFrameTabletMessages.cpp).
    std::optional<bool> handleTabletMessage(const zo::vekit::UIMessage& message);
    bool handleButtonReleased(int id);
    void handlePaneButton(const zo::vekit::UIMessage& message);
    bool handleTextEntry(const zo::vekit::UIMessage& message);
    void leaveSearch();
    void cancelUpload();
    bool handleTabletEngineMessage(const zo::vekit::UIMessage& message);
    void showUploadStatus(const zo::vekit::UIMessage& message);
    void showRecordingState(const zo::vekit::UIMessage& message);
    void enterSearch();
    void returnFromSearch(const zo::vekit::UIMessage& message);
    void reportDrawTimes(const zo::vekit::UIMessage& message);

    Resource m_deckLayout;
    Resource m_browserLayout;
    Resource m_intermediateLayout;
    Resource m_bounceLayout;
    Resource m_fullScreenLayout;
    bool m_layoutMade = false;

    UIControlBar* m_controlBar = nullptr;
    zo::vekit::UITextLabel* m_tempoText = nullptr;
    zo::vekit::UITextLabel* m_tempoGlowText = nullptr;
    zo::vekit::UIImage* m_tempoGlowBackground = nullptr;
    zo::vekit::UIButton* m_feedbackButton = nullptr;
    zo::vekit::UITextLabel* m_versionText = nullptr;
    zo::vekit::UITextLabel* m_beatPosition = nullptr;
    UIBpmControl* m_tempoControl = nullptr;
    zo::vekit::UIButton* m_tempoButton = nullptr;
    UIVolumeControl* m_volumeControl = nullptr;
    zo::vekit::UIImage* m_frameBackground = nullptr;
    zo::vekit::UIImage* m_headerBackground = nullptr;
    zo::vekit::UIStretchImage* m_frameNoMiddle = nullptr;
    zo::vekit::UIImage* m_middleBar = nullptr;
    zo::vekit::UIButton* m_browseButton = nullptr;
    zo::vekit::UIImage* m_logo = nullptr;
    UIUploadProgressPanel* m_uploadPanel = nullptr;
    zo::vekit::UITriStateButton* m_volumeButton = nullptr;
    UITouchMapper* m_volumeTouchMap = nullptr;
    UITouchMapper* m_tempoTouchMap = nullptr;
    zo::vekit::UITriStateButton* m_uploadButton = nullptr;
    UITouchMapper* m_uploadTouchMap = nullptr;
    TabletDeckHeader m_header;

    zo::vekit::UIButton* m_dismissButton = nullptr; // a child, created here
    bool m_tempoPopupShown = false;
    bool m_volumePopupShown = false;
    bool m_uploadPanelShown = false;
    bool m_showUploadAfterBrowser = false;
    int m_lastBeat = 0;
    TabletBrowserSlide m_slide;
    // Decks whose FX or EQ pane a held button opened, by deck id; the
    // release closes those panes again.
    struct PaneHold {
        bool fx = false;
        bool eq = false;
    };
    std::map<int, PaneHold> m_paneHolds;
};

} // namespace zo::kesk
