/*
 * Shows the details of one focused track and the controls that act on it. The constructor builds
 * the child items from an XML layout and keeps pointers to them; the layout may leave out some of
 * them. Track info messages fill in the texts, the flags and the focused asset, and the other
 * updates combine those members with the recording, upload and load-block state handed in by the
 * owner. Several updates write the visibility of the same item, so the order of calls inside a
 * method often decides what ends up on screen.
 */
#include "UIMediaPaneFocusPanel.h"

#include <algorithm>
#include <utility>

#include "BrowserViewHelpers.h"
#include "BrowserViewTypes.h"
#include "IStreamingAccount.h"
#include "TrackDurationText.h"
#include "app/ui/deck/UILoadSlider.h"
#include "core/library/records/CoverArt.h"
#include "core/net/NetworkStatus.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/Logger.h"
#include "vekit/base/MusicalHelpers.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/OneLineText.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIButton;
using zo::vekit::UIImage;
using zo::vekit::UIItem;
using zo::vekit::UITextLabel;

// The lambda runs while the program's static objects are initialized, and the static registrar
// inside it then lives until exit. The bool exists only to give the lambda a reason to run.
const bool kUIMediaPaneFocusPanelRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIMediaPaneFocusPanel> registrar("uipanefocuspanel");
    return true;
}();

// Non-owning pointers into the item tree, set once in the constructor. Any of them may be null, so
// each use needs a check or a helper that accepts null. Defining the struct here keeps the widget
// types out of the header.
struct UIMediaPaneFocusPanel::Children {
    UIImage* coverArt = nullptr;
    UIImage* coverRecording = nullptr;
    UITextLabel* track = nullptr;
    UITextLabel* recTrack = nullptr;
    UITextLabel* artist = nullptr;
    UITextLabel* album = nullptr;
    UITextLabel* bpm = nullptr;
    UITextLabel* key = nullptr;
    UITextLabel* time = nullptr;
    UIImage* bpmIcon = nullptr;
    UIImage* keyIcon = nullptr;
    UITextLabel* suggestions = nullptr;
    UITextLabel* features = nullptr;
    UITextLabel* missingTrack = nullptr;
    UIImage* line = nullptr;
    UIButton* addToPlaylist = nullptr;
    UIButton* favorite = nullptr;
    UIButton* upload = nullptr;
    UITextLabel* uploadedText = nullptr;
    UIButton* openIn = nullptr;
    UILoadSlider* loadSlider = nullptr;
    UITextLabel* recordingText = nullptr;
    UITextLabel* interAppAudioText = nullptr;
    UITextLabel* offlineText = nullptr;
};

namespace {

constexpr const char* kFocusPanelLayout = "MediaPaneFocusPanel.xml";
constexpr const char* kMissingTrackImage = "browser/tablecells/missing_track_big.png";
constexpr const char* kCoverPlaceholder = "trackdeck/cover-art-large.png";
// Must stay below the 0.5 that flashLoadTargets tests, because that method reads a dimmed slider
// as one that is switched off.
constexpr float kDimmedAlpha = 0.3f;
constexpr float kClipGap = 6.0f; // points between the texts and the load slider
// Stands for "no key" when a message carries none; a key of 1000 clears the key text and hides its
// icon.
constexpr int kFocusNoKey = 1000;

void setLabelText(UITextLabel* label, const String& text)
{
    if (label != nullptr) {
        label->setText(text);
    }
}

void setImageNamed(UIImage* image, const char* name)
{
    if (image != nullptr) {
        image->setImage(name, true);
    }
}

// Having no account object counts as signed out. A true result therefore also tells the caller
// that streamingAccount() is not null.
bool isStreamingSignedIn()
{
    IStreamingAccount* account = streamingAccount();
    return account != nullptr && account->isLoggedIn();
}

String textOf(const zo::vekit::UIMessage& message, zo::vekit::UIParamKey<String> key)
{
    return stringParam(message, key);
}

} // namespace

UIMediaPaneFocusPanel::UIMediaPaneFocusPanel()
    : m_children(std::make_unique<Children>())
{
    {
        // The layout has to be instantiated before the lookups below, which search this item for
        // the children it created. The extra braces destroy the Resource as soon as that is done.
        Resource layout(kFocusPanelLayout);
        layout.instantiate(this);
    }
    Children& c = *m_children;
    c.coverArt = browser_view::bindChild<UIImage>(this, "coverart");
    c.coverRecording = browser_view::bindChild<UIImage>(this, "coverrecording");
    c.track = browser_view::bindChild<UITextLabel>(this, "track");
    c.recTrack = browser_view::bindChild<UITextLabel>(this, "rectrack");
    c.artist = browser_view::bindChild<UITextLabel>(this, "artist");
    c.album = browser_view::bindChild<UITextLabel>(this, "album");
    c.bpm = browser_view::bindChild<UITextLabel>(this, "bpm");
    c.key = browser_view::bindChild<UITextLabel>(this, "key");
    c.time = browser_view::bindChild<UITextLabel>(this, "time");
    c.bpmIcon = browser_view::bindChild<UIImage>(this, "bpmicon");
    c.keyIcon = browser_view::bindChild<UIImage>(this, "keyicon");
    c.suggestions = browser_view::bindChild<UITextLabel>(this, "suggestions");
    c.features = browser_view::bindChild<UITextLabel>(this, "features");
    c.missingTrack = browser_view::bindChild<UITextLabel>(this, "missingtrack");
    c.line = browser_view::bindChild<UIImage>(this, "line");
    c.addToPlaylist = browser_view::bindChild<UIButton>(this, "addtoplist");
    c.favorite = browser_view::bindChild<UIButton>(this, "soundcloudfavorite");
    c.upload = browser_view::bindChild<UIButton>(this, "ulmixcloud");
    c.uploadedText = browser_view::bindChild<UITextLabel>(this, "uploadedtext");
    c.openIn = browser_view::bindChild<UIButton>(this, "openin");
    c.loadSlider = browser_view::bindChild<UILoadSlider>(this, "loadslider");
    c.recordingText = browser_view::bindChild<UITextLabel>(this, "loadslider_disabletext_recording");
    c.interAppAudioText = browser_view::bindChild<UITextLabel>(this, "loadslider_disabletext_audiobus");
    c.offlineText = browser_view::bindChild<UITextLabel>(this, "loadslider_disabletext_offline");
    // Every child is optional here: a layout without one lacks that part.
    if (c.track == nullptr || c.loadSlider == nullptr || c.addToPlaylist == nullptr) {
        zo::logger::Logger::instance().logf("%s lacks the track title, load slider or add button\n", kFocusPanelLayout);
    }
    // These items start hidden because they depend on state that has not arrived yet: track info,
    // the recording mode, the upload state or the load blocks. The casts give the braced list a
    // single element type, which it needs when images, labels and buttons are mixed.
    for (UIItem* item : { static_cast<UIItem*>(c.bpmIcon), static_cast<UIItem*>(c.keyIcon),
             static_cast<UIItem*>(c.coverRecording), static_cast<UIItem*>(c.missingTrack),
             static_cast<UIItem*>(c.features), static_cast<UIItem*>(c.recordingText),
             static_cast<UIItem*>(c.interAppAudioText), static_cast<UIItem*>(c.offlineText),
             static_cast<UIItem*>(c.upload), static_cast<UIItem*>(c.uploadedText), static_cast<UIItem*>(c.openIn),
             static_cast<UIItem*>(c.suggestions), static_cast<UIItem*>(c.addToPlaylist) }) {
        browser_view::hideItem(item);
    }
    for (UIItem* label : { c.track, c.recTrack, c.artist, c.album, c.bpm, c.key, c.suggestions, c.time }) {
        if (label != nullptr) {
            label->setTouchable(false);
        }
    }
    // Favouriting needs a streamed track, a signed-in account and a network connection, so the
    // button starts inactive and hidden until an update finds all three.
    if (c.favorite != nullptr) {
        c.favorite->setActive(false);
        c.favorite->setHidden(true);
    }
}

UIMediaPaneFocusPanel::~UIMediaPaneFocusPanel() = default;

UILoadSlider* UIMediaPaneFocusPanel::loadSlider() const
{
    return m_children->loadSlider;
}

// Decides whether load blocks and the network matter: updateLoadAvailability applies them only to
// these two resource types.
bool UIMediaPaneFocusPanel::isStreamed() const
{
    return m_focusedAsset.restype == kResTypeSoundCloudTrack || m_focusedAsset.restype == kResTypeRecommendedSoundCloud;
}

void UIMediaPaneFocusPanel::handleEngineMessage(const zo::vekit::UIMessage& message)
{
    if (message.getType() == kUIMsgLoadBlocked) {
        int deck = 0;
        bool enable = false;
        readParam(message, UIKey::kDeckScreenPosition, deck);
        readParam(message, UIKey::kEnable, enable);
        // Only a message that sets the block is acted on; one with the enable flag false changes
        // nothing here.
        if (enable && m_children->loadSlider != nullptr) {
            m_children->loadSlider->showDeckLoadLocked(deck);
        }
    } else if (message.getType() == kUIMsgTrackInfo) {
        handleTrackInfo(message);
    }
}

// Stores the message's values in members first, then updates the items from them. The asset must
// be read before any test of its type, and the two button updates come last because they depend on
// everything stored above.
void UIMediaPaneFocusPanel::handleTrackInfo(const zo::vekit::UIMessage& message)
{
    Children& c = *m_children;
    // Never cleared again. It keeps the upload button hidden until the panel has had its first
    // track to show.
    m_trackInfoReceived = true;
    const String name = textOf(message, UIKey::kTrackName);
    const String artist = textOf(message, UIKey::kArtist);
    const String album = textOf(message, UIKey::kAlbum);
    String uploadDate;
    // Only the presence of a date matters: it decides whether the uploaded text appears. The date
    // itself is not displayed.
    m_uploadDatePresent = readParam(message, UIKey::kUploadDate, uploadDate);
    int seconds = 0;
    readParam(message, UIKey::kSeconds, seconds);
    bool offline = false;
    readParam(message, UIKey::kTrackIsOffline, offline);
    m_trackOffline = offline;
    readParam(message, UIKey::kTrackIsInvalid, m_trackInvalid);
    float bpm = 0.0f;
    const bool hasBpm = readParam(message, UIKey::kBpm, bpm);
    int key = kFocusNoKey;
    const bool hasKey = readParam(message, UIKey::kKey, key);

    browser_view::hideItem(c.suggestions, m_trackOffline || m_recordingLayout);
    // The full strings are kept because fitTexts reads these members, and layoutContents calls it
    // again when the geometry changes. Refitting a text that was already shortened could never
    // bring back the lost part.
    m_trackName = name;
    m_artistName = artist;
    m_albumName = album;
    fitTexts();
    m_recordingName = name;
    if (c.recTrack != nullptr) {
        setLabelText(
            c.recTrack, zo::vekit::fitOnOneLineKeepingEnds(*c.recTrack, name, c.recTrack->getTextAreaSize().width));
    }
    // A tempo of 0 or less clears the label. Otherwise one decimal is shown, so 124.04 becomes
    // "124.0".
    if (hasBpm) {
        setLabelText(c.bpm, bpm > 0.0f ? String::format("%.1f", static_cast<double>(bpm)) : String());
    }
    if (hasKey) {
        setLabelText(c.key, key != kFocusNoKey ? keyIndexToText(key) : String());
    }
    if (seconds != 0) {
        setLabelText(c.time, trackDurationText(seconds));
    }
    browser_view::hideItem(c.bpmIcon, bpm == 0.0f || m_recordingLayout);
    browser_view::hideItem(c.keyIcon, key == kFocusNoKey || m_recordingLayout);
    // From here on m_focusedAsset describes the new track; the type checks below and in isStreamed
    // and updateAssetButtons rely on it.
    m_focusedAsset.readFromMessage(message);

    if (c.favorite != nullptr) {
        if (m_focusedAsset.restype == kResTypeSoundCloudTrack) {
            // The sign-in check comes before the use of streamingAccount() below, which can be
            // null when nobody is signed in.
            const bool reachable = isStreamingSignedIn() && NetworkStatus::isReachable();
            c.favorite->setHidden(!reachable);
            if (reachable) {
                c.favorite->setActive(streamingAccount()->isFavorite(m_focusedAsset));
            }
        } else {
            c.favorite->setHidden(true);
        }
    }
    browser_view::hideItem(c.missingTrack, !(m_trackOffline || m_trackInvalid));
    browser_view::hideItem(c.time, m_trackOffline);

    // A recording shows its own picture in place of the cover. Hiding the cover also makes
    // setCoverArt leave it alone, unless the track is offline.
    if (m_focusedAsset.restype == kResTypeRecording && c.coverRecording != nullptr) {
        browser_view::hideItem(c.coverRecording, false);
        browser_view::hideItem(c.coverArt);
    } else if (m_trackOffline || m_trackInvalid) {
        setImageNamed(c.coverArt, kMissingTrackImage);
        // Within this class only updateLoadAvailability makes the slider touchable again; the
        // pending branch below restores nothing but its alpha.
        setSliderOn(false);
    } else if (m_coverArtPending) {
        setImageNamed(c.coverArt, kCoverPlaceholder);
        if (c.loadSlider != nullptr) {
            c.loadSlider->setAlpha(1.0f);
        }
    }
    // Has to follow the updates of m_trackInfoReceived and m_uploadDatePresent, which decide what
    // it shows.
    showUploadButton();
    updateAssetButtons();
}

// Alpha and touch change together, so a dimmed slider cannot be dragged and a touchable one is
// fully opaque.
void UIMediaPaneFocusPanel::setSliderOn(bool on)
{
    if (UILoadSlider* slider = m_children->loadSlider) {
        slider->setAlpha(on ? 1.0f : kDimmedAlpha);
        slider->setTouchable(on);
    }
}

// Ends the wait for a picture, even when the layout has no cover item. An offline track gets the
// missing-track image whatever the art holds, while art with no size gets the placeholder. A
// hidden cover is left as it is in every case but the offline one.
void UIMediaPaneFocusPanel::setCoverArt(const CoverArt& art)
{
    UIImage* cover = m_children->coverArt;
    m_coverArtPending = false;
    if (cover == nullptr) {
        return;
    }
    if (m_trackOffline) {
        cover->setImage(kMissingTrackImage, true);
    } else if (art.side <= 0) {
        if (!cover->isHidden()) {
            cover->setImage(kCoverPlaceholder, true);
        }
    } else if (!cover->isHidden()) {
        // The picture sits at the top left of its power-of-two square.
        const int64_t square = art.bufferSide();
        // The image is handed over as a bare pointer with its dimensions, at four bytes per pixel,
        // so a short buffer would be read past its end. A 256-pixel square needs 262,144 bytes.
        // The product is formed in 64 bits because a side of 32,768 already gives 4,294,967,296,
        // too large for 32.
        if (static_cast<int64_t>(art.byteSize()) >= square * square * 4) {
            cover->setImageData(art.pixels.data(), static_cast<int>(square), static_cast<int>(square));
        } else {
            zo::logger::Logger::instance().logf("Cover art of %d/%d holds %u bytes, short of its %d-pixel square\n",
                art.resID.resid, art.resID.restype, art.byteSize(), static_cast<int>(square));
            cover->setImage(kCoverPlaceholder, true);
        }
    }
}

// Brings together state from three sources: setRecordingMode, setUploadState and the track info.
// Each of them calls showUploadButton after its change, so the order in which they arrive does not
// matter.
bool UIMediaPaneFocusPanel::uploadButtonShown() const
{
    return m_recordingLayout && m_uploadAllowed && m_trackInfoReceived && !m_recordingChosen;
}

void UIMediaPaneFocusPanel::showUploadButton()
{
    const bool shown = uploadButtonShown();
    browser_view::hideItem(m_children->upload, !shown);
    // The uploaded text goes with the button: a known upload date alone does not show it.
    browser_view::hideItem(m_children->uploadedText, !(shown && m_uploadDatePresent));
}

// The mode is stored as well as applied, because later track info and layout passes consult it
// before they show the suggestions or the icons.
void UIMediaPaneFocusPanel::setRecordingMode(bool recordingLayout, bool recordingChosen)
{
    Children& c = *m_children;
    m_recordingLayout = recordingLayout;
    m_recordingChosen = recordingChosen;
    browser_view::hideItem(c.suggestions, recordingLayout || m_trackOffline);
    browser_view::hideItem(c.features, !recordingLayout);
    browser_view::hideItem(c.bpm, recordingLayout);
    browser_view::hideItem(c.key, recordingLayout);
    // The icons are only hidden here. Whether they may return depends on the track's tempo and key
    // values, which are not stored, so leaving the recording layout leaves them to the next track
    // info.
    for (UIImage* icon : { c.bpmIcon, c.keyIcon }) {
        if (icon != nullptr && recordingLayout) {
            icon->setHidden(true);
        }
    }
    showUploadButton();
    // Exactly one of the two title labels is visible: recTrack in the recording layout while no
    // recording is chosen, track in all other cases.
    const bool trackHidden = recordingLayout && !recordingChosen;
    browser_view::hideItem(c.track, trackHidden);
    browser_view::hideItem(c.recTrack, !trackHidden);
}

// The two arguments act separately: allowed helps decide whether the button is visible, enabled
// whether it is opaque and touchable. Without an upload button nothing is stored and the result is
// false.
bool UIMediaPaneFocusPanel::setUploadState(bool allowed, bool enabled)
{
    UIButton* upload = m_children->upload;
    if (upload == nullptr) {
        return false;
    }
    m_uploadAllowed = allowed;
    const float alpha = enabled ? 1.0f : kDimmedAlpha;
    // Compared before the new alpha is written, otherwise the result would always be false.
    const bool changed = upload->getAlpha() != alpha;
    upload->setAlpha(alpha);
    upload->setTouchable(enabled);
    showUploadButton();
    return changed;
}

// An offline or invalid track can never be loaded. A streamed one also needs an empty set of block
// flags and a reachable network. Local tracks and recordings ignore the flags, so kBlockRecording
// does not stop a local track from loading.
void UIMediaPaneFocusPanel::updateLoadAvailability(int blockFlags)
{
    Children& c = *m_children;
    bool on = true;
    bool favoriteHidden = true;
    if (m_trackOffline || m_trackInvalid) {
        on = false;
    } else if (isStreamed()) {
        if (blockFlags != 0 || !NetworkStatus::isReachable()) {
            on = false;
        } else {
            favoriteHidden = !isStreamingSignedIn();
        }
    }
    setSliderOn(on);
    browser_view::hideItem(c.favorite, favoriteHidden);
    // Works out the favorite button's visibility anew for streamed tracks without looking at the
    // block flags. That is why the recording and inter-app audio branches below hide the button
    // once more; moved above this call, their effect would be lost.
    updateAssetButtons();

    if (isStreamed() && !m_trackInvalid) {
        UITextLabel* shown = nullptr;
        // At most one reason is shown, offline before recording before inter-app audio. Flags of
        // 0x5 (offline and recording) give the offline text, and 0x3 gives the recording text.
        if ((blockFlags & kBlockOffline) != 0) {
            shown = c.offlineText;
        } else if ((blockFlags & kBlockRecording) != 0) {
            browser_view::hideItem(c.favorite);
            shown = c.recordingText;
        } else if ((blockFlags & kBlockInterAppAudio) != 0) {
            browser_view::hideItem(c.favorite);
            shown = c.interAppAudioText;
        }
        // With no flag set, shown is still null, so every text that exists is hidden.
        for (UITextLabel* text : { c.offlineText, c.recordingText, c.interAppAudioText }) {
            browser_view::hideItem(text, text != shown);
        }
    } else if (!m_trackInvalid) {
        for (UITextLabel* text : { c.offlineText, c.recordingText, c.interAppAudioText }) {
            browser_view::hideItem(text);
        }
    }
}

// Gives each kind of asset its own button: add to playlist for local tracks, open in for
// recordings, favorite for streamed tracks. Nothing changes while no asset is focused, for other
// resource types, or when the layout lacks the add button.
void UIMediaPaneFocusPanel::updateAssetButtons()
{
    Children& c = *m_children;
    if (c.addToPlaylist == nullptr || m_focusedAsset.isNull()) {
        return;
    }
    switch (m_focusedAsset.restype) {
    case kResTypeLocal:
    case kResTypeRecommendedLocal:
        browser_view::hideItem(c.addToPlaylist, false);
        browser_view::hideItem(c.favorite);
        browser_view::hideItem(c.openIn);
        break;
    case kResTypeRecording:
        browser_view::hideItem(c.addToPlaylist);
        browser_view::hideItem(c.openIn, false);
        browser_view::hideItem(c.favorite);
        break;
    case kResTypeSoundCloudTrack:
    case kResTypeRecommendedSoundCloud:
        browser_view::hideItem(c.addToPlaylist);
        browser_view::hideItem(c.openIn);
        browser_view::hideItem(c.favorite, !(NetworkStatus::isReachable() && isStreamingSignedIn() && !m_trackInvalid));
        break;
    default:
        break;
    }
}

// Without a slider the result is true, the same as for nothing changed. On fast devices the
// changes are not considered, and the result tells only whether both decks are no target.
bool UIMediaPaneFocusPanel::setLoadTargets(bool deckA, bool deckB, bool armed)
{
    UILoadSlider* slider = m_children->loadSlider;
    if (slider == nullptr) {
        return true;
    }
    bool changed = slider->setDeckTarget(0, deckA);
    // The slider call stands to the left of || so that it always runs. With changed first, an
    // earlier change would short-circuit the expression and skip the update.
    changed = slider->setDeckTarget(1, deckB) || changed;
    changed = slider->setEnabled(armed) || changed;
    if (isFastDeviceForSliders()) {
        return !deckA && !deckB;
    }
    return !changed;
}

void UIMediaPaneFocusPanel::flashLoadTargets()
{
    // Tells a switched-on slider (alpha 1.0) from a dimmed one (0.3), so blocked tracks do not
    // flash their targets.
    if (m_children->loadSlider != nullptr && m_children->loadSlider->getAlpha() > 0.5f) {
        m_children->loadSlider->flashTargets();
    }
}

void UIMediaPaneFocusPanel::resetLoadSlider()
{
    if (m_children->loadSlider != nullptr) {
        m_children->loadSlider->resetKnob();
    }
}

zo::vekit::UIPoint UIMediaPaneFocusPanel::openInButtonCenter() const
{
    // A layout without the button yields a default-constructed point, which callers cannot tell
    // from a real position.
    return m_children->openIn != nullptr ? m_children->openIn->getCenter() : zo::vekit::UIPoint();
}

void UIMediaPaneFocusPanel::setOpenInButtonActive(bool active)
{
    if (m_children->openIn != nullptr) {
        m_children->openIn->setActive(active);
    }
}

void UIMediaPaneFocusPanel::setFavoriteActive(bool active)
{
    if (m_children->favorite != nullptr) {
        m_children->favorite->setActive(active);
    }
}

bool UIMediaPaneFocusPanel::isFavoriteActive() const
{
    return m_children->favorite != nullptr && m_children->favorite->isActive();
}

void UIMediaPaneFocusPanel::fitTexts()
{
    // A long title, artist or album ends in an ellipsis where the load
    // slider begins, rather than being cut off there.
    Children& c = *m_children;
    // All three texts share the album label's left edge, so one width serves them all. With the
    // slider at x 400 and the album at 120, the room is 400 - 6 - 120 = 274. It stays 0 if either
    // item is missing.
    float room = 0.0f;
    if (c.album != nullptr && c.loadSlider != nullptr) {
        room = c.loadSlider->getOrigin().x - kClipGap - c.album->getOrigin().x;
    }
    const std::pair<UITextLabel*, const String*> texts[] = {
        { c.track, &m_trackName },
        { c.artist, &m_artistName },
        { c.album, &m_albumName },
    };
    for (const auto& [label, text] : texts) {
        if (label != nullptr) {
            // Nor past its own box, where it would wrap onto the tempo row
            // below or be cut off.
            const float width = std::min(room, label->getTextAreaSize().width);
            // With no positive width to fit into, the whole text is set unshortened rather than
            // reduced to nothing.
            label->setText(width > 0.0f ? zo::vekit::fitOnOneLine(*label, *text, width) : *text);
        }
    }
}

// Needs the three text labels and the slider; if one is missing, the whole pass is skipped,
// including the recording title and the suggestions.
void UIMediaPaneFocusPanel::layoutContents()
{
    Children& c = *m_children;
    if (c.track == nullptr || c.album == nullptr || c.artist == nullptr || c.loadSlider == nullptr) {
        return;
    }
    const zo::vekit::UIPoint corner = c.album->getOrigin();
    const float right = c.loadSlider->getOrigin().x - kClipGap;
    const float top = getOrigin().y + getHeight();
    // The rectangle starts at the album label's origin, ends one gap before the slider and reaches
    // up to the panel's top edge, with y growing upwards. Text outside it is cut off even where
    // fitting was not possible.
    const zo::vekit::UIRect clip(corner.x, corner.y, right - corner.x, top - corner.y);
    for (UIItem* label : { c.track, c.album, c.artist }) {
        label->setClipRect(clip);
    }
    fitTexts();
    if (c.recTrack != nullptr) {
        // The label grows to its texture around its centre; its left-aligned
        // name stays in the texts' column beside the cover, its top where it was.
        const float nameTop = c.recTrack->getOrigin().y + c.recTrack->getHeight();
        // Resizing can change the label's height, so the top edge was noted beforehand and the
        // origin is worked out from the new height. A label at y 50 with height 20 has its top at
        // 70; if it grows to 24, it moves to y 46.
        c.recTrack->setTextAreaSize(clip.size.width, c.recTrack->getTextAreaSize().height);
        c.recTrack->setOrigin(zo::vekit::UIPoint(corner.x, nameTop - c.recTrack->getHeight()));
        // Starts from the stored full name, because the text set by handleTrackInfo was fitted to
        // the width the label had then.
        setLabelText(c.recTrack, zo::vekit::fitOnOneLineKeepingEnds(*c.recTrack, m_recordingName, clip.size.width));
    }
    browser_view::hideItem(c.suggestions, m_trackOffline || m_recordingLayout);
}

} // namespace zo::kesk
