// The track deck's header texts and icons, tempo text, track and cover art,
// and the loading and streaming blocks.

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

#include "FindChild.h"
#include "PlotViewAnimator.h"
#include "TrackDeckText.h"
#include "UIBpmPropWindow.h"
#include "UICrossfadeButton.h"
#include "UIDynamicButtonGroup.h"
#include "UIHotCueDrawer.h"
#include "UITouchMapper.h"
#include "UITrackDeck.h"
#include "app/ui/waveform/UIScrollingPlot.h"
#include "core/library/records/CoverArt.h"
#include "core/playback/ClipData.h"
#include "vekit/base/Device.h"
#include "vekit/base/Logger.h"
#include "vekit/base/MusicalHelpers.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/GLCallCounter.h"
#include "vekit/ui/OneLineText.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

namespace {

// Fills the deck's header from track messages and places its texts in the room the deck has.
// setTrack stores the track's id first, and setTrackInfo and handleAnalysisProgress then drop
// messages whose id differs from it. Code that changes a text on the artist's row resets
// m_lastHeaderX, because layoutHeaderTexts skips that row while its right end stays the same.
// Cover art and the loading and streaming blocks share the same area, and updateLoadingBlock
// decides which of them is seen and reports the result upward.
constexpr const char* kCoverTrackChange = "trackdeck/cover-art-large.png";
constexpr const char* kCoverMissing = "trackdeck/cover-art-med.png";
constexpr const char* kCoverRecording = "browser/cover_recording_big.png";
constexpr int kTypeRecording = 10;
constexpr int kTypeStreamed = 11;
constexpr int kTypeStreamedOther = 22;
// The album's column in the track deck layouts ("album" at 40 % from the left).
constexpr float kAlbumColumn = 0.4f;

// Spacing that differs between pad and phone. iconOffsetY is added to the deck's top edge, hence
// negative, and serves when there is no key label to line the icons up with; textOffsetY is added
// to the artist's y.
struct HeaderConstants {
    float gap;
    float iconOffsetY;
    float iconGap;
    float textOffsetY;
};

HeaderConstants headerConstants(bool pad)
{
    return pad ? HeaderConstants { 12, -44, 1, 1 } : HeaderConstants { 6, -43, 1, 0 };
}

// Whether a label placed at y draws its text below top (the drawn text
// stands on the label's baseline).
bool textFitsRow(const zo::vekit::UITextLabel* label, float y, float top)
{
    // A missing label takes no room, so it must not make the whole row count as outside the deck.
    if (label == nullptr) {
        return true;
    }
    return y - label->baseline() + label->pointSize().height <= top;
}

float textWidth(const zo::vekit::UITextLabel* label)
{
    zo::vekit::Size<float> size;
    // A missing label and a failed measurement both give 0, which the layout treats as a text that
    // takes no room.
    return label != nullptr && label->getTextSize(size) ? size.width : 0.0f;
}

// The middle of a label's drawn text, the label placed at y: the text
// hangs from the label's top edge less its baseline.
float textMiddle(const zo::vekit::UITextLabel& label, float y)
{
    zo::vekit::Size<float> size;
    const float height = label.getTextSize(size) ? size.height : label.pointSize().height;
    // With y 100, baseline 4, point height 20 and a measured height of 16, the text's top is at
    // 116 and its middle at 108.
    return y - label.baseline() + label.pointSize().height - height / 2;
}

float widthOf(const zo::vekit::UIItem* item)
{
    return item != nullptr ? item->getWidth() : 0.0f;
}

int maxTextureSide()
{
    // glGetIntegerv leaves its output untouched on an error, so starting from 0 makes a failed
    // query recognisable and lets 2048 stand in.
    GLint side = 0;
    VEKIT_GL(glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side));
    return side > 0 ? side : 2048;
}

} // namespace

// Grid editing hides the header and the tempo button itself, so for a loaded track they are left
// alone while m_gridEditOn is set. The layout comes last because the title's right end depends on
// whether the tempo button is hidden.
void UITrackDeck::updateHeaderVisibility()
{
    const bool track = !m_track.isNull();
    if (track) {
        if (!m_gridEditOn) {
            hideIfPresent(m_header, m_tempoPopupOpen);
            hideIfPresent(m_showBpmProp, false);
        }
        hideIfPresent(m_timeRemaining, false);
        hideIfPresent(m_timeElapsed, false);
    } else {
        for (zo::vekit::UIItem* item : std::initializer_list<zo::vekit::UIItem*> {
                 m_header, m_timeRemaining, m_timeElapsed, m_showBpmProp, m_albumArt }) {
            hideIfPresent(item, true);
        }
    }
    if (m_bpmTouchMap != nullptr) {
        m_bpmTouchMap->setHidden(m_showBpmProp == nullptr || m_showBpmProp->isHidden());
    }
    layoutHeaderTexts();
}

// Refused during grid editing, where showHeaderForGridEdit controls the popup. On an empty deck a
// request to open ends up closing it. The header is hidden while the popup is open, through
// updateHeaderVisibility.
void UITrackDeck::setTempoPopupOpen(bool open)
{
    if (m_gridEditOn) {
        return;
    }
    m_tempoPopupOpen = open && !m_track.isNull();
    hideIfPresent(m_bpmProp, !m_tempoPopupOpen);
    hideIfPresent(m_bpmPropTouchMap, !m_tempoPopupOpen);
    if (m_showBpmProp != nullptr) {
        m_showBpmProp->setActive(m_tempoPopupOpen);
    }
    updateHeaderVisibility();
}

// Works in two parts. The title is clipped and fitted on each call, while the artist, key, tempo
// and album are placed again only if the row's right end has moved or m_lastHeaderX was reset. A
// caller that changes one of those texts must therefore reset it first.
void UITrackDeck::layoutHeaderTexts()
{
    if (m_header == nullptr || m_title == nullptr || m_artist == nullptr) {
        return;
    }
    const HeaderConstants constants = headerConstants(m_isPad);
    const zo::vekit::UIPoint origin = getOrigin();
    const float headerX = m_header->leftmostButtonPoint().x;
    // The title ends before the first thing to its right on its row: the
    // tempo window's button when shown, else the header's buttons.
    float titleRight = headerX;
    if (m_showBpmProp != nullptr && !m_showBpmProp->isHidden()) {
        titleRight = std::min(titleRight, m_showBpmProp->getOrigin().x);
    }
    float titleWidth = titleRight - origin.x - constants.gap;
    if (m_touchMode == kDeckModeGridEdit && m_bpmProp != nullptr) {
        titleWidth = m_bpmProp->getOrigin().x - origin.x - constants.gap;
    }
    m_title->setClipRect(zo::vekit::UIRect(origin.x, origin.y, std::max(0.0f, titleWidth), getHeight()));
    fitTitleText(origin.x + titleWidth);
    // The artist row shares the title's right end: the gauge button stands
    // on both rows.
    const float rowRight = titleRight;
    if (rowRight == m_lastHeaderX) {
        return;
    }
    ++m_headerRelayouts;

    const float keyWidth = textWidth(m_key);
    // The block counts the text, its icon and both gaps: on a phone a key 20 wide with a note 10
    // wide takes 20 + 10 + 6 + 1 = 37. An empty or unmeasurable key takes nothing.
    const float keyBlock = m_key != nullptr && !m_key->getText().isEmpty() && keyWidth > 0
        ? keyWidth + widthOf(m_note) + constants.gap + constants.iconGap
        : 0.0f;
    const float tempoWidth = textWidth(m_bpm);
    const bool hasTempo = m_bpm != nullptr && !m_bpm->getText().isEmpty() && !(m_bpm->getText() == "0.0");
    const float tempoBlock
        = hasTempo && tempoWidth > 0 ? tempoWidth + widthOf(m_heart) + constants.gap + constants.iconGap : 0.0f;

    const float artistX = m_artist->getOrigin().x;
    // Estimates how many characters fit from the average width measured in setTrackInfo. With 300
    // to the row's end, 100 taken by key and tempo and 8 per character, 25 characters fit. Zero
    // width would divide by zero, so it gives 0.
    const int64_t fits = m_artistCharWidth > 0
        ? static_cast<int64_t>((rowRight - keyBlock - tempoBlock - artistX) / m_artistCharWidth)
        : 0;
    if (fits < m_fullArtist.characterCount()) {
        m_artist->setText(TrackDeckText::fitArtist(m_fullArtist, fits));
    } else if (!(m_artist->getText() == m_fullArtist)) {
        m_artist->setText(m_fullArtist);
    }
    const float artistWidth = textWidth(m_artist);
    const float room = rowRight - artistX;
    // The key gives way before the tempo. On a phone with room 80, a key block of 37 and a tempo
    // block of 50 do not fit together, so the key is hidden, while the tempo passes its own test
    // of 50 - 6 = 44.
    const float keyUsed = keyBlock + tempoBlock <= room ? keyBlock : 0.0f;
    const float textY = m_artist->getOrigin().y + constants.textOffsetY;
    // The key and tempo icons stand on the middle of their texts' row,
    // wherever the deck's size puts that row.
    float iconY = origin.y + getHeight() + constants.iconOffsetY;
    if (m_key != nullptr && m_note != nullptr) {
        iconY = textMiddle(*m_key, textY) - m_note->getHeight() / 2;
    }
    // A deck squeezed under an open browser puts its artist row beyond its
    // own top: the artist, key and tempo stay hidden rather than land on the
    // screen's header or the deck above.
    const float deckTop = origin.y + getHeight();
    const bool rowInside = textFitsRow(m_artist, m_artist->getOrigin().y, deckTop) && textFitsRow(m_key, textY, deckTop)
        && textFitsRow(m_bpm, textY, deckTop);
    m_artist->setHidden(!rowInside || (m_gridEditOn && !m_isPad));

    if (m_note != nullptr && m_key != nullptr) {
        m_note->setOrigin(zo::vekit::UIPoint(artistX + artistWidth + (artistWidth > 0 ? constants.gap : 0.0f), iconY));
        m_key->setOrigin(zo::vekit::UIPoint(m_note->getOrigin().x + m_note->getWidth() + constants.iconGap, textY));
        const bool hide = keyUsed == 0 || m_gridEditOn || m_touchMode == kDeckModeGridEdit || !rowInside;
        m_note->setHidden(hide);
        m_key->setHidden(hide);
    }
    if (m_heart != nullptr && m_bpm != nullptr) {
        const float gap = artistWidth == 0 && keyUsed == 0 ? 0.0f : constants.gap;
        // The key block already contains one gap, so a second one separates the tempo from the
        // key. With the artist ending at 150 and the phone's key block of 37, the note stands at
        // 156, the key runs from 167 to 187 and the heart stands at 193.
        m_heart->setOrigin(zo::vekit::UIPoint(artistX + artistWidth + keyUsed + gap, iconY));
        m_bpm->setOrigin(zo::vekit::UIPoint(m_heart->getOrigin().x + m_heart->getWidth() + constants.iconGap, textY));
        const bool hide = tempoBlock == 0 || m_gridEditOn || room < tempoBlock - constants.gap
            || m_touchMode == kDeckModeGridEdit || !rowInside;
        m_heart->setHidden(hide);
        m_bpm->setHidden(hide);
    }
    // Comes after the key and tempo are placed and shown or hidden, because the album starts
    // behind whichever of them is visible.
    layoutAlbum(rowRight, rowInside);
    m_lastHeaderX = rowRight;
}

void UITrackDeck::layoutAlbum(float rowRight, bool rowInside)
{
    if (m_album == nullptr) {
        return;
    }
    // The album stands in its column of the header's row, or after the
    // artist, key and tempo where they reach further, and ends in an
    // ellipsis before the row's right end; without room it stays hidden.
    const HeaderConstants constants = headerConstants(m_isPad);
    float rowEnd = m_artist->getOrigin().x + textWidth(m_artist);
    for (const zo::vekit::UITextLabel* label : { m_key, m_bpm }) {
        if (label != nullptr && !label->isHidden()) {
            rowEnd = std::max(rowEnd, label->getOrigin().x + textWidth(label));
        }
    }
    const float column = getOrigin().x + getWidth() * kAlbumColumn;
    // On a deck 1000 wide starting at 0 the column is at 400; on a pad, a row ending at 420 pushes
    // the album to 420 + 2 * 12 = 444.
    const float x = std::max(column, rowEnd + 2 * constants.gap);
    const float room = rowRight - constants.gap - x;
    const zo::vekit::String shown
        = room > 0 ? zo::vekit::fitOnOneLine(*m_album, m_fullAlbum, room) : zo::vekit::String();
    m_album->setText(shown);
    m_album->setOrigin(zo::vekit::UIPoint(x, m_album->getOrigin().y));
    // Three characters or fewer are not worth showing, and the empty string used when there is no
    // room falls under the same test.
    m_album->setHidden(!rowInside || shown.characterCount() <= 3);
}

void UITrackDeck::fitTitleText(float right)
{
    // A title too long for its room is shortened with an ellipsis on one
    // line rather than wrapped onto a line the header has no room for; the
    // label keeps its laid-out box.
    const float room = std::max(1.0f, std::floor(right - m_title->getOrigin().x));
    const zo::vekit::Size<float> area = m_title->getTextAreaSize();
    // m_shownTitle is the text written here last, so a different text in the label means a new
    // title was set from elsewhere. That title becomes m_fullTitle, and each fit starts from it,
    // so a title cut short grows back when the room widens.
    if (area.width == room && m_title->getText() == m_shownTitle) {
        return;
    }
    const zo::vekit::UIPoint titleOrigin = m_title->getOrigin();
    const zo::vekit::Size<float> titleSize(m_title->getWidth(), m_title->getHeight());
    if (!(m_title->getText() == m_shownTitle)) {
        m_fullTitle = m_title->getText(); // set anew since the last fit
    }
    // An empty deck shows its hint unshortened.
    const zo::vekit::String shown
        = m_track.isNull() ? m_fullTitle : zo::vekit::fitOnOneLine(*m_title, m_fullTitle, room);
    m_shownTitle = shown;
    m_title->setText(shown);
    m_title->setTextAreaSize(room, area.height);
    m_title->setOriginAndSize(titleOrigin, titleSize);
}

void UITrackDeck::setTrackInfo(const zo::vekit::UIMessage& message)
{
    AssetResID id;
    id.readFromMessage(message);
    if (id != m_track) {
        return;
    }
    zo::vekit::String text;
    if (readParam(message, UIKey::kTrackName, text) && m_title != nullptr) {
        // The session reports empty decks too (on activation, after a refused
        // load): an empty deck keeps saying how to load a track.
        m_title->setText(id.isNull() ? m_emptyTitle : text);
    }
    zo::vekit::String artist;
    const bool hasArtist = readParam(message, UIKey::kArtist, artist);
    if (hasArtist && m_artist != nullptr) {
        m_artist->setText(artist);
    }
    // A message without an artist empties the stored name, and the layout further down then clears
    // the label to match.
    m_fullArtist = hasArtist ? artist : zo::vekit::String();
    const int64_t characters = m_fullArtist.characterCount();
    // Has to be measured while the label still holds the whole name, before the layout shortens
    // it: 16 characters across 128 give 8 each.
    m_artistCharWidth = characters > 0 ? textWidth(m_artist) / static_cast<float>(characters) : 0.0f;
    m_lastHeaderX = -1e9f; // lay the header texts out anew
    zo::vekit::String album;
    if (readParam(message, UIKey::kAlbum, album) && m_album != nullptr) {
        m_fullAlbum = album;
        m_album->setText(album);
    }
    int key = 0;
    if (readParam(message, UIKey::kKey, key) && m_key != nullptr) {
        m_key->setText(keyIndexToText(key));
    }
    float bpm = 0;
    if (readParam(message, UIKey::kBpm, bpm)) {
        // Must be read before m_trackTempo is overwritten below. A tempo of 0 on either side skips
        // the scaling and so avoids a division by zero.
        const float oldTempo = TrackDeckText::usableTempo(m_trackTempo);
        const float newTempo = TrackDeckText::usableTempo(bpm);
        if (oldTempo != 0 && newTempo != 0) {
            m_animator.scaleSavedZooms(newTempo / oldTempo);
        }
        m_trackTempo = bpm;
        setTempoButtonAlpha();
        updateLoadingBlock();
        showBpm(0);
        float autoBpm = 0;
        if (readParam(message, UIKey::kAutoBpm, autoBpm) && m_bpmProp != nullptr) {
            m_bpmProp->setBpm(bpm);
        }
        int64_t downbeat = 0;
        readParam(message, UIKey::kDownbeat, downbeat);
        if (m_mainPlot != nullptr) {
            m_mainPlot->setBeatGrid(downbeat, bpm);
        }
    }
    bool locked = false;
    if (readParam(message, UIKey::kLock, locked)) {
        if (m_bpmProp != nullptr) {
            m_bpmProp->setLocked(locked);
        }
        if (m_hotCues != nullptr) {
            m_hotCues->setGridLocked(locked);
        }
    }
    if (m_gridEditorState == kGridShown) {
        snapGridEditView(true, false, false);
    }
    layoutHeaderTexts();
    int beats = 10;
    readParam(message, UIKey::kBeats, beats);
    // Kept in 4096ths of a beat. The default of 10 beats is stored as 40960 and at 120 BPM becomes
    // 5 s, or 50,000,000 ticks.
    m_defaultZoom = static_cast<int64_t>(beats) * 4096;
    const float tempo = TrackDeckText::usableTempo(m_trackTempo);
    // The opening zoom is applied once, and stays pending until a usable tempo arrives, since
    // beats cannot be turned into time without one.
    if (m_initialZoomPending && tempo != 0) {
        m_animator.zoomToDuration(
            static_cast<int64_t>(static_cast<double>(m_defaultZoom) / 4096.0 * 60.0 / tempo * 1e7), m_waveformWidth);
        m_initialZoomPending = false;
        updateTouchBeats(0);
    }
    if (m_touchMode == kDeckModeSlicer) {
        float fraction = 0.5f;
        if (m_isPad && m_fxPaneOpen != m_eqPaneOpen) {
            fraction = m_fxPaneOpen ? 0.75f : 0.25f;
        }
        m_animator.zoomToRangeAtFraction(fraction, true, m_loopStart, m_loopEnd);
    }
}

// Zero is a request to choose again, not a tempo: the master tempo when synced, else the last deck
// tempo, else the track's own. After showBpm(126), an unsynced showBpm(0) still shows 126. The row
// is marked for a new layout, which the caller has to run.
void UITrackDeck::showBpm(const float& bpm)
{
    float value = bpm;
    if (bpm == 0) {
        value = m_synced ? m_masterTempo : (m_lastDeckTempo != 0 ? m_lastDeckTempo : m_trackTempo);
    } else {
        m_lastDeckTempo = bpm;
    }
    if (m_bpm != nullptr) {
        m_bpm->setText(TrackDeckText::tempo(value));
    }
    m_lastHeaderX = -1e9f;
}

void UITrackDeck::setTrack(const ClipData& clip)
{
    // Compared before m_track is replaced, so that a different track drops the old cover at once
    // and shows a placeholder until setCoverArt runs.
    if (clip.asset != m_track && m_albumArt != nullptr) {
        m_albumArt->setImage(zo::vekit::String(kCoverTrackChange), false);
    }
    m_track = clip.asset;
    m_duration = clip.length;
    if (m_key != nullptr) {
        m_key->setText(keyIndexToText(clip.key));
    }
    const bool streamingShown = m_streamingBlock != nullptr && !m_streamingBlock->isHidden();
    if (m_touchMode != kDeckModeGridEdit) {
        hideIfPresent(m_albumArt, streamingShown);
    }
    if (m_albumArtButton != nullptr) {
        m_albumArtButton->setActive(m_track.isNull() || streamingShown);
    }
    m_lastHeaderX = -1e9f;
    // Follows the album art step above, because for an empty deck it hides the art that step may
    // have shown.
    updateHeaderVisibility();
    if (m_touchMode == kDeckModeGridEdit) {
        snapGridEditView(true, false, false);
    }
}

void UITrackDeck::setCoverArt(const CoverArt& art)
{
    if (!m_isPad) {
        hideIfPresent(m_albumArtShadow, false);
    }
    updateLoadingBlock();
    if (m_albumArt == nullptr) {
        return;
    }
    if (m_track.restype == kTypeRecording) {
        m_albumArt->setImage(zo::vekit::String(kCoverRecording), false);
        return;
    }
    if (art.side <= 0) {
        m_albumArt->setImage(zo::vekit::String(kCoverMissing), false);
        return;
    }
    const int64_t bufferSide = art.bufferSide();
    // Four bytes per pixel, counted in 64 bits so that a large side cannot overflow: a side of 512
    // needs 1,048,576 bytes. Fewer bytes than that would have setImageData read past the end of
    // the buffer.
    const auto needed = static_cast<uint64_t>(bufferSide) * static_cast<uint64_t>(bufferSide) * 4u;
    if (art.pixels.size() < needed) {
        zo::logger::Logger::instance().logf(
            "Cover art of %d pixels a side came with %zu bytes; placeholder shown\n", art.side, art.pixels.size());
        m_albumArt->setImage(zo::vekit::String(kCoverMissing), false);
        return;
    }
    if (bufferSide > maxTextureSide()) {
        zo::logger::Logger::instance().logf(
            "Cover art of %d pixels a side exceeds the texture limit; placeholder shown\n", art.side);
        m_albumArt->setImage(zo::vekit::String(kCoverMissing), false);
        return;
    }
    // The cast cannot cut anything off, because the side has just been checked against a limit
    // that is itself an int.
    const int side = static_cast<int>(bufferSide);
    m_albumArt->setImageData(art.pixels.data(), side, side);
}

// The streaming block wins over the loading block, which needs a pending analysis, no dismissal
// and no connected controller. The message sent at the end carries 1 for streaming, 2 for loading
// and 0 for neither, and it goes out on each call, even if nothing changed.
void UITrackDeck::updateLoadingBlock()
{
    const bool controller = isDeckControllerConnected();
    const bool blocked = m_analysisPending && !m_loadingDismissed && !controller;
    int state = 0;
    if (m_streamingBlocked && (m_track.restype == kTypeStreamed || m_track.restype == kTypeStreamedOther)) {
        hideIfPresent(m_streamingBlock, false);
        hideIfPresent(m_streamingMessage, false);
        hideIfPresent(m_albumArt, true);
        hideIfPresent(m_albumArtShadow, false);
        hideIfPresent(m_albumArtButton, false);
        if (m_albumArtButton != nullptr) {
            m_albumArtButton->setActive(true);
        }
        hideIfPresent(m_loadingBlock, true);
        state = 1;
    } else {
        hideIfPresent(m_streamingBlock, true);
        hideIfPresent(m_streamingMessage, true);
        const bool hideArt = !m_isPad && m_touchMode == kDeckModeGridEdit;
        hideIfPresent(m_albumArt, hideArt);
        hideIfPresent(m_albumArtShadow, hideArt);
        hideIfPresent(m_albumArtButton, hideArt);
        if (m_albumArtButton != nullptr) {
            m_albumArtButton->setActive(m_track.isNull());
        }
        hideIfPresent(m_loadingBlock, !blocked);
        state = blocked ? 2 : 0;
    }
    zo::vekit::UIMessage message(kUIMsgDeckTrackState);
    message.set(UIKey::kDeckScreenPosition, m_deckPosition);
    message.set(UIKey::kIntValue, state);
    // A progress that is not finite is reported as 0, so receivers need not deal with NaN or
    // infinity.
    message.set(UIKey::kFloatValue, std::isfinite(m_analysisProgress) ? m_analysisProgress : 0.0f);
    sendUpMessage(message);
}

// Progress messages leave this flag alone, so a dismissed block stays away while they keep
// arriving.
void UITrackDeck::dismissLoadingBlock(bool dismissed)
{
    m_loadingDismissed = dismissed;
    updateLoadingBlock();
}

void UITrackDeck::handleAnalysisProgress(const zo::vekit::UIMessage& message)
{
    AssetResID id;
    id.readFromMessage(message);
    if (id != m_track) {
        return;
    }
    bool enable = false;
    readParam(message, UIKey::kEnable, enable);
    // kEnable means the analysis no longer holds the deck back. A message without it counts as
    // still pending, and one without a progress value resets the progress to 0.
    m_analysisPending = !enable;
    float progress = 0;
    readParam(message, UIKey::kFloatValue, progress);
    m_analysisProgress = progress;
    updateLoadingBlock();
}

} // namespace zo::kesk
