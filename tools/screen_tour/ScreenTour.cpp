#include "tools/screen_tour/ScreenTour.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

#include "app/alerts/AppAlerts.h"
#include "app/shell/text_field/TextEntry.h"
#include "app/ui/browser/UIMediaBrowser.h"
#include "app/ui/browser/UIMediaBrowserPopup.h"
#include "app/ui/browser/UIMediaBrowserTextEntry.h"
#include "app/ui/browser/UIMediaModeBar.h"
#include "app/ui/browser/UIMediaPane.h"
#include "app/ui/browser/UIMediaPaneFocusPanel.h"
#include "app/ui/deck/DeckViewTypes.h"
#include "app/ui/deck/UIBaseDeck.h"
#include "app/ui/deck/UIBpmControl.h"
#include "app/ui/deck/UIChopGridSelector2.h"
#include "app/ui/deck/UIControlDrawer.h"
#include "app/ui/deck/UICrossfadeButton.h"
#include "app/ui/deck/UITrackDeck.h"
#include "app/ui/frames/UIDeckFrameBase.h"
#include "app/ui/frames/UIDeckFramePhone.h"
#include "app/ui/frames/UIDeckFrameTablet.h"
#include "app/ui/frames/UIHostFrame.h"
#include "app/ui/panels/DialogTextFile.h"
#include "app/ui/panels/PanelViewTypes.h"
#include "app/ui/panels/UIAlertBox.h"
#include "app/ui/panels/UIDialogBox.h"
#include "app/ui/panels/UINotificationCenter.h"
#include "app/ui/panels/UINotificationRowInfo.h"
#include "app/ui/panels/UIUploadProgressPanel.h"
#include "app/ui/prefs/PrefsViewTypes.h"
#include "app/ui/prefs/UIPreferences.h"
#include "app/ui/waveform/UIPlotThumbnail.h"
#include "core/effects/FxSlotStateMessage.h"
#include "core/effects/LoadEffectSlots.h"
#include "tools/screen_tour/StillDeckFrameSession.h"
#include "tools/screen_tour/StillHostFrameSession.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/Command.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/CommandKeys.h"
#include "vekit/base/DeckTouchMode.h"
#include "vekit/base/Device.h"
#include "vekit/base/ScreenInfoSource.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UIBaseFrame.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIResource.h"
#include "vekit/ui/UISlider.h"
#include "vekit/ui/UITable.h"
#include "vekit/ui/UITextLabel.h"

namespace screen_tour {

std::string ScreenState::title() const
{
    return idiom + " " + screen + ", " + state;
}

std::string ScreenState::fileName() const
{
    std::string name = idiom + "-" + screen + "-" + state;
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                                                        : '-';
    }
    return name + ".png";
}

namespace {

constexpr double kFrameSeconds = 1.0 / 60;
// Display frames for a change to settle: its animation and any bounce.
constexpr int kSettleFrames = 40;

// A device of the middle size class of its idiom, as long as the
// installer lives.
class TourDevice : public zo::vekit::ScreenInfoSource {
public:
    explicit TourDevice(bool tablet)
    {
        m_metrics.idiom = tablet ? zo::vekit::ScreenMetrics::kTablet : zo::vekit::ScreenMetrics::kPhone;
        m_metrics.widthPoints = tablet ? 768 : 320;
        m_metrics.heightPoints = tablet ? 1024 : 568;
        m_metrics.scale = 1;
    }
    zo::vekit::ScreenMetrics metrics() const override { return m_metrics; }

private:
    zo::vekit::ScreenMetrics m_metrics;
};

void useDevice(bool tablet)
{
    zo::vekit::Device::instance().setScreenSource(std::make_shared<TourDevice>(tablet));
}

// The frame's first track deck: deck A.
zo::kesk::UITrackDeck* firstTrackDeck(const zo::kesk::UIDeckFrameBase& frame)
{
    for (zo::kesk::UIBaseDeck* deck : frame.deckViews()) {
        if (auto* track = dynamic_cast<zo::kesk::UITrackDeck*>(deck)) {
            return track;
        }
    }
    return nullptr;
}

// Whether item shows on the screen: neither it nor an ancestor hidden or
// faint, and its centre on the screen.
bool shows(const zo::vekit::UIItem& item, const zo::vekit::UIRect& screen)
{
    for (const zo::vekit::UIItem* at = &item; at != nullptr; at = at->getParent()) {
        if (at->isHidden() || at->getAlpha() < 0.5f) {
            return false;
        }
    }
    const zo::vekit::UIPoint centre = item.getCenter();
    return centre.x >= screen.origin.x && centre.x <= screen.origin.x + screen.size.width && centre.y >= screen.origin.y
        && centre.y <= screen.origin.y + screen.size.height;
}

zo::vekit::UIRect rectOf(const zo::vekit::UIItem& item)
{
    return zo::vekit::UIRect(item.getOrigin(), item.getSize());
}

// Overlapping by more than rounding in both directions.
bool overlaps(const zo::vekit::UIRect& a, const zo::vekit::UIRect& b)
{
    const float across
        = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width) - std::max(a.origin.x, b.origin.x);
    const float up
        = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height) - std::max(a.origin.y, b.origin.y);
    return across > 1.5f && up > 1.5f;
}

bool within(const zo::vekit::UIItem& item, const zo::vekit::UIItem& ancestor)
{
    for (const zo::vekit::UIItem* at = &item; at != nullptr; at = at->getParent()) {
        if (at == &ancestor) {
            return true;
        }
    }
    return false;
}

// The buttons, sliders and worded texts under item that show: what a DJ
// reads and touches of it.
void readableParts(zo::vekit::UIItem& item, const zo::vekit::UIRect& screen, std::vector<zo::vekit::UIItem*>& out)
{
    if (item.isHidden() || item.getAlpha() <= 0.0f) {
        return;
    }
    const auto* label = dynamic_cast<const zo::vekit::UITextLabel*>(&item);
    if ((dynamic_cast<const zo::vekit::UIButton*>(&item) != nullptr
            || dynamic_cast<const zo::vekit::UISlider*>(&item) != nullptr
            || (label != nullptr && !label->getText().isEmpty()))
        && shows(item, screen)) {
        out.push_back(&item);
    }
    for (zo::vekit::UIItem* child : item.getChildren()) {
        readableParts(*child, screen, out);
    }
}

// Items drawn after item (its later siblings and those of its ancestors)
// that show and overlap it: drawn over it.
std::vector<const zo::vekit::UIItem*> drawnOver(const zo::vekit::UIItem& item, const zo::vekit::UIRect& screen)
{
    std::vector<const zo::vekit::UIItem*> over;
    for (const zo::vekit::UIItem* at = &item; at->getParent() != nullptr; at = at->getParent()) {
        bool after = false;
        for (const zo::vekit::UIItem* sibling : at->getParent()->getChildren()) {
            if (after && !sibling->isHidden() && sibling->getAlpha() > 0.0f && overlaps(rectOf(*sibling), rectOf(item))
                && shows(*sibling, screen)) {
                over.push_back(sibling);
            }
            after = after || sibling == at;
        }
    }
    return over;
}

// What the session tells the decks about the two tracks StillDeckFrameSession
// loads: titles and artists longer than any header has room for, a key, and
// a tempo, which makes the gauge button beside the header usable.
void describeTracks(const zo::kesk::UIDeckFrameBase& frame)
{
    struct Track {
        AssetResID asset;
        const char* title;
        const char* artist;
        int key;
        float bpm;
    };
    for (const Track& track :
        { Track { AssetResID(11, 1), "A Very Long Title That Will Not Fit Into Its Header At All (Extended Club Mix)",
              "The Quiet Orchestra Of Distant Places And Faraway Lands", 7, 124.0f },
            Track { AssetResID(22, 1), "Über den Wolken und noch viel weiter hinaus bis ans Ende der Nacht",
                "Marlowe & The Kettle Drummers featuring Ivy", 9, 98.5f } }) {
        zo::vekit::UIMessage info(kUIMsgTrackInfo);
        track.asset.writeToMessage(info);
        info.set(UIKey::kTrackName, track.title);
        info.set(UIKey::kArtist, track.artist);
        info.set(UIKey::kAlbum, "The Collected Recordings Of A Lifetime, Volume Two");
        info.set(UIKey::kKey, track.key);
        info.set(UIKey::kBpm, track.bpm);
        info.set(UIKey::kAutoBpm, track.bpm);
        for (zo::kesk::UIBaseDeck* deck : frame.deckViews()) {
            deck->handleEngineMessage(info);
        }
    }
}

} // namespace

const std::vector<std::string>& ScreenTour::parts()
{
    static const std::vector<std::string> names = { "phone", "tablet", "preferences", "panels" };
    return names;
}

ScreenTour::ScreenTour(zo::vekit::UIItem& root, Advance advance, Visit visit)
    : m_root(root)
    , m_advance(std::move(advance))
    , m_visit(std::move(visit))
{
}

ScreenTour::~ScreenTour() = default;

std::vector<std::string> ScreenTour::walk(const std::string& part)
{
    if (part == "phone") {
        return phone();
    }
    if (part == "tablet") {
        return tablet();
    }
    if (part == "preferences") {
        return preferences();
    }
    if (part == "panels") {
        return panels();
    }
    return { "no part of the screen tour is named " + part };
}

void ScreenTour::frames(int count)
{
    for (int i = 0; i < count; ++i) {
        m_advance(kFrameSeconds);
        m_root.stepAnimations();
        if (m_host != nullptr) {
            m_host->updateTick(1);
            // As the display does before each draw: the decks take their
            // play positions and times.
            m_host->updateBeforeDraw();
        }
        pumpNativeMessages();
    }
}

void ScreenTour::pumpNativeMessages()
{
    zo::vekit::UIMessage message;
    while (m_root.popMessage(message)) {
        if (m_textField == nullptr) {
            continue;
        }
        if (message.getType() == kUIMsgShowTextEntry) {
            m_textField->show(message, m_bounds.size.height);
        } else if (message.getType() == kUIMsgHideTextEntry) {
            m_textField->hide(message);
        }
    }
    // As the shell does each frame: what was typed is reported.
    if (m_textField != nullptr) {
        m_textField->poll();
    }
}

void ScreenTour::tellLibraryState(bool recordings)
{
    zo::vekit::UIMessage playlists(kUIMsgPlaylistsExist);
    playlists.set(UIKey::kEnable, true);
    m_hostSession->posted.push_back(playlists);
    zo::vekit::UIMessage recorded(kUIMsgRecordingsExist);
    recorded.set(UIKey::kRecordings, recordings);
    m_hostSession->posted.push_back(recorded);
}

void ScreenTour::tellLoadedDecks(const StillDeckFrameSession& session)
{
    for (const zo::kesk::DeckFrameDeckInfo& deck : session.decks) {
        // Every slot, then the selected one (none is selected yet, so the
        // first) once more.
        for (const int slot : { 0, 1, 2, 3, 4, 0 }) {
            zo::kesk::FxSlotState state;
            state.deckId = static_cast<uint32_t>(deck.deckId);
            state.slot = slot;
            m_hostSession->posted.push_back(
                zo::kesk::fxSlotStateMessage(state, zo::kesk::LoadEffectSlots::firstAssigned(slot)));
        }
        // The default loop of four beats, as the engine words its length.
        zo::vekit::UIMessage loop(kUIMsgLoopText);
        loop.set(UIKey::kDeckId, deck.deckId);
        loop.set(UIKey::kText, zo::vekit::String("4"));
        m_hostSession->posted.push_back(loop);
        // Key lock is on, as the application shows a freshly loaded track.
        zo::vekit::UIMessage keylockOn(kUIMsgKeylockState);
        keylockOn.set(UIKey::kDeckId, deck.deckId);
        keylockOn.set(UIKey::kEnable, true);
        m_hostSession->posted.push_back(keylockOn);
        zo::vekit::UIMessage sync(kUIMsgDeckSyncState);
        sync.set(UIKey::kDeckId, deck.deckId);
        sync.set(UIKey::kSyncMode, 1);
        sync.set(UIKey::kPhase, true);
        sync.set(UIKey::kSyncModeValid, true);
        m_hostSession->posted.push_back(sync);
    }
    // Synced decks show the master tempo: that of the track loaded first,
    // deck B's in the application the pictures are compared against.
    zo::vekit::UIMessage master(kUIMsgMasterTempo);
    master.set(UIKey::kFloatValue, 98.5f);
    m_hostSession->posted.push_back(master);
    zo::vekit::UIMessage keylock(kUIMsgKeylockButtonShown);
    keylock.set(UIKey::kEnable, true);
    m_hostSession->posted.push_back(keylock);
}

void ScreenTour::show(const std::string& idiom, const std::string& screen, const std::string& state,
    std::vector<zo::vekit::UIItem*> panels)
{
    const zo::kesk::TextEntry* field = m_textField != nullptr && m_textField->isVisible() ? m_textField.get() : nullptr;
    m_visit(ScreenState { idiom, screen, state, m_root, m_bounds, std::move(panels), field });
}

bool ScreenTour::tap(zo::vekit::UIItem& parent, const char* name)
{
    zo::vekit::UIItem* item = nullptr;
    if (!parent.findChildByName(zo::vekit::String(name), item) || item == nullptr) {
        return false;
    }
    // As the host delivers a touch: to the item the frame's hit test picks.
    return tapAt(item->getCenter()) != nullptr;
}

bool ScreenTour::tapPath(zo::vekit::UIItem& parent, const char* path)
{
    // A plain name matches only items that show and take touches.
    const zo::vekit::String name(path);
    std::vector<zo::vekit::UIPoint> found;
    const bool plain = std::string(path).find('.') == std::string::npos;
    if (!(plain ? parent.findItemPositions(name, 0, 0, 0, found)
                : parent.findItemPositionsByPath(name, 0, 0, 0, found, 0))
        || found.empty()) {
        return false;
    }
    return tapAt(found.front()) != nullptr;
}

zo::vekit::UIItem* ScreenTour::tapAt(const zo::vekit::UIPoint& p)
{
    zo::vekit::UIItem* hit = nullptr;
    zo::vekit::UIItem* handler = nullptr;
    if (!m_root.hitTest(p, hit) || hit == nullptr) {
        return nullptr;
    }
    hit->touchBegan(p, 9, &handler);
    frames(3);
    if (handler != nullptr) {
        handler->touchEnded(p, 9);
    }
    frames(kSettleFrames);
    return hit;
}

void ScreenTour::playlistPicker(zo::kesk::UIMediaBrowser& browser, const std::string& idiom, zo::vekit::UIItem* panel,
    std::vector<std::string>& missed)
{
    const auto focusPanel = [this, &browser]() -> zo::kesk::UIMediaPaneFocusPanel* {
        for (zo::kesk::UIMediaPane* pane : browser.panes()) {
            zo::kesk::UIMediaPaneFocusPanel* focus = pane->focusPanel();
            if (focus != nullptr && shows(*focus, m_bounds)) {
                return focus;
            }
        }
        return nullptr;
    };
    // The songs, then the first track.
    if (!tapPath(browser, "track_pane.cell0")) {
        tapPath(browser, "resource_root_pane.cell0");
        tapPath(browser, "track_pane.cell0");
    }
    zo::kesk::UIMediaBrowserPopup* picker = m_host->browserPopup();
    // As its "+" asks for the picker.
    if (focusPanel() != nullptr) {
        focusPanel()->sendMessage(zo::vekit::UIMessage(kUIMsgOpenPicker));
        frames(kSettleFrames);
    }
    if (focusPanel() == nullptr || picker == nullptr || picker->isHidden()) {
        missed.push_back(idiom + ": the focus panel's + did not open the playlist picker");
        return;
    }
    // The track being added and the decks stay in sight around the picker.
    std::vector<zo::vekit::UIItem*> inSight;
    readableParts(*focusPanel(), m_bounds, inSight);
    if (auto* frame = dynamic_cast<zo::kesk::UIDeckFrameBase*>(m_host->deckFrame())) {
        for (zo::kesk::UIBaseDeck* deck : frame->deckViews()) {
            std::vector<zo::vekit::UIItem*> parts;
            readableParts(*deck, m_bounds, parts);
            for (zo::vekit::UIItem* part : parts) {
                // Not what the browser hides.
                if (panel == nullptr || !overlaps(rectOf(*part), rectOf(*panel))) {
                    inSight.push_back(part);
                }
            }
        }
    }
    for (const zo::vekit::UIItem* part : inSight) {
        if (overlaps(rectOf(*part), rectOf(*picker))) {
            missed.push_back(idiom + ": the playlist picker lies over " + part->getPath().toStdString());
        }
    }
    // The track's pane slides over the lists it came from, its opaque
    // background hiding them (the whole width on a phone, the right of the
    // list before it on a tablet).
    zo::vekit::UIItem* trackPane = nullptr;
    for (zo::kesk::UIMediaPane* pane : browser.panes()) {
        if (pane->focusPanel() == focusPanel()) {
            trackPane = pane;
        }
    }
    show(idiom, "browser", "playlist picker", { panel, trackPane, picker });

    zo::kesk::UIMediaBrowserTextEntry* pad = m_host->textPad();
    if (!tapPath(*picker, "addbtn") || pad == nullptr || pad->isHidden()) {
        missed.push_back(idiom + ": the picker's New did not open the naming dialog");
    } else {
        // Modal: drawn over everything, and every part of it takes the
        // finger, where a button of the screen lies under it too.
        for (const zo::vekit::UIItem* over : drawnOver(*pad, m_bounds)) {
            missed.push_back(idiom + ": " + over->getPath().toStdString() + " is drawn over the naming dialog");
        }
        const zo::vekit::UIRect box = rectOf(*pad);
        std::vector<std::string> through;
        for (float y = box.origin.y + 2; y < box.origin.y + box.size.height - 1; y += 8) {
            for (float x = box.origin.x + 2; x < box.origin.x + box.size.width - 1; x += 8) {
                zo::vekit::UIItem* hit = nullptr;
                if (!m_root.hitTest(zo::vekit::UIPoint(x, y), hit) || hit == nullptr || !within(*hit, *pad)) {
                    const std::string name = hit != nullptr ? hit->getPath().toStdString() : "nothing";
                    if (std::find(through.begin(), through.end(), name) == through.end()) {
                        through.push_back(name);
                        missed.push_back(idiom + ": a tap on the naming dialog at "
                            + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y))
                            + " reaches " + name);
                    }
                }
            }
        }
        show(idiom, "dialog", "new playlist", { m_host->touchBlock(), pad });
        // Cancel goes back to the picker, and a tap beside the picker closes it.
        tap(*pad, "cancel");
    }
    if (!picker->isHidden()) {
        // Bottom left: clear of the notify button's corner.
        tapAt(zo::vekit::UIPoint(m_bounds.origin.x + 2, m_bounds.origin.y + 2));
    }
    if (!picker->isHidden() || (pad != nullptr && !pad->isHidden())) {
        missed.push_back(idiom + ": the picker or its dialog did not close");
    }
}

void ScreenTour::editRows(zo::kesk::UIMediaBrowser& browser, const std::string& idiom, zo::vekit::UIItem* panel,
    std::vector<std::string>& missed)
{
    struct EditedList {
        int mode;
        const char* pane;
        const char* name;
    };
    for (const EditedList& list : { EditedList { zo::kesk::UIMediaModeBar::kModePlaylists, "group_pane", "playlists" },
             EditedList { zo::kesk::UIMediaModeBar::kModeTrackList, "track_pane", "queue" } }) {
        zo::vekit::UIMessage mode(kUIMsgButtonReleased);
        mode.set(UIKey::kId, list.mode);
        browser.handleMessage(mode);
        frames(kSettleFrames);
        const std::string pane(list.pane);
        // EDIT shows every row's delete toggle and drag handle; a row's
        // toggle then shows its confirmation.
        if (!tapPath(browser, (pane + ".edit").c_str())) {
            missed.push_back(idiom + ": the " + list.name + " show no EDIT");
            continue;
        }
        show(idiom, "browser", std::string(list.name) + " edit", { panel });
        if (tapPath(browser, (pane + ".cell0.deleteenb").c_str())) {
            show(idiom, "browser", std::string(list.name) + " delete confirmation", { panel });
        } else {
            missed.push_back(idiom + ": the " + list.name + "' first row shows no delete toggle in EDIT");
        }
        tapPath(browser, (pane + ".edit").c_str());
    }
    zo::vekit::UIMessage library(kUIMsgButtonReleased);
    library.set(UIKey::kId, zo::kesk::UIMediaModeBar::kModeLibrary);
    browser.handleMessage(library);
    frames(kSettleFrames);
}

void ScreenTour::deckTempoPopup(
    const zo::kesk::UIDeckFrameBase& frame, const std::string& idiom, std::vector<std::string>& missed)
{
    // As the gauge button beside the header reports its release.
    zo::kesk::UITrackDeck* deck = firstTrackDeck(frame);
    auto pressGauge = [&] {
        zo::vekit::UIMessage released(kUIMsgButtonReleased);
        released.set(UIKey::kId, 1206);
        deck->handleMessage(released);
        frames(kSettleFrames);
    };
    if (deck == nullptr || deck->tempoWindowButton() == nullptr || deck->tempoWindowButton()->isHidden()) {
        missed.push_back(idiom + ": deck A shows no gauge button");
        return;
    }
    pressGauge();
    if (deck->isTempoPopupOpen()) {
        show(idiom, "decks", "deck A tempo popup");
        pressGauge();
    } else {
        missed.push_back(idiom + ": the gauge button did not open deck A's tempo popup");
    }
}

void ScreenTour::sidePanes(const zo::kesk::UIDeckFrameBase& frame, StillDeckFrameSession& session,
    const std::string& idiom, std::vector<std::string>& missed)
{
    zo::kesk::UITrackDeck* deck = firstTrackDeck(frame);
    if (deck == nullptr) {
        return;
    }
    // As a finger on the control bar's effects or EQ button, with the
    // engine's answers to what the deck then asks (its pane, and the other
    // pane it pushes aside) going back through the deck screen, which
    // lights the buttons of the open panes.
    const std::string group = idiom == "tablet" ? "top." : "";
    auto setPane = [&](bool fx, bool open) {
        if ((fx ? deck->isFxPaneOpen() : deck->isEqPaneOpen()) == open) {
            return;
        }
        session.commands.clear();
        if (!tapPath(*m_host, (group + (fx ? "fx" : "eq")).c_str())) {
            missed.push_back(idiom + ": deck A's " + (fx ? "effects" : "EQ") + " button does not show");
            return;
        }
        // Answered until the deck asks no more (a pane the answer opens may
        // close the other).
        for (int round = 0; round < 4 && !session.commands.empty(); ++round) {
            const std::vector<Command> asked = std::move(session.commands);
            session.commands.clear();
            for (const Command& command : asked) {
                bool paneOpen = false;
                bool force = false;
                if ((command.getType() == kCmdShowFxPanel || command.getType() == kCmdShowDeckPanel)
                    && command.getParam(CommandKey::kEnable, paneOpen)) {
                    command.getParam(CommandKey::Controller::kForceAction, force);
                    zo::vekit::UIMessage shown(
                        command.getType() == kCmdShowFxPanel ? kUIMsgShowFxPanel : kUIMsgShowDeckPanel);
                    shown.set(UIKey::kDeckId, deck->getId());
                    shown.set(UIKey::kDeckScreenPosition, 0);
                    shown.set(UIKey::kForceFxDisplay, force);
                    shown.set(UIKey::kEnable, paneOpen);
                    shown.set(UIKey::kSetByHardware, false);
                    m_hostSession->posted.push_back(shown);
                }
            }
            frames(kSettleFrames);
        }
        if ((fx ? deck->isFxPaneOpen() : deck->isEqPaneOpen()) != open) {
            missed.push_back(
                idiom + ": deck A's " + (fx ? "effects" : "EQ") + " pane did not " + (open ? "open" : "close"));
        }
    };
    // The overview row as it stands before the panes come.
    const zo::vekit::UIItem* overview = deck->thumbnail();
    const float overviewWidth = overview != nullptr ? overview->getWidth() : 0.0f;
    setPane(true, true);
    show(idiom, "decks", "deck A effects pane");
    setPane(false, true); // the effects pane stays where both fit
    show(idiom, "decks", "deck A eq pane");
    setPane(true, true);
    show(idiom, "decks", "deck A effects pane again");
    setPane(true, false);
    setPane(false, false);
    if (overview != nullptr && std::abs(overview->getWidth() - overviewWidth) > 1.5f) {
        missed.push_back(idiom + ": deck A's overview is " + std::to_string(static_cast<int>(overview->getWidth()))
            + " points wide after its panes, " + std::to_string(static_cast<int>(overviewWidth)) + " before");
    }
}

void ScreenTour::slicer(const zo::kesk::UIDeckFrameBase& frame, StillDeckFrameSession& session,
    const std::string& idiom, std::vector<std::string>& missed)
{
    zo::kesk::UITrackDeck* deck = firstTrackDeck(frame);
    if (deck == nullptr) {
        missed.push_back(idiom + ": deck A is no track deck");
        return;
    }
    auto toDecks = [&](const zo::vekit::UIMessage& message) {
        for (zo::kesk::UIBaseDeck* each : frame.deckViews()) {
            each->handleEngineMessage(message);
        }
    };
    auto slicerState = [&](bool on) {
        zo::vekit::UIMessage state(kUIMsgSlicerState);
        state.set(UIKey::kEnable, on);
        state.set(UIKey::kIntValue, 3);
        toDecks(state);
    };
    auto touchMode = [&](int mode) {
        zo::vekit::UIMessage message(kUIMsgDeckTouchMode);
        message.set(UIKey::kIntValue, mode);
        deck->handleEngineMessage(message);
    };
    // Four beats at 124 from deck A's play position.
    constexpr int64_t kSecond = 10000000;
    const int64_t start = 12 * kSecond;
    const int64_t end = start + static_cast<int64_t>(4 * 60.0 / 124.0 * kSecond);
    const int deckId = session.decks[0].deckId;
    session.loops[deckId] = { start, end };
    // As the engine tells the screens of the new loop.
    auto refresh = [&] {
        zo::vekit::UIMessage loopMode(kUIMsgDeckLoopMode);
        loopMode.set(UIKey::kDeckId, deckId);
        m_hostSession->posted.push_back(loopMode);
        frames(3);
    };
    refresh();
    slicerState(true);
    // The deck enters the slicer, then shows the loop's range.
    touchMode(kDeckModeSlicer);
    zo::vekit::UIMessage range(kUIMsgLoopRange);
    range.set(UIKey::kStart, start);
    range.set(UIKey::kEnd, end);
    range.set(UIKey::kTwoBeat, true);
    deck->handleEngineMessage(range);
    // Past the flash of the row mode's name, as the slicer stays: the name
    // flashes again once the cover's slide has ended, so the walk waits
    // until no name shows (at most five seconds of frames).
    frames(2 * kSettleFrames + 20);
    zo::kesk::UIChopGridSelector2* selector = deck->slicerSelector();
    const auto nameShows = [selector] {
        if (selector == nullptr) {
            return false;
        }
        for (const zo::vekit::UIImage* label : selector->modeLabels()) {
            if (!label->isHidden() && label->getAlpha() > 0.0f) {
                return true;
            }
        }
        return false;
    };
    for (int i = 0; i < 300 && nameShows(); ++i) {
        frames(1);
    }
    if (selector == nullptr || selector->isHidden()) {
        missed.push_back(idiom + ": deck A shows no slicer");
    } else {
        // The row modes must be there to be seen; the layout check sees to
        // it that nothing lies over them.
        for (const zo::vekit::UIButton* button : selector->modeButtons()) {
            if (!shows(*button, m_bounds)) {
                const std::string name = button->label() != nullptr ? button->label()->getText().toStdString() : "?";
                missed.push_back(idiom + ": deck A's slicer row mode " + name + " does not show");
            }
        }
        // Nor may the cover slide over the slicer's rows.
        const zo::vekit::UIItem* art = deck->albumArt();
        if (art != nullptr && shows(*art, m_bounds)
            && art->getOrigin().y < selector->getOrigin().y + selector->getHeight() - 1.5f) {
            missed.push_back(idiom + ": deck A's cover lies over the slicer's rows");
        }
        show(idiom, "decks", "deck A slicer");
    }
    touchMode(kDeckModeScratch);
    slicerState(false);
    session.loops.clear();
    refresh();
    frames(kSettleFrames);
}

void ScreenTour::browserStates(zo::kesk::UIMediaBrowser& browser, const std::string& idiom, zo::vekit::UIItem* panel)
{
    // A tap on the search box raises the text field, and what is typed
    // there reaches the search as the field reports it.
    if (!tapPath(browser, "search") || m_textField == nullptr || !m_textField->isVisible()) {
        browser.setSearchActive(true);
    }
    frames(kSettleFrames);
    for (const auto& [text, state] :
        { std::pair { "Wolken", "search found" }, std::pair { TourLibrary::kNoMatch, "search found nothing" } }) {
        if (m_textField != nullptr && m_textField->isEditing()) {
            m_textField->clearButton();
            m_textField->typeText(text);
        } else {
            browser.setSearchText(zo::vekit::String(text));
        }
        frames(kSettleFrames);
        show(idiom, "browser", state, { panel });
    }
    // Back out of the search as a finger does, which lets the browser
    // slide back to where it was.
    if (!tapPath(browser, "backbtn")) {
        if (m_textField != nullptr) {
            m_textField->escape();
        }
        browser.setSearchActive(false);
    }
    frames(kSettleFrames);
    // The recordings' mode shows once there are recordings.
    tellLibraryState(true);
    frames(3);
    zo::vekit::UIMessage recordings(kUIMsgButtonReleased);
    recordings.set(UIKey::kId, zo::kesk::UIMediaModeBar::kModeRecordings);
    browser.handleMessage(recordings);
    frames(kSettleFrames);
    show(idiom, "browser", "recordings", { panel });
    zo::vekit::UIMessage library(kUIMsgButtonReleased);
    library.set(UIKey::kId, zo::kesk::UIMediaModeBar::kModeLibrary);
    browser.handleMessage(library);
    frames(kSettleFrames);
    tellLibraryState(false);
    frames(kSettleFrames);
}

void ScreenTour::everyDialog(const std::string& idiom, std::vector<std::string>& missed)
{
    zo::kesk::UIDialogBox* box = m_host->popover();
    if (box == nullptr) {
        missed.push_back(idiom + ": the root screen has no dialog box");
        return;
    }
    std::vector<std::string> names;
    for (const zo::kesk::UIDialogItem* dialog : box->dialogs()) {
        names.push_back(dialog->name.toStdString());
    }
    for (const std::string& name : names) {
        zo::vekit::UIMessage ask(kUIMsgShowDialog);
        ask.set(UIKey::kText, zo::vekit::String(name.c_str()));
        ask.set(UIKey::kDetail,
            "/home/a-dj-with-a-long-name/Music/Recordings/Saturday night at the harbour warehouse (take two).wav: "
            "No space left on device");
        m_hostSession->posted.push_back(ask);
        frames(kSettleFrames);
        if (box->isHidden() || !(box->dialogName() == zo::vekit::String(name.c_str()))) {
            missed.push_back(idiom + ": the dialog " + name + " did not show");
            continue;
        }
        show(idiom, "dialog", name, { m_host->touchBlock(), box });
        box->setHidden(true);
        if (m_host->touchBlock() != nullptr) {
            m_host->touchBlock()->setHidden(true);
        }
        frames(3);
    }
}

void ScreenTour::notifications(const std::string& idiom, zo::kesk::UINotificationCenter* centre,
    std::vector<zo::vekit::UIItem*> panels, std::vector<std::string>& missed)
{
    if (centre == nullptr || centre->table() == nullptr || centre->isHidden()) {
        missed.push_back(idiom + ": the notification centre does not show");
        return;
    }
    show(idiom, "notifications", "open", panels);
    // The list runs down to the foot of what holds it (the drawer, else the
    // screen) when it has more rows than it shows: no row is cut above an
    // empty band.
    const zo::vekit::UITable& list = *centre->table();
    const float foot = panels.empty() ? m_bounds.origin.y : panels.front()->getOrigin().y;
    const float top = list.getOrigin().y + list.getHeight();
    float bottom = list.getOrigin().y;
    if (list.getClipRect().size.height > 0) {
        bottom = std::max(bottom, list.getClipRect().origin.y);
    }
    const float above = bottom - foot;
    if (list.totalHeight() > top - bottom + 1.5f && above > 1.5f) {
        missed.push_back(idiom + ": the notification list stops " + std::to_string(static_cast<int>(above))
            + " points above the foot of its panel with rows still below");
    }
    // The first row that is a topic, not a section's header.
    int topic = -1;
    for (int row = 0; row < centre->numberOfRows(centre->table()) && topic < 0; ++row) {
        zo::kesk::UINotificationRowInfo info;
        centre->fillRow(centre->table(), row, &info);
        topic = info.kind == zo::kesk::UINotificationRowInfo::kItem ? info.rowId : -1;
    }
    if (topic < 0) {
        missed.push_back(idiom + ": the notification centre lists no topic");
        return;
    }
    centre->rowTapped(centre->table(), zo::vekit::UIPoint(), topic, 0);
    frames(kSettleFrames);
    show(idiom, "notifications", "topic page", panels);
}

void ScreenTour::placeHost(zo::kesk::UIHostFrame::DeckFrameFactory deckFrame, zo::kesk::AssetDataSource* library)
{
    m_hostSession = std::make_unique<StillHostFrameSession>();
    m_hostSession->library = library;
    m_textField = std::make_unique<zo::kesk::TextEntry>(*m_hostSession, m_textInput);
    m_host = new zo::kesk::UIHostFrame(*m_hostSession, std::move(deckFrame), [] { return false; });
    m_root.addChild(m_host);
    m_host->setOriginAndSize(m_bounds.origin, m_bounds.size);
    m_host->relayoutAnimated(0.0f, 3);
}

void ScreenTour::removeHost()
{
    m_root.removeChild(m_host);
    m_host = nullptr;
    m_textField.reset();
    m_hostSession.reset();
}

bool ScreenTour::showLongestAlert(const std::string& idiom, std::vector<std::string>& missed)
{
    const std::string home = "/home/a-dj-with-a-long-name/.local/share/turnovadj-for-the-weekend-gigs";
    const zo::vekit::Alert alert { "Music Library Access",
        zo::kesk::AppAlerts::musicFolderMessage("/media/a-usb-drive-with-a-long-label/Music/Sets", home),
        { { 0, "Dismiss" } }, 0 };
    if (!m_host->showAlert(alert, nullptr)) {
        return false;
    }
    frames(kSettleFrames);
    // The buttons stand as far inside the box's frame as its message does,
    // clear of the frame's edge.
    const zo::kesk::UIAlertBox& box = *m_host->alertBox();
    const float inset = box.message()->getOrigin().x - box.getOrigin().x;
    for (const zo::vekit::UIButton* button : box.buttons()) {
        const float above = button->getOrigin().y - box.getOrigin().y;
        if (!button->isHidden() && above < inset - 1.5f) {
            const std::string name = button->label() != nullptr ? button->label()->getText().toStdString() : "?";
            missed.push_back(idiom + ": the alert's button " + name + " stands "
                + std::to_string(static_cast<int>(above)) + " points above the box's bottom edge, its message "
                + std::to_string(static_cast<int>(inset)) + " inside its side");
        }
    }
    // The alert is modal: the touch block under it takes the rest of the
    // screen, and its opaque box hides what lies behind it.
    show(idiom, "alert", "music folder", { m_host->touchBlock(), m_host->alertBox() });
    m_host->closeAlert();
    frames(kSettleFrames);
    return true;
}

void ScreenTour::place(float width, float height)
{
    m_bounds = zo::vekit::UIRect(0, 0, width, height);
    m_root.setOriginAndSize(m_bounds.origin, m_bounds.size);
}

std::vector<std::string> ScreenTour::phone()
{
    useDevice(false);
    if (!zo::kesk::deckViewTypesRegistered()) {
        return { "the deck views are not registered" };
    }
    place(1136, 640);
    StillDeckFrameSession session;
    zo::kesk::UIDeckFramePhone* frame = nullptr;
    placeHost(
        [&] {
            frame = new zo::kesk::UIDeckFramePhone(session);
            return frame;
        },
        &session.library);
    session.replies = &m_hostSession->posted;
    tellLibraryState(false);
    std::vector<std::string> missed;
    frame->rebuildDecks();
    frames(kSettleFrames);
    show("phone", "decks", "empty");
    session.loadTwoTracks();
    frame->rebuildDecks();
    describeTracks(*frame);
    tellLoadedDecks(session);
    frames(kSettleFrames);
    show("phone", "decks", "loaded");
    if (!showLongestAlert("phone", missed)) {
        missed.push_back("phone: the root screen has no alert box");
    }
    deckTempoPopup(*frame, "phone", missed);
    everyDialog("phone", missed);
    for (const auto& [layout, name] : { std::pair { zo::kesk::UIDeckFramePhone::kLayoutA, "deck A full" },
             std::pair { zo::kesk::UIDeckFramePhone::kLayoutB, "deck B full" } }) {
        frame->slideToLayout(layout);
        frames(kSettleFrames);
        show("phone", "decks", name);
        if (layout == zo::kesk::UIDeckFramePhone::kLayoutA) {
            // The phone opens a deck's panes where the deck fills the screen.
            sidePanes(*frame, session, "phone", missed);
            show("phone", "decks", "deck A full after its panes");
            slicer(*frame, session, "phone", missed);
        }
    }
    frame->slideToLayout(zo::kesk::UIDeckFramePhone::kLayoutMiddle);
    frames(kSettleFrames);
    // The drawer opens by dragging the scroll button to the right.
    zo::vekit::UIItem* handler = nullptr;
    const zo::vekit::UIPoint p = frame->scrollButton()->getCenter();
    frame->touchBegan(p, 7, &handler);
    for (const float x : { p.x + 40, m_bounds.size.width / 2 }) {
        frame->touchMoved(zo::vekit::UIPoint(x, p.y), 7);
        frames(1);
    }
    frame->touchEnded(zo::vekit::UIPoint(m_bounds.size.width / 2, p.y), 7);
    frames(kSettleFrames);
    if (frame->isDrawerOpen()) {
        show("phone", "control drawer", "open", { frame->drawer() });
    } else {
        missed.push_back("phone: the control drawer did not open");
    }
    frame->closeDrawer();
    frames(kSettleFrames);
    if (tap(*frame, "mixerbtn") && frame->isDrawerOpen()) {
        show("phone", "control drawer", "mixer", { frame->drawer() });
        // The phone's notifications are the drawer's bell tab.
        frame->drawer()->selectTab(zo::kesk::UIControlDrawer::kNotificationsTab);
        frames(kSettleFrames);
        notifications("phone", frame->drawer()->notificationCenter(), { frame->drawer() }, missed);
    } else {
        missed.push_back("phone: the mixer button did not open the drawer");
    }
    frame->closeDrawer();
    frames(kSettleFrames);
    if (tap(*frame, "browsebtn") && frame->isPhoneBrowserOpen()) {
        show("phone", "browser", "open", { frame->browser() });
        browserStates(*frame->browser(), "phone", frame->browser());
        playlistPicker(*frame->browser(), "phone", frame->browser(), missed);
        editRows(*frame->browser(), "phone", frame->browser(), missed);
    } else {
        missed.push_back("phone: the browse button did not open the browser");
    }
    frame->closeBrowser();
    frames(kSettleFrames);
    if (tap(*frame, "prefsbtn") && frame->isPhoneBrowserOpen() && frame->browser()->isPreferencesOpen()) {
        show("phone", "browser", "preferences", { frame->browser() });
    } else {
        missed.push_back("phone: the preferences button did not open the preferences");
    }
    session.replies = nullptr;
    removeHost();
    return missed;
}

std::vector<std::string> ScreenTour::tablet()
{
    useDevice(true);
    if (!zo::kesk::deckViewTypesRegistered()) {
        return { "the deck views are not registered" };
    }
    place(1024, 768);
    StillDeckFrameSession session;
    zo::kesk::UIDeckFrameTablet* frame = nullptr;
    placeHost(
        [&] {
            frame = new zo::kesk::UIDeckFrameTablet(session);
            return frame;
        },
        &session.library);
    session.replies = &m_hostSession->posted;
    tellLibraryState(false);
    std::vector<std::string> missed;
    frame->rebuildDecks();
    frames(kSettleFrames);
    show("tablet", "decks", "empty");
    session.loadTwoTracks();
    frame->rebuildDecks();
    describeTracks(*frame);
    tellLoadedDecks(session);
    frames(kSettleFrames);
    show("tablet", "decks", "loaded");
    if (!showLongestAlert("tablet", missed)) {
        missed.push_back("tablet: the root screen has no alert box");
    }
    frame->showTempoPopup(true);
    frames(kSettleFrames);
    // The tempo popup's backdrop hides what lies wholly under it.
    show("tablet", "decks", "tempo popup", { frame->tempoControl() });
    frame->showTempoPopup(false);
    frame->showVolumePopup(true);
    frames(kSettleFrames);
    // The mixer popup has no backdrop: what lies under it still shows.
    show("tablet", "decks", "mixer popup");
    frame->showVolumePopup(false);
    frames(kSettleFrames);
    sidePanes(*frame, session, "tablet", missed);
    show("tablet", "decks", "loaded after the panes");
    slicer(*frame, session, "tablet", missed);
    everyDialog("tablet", missed);
    // As the bell's drag ends: the screen slides aside over the centre.
    m_host->showNotificationCenter(true, 0.3f);
    frames(kSettleFrames);
    notifications("tablet", m_host->notificationCenter(), {}, missed);
    m_host->showNotificationCenter(false, 0.3f);
    frames(kSettleFrames);
    frame->openBrowser(0);
    // The slide runs for at most two seconds' worth of frames.
    for (int i = 0; i < 120 && !frame->slide().isDone(); ++i) {
        frames(1);
    }
    frames(30);
    if (frame->slide().isDone()) {
        show("tablet", "browser", "open", { frame->browser() });
        browserStates(*frame->browser(), "tablet", frame->browser());
        playlistPicker(*frame->browser(), "tablet", frame->browser(), missed);
        editRows(*frame->browser(), "tablet", frame->browser(), missed);
    } else {
        missed.push_back("tablet: the browser's slide did not end");
    }
    if (tap(*frame->browser(), "settingsbtn") && frame->browser()->isPreferencesOpen()) {
        show("tablet", "browser", "preferences", { frame->browser() });
    } else {
        missed.push_back("tablet: the settings button did not open the preferences");
    }
    frame->closeBrowser();
    for (int i = 0; i < 120 && !frame->slide().isDone(); ++i) {
        frames(1);
    }
    frames(kSettleFrames);
    deckTempoPopup(*frame, "tablet", missed);
    session.replies = nullptr;
    removeHost();
    return missed;
}

std::vector<std::string> ScreenTour::preferences()
{
    useDevice(true);
    if (!zo::kesk::prefsViewTypesRegistered() || !zo::kesk::deckViewTypesRegistered()) {
        return { "the preference and deck views are not registered" };
    }
    place(760, 600);
    auto* preferences = static_cast<zo::kesk::UIPreferences*>(zo::vekit::UIItemFactory::create("uipreferences"));
    m_root.addChild(preferences);
    preferences->setOriginAndSize(m_bounds.origin, m_bounds.size);
    for (int i = 0; i < zo::kesk::UIPreferences::pageListSize(); ++i) {
        const zo::kesk::UIPrefsPageEntry& entry = zo::kesk::UIPreferences::pageList()[i];
        preferences->rowTapped(preferences->table(), zo::vekit::UIPoint(), entry.pageId, 0);
        frames(kSettleFrames);
        show("tablet", "preferences", "page " + std::to_string(entry.pageId) + " " + entry.title.toStdString());
    }
    m_root.removeChild(preferences);
    return {};
}

std::vector<std::string> ScreenTour::panels()
{
    useDevice(true);
    if (!zo::kesk::panelViewTypesRegistered()) {
        return { "the panel views are not registered" };
    }
    place(1024, 768);
    zo::vekit::UIResource gallery;
    gallery.load(zo::vekit::String("panelgallery.xml"));
    gallery.instantiate(&m_root);
    m_root.relayoutAnimated(0.0f, 3);
    frames(kSettleFrames);
    // The upload panel through its states, as an upload moves it.
    zo::kesk::UIUploadProgressPanel* upload = nullptr;
    zo::kesk::UIDialogBox* box = nullptr;
    for (zo::vekit::UIItem* child : m_root.getChildren()) {
        if (auto* found = dynamic_cast<zo::kesk::UIUploadProgressPanel*>(child)) {
            upload = found;
        } else if (auto* dialog = dynamic_cast<zo::kesk::UIDialogBox*>(child)) {
            box = dialog;
        }
    }
    if (upload == nullptr || box == nullptr) {
        m_root.removeAllChildren();
        return { "the panel gallery has no upload panel or no dialog box" };
    }
    // The dialog box waits hidden until its own state below.
    box->setHidden(true);
    std::vector<std::string> missed;
    for (int state = zo::kesk::UIUploadProgressPanel::kEncoding; state <= zo::kesk::UIUploadProgressPanel::kComplete;
         ++state) {
        upload->setState(state);
        frames(kSettleFrames);
        show("tablet", "panels", "upload state " + std::to_string(state));
    }
    // The dialog shows alone, as the host frame shows it over a darkened screen.
    for (zo::vekit::UIItem* child : m_root.getChildren()) {
        child->setHidden(child != box);
    }
    zo::vekit::Size<float> size;
    if (box->setDialog(zo::vekit::String("splitaudio"), size)) {
        box->setCenterAndSize(zo::vekit::UIPoint(m_bounds.size.width / 2, m_bounds.size.height / 2), size);
        box->setHidden(false);
        frames(kSettleFrames);
        show("tablet", "dialog", "split audio");
    } else {
        missed.push_back("the dialog box has no dialog named splitaudio");
    }
    m_root.removeAllChildren();
    return missed;
}

} // namespace screen_tour
