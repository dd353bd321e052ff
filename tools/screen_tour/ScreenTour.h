#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/frames/UIHostFrame.h"
#include "tools/screen_tour/StillDeckFrameSession.h"
#include "tools/screen_tour/StillHostFrameSession.h"
#include "tools/screen_tour/StillTextInput.h"
#include "vekit/base/UIRect.h"
#include "vekit/ui/UIItem.h"

namespace zo::kesk {
class AssetDataSource;
class TextEntry;
class UIDeckFrameBase;
class UIMediaBrowser;
class UINotificationCenter;
} // namespace zo::kesk

namespace screen_tour {

// One state of one screen as the tour shows it: everything under root, on a
// screen of bounds (points). Panels are items the state shows over the rest
// (an open browser or drawer): what they cover is not seen.
struct ScreenState {
    std::string idiom; // "phone" or "tablet"
    std::string screen; // "decks", "browser", "preferences", ...
    std::string state;
    zo::vekit::UIItem& root;
    zo::vekit::UIRect bounds;
    std::vector<zo::vekit::UIItem*> panels;
    // The typed-text field the screens asked for, drawn over everything
    // while it is visible, as the application's shell draws it; null when
    // the state has none.
    const zo::kesk::TextEntry* textField = nullptr;

    // "phone decks, empty": for messages.
    std::string title() const;
    // "phone-decks-empty.png": idiom, screen and state, lower case, with
    // dashes for everything but letters and digits.
    std::string fileName() const;
};

// Walks the screens a DJ meets through their states (empty decks, decks
// loaded with long titles, open popups and panes, drawer and browser with
// its search and recordings, the notifications, every alert and dialog,
// every preference page and the panels) and shows each state to a visitor:
// the layout check reads it, the toolkit host draws it.
//
// Each part installs its device (a phone, or a tablet, of the middle size
// class) and builds its screen under root, then takes it down again. The
// deck screens stand under the root screen, as the application shows them,
// so the root screen's own controls are seen with theirs. Time
// moves only when the tour advances it, one display frame at a time,
// through the clock the caller installed. Screens keep the layouts of the
// first device class they met for the process, so each part wants a
// process of its own. A resource bundle and GL must be ready. Main thread
// only.
class ScreenTour {
public:
    using Visit = std::function<void(const ScreenState&)>;
    using Advance = std::function<void(double seconds)>;

    // The parts, by name, in the order of the walk.
    static const std::vector<std::string>& parts();

    ScreenTour(zo::vekit::UIItem& root, Advance advance, Visit visit);
    ~ScreenTour();

    // Walks the named part; what did not go as planned (an unknown part, a
    // state the screen did not reach), one line each, and nothing when all
    // went well.
    std::vector<std::string> walk(const std::string& part);

private:
    std::vector<std::string> phone();
    std::vector<std::string> tablet();
    std::vector<std::string> preferences();
    std::vector<std::string> panels();
    void place(float width, float height);
    // The root screen over the deck screen the factory makes, filling the
    // screen, with library as what its pickers list; the tour ticks it
    // until it is removed.
    void placeHost(zo::kesk::UIHostFrame::DeckFrameFactory deckFrame, zo::kesk::AssetDataSource* library);
    // What the screens sent up to the native layer: the text field's
    // requests go to the text field, as the shell's message pump sends them.
    void pumpNativeMessages();
    // What the engine tells the screens of a library with playlists and no
    // recordings, as it starts.
    void tellLibraryState(bool recordings);
    // What the engine tells the screens of both decks once a track is
    // loaded: the effect slots as a first load sets them, the default loop's
    // length, the key lock button with key lock on, and sync on and in phase
    // (not playing).
    void tellLoadedDecks(const StillDeckFrameSession& session);
    void removeHost();
    // The longest alert (the missing music folder, with a long home folder)
    // in the root screen's alert box, then taken away again; false when
    // the root screen has no alert box. A button nearer the box's bottom
    // edge than the message is to its side goes into missed.
    bool showLongestAlert(const std::string& idiom, std::vector<std::string>& missed);
    // Taps the child of this name of parent where it shows, and lets the
    // screen settle; false when there is none.
    bool tap(zo::vekit::UIItem& parent, const char* name);
    // The same for the first visible item of a dotted name path under
    // parent, as the robot finds it.
    bool tapPath(zo::vekit::UIItem& parent, const char* path);
    // As a finger at p, through the root's hit test; the item it lands
    // on, or nullptr.
    zo::vekit::UIItem* tapAt(const zo::vekit::UIPoint& p);
    // Presses deck A's gauge button, shows its tempo popup and closes it.
    void deckTempoPopup(
        const zo::kesk::UIDeckFrameBase& frame, const std::string& idiom, std::vector<std::string>& missed);
    // The effects and EQ panes of deck A opened in turn, each answered as
    // the engine would, with what the deck asks of the other pane; the
    // overview must be as wide after them as before.
    void sidePanes(const zo::kesk::UIDeckFrameBase& frame, StillDeckFrameSession& session, const std::string& idiom,
        std::vector<std::string>& missed);
    // Deck A in the slicer over a four-beat loop at its play position, as
    // the engine shows it after the loop button and the snowflake, then
    // back out of it.
    void slicer(const zo::kesk::UIDeckFrameBase& frame, StillDeckFrameSession& session, const std::string& idiom,
        std::vector<std::string>& missed);
    // The open browser (shown over the rest as panel) with a search that
    // finds tracks, one that finds nothing, and the recordings.
    void browserStates(zo::kesk::UIMediaBrowser& browser, const std::string& idiom, zo::vekit::UIItem* panel);
    // From the open browser: a track's focus panel, its "+" with the
    // playlist picker over the screen (which must leave the focus panel
    // and the decks in sight), then the picker's "New" with the naming
    // dialog, which must take a tap at every part of it.
    void playlistPicker(zo::kesk::UIMediaBrowser& browser, const std::string& idiom, zo::vekit::UIItem* panel,
        std::vector<std::string>& missed);
    // The playlists and the queue in EDIT, each with every row's delete
    // toggle and drag handle, then with its first row's confirmation.
    void editRows(zo::kesk::UIMediaBrowser& browser, const std::string& idiom, zo::vekit::UIItem* panel,
        std::vector<std::string>& missed);
    // Each dialog of the dialog text in the root screen's popover, with a
    // long detail line, as the engine asks for it.
    void everyDialog(const std::string& idiom, std::vector<std::string>& missed);
    // The notification centre shown, and the page of its first topic; a list
    // that stops short of the foot of its panel (the first given, else the
    // screen) while it has rows below goes into missed.
    void notifications(const std::string& idiom, zo::kesk::UINotificationCenter* centre,
        std::vector<zo::vekit::UIItem*> panels, std::vector<std::string>& missed);
    // Display frames: the clock, the animations and the root screen's tick.
    void frames(int count);
    void show(const std::string& idiom, const std::string& screen, const std::string& state,
        std::vector<zo::vekit::UIItem*> panels = {});

    zo::vekit::UIItem& m_root;
    Advance m_advance;
    Visit m_visit;
    zo::vekit::UIRect m_bounds;
    std::unique_ptr<StillHostFrameSession> m_hostSession;
    StillTextInput m_textInput;
    std::unique_ptr<zo::kesk::TextEntry> m_textField; // while the root screen stands
    zo::kesk::UIHostFrame* m_host = nullptr; // owned by the item tree under root
};

} // namespace screen_tour
