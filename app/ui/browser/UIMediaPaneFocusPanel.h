#pragma once

#include <memory>

#include "vekit/base/AssetResID.h"
#include "vekit/base/UIPoint.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIButton;
class UIImage;
class UIMessage;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

struct CoverArt;
class UILoadSlider;

// The track detail panel of a browser list pane: cover art, texts and play
// time of the focused item, the load slider and the buttons that act on it.
// The pane feeds it and handles its buttons' presses; the panel only shows
// state. Registered as "uipanefocuspanel".
class UIMediaPaneFocusPanel : public zo::vekit::UIItem {
public:
    // Load blocks (updateLoadAvailability).
    static constexpr int kBlockRecording = 0x1;
    static constexpr int kBlockInterAppAudio = 0x2;
    static constexpr int kBlockOffline = 0x4;

    UIMediaPaneFocusPanel();
    ~UIMediaPaneFocusPanel() override;

    void layoutContents() override;

    // `kUIMsgTrackInfo` and `kUIMsgLoadBlocked`; others are ignored.
    void handleEngineMessage(const zo::vekit::UIMessage& message);
    void setCoverArt(const CoverArt& art);
    void setRecordingMode(bool recordingLayout, bool recordingChosen);
    // True when the upload button's alpha changed.
    bool setUploadState(bool allowed, bool enabled);
    void updateLoadAvailability(int blockFlags);
    void updateAssetButtons();
    // True when nothing changed (on fast devices: when no deck is a target).
    bool setLoadTargets(bool deckA, bool deckB, bool armed);
    void flashLoadTargets();
    void resetLoadSlider();
    zo::vekit::UIPoint openInButtonCenter() const;
    void setOpenInButtonActive(bool active);
    void setFavoriteActive(bool active);
    bool isFavoriteActive() const;

    void setCoverArtPending(bool pending) { m_coverArtPending = pending; }
    bool isCoverArtPending() const { return m_coverArtPending; }
    const AssetResID& focusedAsset() const { return m_focusedAsset; }
    UILoadSlider* loadSlider() const;

private:
    struct Children;

    void handleTrackInfo(const zo::vekit::UIMessage& message);
    // The title, artist and album, each fitted to one line of the room left
    // of the load slider.
    void fitTexts();
    bool uploadButtonShown() const;
    void showUploadButton();
    void setSliderOn(bool on);
    bool isStreamed() const;

    std::unique_ptr<Children> m_children;
    bool m_coverArtPending = false;
    bool m_trackOffline = false;
    bool m_trackInvalid = false;
    bool m_recordingLayout = false;
    // The recording's whole name, fitted to one line of the room it has.
    zo::vekit::String m_recordingName;
    // The focused track's whole texts, as the engine gave them.
    zo::vekit::String m_trackName;
    zo::vekit::String m_artistName;
    zo::vekit::String m_albumName;
    bool m_uploadAllowed = false;
    bool m_trackInfoReceived = false;
    bool m_recordingChosen = false;
    bool m_uploadDatePresent = false;
    AssetResID m_focusedAsset;
};

} // namespace zo::kesk
