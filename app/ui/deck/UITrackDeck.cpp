/*
 * Connects one deck's state to its widgets. Setters take in the position, cues, loop and plot
 * streams and store what later frames need; update() does the timed work and finishes pending
 * transitions, while updateDisplay() scrolls the waveform and refreshes what follows the play
 * position. Display modes and the hot-cue drawer switch between layout files with applyLayout()
 * and then relayout, and layoutContents() corrects what a layout cannot express. The constructor
 * must instantiate the full layout before it looks up the children, and a child that the layout
 * lacks stays null.
 */
#include "UITrackDeck.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "DeckTiming.h"
#include "DeckWidgetIds.h"
#include "FindChild.h"
#include "IUIBaseDeckDelegate.h"
#include "TrackDeckText.h"
#include "UIBpmPropWindow.h"
#include "UIChopGridSelector2.h"
#include "UICrossfadeButton.h"
#include "UIDynamicButtonGroup.h"
#include "UIEQPane.h"
#include "UIEffectsPane.h"
#include "UIFreezeButton.h"
#include "UIGridEditor.h"
#include "UIHotCueDrawer.h"
#include "UIOptionsPad.h"
#include "UITouchMapper.h"
#include "app/ui/waveform/UIPlotThumbnail.h"
#include "app/ui/waveform/UIScrollingPlot.h"
#include "core/audio/plot/PlotStream.h"
#include "vekit/base/Command.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/CurrentTime.h"
#include "vekit/base/Device.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/LoadOnce.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIAnimation.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIResourceItem.h"
#include "vekit/ui/UIStretchImage.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

namespace {

constexpr float kFade = 0.25f; // seconds
constexpr float kDrawerRelayout = 0.2f; // seconds
// Seconds between looks for new overview data and between tries of
// waveform tiles whose data was not there yet: timed, not counted in ticks,
// as an idle screen ticks only five times a second. A tick up to a quarter
// of a refresh early still counts.
constexpr double kStripeCheckSeconds = 0.5;
constexpr double kTileRetrySeconds = 0.1;
constexpr double kEarlyTickSeconds = 0.004;

// One set per device class, chosen before the first deck is built.
struct LayoutConstants {
    float paneGap; // between the overview row and the side panes under it
    float slicerWidth;
};

LayoutConstants layoutConstants(bool pad)
{
    return pad ? LayoutConstants { 8, 70 } : LayoutConstants { 6, 50 };
}

// The holders are static, so all decks share them. Any name not tested here falls through to the
// full layout's holder; a further layout file therefore needs a holder and a branch of its own.
LoadOnce<Resource>& layoutResource(const char* file)
{
    static LoadOnce<Resource> full;
    static LoadOnce<Resource> hotCues;
    static LoadOnce<Resource> mini;
    static LoadOnce<Resource> intermediate;
    const zo::vekit::String name(file);
    if (name == UITrackDeck::kLayoutHotCues) {
        return hotCues;
    }
    if (name == UITrackDeck::kLayoutMini) {
        return mini;
    }
    if (name == UITrackDeck::kLayoutIntermediate) {
        return intermediate;
    }
    return full;
}

// A static inside a function is built on first use, so the query can be set or read whatever order
// the program's static objects are initialised in.
std::function<bool()>& controllerQuery()
{
    static std::function<bool()> query;
    return query;
}

float rightOf(const zo::vekit::UIItem* item)
{
    return item->getOrigin().x + item->getWidth();
}

} // namespace

void UITrackDeck::setControllerQuery(std::function<bool()> query)
{
    controllerQuery() = std::move(query);
}

bool UITrackDeck::isDeckControllerConnected()
{
    // Calling an empty std::function throws, so an unset query counts as no controller.
    return controllerQuery() ? controllerQuery()() : false;
}

UITrackDeck::UITrackDeck()
{
    m_isPad = zo::vekit::Device::instance().isPad();
    m_scratchDelay = m_isPad ? 0.06 : 0.09;
    // The layouts are fetched ahead, so that a later change of mode does not have to wait for its
    // file. The intermediate one is fetched ahead on a pad only.
    layoutResource(kLayoutFull).get(kLayoutFull);
    layoutResource(kLayoutHotCues).get(kLayoutHotCues);
    layoutResource(kLayoutMini).get(kLayoutMini);
    if (m_isPad) {
        layoutResource(kLayoutIntermediate).get(kLayoutIntermediate);
    }
    layoutResource(kLayoutFull).get(kLayoutFull).instantiate(this);
    findChildren();

    // This mapper and the stripe's are needed just long enough to set their targets; the others
    // are members because they are used again. All the targets are children of this same deck.
    if (auto* map = findLayoutChild<UITouchMapper>(this, "freezetouchmap", kLayoutFull, false)) {
        map->setTarget(m_freeze);
    }
    if (m_bpmTouchMap != nullptr) {
        m_bpmTouchMap->setTarget(m_showBpmProp);
    }
    if (auto* map = findLayoutChild<UITouchMapper>(this, "stripetouchmap", kLayoutFull, false)) {
        map->setTarget(m_thumbnail);
    }
    if (m_driftTouchMap != nullptr) {
        m_driftTouchMap->setTarget(m_drift);
    }
    if (m_bpmPropTouchMap != nullptr) {
        m_bpmPropTouchMap->setTarget(m_bpmProp);
    }
    if (m_thumbnail != nullptr) {
        m_thumbnail->delegate = this;
    }
    if (m_mainPlot != nullptr) {
        m_mainPlot->delegate = this;
    }
    m_animator.setPlot(m_mainPlot);

    if (m_optionsPad != nullptr) {
        m_optionsPad->setHidden(true);
        // A beat is 4096 units and the tag counts steps per bar of four beats: a touch step of
        // 4096 gives 4, one of 1024 gives 16.
        m_optionsPad->setPositionQuantize(static_cast<int>(4 * 4096 / m_touchBeats));
    }
    hideIfPresent(m_bpmProp, true);
    hideIfPresent(m_bpmPropTouchMap, true);

    const std::pair<zo::vekit::UITextLabel*, zo::vekit::Size<float>> areas[] = {
        { m_title, { 1024, 32 } },
        { m_bpm, { 128, 32 } },
        { m_key, { 64, 32 } },
        { m_artist, { 512, 32 } },
        { m_album, { 512, 32 } },
        { m_lowMemory, { 512, 32 } },
    };
    for (const auto& [label, size] : areas) {
        if (label != nullptr) {
            label->setTextAreaSize(size.width, size.height);
        }
    }
    if (m_timeElapsed != nullptr && m_timeRemaining != nullptr) {
        m_timeElapsed->setTextAreaSize(64, 32);
        m_timeRemaining->setTextAreaSize(64, 32);
        m_timeElapsed->setTouchable(false);
        m_timeRemaining->setTouchable(false);
    }
    for (zo::vekit::UIItem* item :
        { static_cast<zo::vekit::UIItem*>(m_title), static_cast<zo::vekit::UIItem*>(m_artist) }) {
        if (item != nullptr) {
            item->setTouchable(false);
        }
    }

    // An empty deck shows none of these. They come back when there is something to show:
    // setOverviewPlot() reveals the overview, setScrollingPlot() the waveform, and the grid editor
    // waits for its zoom to end.
    for (zo::vekit::UIItem* item : std::initializer_list<zo::vekit::UIItem*> { m_albumArt, m_latchSlider, m_key, m_note,
             m_bpm, m_heart, m_hotCues, m_gridEditor, m_thumbnail, m_mainPlot, m_lowMemory, m_slicerSelector,
             m_loadingBlock, m_streamingBlock, m_streamingMessage }) {
        hideIfPresent(item, true);
    }
    if (m_latchSlider != nullptr) {
        m_latchSlider->setAlpha(0.0f);
    }
    if (m_gridEditor != nullptr) {
        m_gridEditor->setTouchable(false);
    }
    for (zo::vekit::UIItem* item :
        std::initializer_list<zo::vekit::UIItem*> { m_loadingBlock, m_streamingBlock, m_streamingMessage }) {
        if (item != nullptr) {
            item->setTouchable(false);
        }
    }
    if (m_optionsPad != nullptr && m_optionsPad->twoFingerSwitch() != nullptr) {
        m_optionsPad->twoFingerSwitch()->setActive(true);
    }
    if (m_albumArtButton != nullptr) {
        m_albumArtButton->setActive(true);
    }
    if (m_header != nullptr) {
        m_header->showButton(deck_widget::kHeaderEqFxHold, false, false);
        m_header->showButton(deck_widget::kHeaderFxHold, false, false);
        m_header->showButton(deck_widget::kHeaderKeylock, false, false);
        m_header->showButton(deck_widget::kHeaderCue, false, true);
        m_header->showButton(deck_widget::kHeaderSync, true, false);
        m_header->showButton(deck_widget::kHeaderSyncOff, false, false);
    }
    updateHeaderVisibility();
    updateTouchBeats(0);
    if (m_bpmProp != nullptr) {
        m_bpmProp->setTapEnabled(false);
    }
}

UITrackDeck::~UITrackDeck() = default;

// The last argument is false for the children a layout may do without, such as the drift button,
// the album label, the time labels and the touch maps. Code that uses the results has to test them
// for null.
void UITrackDeck::findChildren()
{
    const char* file = kLayoutFull;
    m_header = findLayoutChild<UIDynamicButtonGroup>(this, "dynamicheader", file, true);
    m_mainPlot = findLayoutChild<UIScrollingPlot>(this, "mainplot", file, true);
    m_thumbnail = findLayoutChild<UIPlotThumbnail>(this, "thumbnail", file, true);
    m_freeze = findLayoutChild<UIFreezeButton>(this, "freeze", file, true);
    m_setCue = findLayoutChild<zo::vekit::UIButton>(this, "setcue", file, true);
    m_drift = findLayoutChild<UICrossfadeButton>(this, "driftmode", file, false);
    m_albumArt = findLayoutChild<zo::vekit::UIImage>(this, "albumart", file, true);
    m_albumArtOn = findLayoutChild<zo::vekit::UIImage>(this, "albumartcgon", file, true);
    m_albumArtOff = findLayoutChild<zo::vekit::UIImage>(this, "albumartcgoff", file, true);
    m_albumArtButton = findLayoutChild<zo::vekit::UIButton>(this, "albumartbutton", file, true);
    m_albumArtShadow = findLayoutChild<zo::vekit::UIImage>(this, "albumartdropshadow", file, true);
    m_shadowOn = findLayoutChild<zo::vekit::UIImage>(this, "albumartshadowcgon", file, true);
    m_shadowOff = findLayoutChild<zo::vekit::UIImage>(this, "albumartshadowcgoff", file, true);
    m_title = findLayoutChild<zo::vekit::UITextLabel>(this, "title", file, true);
    if (m_title != nullptr) {
        // Read here, before anything else sets the title, because the first setText() would lose
        // the layout's own wording.
        m_emptyTitle = m_title->getText();
    }
    m_artist = findLayoutChild<zo::vekit::UITextLabel>(this, "artist", file, true);
    m_album = findLayoutChild<zo::vekit::UITextLabel>(this, "album", file, false);
    m_bpm = findLayoutChild<zo::vekit::UITextLabel>(this, "bpm", file, true);
    m_key = findLayoutChild<zo::vekit::UITextLabel>(this, "keytext", file, true);
    m_timeRemaining = findLayoutChild<zo::vekit::UITextLabel>(this, "timerem", file, false);
    m_timeElapsed = findLayoutChild<zo::vekit::UITextLabel>(this, "timeelp", file, false);
    // What follows the play position changes in every frame while the deck
    // plays: those frames redraw these items' areas only.
    for (zo::vekit::UIItem* follower :
        std::initializer_list<zo::vekit::UIItem*> { m_mainPlot, m_thumbnail, m_timeElapsed, m_timeRemaining }) {
        if (follower != nullptr) {
            follower->setRedrawnEveryFrame(true);
        }
    }
    m_optionsPad = findLayoutChild<UIOptionsPad>(this, "optionspad", file, true);
    m_bpmProp = findLayoutChild<UIBpmPropWindow>(this, "bpmprop", file, true);
    m_showBpmProp = findLayoutChild<UICrossfadeButton>(this, "showbpmprop", file, true);
    m_hotCues = findLayoutChild<UIHotCueDrawer>(this, "hotcues", file, true);
    m_latchSlider = findLayoutChild<zo::vekit::UIStretchImage>(this, "latchslider", file, true);
    m_heart = findLayoutChild<zo::vekit::UIImage>(this, "heart", file, true);
    m_note = findLayoutChild<zo::vekit::UIImage>(this, "note", file, true);
    m_gridEditor = findLayoutChild<UIGridEditor>(this, "grideditor", file, true);
    m_lowMemory = findLayoutChild<zo::vekit::UITextLabel>(this, "lowmemwarning", file, true);
    m_stripeBackground = findLayoutChild<zo::vekit::UIStretchImage>(this, "stripebg", file, true);
    m_slicerSelector = findLayoutChild<UIChopGridSelector2>(this, "slicerselector", file, true);
    m_loadingBlock = findLayoutChild<zo::vekit::UIImage>(this, "loadingblock", file, true);
    m_streamingBlock = findLayoutChild<zo::vekit::UIImage>(this, "audiobusmsgblock", file, true);
    m_streamingMessage = findLayoutChild<zo::vekit::UIImage>(this, "audiobusmsg", file, true);
    m_bpmTouchMap = findLayoutChild<UITouchMapper>(this, "bpmtouchmap", file, false);
    m_driftTouchMap = findLayoutChild<UITouchMapper>(this, "drifttouchmap", file, false);
    m_bpmPropTouchMap = findLayoutChild<UITouchMapper>(this, "bpmproptouchmap", file, false);
}

// Callers follow this with a relayout, which brings the children to their new places. The file
// name is remembered as the layout last applied.
void UITrackDeck::applyLayout(const char* file)
{
    m_lastLayout = file;
    Resource& layout = layoutResource(file).get(file);
    layout.applyLayout(this);
    // A layout places its items but leaves the empty cover's picture at the
    // size the first layout gave it, larger than a small deck's cover: it
    // takes this layout's size too.
    zo::vekit::UIResourceItem* cover = nullptr;
    // A size of zero or less in the layout means that there is nothing to take over, and the
    // picture keeps its present size.
    if (m_albumArtButton != nullptr && layout.findItem(zo::vekit::String("albumartbutton"), cover) && cover != nullptr
        && cover->imageWidth > 0 && cover->imageHeight > 0) {
        m_albumArtButton->setImageSize(zo::vekit::Size<float>(cover->imageWidth, cover->imageHeight));
    }
}

void UITrackDeck::sendDeckCommand(Command& command)
{
    command.setDeckId(getId());
    sendCommand(command);
}

void UITrackDeck::sendUpMessage(zo::vekit::UIMessage& message)
{
    sendMessage(message);
}

// --- Operations of the frames ---

void UITrackDeck::setPlayPosition(const DeckPlayPosition& position)
{
    // An unchanged position asks for no redraw. The flag is only raised here; updateDisplay()
    // lowers it once the position has been shown.
    if (!(position == m_position)) {
        m_redraw = true;
    }
    m_position = position;
}

bool UITrackDeck::isNearEndWhilePlaying() const
{
    return m_position.m_nearEnd != 0 && m_playing;
}

bool UITrackDeck::hitsCueOrFreeze(const zo::vekit::UIPoint& p) const
{
    return (m_setCue != nullptr && m_setCue->containsPoint(p)) || (m_freeze != nullptr && m_freeze->containsPoint(p));
}

void UITrackDeck::setLoopMarkers(int64_t start, int64_t end, int kind)
{
    if (m_mainPlot == nullptr) {
        return;
    }
    // The kind is not the number handed to the plot: 0 becomes 2, 1 becomes 0 and 2 becomes 1.
    // Kind 0 also refreshes the plot at once, and an unknown kind changes nothing.
    switch (kind) {
    case 0:
        m_mainPlot->setHighlight(start, end, 2);
        m_mainPlot->refresh();
        break;
    case 1:
        m_mainPlot->setHighlight(start, end, 0);
        break;
    case 2:
        m_mainPlot->setHighlight(start, end, 1);
        break;
    default:
        break;
    }
}

void UITrackDeck::setCuesAndLoop(const zo::vekit::SimplePtrArray<CuePoint*>& hotCues, const CuePoint* floating,
    bool loopActive, int64_t loopStart, int64_t loopEnd)
{
    // With no track loaded the call is dropped whole, so the stored loop keeps its earlier values
    // as well.
    if (m_track.isNull()) {
        return;
    }
    if (m_thumbnail != nullptr) {
        m_thumbnail->setCuePoints(hotCues, floating);
        m_thumbnail->setLoop(loopActive, loopStart, loopEnd);
    }
    if (m_mainPlot != nullptr) {
        m_mainPlot->setCuePoints(hotCues, floating, loopActive, loopStart, loopEnd);
    }
    m_loopActive = loopActive;
    m_loopStart = loopStart;
    m_loopEnd = loopEnd;
    m_redraw = true;
    if (m_hotCues != nullptr) {
        // The drawer is rebuilt from nothing, so a deleted cue vanishes from its pad. The pad
        // comes from the cue's own index, not from its place in the array, and null entries are
        // skipped. The edit marks are refreshed last, because they depend on which pads are now
        // set.
        m_hotCues->clearHotCues();
        for (std::size_t i = 0; i < hotCues.size(); ++i) {
            if (const CuePoint* cue = hotCues[i]) {
                m_hotCues->setHotCue(cue->m_hotCueIndex, static_cast<int>(cue->m_type));
            }
        }
        m_hotCues->updateEditAppearance(true);
    }
}

void UITrackDeck::setOpenLoopMarker(bool shown, int64_t start)
{
    if (m_mainPlot != nullptr) {
        m_mainPlot->setMarker(shown, shown ? start : 0);
    }
    if (m_thumbnail != nullptr) {
        m_thumbnail->setMarker(shown, start);
    }
}

void UITrackDeck::setOverviewPlot(PlotStream* stripe)
{
    // The overview is revealed even without a stream; a null stream then leaves the previous plot
    // in place.
    hideIfPresent(m_thumbnail, false);
    if (stripe == nullptr) {
        return;
    }
    const int64_t length = stripe->getLength();
    // The same stream is taken again if its length has changed, since the overview must then be
    // scaled anew.
    if (stripe == m_stripeStream.get() && length == m_stripeLength) {
        return;
    }
    m_stripeStream.reset(stripe);
    if (m_thumbnail != nullptr) {
        m_thumbnail->setPlotStream(stripe);
    }
    // One less than the present count, so that the next check is sure to see a difference: with a
    // count of 7 this stores 6. The zero deadline makes that check due at the very next update.
    m_stripeSeen = stripe->updateCount() - 1;
    m_nextStripeCheck = 0.0;
    m_stripeLength = length;
}

void UITrackDeck::setScrollingPlot(PlotStream* hiRes)
{
    hideIfPresent(m_mainPlot, false);
    if (hiRes == nullptr) {
        return;
    }
    // A stream that is still filling arrives again under the same pointer, so the number of
    // samples decides whether the plot has anything new to take.
    const int64_t fill = hiRes->m_sampleCount.load();
    if (hiRes == m_hiResStream.get() && fill == m_hiResFill) {
        return;
    }
    m_hiResStream.reset(hiRes);
    m_hiResFill = fill;
    if (m_mainPlot != nullptr) {
        m_mainPlot->setPlotStream(hiRes);
    }
    const float tempo = TrackDeckText::usableTempo(m_trackTempo);
    // The zoom is stored in units of 4096 per beat and must become a time. The default 40960 is
    // ten beats, which at 120 BPM is 10 * 60 / 120 = 5 seconds. Without a usable tempo the first
    // zoom stays pending for a later call.
    if (m_initialZoomPending && tempo != 0) {
        m_animator.zoomToDuration(
            static_cast<int64_t>(static_cast<double>(m_defaultZoom) / 4096.0 * 60.0 / tempo * kTicksPerSecond),
            m_waveformWidth);
        m_initialZoomPending = false;
        updateTouchBeats(0);
    }
}

void UITrackDeck::hideOverviewPlot()
{
    if (m_thumbnail != nullptr) {
        // The widget lets go of the stream before the deck drops its own reference. Clearing that
        // reference also stops the checks in update(), and lets setOverviewPlot() accept the same
        // stream again later.
        m_thumbnail->setPlotStream(nullptr);
        m_thumbnail->setHidden(true);
    }
    m_stripeStream = nullptr;
}

void UITrackDeck::hideScrollingPlot()
{
    // Unlike the overview, the waveform keeps its stream, so showing the same one again is only a
    // matter of unhiding it.
    hideIfPresent(m_mainPlot, true);
}

void UITrackDeck::hideFloatingCue()
{
    if (m_mainPlot != nullptr) {
        m_mainPlot->hideFloatingCue();
    }
}

// --- Display modes ---

void UITrackDeck::setDisplayMode(
    const int& mode, zo::vekit::IUIAnimationDelegate* delegate, const int& tag, const float& duration)
{
    // A layout is applied only when the mode changes; the relayout below runs in any case. Mode 2
    // takes the intermediate layout and mode 3 the mini one. Any other mode takes the hot-cue
    // layout if the drawer's button is on and the grid editor is neither shown nor on its way in,
    // and otherwise the full one.
    if (mode != m_displayMode) {
        if (mode == 2) {
            applyLayout(kLayoutIntermediate);
        } else if (mode == 3) {
            applyLayout(kLayoutMini);
            if (m_isPad) {
                flushPlotRequests();
            }
        } else if (m_setCue != nullptr && m_setCue->isActive() && m_gridEditorState != kGridEntering
            && m_gridEditorState != kGridShown) {
            hideIfPresent(m_hotCues, false);
            applyLayout(kLayoutHotCues);
        } else {
            applyLayout(kLayoutFull);
        }
    }
    zo::vekit::UIPoint centre = getCenter();
    zo::vekit::Size<float> size = getSize();
    // While the deck is moving, the contents must be laid out for the place where it will end, not
    // for where it is now. If it is at rest the values read above stand. A target centre of (512,
    // 300) with size 1024 by 320 gives the origin (0, 140).
    getAnimationTarget(centre, size);
    const zo::vekit::UIPoint origin(centre.x - size.width / 2, centre.y - size.height / 2);
    if (delegate != nullptr) {
        // Stored before the relayout starts, because the deck names itself as the animation's
        // delegate and passes the steps on to this one.
        m_frameDelegate = delegate;
        relayoutWithDelegateIn(origin, size, this, tag);
    } else {
        // An earlier animation driven by a delegate must not go on beside the timed one that
        // starts now.
        if (m_frameDelegate != nullptr) {
            cancelChildAnimations();
        }
        relayoutAnimatedIn(origin, size, duration, zo::vekit::UIAnimation::kEaseInOut);
    }
    m_frameDelegate = delegate;
    m_displayMode = mode;
    if (m_isPad && m_thumbnail != nullptr) {
        m_thumbnail->touchesDisabled = mode == 3;
    }
    if (mode == 2 || mode == 3) {
        if (m_latchSlider != nullptr && !m_latchSlider->isHidden()) {
            m_latchSlider->animateAlpha(0.0f, kFade, zo::vekit::UIAnimation::kEaseInOut, false, 0.0f);
        }
        // The panes' state is recorded only on the first step down from the full deck. Going on
        // from mode 2 to 3 would otherwise overwrite an open pane with the closed state this very
        // block has caused. reopenSidePanes() arms the recording again.
        if (m_rememberPanes) {
            m_rememberFxOpen = m_fxPaneOpen;
            m_rememberEqOpen = m_eqPaneOpen;
            if (m_fxPaneOpen) {
                // The mode is already stored as 2 or 3 here, and in mode 3 setSidePaneOpen() would
                // merely remember the request. This mark lets the one closing call through.
                m_fxClosedByMode = true;
                requestFxPaneOpen(false, true);
            }
            if (m_eqPaneOpen) {
                m_eqClosedByMode = true;
                requestEqPaneOpen(false, true);
            }
            m_rememberPanes = false;
        }
        if (m_fxPane != nullptr) {
            m_fxPane->setAnimationRetargetable(true);
        }
        if (m_eqPane != nullptr) {
            m_eqPane->setAnimationRetargetable(true);
        }
    }
    if (m_isPad) {
        if (m_showBpmProp != nullptr) {
            m_showBpmProp->setTouchable(mode == 1 && m_trackTempo > 0);
        }
    } else if (m_touchMode == kDeckModeSlicer) {
        m_animator.zoomToRangeAtFraction(0.5f, mode != 3, m_loopStart, m_loopEnd);
    }
    // The label stays invisible while the selector travels; animationFinished() sees the mark and
    // flashes it again in the new place.
    if (!m_isPad && m_slicerSelector != nullptr && m_slicerSelector->isPositionAnimating()) {
        m_slicerSelector->setLabelAlpha(0);
        m_slicerFollowUp = true;
    }
}

bool UITrackDeck::animationStep(int tag, float& progress)
{
    bool finish = false;
    if (m_frameDelegate != nullptr) {
        finish = m_frameDelegate->animationStep(tag, progress);
    }
    // The delegate may change the progress it is given, so the value is kept after the call.
    m_frameProgress = progress;
    return finish;
}

bool UITrackDeck::animationReachedEnd(int tag, float progress)
{
    return m_frameDelegate != nullptr ? m_frameDelegate->animationReachedEnd(tag, progress) : false;
}

void UITrackDeck::relayout(bool immediate)
{
    cancelChildAnimations();
    if (immediate) {
        relayoutAnimated(0.0f, zo::vekit::UIAnimation::kEaseInOut);
    }
    layoutContents();
}

void UITrackDeck::reopenSidePanes()
{
    // A phone's strip cannot show the panes. Leaving before anything is touched keeps their
    // remembered state for the next full deck.
    if (!m_isPad && m_displayMode == 3) {
        return;
    }
    m_rememberPanes = true;
    if (m_rememberFxOpen) {
        requestFxPaneOpen(true, false);
    }
    if (m_rememberEqOpen) {
        requestEqPaneOpen(true, false);
    }
    m_rememberFxOpen = false;
    m_rememberEqOpen = false;
}

void UITrackDeck::forgetSidePanes()
{
    m_rememberFxOpen = false;
    m_rememberEqOpen = false;
}

// --- Side panes ---

bool UITrackDeck::isFxPaneOpen() const
{
    // A pane that the display mode closed still counts as open, because it will come back with the
    // full deck.
    return m_fxPaneOpen || m_rememberFxOpen;
}

bool UITrackDeck::isEqPaneOpen() const
{
    return m_eqPaneOpen || m_rememberEqOpen;
}

// The FX pane counts as touched only while its XY pad is held, the EQ pane by its own touch test.
bool UITrackDeck::paneTouched(bool fx) const
{
    if (fx) {
        return m_fxPane != nullptr && m_fxPane->isXYPadTouched();
    }
    return m_eqPane != nullptr && m_eqPane->isTouched();
}

void UITrackDeck::setFxPaneOpen(const bool& open, const bool& force, const bool& setByHardware)
{
    setSidePaneOpen(true, open, force, setByHardware);
}

void UITrackDeck::setEqPaneOpen(const bool& open, const bool& force, const bool& setByHardware)
{
    setSidePaneOpen(false, open, force, setByHardware);
}

// Both panes share these steps, with the references picking the flags of the one concerned. A
// request can end early in two ways: in the mini mode it is remembered, and under a finger it is
// postponed. Otherwise the waveform is adjusted first and the base class opens or closes the pane
// last.
void UITrackDeck::setSidePaneOpen(bool fx, const bool& open, const bool& force, const bool& setByHardware)
{
    bool& remembered = fx ? m_rememberFxOpen : m_rememberEqOpen;
    bool& closedByMode = fx ? m_fxClosedByMode : m_eqClosedByMode;
    bool& reopen = fx ? m_reopenFxRequest : m_reopenEqRequest;
    const bool otherOpen = fx ? m_eqPaneOpen : m_fxPaneOpen;
    if (m_isPad && m_slicerSelector != nullptr) {
        // The slicer's selector gives way as soon as either pane is open, and returns when both
        // are closed.
        const bool noneOpen = !open && !otherOpen;
        m_slicerSelector->animateAlpha(noneOpen ? 1.0f : 0.0f, kFade, zo::vekit::UIAnimation::kEaseInOut, false, 0.0f);
    }
    if (m_displayMode == 3 && !closedByMode) {
        remembered = open;
        return;
    }
    closedByMode = false;
    // A direct request overrides a reopening that was still waiting for a finger to lift.
    reopen = false;
    if (open) {
        setGridEditMode(false, false);
    }
    // A pane is not pulled away from under a finger: the closing is noted and left for later. A
    // forced call goes on and cancels the touches instead.
    if (!open && paneTouched(fx) && !force) {
        (fx ? m_fxClosePending : m_eqClosePending) = true;
        return;
    }
    if (force) {
        if (fx && m_fxPane != nullptr) {
            m_fxPane->cancelAllTouches();
        } else if (!fx && m_eqPane != nullptr) {
            m_eqPane->cancelAllTouches();
        }
    }
    if (m_isPad && m_mainPlot != nullptr) {
        // The state as it will be after this call: the requested value for this pane, the present
        // one for the other. FX alone gives a fraction of 0.75, EQ alone 0.25, and both or neither
        // 0.5.
        const bool fxWill = fx ? open : m_fxPaneOpen;
        const bool eqWill = fx ? m_eqPaneOpen : open;
        const float fraction = fxWill && !eqWill ? 0.75f : (eqWill && !fxWill ? 0.25f : 0.5f);
        if (m_touchMode == kDeckModeSlicer) {
            m_animator.zoomToRangeAtFraction(fraction, !fxWill && !eqWill, m_loopStart, m_loopEnd);
        } else {
            float factor = 1.0f;
            // Halved on reaching exactly one open pane and doubled on leaving that state, so the
            // factors cancel out. Opening one pane and closing it gives 0.5 * 2 = 1, and so does
            // opening both in turn. The number before the change is read from the present flags,
            // which is why this has to run ahead of the base call.
            if (m_mainPlot->countVisibleChildren() > 4) {
                const int before = (m_fxPaneOpen ? 1 : 0) + (m_eqPaneOpen ? 1 : 0);
                const int after = (fxWill ? 1 : 0) + (eqWill ? 1 : 0);
                if (after == 1 && (before == 0 || before == 2)) {
                    factor = 0.5f;
                } else if (before == 1 && (after == 0 || after == 2)) {
                    factor = 2.0f;
                }
            }
            m_animator.shiftView(fraction, factor);
        }
    }
    if (fx) {
        UIBaseDeck::setFxPaneOpen(open, force, setByHardware);
    } else {
        UIBaseDeck::setEqPaneOpen(open, force, setByHardware);
    }
    if (setByHardware) {
        remembered = false;
    }
}

// --- Layout ---

float UITrackDeck::headerFade() const
{
    if (m_isPad) {
        return 0.0f;
    }
    // The fade follows the deck's height: 320 points or more give 0, 240 give 0.5, and 160 or
    // fewer give 1. A pad has no small header and stays at 0.
    return std::clamp(2.0f - 2.0f * getHeight() / 320.0f, 0.0f, 1.0f);
}

void UITrackDeck::setViewMargins()
{
    if (m_slicerShown) {
        m_animator.setMargins(m_slicerWidth, m_slicerRightMargin);
    } else if (m_mainPlot != nullptr) {
        // Outside the slicer both margins are a twentieth of the plot: a waveform 1000 points wide
        // keeps 50 free on either side.
        const float margin = m_mainPlot->getWidth() * 0.05f;
        m_animator.setMargins(margin, margin);
    }
}

float UITrackDeck::hotCueDrawerTop() const
{
    if (m_hotCues == nullptr || m_hotCues->isHidden()) {
        // Minus infinity loses against any real height, so the panes then start at the deck's own
        // bottom edge.
        return -std::numeric_limits<float>::infinity();
    }
    // Where the drawer's slide ends, while it slides.
    zo::vekit::UIPoint centre = m_hotCues->getCenter();
    zo::vekit::Size<float> size = m_hotCues->getSize();
    m_hotCues->getAnimationTarget(centre, size);
    return centre.y + size.height / 2;
}

void UITrackDeck::layoutContents()
{
    // Read before the base call, so that the first pass is still recognised below even if that
    // call clears the mark.
    const bool first = m_firstLayout;
    UIBaseDeck::layoutContents();
    const zo::vekit::UIPoint origin = getOrigin();
    const zo::vekit::UIRect deckRect(origin.x, origin.y, getWidth(), getHeight());
    for (zo::vekit::UIItem* item : std::initializer_list<zo::vekit::UIItem*> {
             m_mainPlot, m_thumbnail, m_freeze, m_setCue, m_albumArt, m_albumArtButton, m_albumArtShadow }) {
        if (item != nullptr) {
            item->setClipRect(deckRect);
        }
    }
    if (m_title != nullptr && m_header != nullptr) {
        const float headerLeft = m_header->leftmostButtonPoint().x;
        // A long title is cut off where the header's leftmost button begins. The lower bound of 0
        // keeps the width valid if that button lies left of the deck.
        m_title->setClipRect(zo::vekit::UIRect(origin.x, origin.y, std::max(0.0f, headerLeft - origin.x), getHeight()));
    }
    if (m_hotCues != nullptr) {
        if (isPositionAnimating() && m_setCue != nullptr && !m_setCue->isActive()) {
            // While the deck is moving with the drawer switched off, a clip of no height hides the
            // pads at once, so they do not show across the shrinking deck.
            m_hotCues->setClipRect(zo::vekit::UIRect(origin.x, origin.y, getWidth(), 0));
        } else {
            m_hotCues->setClipRect(deckRect);
        }
    }
    if (m_slicerSelector != nullptr && m_mainPlot != nullptr) {
        const zo::vekit::UIPoint plot = m_mainPlot->getOrigin();
        m_slicerSelector->setClipRect(
            zo::vekit::UIRect(plot.x, plot.y, m_mainPlot->getWidth(), m_mainPlot->getHeight()));
    }

    // The side panes fill the deck under the overview row, from its bottom
    // edge up to a gap below the row (y grows upwards; the row sits in the
    // deck's upper part). An open hot-cue drawer keeps its row at the deck's
    // bottom: the panes then start above it, so that no pad and not the
    // trash lie under a pane.
    if (m_thumbnail != nullptr && m_fxPane != nullptr && m_eqPane != nullptr) {
        const LayoutConstants constants = layoutConstants(m_isPad);
        const float paneBottom = std::max(origin.y, hotCueDrawerTop());
        // With the overview's lower edge at 400, a pad's gap of 8 and the drawer's top at 160, the
        // panes get 400 - 8 - 160 = 232 points. A height of zero or less means there is no room,
        // and the panes are left as they are.
        const float paneHeight = m_thumbnail->getOrigin().y - constants.paneGap - paneBottom;
        if (first && paneHeight > 0) {
            m_slicerWidth = constants.slicerWidth;
            // On a phone the right margin comes from the layout: a plot ending at 480 and a stripe
            // background ending at 440 give 40 + 1 = 41 points. A pad, or a deck lacking either
            // item, uses the fixed value.
            m_slicerRightMargin = m_isPad || m_mainPlot == nullptr || m_stripeBackground == nullptr
                ? 38.5f
                : rightOf(m_mainPlot) - rightOf(m_stripeBackground) + 1.0f;
            setViewMargins();
        }
        if (paneHeight > 0) {
            for (zo::vekit::UIItem* pane :
                { static_cast<zo::vekit::UIItem*>(m_fxPane), static_cast<zo::vekit::UIItem*>(m_eqPane) }) {
                zo::vekit::UIPoint centre;
                zo::vekit::Size<float> size;
                // A pane that is sliding gets a new target instead of a new frame, as its
                // animation would overwrite the frame. Only the height and vertical place change,
                // so the slide itself goes on. A hidden pane at rest is skipped except in the
                // first layout, which gives it its starting size.
                if (pane->getAnimationTarget(centre, size)) {
                    pane->updateAnimationTarget(zo::vekit::UIPoint(centre.x, paneBottom + paneHeight / 2),
                        zo::vekit::Size<float>(size.width, paneHeight));
                } else if (!pane->isHidden() || first) {
                    pane->setOriginAndSize(zo::vekit::UIPoint(pane->getOrigin().x, paneBottom),
                        zo::vekit::Size<float>(pane->getWidth(), paneHeight));
                }
            }
        }
    }

    const float fade = headerFade();
    if (!m_isPad) {
        if (m_header != nullptr) {
            m_header->setMiniFraction(fade);
        }
        if (m_freeze != nullptr) {
            m_freeze->setMiniFraction(fade);
        }
        if (m_showBpmProp != nullptr) {
            m_showBpmProp->setCrossfade(fade);
        }
        if (m_drift != nullptr) {
            m_drift->setCrossfade(fade);
        }
        if (m_mainPlot != nullptr) {
            m_mainPlot->setSlicerRowScale(1.0f - fade);
        }
    }
    layoutDriftRoom(fade);

    // A place no header can have marks the last known one as out of date.
    m_lastHeaderX = -1e9f;
    setViewportFromPlot();
    if (m_thumbnail != nullptr) {
        m_thumbnail->setPlayheads(m_position);
    }
    // A pad records the width only in mode 1, so a smaller deck does not change the width that the
    // first zoom of a track is worked out with.
    if ((!m_isPad || m_displayMode == 1) && m_mainPlot != nullptr) {
        m_waveformWidth = m_mainPlot->getWidth();
    }
    // The layout holds two placeholder images for the cover and two for its shadow, one for the
    // slicer and one for the rest. The visible items copy the frame of the matching placeholder.
    const bool slicerFrame = m_touchMode == kDeckModeSlicer && m_slicerShown;
    zo::vekit::UIImage* artFrame = slicerFrame ? m_albumArtOn : m_albumArtOff;
    zo::vekit::UIImage* shadowFrame = slicerFrame ? m_shadowOn : m_shadowOff;
    if (artFrame != nullptr) {
        for (zo::vekit::UIItem* item : std::initializer_list<zo::vekit::UIItem*> { m_albumArt, m_albumArtButton }) {
            if (item != nullptr) {
                item->setCenterAndSize(artFrame->getCenter(), artFrame->getSize());
            }
        }
    }
    if (shadowFrame != nullptr && m_albumArtShadow != nullptr) {
        m_albumArtShadow->setCenterAndSize(shadowFrame->getCenter(), shadowFrame->getSize());
    }
    setTempoButtonAlpha();
    // A latch centre of (0, 0) means none has been stored; any other is put back after the layout
    // has placed the slider.
    if (m_latchSlider != nullptr && (m_latchCentre.x != 0 || m_latchCentre.y != 0)) {
        m_latchSlider->setCenter(m_latchCentre);
    }
}

// Without the drift button the set-cue button takes its place, and the overview, its background
// and the elapsed time are placed to suit. The shift is worked out from the frames the layout
// gave, not from the present ones, so repeated passes do not add up. It shrinks with the fade and
// is gone when the header is fully small.
void UITrackDeck::layoutDriftRoom(float fade)
{
    if (m_drift == nullptr) {
        return;
    }
    m_drift->setHidden(!m_driftAvailable);
    if (m_driftAvailable || m_freeze == nullptr) {
        return;
    }
    const float shift = (1.0f - fade) * (m_drift->getOrigin().x - m_freeze->getOrigin().x);
    if (m_setCue != nullptr) {
        m_setCue->setOrigin(m_drift->getOrigin());
        if (!m_isPad) {
            m_setCue->setSize(zo::vekit::Size<float>(m_setCue->getWidth(), m_freeze->getHeight()));
        }
    }
    const zo::vekit::UIRect thumbnail
        = m_thumbnail != nullptr ? laidOutFrame(*m_thumbnail, m_thumbnailPlace) : zo::vekit::UIRect();
    // The label keeps its distance from the overview: laid out at 130 beside an overview at 120,
    // it stays 10 points right of wherever the overview goes.
    const float elapsedOffset = m_timeElapsed != nullptr && m_thumbnail != nullptr
        ? laidOutFrame(*m_timeElapsed, m_elapsedPlace).origin.x - thumbnail.origin.x
        : 0.0f;
    for (const auto& [item, place] :
        { std::pair<zo::vekit::UIItem*, DriftRoomPlace*> { m_stripeBackground, &m_stripeBackgroundPlace },
            std::pair<zo::vekit::UIItem*, DriftRoomPlace*> { m_thumbnail, &m_thumbnailPlace } }) {
        if (item == nullptr) {
            continue;
        }
        const zo::vekit::UIRect laidOut = laidOutFrame(*item, *place);
        const float right = laidOut.origin.x + laidOut.size.width;
        const float left = laidOut.origin.x + std::abs(shift);
        const float height = m_isPad ? laidOut.size.height : m_freeze->getHeight();
        item->setOriginAndSize(
            zo::vekit::UIPoint(left, laidOut.origin.y), zo::vekit::Size<float>(std::max(0.0f, right - left), height));
        // Read back from the item, not taken from the values that were set, because laidOutFrame()
        // compares for exact equality.
        place->placed = zo::vekit::UIRect(item->getOrigin(), item->getSize());
    }
    if (m_timeElapsed != nullptr && m_thumbnail != nullptr) {
        m_timeElapsed->setOrigin(
            zo::vekit::UIPoint(m_thumbnail->getOrigin().x + elapsedOffset, m_elapsedPlace.laidOut.origin.y));
        m_elapsedPlace.placed = zo::vekit::UIRect(m_timeElapsed->getOrigin(), m_timeElapsed->getSize());
    }
}

// Tells a frame set by the layout from one set by layoutDriftRoom(). If the item still stands
// where it was last put, the stored layout frame is returned; if it stands anywhere else, its
// present frame becomes the new basis. An item laid out at 120 and then moved keeps 120 as its
// basis until a layout puts it, say, at 80.
zo::vekit::UIRect UITrackDeck::laidOutFrame(const zo::vekit::UIItem& item, DriftRoomPlace& place)
{
    const zo::vekit::UIRect now(item.getOrigin(), item.getSize());
    const auto same = [](const zo::vekit::UIRect& a, const zo::vekit::UIRect& b) {
        return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width
            && a.size.height == b.size.height;
    };
    // Anywhere but where the drift room left it, the layout has placed it anew.
    if (!place.known || !same(now, place.placed)) {
        place.laidOut = now;
        place.placed = now;
        place.known = true;
    }
    return place.laidOut;
}

void UITrackDeck::showKeylockStack()
{
    if (m_header != nullptr) {
        m_header->showButton(deck_widget::kHeaderKeylock, m_keylockControl || m_keylockOn, true);
    }
}

void UITrackDeck::setViewportFromPlot()
{
    if (m_thumbnail == nullptr || m_mainPlot == nullptr) {
        return;
    }
    int64_t start = 0;
    int64_t end = 0;
    m_mainPlot->getVisibleRange(start, end);
    m_thumbnail->setViewportRange(start, end);
}

void UITrackDeck::setTempoButtonAlpha()
{
    if (m_showBpmProp == nullptr) {
        return;
    }
    const float headerAlpha = m_header != nullptr ? m_header->getAlpha() : 1.0f;
    // Without a tempo the button is dimmed to 40 per cent of the header's alpha and takes no
    // touches, as there is nothing to adjust.
    m_showBpmProp->setAlpha(m_trackTempo != 0 ? headerAlpha : headerAlpha * 0.4f);
    m_showBpmProp->setTouchable(m_trackTempo > 0);
}

// --- Per frame ---

bool UITrackDeck::update()
{
    UIBaseDeck::update();
    const double now = zo::vekit::currentTime();
    if (m_stripeStream) {
        if (now >= m_nextStripeCheck) {
            ++m_stripeChecks;
            const int32_t counter = m_stripeStream->updateCount();
            // The stream raises its count when data arrives, so an equal count means nothing to
            // redraw. The deadline moves on either way.
            if (counter != m_stripeSeen) {
                if (m_mainPlot != nullptr) {
                    m_mainPlot->updateFromStream();
                }
                if (m_thumbnail != nullptr) {
                    m_thumbnail->refreshScale();
                }
                m_stripeSeen = counter;
            }
            m_nextStripeCheck = now + kStripeCheckSeconds - kEarlyTickSeconds;
        }
    }
    if (m_thumbnail != nullptr) {
        m_thumbnail->continueDrawing();
    }
    if (m_mainPlot != nullptr) {
        // Frames are drawn only on demand: the plot asks for the one that
        // shows a tile whose data came late.
        if (m_mainPlot->hasPendingTiles() && now >= m_nextTileRetry) {
            m_mainPlot->retryPendingTiles();
            m_nextTileRetry = now + kTileRetrySeconds - kEarlyTickSeconds;
        }
    }
    gestureStep();
    // A deadline of 0 means that no pad is being held. It is cleared after the command, so one
    // long press reports itself once.
    if (m_hotCueHoldDeadline != 0 && now >= m_hotCueHoldDeadline) {
        Command command(kCmdHotCuePadHeld);
        command.setParam(CommandKey::kPad, m_heldHotCue);
        command.setParam(CommandKey::Cue::kPadEdit, m_hotCues != nullptr && m_hotCues->isEditMode());
        sendDeckCommand(command);
        m_hotCueHoldDeadline = 0;
    }
    if (m_optionsPad != nullptr && !m_optionsPad->isHidden() && m_mainPlot != nullptr) {
        m_optionsPad->setZoomText(m_mainPlot->getZoom());
    }
    // Both passing states end when the zoom does. The editor is revealed only at that point, when
    // the waveform under it has come to rest.
    if ((m_gridEditorState == kGridEntering || m_gridEditorState == kGridLeaving) && !m_animator.isAnimating()) {
        if (m_gridEditorState == kGridLeaving) {
            m_gridEditorState = kGridHidden;
        } else {
            m_gridEditorState = kGridShown;
            hideIfPresent(m_gridEditor, false);
        }
        updateTouchBeats(0);
    }
    if (m_header != nullptr) {
        m_header->stepBlink();
    }
    layoutHeaderTexts();
    // layoutContents() is tied to the overview's place, so it has to follow in each frame of that
    // slide.
    if (m_thumbnail != nullptr && m_thumbnail->isPositionAnimating()) {
        layoutContents();
    }
    updateFreezeEnabled();
    // Opening FX waits for the finger to leave the EQ pane, and the other way round below. The
    // request is cleared first, since the opening may pass through setSidePaneOpen(), which writes
    // the same flag.
    if (m_reopenFxRequest && !paneTouched(false)) {
        m_reopenFxRequest = false;
        requestFxPaneOpen(true, false);
    }
    if (m_reopenEqRequest && !paneTouched(true)) {
        m_reopenEqRequest = false;
        requestEqPaneOpen(true, false);
    }
    runAlbumArtSlide();
    return false;
}

void UITrackDeck::updateFreezeEnabled()
{
    if (m_freeze == nullptr) {
        return;
    }
    bool enabled = true;
    const bool firstTouch = m_touch[0].inUse();
    // A finger on the deck blocks freezing, except outside the slicer while the view is held. Grid
    // editing blocks it altogether.
    if (m_touchMode == kDeckModeGridEdit || (m_touchMode == kDeckModeSlicer && firstTouch)
        || (firstTouch && !m_animator.isHeld())) {
        enabled = false;
    } else if (m_loopActive) {
        const float tempo = TrackDeckText::usableTempo(m_trackTempo);
        const double seconds = static_cast<double>(m_loopEnd - m_loopStart) / kTicksPerSecond;
        // Without a usable tempo 120 BPM is assumed. A loop of 4 seconds is then 8 beats and can
        // be frozen, while one of 10 seconds is 20 beats and cannot. The limits lie just outside a
        // half and sixteen beats, so rounding does not shut those lengths out.
        const double beats = (tempo != 0 ? tempo : 120.0) * seconds / 60.0;
        enabled = beats >= 0.49 && beats <= 16.1;
    }
    m_freeze->setEnabled(enabled);
}

void UITrackDeck::runAlbumArtSlide()
{
    if (!m_albumArtSlide || !m_slicerShown) {
        return;
    }
    float progress = 0;
    const bool animating = m_animator.isAnimating(&progress);
    // The same path serves both directions. With the cover at 100 outside the slicer and 140
    // inside, a progress of 0.25 puts it at 110 on the way in and, turned into 0.75, at 130 on the
    // way out.
    if (m_touchMode != kDeckModeSlicer) {
        progress = 1.0f - progress;
    }
    if (m_albumArtOn != nullptr && m_albumArtOff != nullptr) {
        const float y
            = m_albumArtOff->getCenter().y + progress * (m_albumArtOn->getCenter().y - m_albumArtOff->getCenter().y);
        for (zo::vekit::UIItem* item :
            std::initializer_list<zo::vekit::UIItem*> { m_albumArt, m_albumArtButton, m_albumArtShadow }) {
            if (item != nullptr) {
                item->setCenter(zo::vekit::UIPoint(item->getCenter().x, y));
            }
        }
    }
    if (!animating) {
        alignSlicerOverlay();
        m_albumArtSlide = false;
        if (m_touchMode == kDeckModeSlicer && m_slicerSelector != nullptr) {
            m_slicerSelector->reflashModeLabel();
        }
    }
}

// The order matters: the view is aimed first, then the animator takes its step, and the slicer
// overlay is aligned last because it is placed by where the waveform ended up.
void UITrackDeck::updateDisplay()
{
    const bool wasAnimating = m_animator.isAnimating();
    const bool aim = (m_mainPlot != nullptr && m_mainPlot->stripeTint()) || m_animator.isHeld();
    // The view is not aimed while a second finger is down in grid editing, nor during an
    // animation, which it would disturb. A pending resync overrides the animation and counts for
    // this one frame.
    if (aim && !(m_touchMode == kDeckModeGridEdit && m_touch[1].inUse()) && !(wasAnimating && !m_resyncPending)) {
        const bool slicer = m_touchMode == kDeckModeSlicer;
        const bool slicerView = slicer && (m_isPad ? (!m_fxPaneOpen && !m_eqPaneOpen) : m_displayMode != 3);
        // The slicer's waveform holds still on its loop, so that the slices
        // and the row modes at the loop's left edge stay in place while the
        // play time goes round the loop.
        const bool onLoop = slicer && m_loopEnd > m_loopStart;
        m_animator.scrollTo(
            onLoop ? m_loopStart + (m_loopEnd - m_loopStart) / 2 : m_position.m_playTime, false, slicerView);
    }
    m_resyncPending = false;
    if (m_thumbnail != nullptr) {
        m_thumbnail->setPlayheads(m_position);
    }
    m_animator.setPlayPosition(m_position);
    setViewportFromPlot();
    m_redraw = false;
    if (m_timeElapsed != nullptr && m_timeRemaining != nullptr) {
        m_timeElapsed->setText(TrackDeckText::elapsed(m_position.m_playTime));
        m_timeRemaining->setText(TrackDeckText::remaining(m_position.m_playTime, m_duration));
    }
    if (m_playing && m_gridEditor != nullptr) {
        // The phase counts 4096 units to the beat, so 9000 falls in beat 2, counted from 0.
        m_gridEditor->setCurrentBeat(static_cast<int>(m_position.m_barPhase / 4096));
    }
    m_animator.step();
    // Uses the state from before the step: the step that ends an animation has moved the view too,
    // and the overview still has to learn of it.
    if (wasAnimating) {
        setViewportFromPlot();
    }
    m_viewportFlash = isNearEndWhilePlaying();
    if (m_thumbnail != nullptr) {
        m_thumbnail->flashViewport(m_viewportFlash, true);
    }
    alignSlicerOverlay();
}

void UITrackDeck::alignSlicerOverlay()
{
    if (m_touchMode != kDeckModeSlicer || m_mainPlot == nullptr) {
        return;
    }
    float left = m_mainPlot->timeToX(m_loopStart);
    float right = m_mainPlot->timeToX(m_loopEnd);
    if (m_slicerSelector != nullptr) {
        const float selectorLeft = m_slicerSelector->getOrigin().x + m_slicerWidth;
        const float selectorRight = rightOf(m_slicerSelector) - m_slicerRightMargin;
        // The loop's edges come from a time converted to points and can miss the selector by a
        // fraction. Within one point they snap to it, so 70.6 becomes 70; a larger distance is
        // real, as during a zoom, and is kept.
        if (std::abs(left - selectorLeft) <= 1.0f) {
            left = selectorLeft;
        }
        if (std::abs(right - selectorRight) <= 1.0f) {
            right = selectorRight;
        }
    }
    m_mainPlot->placeSlicerOverlay(left, right);
    if (m_slicerShown && m_slicerSelector != nullptr) {
        m_slicerSelector->setRegionEdges(left, right + 1.0f);
    }
}

void UITrackDeck::onMasterBeat(const int& beat)
{
    (void)beat;
    // The strobe needs a playing deck, while the overview's frames are updated on the beat even
    // when this deck stands still.
    if (m_playing && m_freeze != nullptr) {
        m_freeze->pulseStrobe();
    }
    if (m_thumbnail != nullptr) {
        m_thumbnail->updateViewportFrames();
    }
}

void UITrackDeck::setPlaying(bool playing)
{
    m_playing = playing;
    if (m_bpmProp != nullptr) {
        m_bpmProp->setTapEnabled(playing);
    }
    if (playing && m_latchSlider != nullptr) {
        // The slider is only faded here; animationFinished() hides it when the fade has ended.
        m_latchSlider->animateAlpha(0.0f, kFade, zo::vekit::UIAnimation::kEaseInOut, false, 0.0f);
    }
}

void UITrackDeck::animationFinished(int childSerial)
{
    if (m_thumbnail != nullptr && childSerial == m_thumbnail->getSerial() && m_isPad) {
        m_thumbnail->refreshScale();
        layoutContents();
    }
    if (m_hotCues != nullptr && childSerial == m_hotCues->getSerial()
        && ((m_setCue != nullptr && !m_setCue->isActive()) || m_displayMode == 3)) {
        m_hotCues->setHidden(true);
    }
    // The alpha tells a fade-out from a fade-in, which ends above a half and must leave the slider
    // visible.
    if (m_latchSlider != nullptr && childSerial == m_latchSlider->getSerial() && m_latchSlider->getAlpha() < 0.5f) {
        m_latchSlider->setHidden(true);
    }
    UIBaseDeck::animationFinished(childSerial);
    if (!m_isPad && m_slicerFollowUp && m_slicerSelector != nullptr) {
        m_slicerSelector->setMixedView(m_displayMode == 3);
        m_slicerSelector->reflashModeLabel();
        m_slicerFollowUp = false;
    }
}

bool UITrackDeck::hitTest(const zo::vekit::UIPoint& p, zo::vekit::UIItem*& hit)
{
    // The stripe's background reaches the overview's touches too, so a finger beside the plot
    // still lands on it. This shortcut comes before the usual search and must therefore step aside
    // itself when a loading or streaming block is showing.
    if (m_stripeBackground != nullptr && m_thumbnail != nullptr && !isHidden() && m_stripeBackground->containsPoint(p)
        && m_thumbnail->isTouchable() && !m_thumbnail->isHidden()
        && (m_loadingBlock == nullptr || m_loadingBlock->isHidden())
        && (m_streamingBlock == nullptr || m_streamingBlock->isHidden())) {
        hit = m_thumbnail;
        return true;
    }
    return UIBaseDeck::hitTest(p, hit);
}

// --- Hot-cue drawer ---

void UITrackDeck::setHotCueDrawerOpen(bool open)
{
    // The button's state is the record of whether the drawer is open, so a repeated request ends
    // here and sends nothing.
    if (m_setCue == nullptr || m_setCue->isActive() == open) {
        return;
    }
    // A phone's strip has no room for the drawer: the button keeps the state
    // and the drawer's layout comes with the full deck (setDisplayMode).
    if (!m_isPad && m_displayMode == 3) {
        if (!open && m_hotCues != nullptr) {
            m_hotCues->setEditMode(false);
        }
        m_setCue->setActive(open);
        sendHotCueDrawerState();
        return;
    }
    // Revealed for closing as well, so that the slide out can be seen; animationFinished() hides
    // the drawer afterwards.
    hideIfPresent(m_hotCues, false);
    if (open) {
        zo::vekit::UIMessage changed(kUIMsgDeckHeaderChanged);
        sendUpMessage(changed);
        applyLayout(kLayoutHotCues);
        // The drawer and the grid editor exclude each other: opening the one ends the other, and
        // the command reports that the editing is over.
        setGridEditMode(false, false);
        Command done(kCmdBeatgridEditDone);
        sendDeckCommand(done);
    } else {
        applyLayout(kLayoutFull);
        if (m_hotCues != nullptr) {
            m_hotCues->setEditMode(false);
        }
    }
    // Must come before the state is sent, because sendHotCueDrawerState() reads the button.
    m_setCue->setActive(open);
    sendHotCueDrawerState();
    relayoutAnimated(kDrawerRelayout, zo::vekit::UIAnimation::kEaseInOut);
    if (!m_driftAvailable && m_drift != nullptr && m_freeze != nullptr) {
        layoutDriftRoom(headerFade());
    }
}

// Needs the set-cue button to exist; setHotCueDrawerOpen() has tested that before either of its
// calls.
void UITrackDeck::sendHotCueDrawerState()
{
    Command state(kCmdSetHotCueDrawerState);
    state.setParam(CommandKey::Controller::kDrawerOpen, m_setCue->isActive());
    state.setParam(CommandKey::kDeckPosition, static_cast<unsigned>(m_deckPosition));
    sendDeckCommand(state);
}

// --- Reset ---

void UITrackDeck::resetForEmptyDeck()
{
    m_track = AssetResID();
    m_fullArtist = zo::vekit::String();
    if (m_artist != nullptr) {
        m_artist->setText(zo::vekit::String());
    }
    m_lastDeckTempo = 0;
    m_trackTempo = 0;
    // Ten beats of 4096 units, the zoom the next track starts with unless another is set.
    m_defaultZoom = 40960;
    m_synced = false;
    showBpm(0);
    m_animator.setHeld(false, false);
    m_touchMode = kDeckModeNone;
    // Comes before the panes are closed, so that an empty deck neither reports them as open nor
    // brings them back later.
    forgetSidePanes();
    requestFxPaneOpen(false, true);
    requestEqPaneOpen(false, true);
    setGridEditMode(false, false);
    setHotCueDrawerOpen(false);
    setTempoPopupOpen(false);
    if (m_isPad) {
        applyLayout(kLayoutFull);
    }
    relayoutAnimated(0.0f, zo::vekit::UIAnimation::kEaseInOut);
    // Set after the steps above, which still depend on the old mode. As 0 differs from the modes 1
    // to 3, the next setDisplayMode() with one of these applies its layout in full.
    m_displayMode = 0;
    hideIfPresent(m_lowMemory, true);
    setTempoButtonAlpha();
    // Lets setScrollingPlot() choose the zoom again once the next track's waveform and tempo are
    // known.
    m_initialZoomPending = true;
    updateTouchBeats(0);
    if (m_bpmProp != nullptr) {
        m_bpmProp->setTapEnabled(false);
    }
    m_loadingDismissed = false;
    updateLoadingBlock();
}

} // namespace zo::kesk
