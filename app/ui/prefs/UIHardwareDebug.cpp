/*
 * Emulates a hardware controller with on-screen controls. The constructor builds the items from
 * the layout and sorts them into pages by name prefix; nextPage then moves through the pages and
 * tells the engine whether the new one counts as hardware. Messages enter at handleMessage, which
 * passes them by type to onPress, onRelease or onJog, or deals with the tempo sliders itself. Held
 * buttons leave flags that later releases and jog messages read to pick a command or its
 * parameters. Commands leave through send and a handler shared by all instances, which must be
 * installed before construction if the first page's command is to arrive.
 */
#include "UIHardwareDebug.h"

#include <cstring>
#include <memory>
#include <utility>

#include "HardwareDebugWidgetIds.h"
#include "PrefsChildren.h"
#include "PrefsMessageParams.h"
#include "PrefsViewTypes.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/AppFeatureToggles.h"
#include "vekit/base/Command.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/FeatureToggles.h"
#include "vekit/base/ICCommandHandler.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UISlider.h"
#include "vekit/ui/UISwitch.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

namespace controls = hardware_debug_widget;

// Runs during static initialisation, so the type name is known before a layout is loaded at run
// time. The registrar is static so that it outlives the lambda.
const bool kUIHardwareDebugRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIHardwareDebug> registrar("uihardwaredebug");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "HardwareDebug.xml";
constexpr const char* kJogWheelType = "uijogwheel";

struct PageDefinition {
    const char* title;
    // Compared with the start of an item's name in the layout; an item whose name begins with it
    // belongs to the page.
    const char* prefix;
    // Sent as the enable value of kCmdSetHardwareConnected when the page comes up.
    bool hardware;
};

// The index here is the page number and also the index into m_pages. The table must have
// kPageCount full entries: a missing one would leave null pointers, and startsWith would hand a
// null prefix to strlen.
const PageDefinition kPages[UIHardwareDebug::kPageCount] = {
    { "", "zz_", false },
    { "Floating Cue and Restart", "fc_", false },
    { "Browser Encoder", "be_", false },
    { "Tempo Slider and Grid Edit", "ts_", false },
    { "Beat Jump", "bj_", true },
    { "General Debug", "gd_", true },
    { "Hot Cue and Slicer", "hc_", false },
};

// Returns a reference to the stored pointer, so setCommandHandler can assign through it. The
// pointer isn't owned: the handler has to outlive its use here or be replaced with null.
ICCommandHandler*& commandHandler()
{
    static ICCommandHandler* handler = nullptr;
    return handler;
}

std::function<void()>& searchHistoryClearer()
{
    static std::function<void()> clear;
    return clear;
}

// Decks count from 0, so callers pass 0 for an A control and 1 for a B control.
Command deckCommand(int type, int deck)
{
    Command command(type);
    command.setParam(Command::kKeyDeckPosition, deck);
    return command;
}

bool startsWith(const zo::vekit::String& name, const char* prefix)
{
    // Compares only the prefix's length: "ts_tempoUp" matches "ts_" on its first three characters.
    // A name shorter than the prefix differs at its terminator and fails.
    return std::strncmp(name.c_str(), prefix, std::strlen(prefix)) == 0;
}

} // namespace

void UIHardwareDebug::setCommandHandler(ICCommandHandler* handler)
{
    commandHandler() = handler;
}

void UIHardwareDebug::setSearchHistoryClearer(std::function<void()> clear)
{
    searchHistoryClearer() = std::move(clear);
}

UIHardwareDebug::UIHardwareDebug()
{
    Resource layout(kLayoutFile);
    layout.instantiate(this);
    m_nextScreen = findPrefsChild<zo::vekit::UIButton>(this, "nextscreen", kLayoutFile, true);
    m_title = findPrefsChild<zo::vekit::UITextLabel>(this, "title", kLayoutFile, true);
    m_tempoSliderA = findPrefsChild<zo::vekit::UISlider>(this, "ts_tempoSliderA", kLayoutFile, true);
    m_tempoSliderB = findPrefsChild<zo::vekit::UISlider>(this, "ts_tempoSliderB", kLayoutFile, true);
    m_jogWheelA = findPrefsChild<zo::vekit::UIItem>(this, "ts_jogWheelA", kLayoutFile, true);
    m_keylockA = findPrefsChild<zo::vekit::UIButton>(this, "ts_keylockA", kLayoutFile, true);
    m_keylockB = findPrefsChild<zo::vekit::UIButton>(this, "ts_keylockB", kLayoutFile, true);
    m_tempoUp = findPrefsChild<zo::vekit::UIButton>(this, "ts_tempoUp", kLayoutFile, true);
    m_tempoDown = findPrefsChild<zo::vekit::UIButton>(this, "ts_tempoDown", kLayoutFile, true);
    m_quantizeUp = findPrefsChild<zo::vekit::UIButton>(this, "ts_quantizeUp", kLayoutFile, true);
    m_quantizeDown = findPrefsChild<zo::vekit::UIButton>(this, "ts_quantizeDown", kLayoutFile, true);

    // Each page's controls: its buttons, then sliders, jog wheels and
    // switches, each group in layout order.
    for (const PageDefinition& definition : kPages) {
        // A config is added even if no control matches, which keeps m_pages in step with kPages;
        // nextPage uses one index for both.
        auto* config = zo::vekit::addOwned(m_pages, std::make_unique<UIHWDbgConfig>());
        config->title = definition.title;
        // Buttons, sliders, jog wheels and switches, in that order. Matching items of other kinds,
        // such as labels, go into no group, so paging neither hides nor shows them.
        std::vector<zo::vekit::UIItem*> groups[4];
        for (std::size_t i = 0; i < layout.items().count(); ++i) {
            const zo::vekit::UIResourceItem* item = layout.items().get(i);
            zo::vekit::UIItem* created = item->createdItem;
            if (created == nullptr || !startsWith(item->name, definition.prefix)) {
                continue;
            }
            // The jog wheel is recognised by its layout type name and tested first, so the casts
            // below can't claim it for another group.
            if (item->type == zo::vekit::String(kJogWheelType)) {
                groups[2].push_back(created);
            } else if (dynamic_cast<zo::vekit::UIButton*>(created) != nullptr) {
                // The paging button stays out of the page lists; otherwise nextPage could hide the
                // button that leads to the next page.
                if (created != m_nextScreen) {
                    groups[0].push_back(created);
                }
            } else if (dynamic_cast<zo::vekit::UISlider*>(created) != nullptr) {
                groups[1].push_back(created);
            } else if (dynamic_cast<zo::vekit::UISwitch*>(created) != nullptr) {
                groups[3].push_back(created);
            }
        }
        for (const auto& group : groups) {
            config->controls.insert(config->controls.end(), group.begin(), group.end());
        }
    }
    if (m_nextScreen != nullptr && !zo::vekit::FeatureToggles::installed().isOn(kFeatureHardwareEmulationOverlay)) {
        m_nextScreen->setHidden(true);
    }
    // With -1 as the start, the first nextPage lands on page 0. That call also hides the other
    // pages' controls and sends the first hardware state.
    m_counter = -1;
    nextPage();
    // The sliders are set up as a pair: if the layout lacks one of them, the other keeps its
    // layout settings.
    if (m_tempoSliderA != nullptr && m_tempoSliderB != nullptr) {
        for (zo::vekit::UISlider* slider : { m_tempoSliderA, m_tempoSliderB }) {
            slider->setValue(0.5f);
            slider->setRange(-1.0f, 1.0f);
            slider->m_momentum = true;
            slider->setTouchable(true);
        }
    }
}

int UIHardwareDebug::shownPage() const
{
    // The counter keeps growing, so 9 means page 2 (9 % 7). The test for a negative value is
    // needed because -1 % 7 is -1 in C++, not a valid page.
    return m_counter < 0 ? 0 : m_counter % kPageCount;
}

bool UIHardwareDebug::hitTest(const zo::vekit::UIPoint& p, zo::vekit::UIItem*& hit)
{
    zo::vekit::UIItem* found = nullptr;
    // The page itself is turned down as a target, while its children still count. On failure hit
    // is left as the caller set it.
    if (!UIItem::hitTest(p, found) || found == this) {
        return false;
    }
    hit = found;
    return true;
}

void UIHardwareDebug::send(Command& command)
{
    // Without a handler the command is dropped silently, so the page can be built and used with no
    // engine behind it.
    if (ICCommandHandler* handler = commandHandler()) {
        handler->handleCommand(command);
    }
}

void UIHardwareDebug::nextPage()
{
    int candidate = 0;
    // Skips pages without controls. Page 0 is accepted even when empty, so the search ends within
    // one full round: from page 4, with 5 and 6 empty, the counter moves three steps and stops at
    // 0.
    for (int step = 0; step < kPageCount; ++step) {
        ++m_counter;
        candidate = m_counter % kPageCount;
        const UIHWDbgConfig* config = m_pages.get(static_cast<std::size_t>(candidate));
        if (candidate == 0 || (config != nullptr && !config->controls.empty())) {
            break;
        }
    }
    for (int index = 0; index < kPageCount; ++index) {
        const UIHWDbgConfig* config = m_pages.get(static_cast<std::size_t>(index));
        if (config == nullptr || index == candidate) {
            continue;
        }
        for (zo::vekit::UIItem* control : config->controls) {
            control->setHidden(true);
        }
    }
    // Shown last, so a control named into two pages follows the shown one.
    if (const UIHWDbgConfig* config = m_pages.get(static_cast<std::size_t>(candidate))) {
        for (zo::vekit::UIItem* control : config->controls) {
            control->setHidden(false);
        }
    }
    // Sent on every page change, even if the flag is the same as on the page before.
    Command connected(kCmdSetHardwareConnected);
    connected.setParam(CommandKey::kEnable, kPages[candidate].hardware);
    send(connected);
    if (m_title != nullptr) {
        m_title->setText(kPages[candidate].title);
    }
}

void UIHardwareDebug::onPress(int id)
{
    if (id == controls::kRestartA || id == controls::kRestartB) {
        Command command = deckCommand(kCmdRestartTrack, id == controls::kRestartA ? 0 : 1);
        // Restart and cue presses send the same command; the shift parameter is what sets restart
        // apart.
        command.setParam(CommandKey::kShift, true);
        send(command);
    } else if (id == controls::kCueA || id == controls::kCueB) {
        Command command = deckCommand(kCmdRestartTrack, id == controls::kCueA ? 0 : 1);
        send(command);
    } else if (id == controls::kHoldA || id == controls::kHoldB) {
        Command command = deckCommand(kCmdCueHold, id == controls::kHoldA ? 0 : 1);
        send(command);
    } else if (id == controls::kShift) {
        // The flag stays set until the release of the same button. In between, the load and browse
        // releases read it.
        m_shift = true;
        Command command = deckCommand(kCmdDeckJogTouchAlt, 0);
        send(command);
    } else if (id == controls::kModA || id == controls::kModB) {
        m_beatJumpModifier[id == controls::kModA ? 0 : 1] = true;
    } else if (id >= controls::kFirstPad && id <= controls::kLastPad) {
        Command command = deckCommand(kCmdHotCueButtonDown, 0);
        // Pads are numbered from 0: kFirstPad gives 0 and the next id gives 1. They act on deck 0.
        command.setParam(CommandKey::kPad, id - controls::kFirstPad);
        send(command);
    } else if (id == controls::kJogAltA || id == controls::kJogAltB) {
        m_secondJogOption[id == controls::kJogAltA ? 0 : 1] = true;
    } else if (id == controls::kJogTopA) {
        // Jog A's top also sends touch commands on press and release, while jog B's top only sets
        // its flag.
        m_firstJogOption[0] = true;
        Command command = deckCommand(kCmdJogTopTouch, 0);
        send(command);
    } else if (id == controls::kJogTopB) {
        m_firstJogOption[1] = true;
    } else if (id == controls::kKeylockA || id == controls::kKeylockB) {
        Command command = deckCommand(kCmdToggleKeylock, id == controls::kKeylockA ? 0 : 1);
        send(command);
        zo::vekit::UIButton* keylock = id == controls::kKeylockA ? m_keylockA : m_keylockB;
        if (keylock != nullptr) {
            // The button flips its own look at once and doesn't wait for an answer from the
            // engine.
            keylock->setActive(!keylock->isActive());
        }
    } else if (id == controls::kTempoUp || id == controls::kTempoDown) {
        Command command(kCmdCycleTempoRange);
        command.setParam(CommandKey::kUp, id == controls::kTempoUp);
        send(command);
    } else if (id == controls::kQuantizeUp || id == controls::kQuantizeDown) {
        Command command(kCmdStepBeatQuantize);
        command.setParam(CommandKey::kUp, id == controls::kQuantizeUp);
        send(command);
    }
}

void UIHardwareDebug::onRelease(int id)
{
    if (id == controls::kNextScreen) {
        nextPage();
    } else if (id == controls::kCueA || id == controls::kCueB) {
        Command command = deckCommand(kCmdDeckJumpPosition, id == controls::kCueA ? 0 : 1);
        send(command);
    } else if (id == controls::kTransients) {
        Command command(kCmdToggleShowTransients);
        send(command);
    } else if (id == controls::kLoadA || id == controls::kLoadB) {
        Command command
            = deckCommand(m_shift ? kCmdDuplicateDeck : kCmdSelectDeckForLoad, id == controls::kLoadA ? 0 : 1);
        send(command);
    } else if (id == controls::kBrowseUp || id == controls::kBrowseDown) {
        Command command(kCmdBrowserScroll);
        command.setParam(CommandKey::kSteps, id == controls::kBrowseUp ? 1 : -1);
        command.setParam(CommandKey::kShift, m_shift);
        send(command);
    } else if (id == controls::kBrowseBack) {
        Command command(kCmdBrowserBack);
        command.setParam(CommandKey::kShift, m_shift);
        send(command);
    } else if (id == controls::kShift) {
        m_shift = false;
        Command command = deckCommand(kCmdPostFlag198Off, 0);
        send(command);
    } else if (id == controls::kJumpFwdA || id == controls::kJumpBackA || id == controls::kJumpFwdB
        || id == controls::kJumpBackB) {
        // Relies on the order of the ids: both deck B jump ids must be at or above kJumpFwdB and
        // both deck A ids below it. Renumbering them could send a jump to the wrong deck.
        const int deck = id >= controls::kJumpFwdB ? 1 : 0;
        // Holding the deck's modifier turns the jump into a waveform zoom step; the +1 or -1 that
        // follows applies to either command.
        Command command = deckCommand(m_beatJumpModifier[deck] ? kCmdStepWaveformZoom : kCmdDeckAction65, deck);
        command.setParam(CommandKey::kSteps, (id == controls::kJumpFwdA || id == controls::kJumpFwdB) ? 1 : -1);
        send(command);
    } else if (id == controls::kLoopUpA || id == controls::kLoopDownA || id == controls::kLoopUpB
        || id == controls::kLoopDownB) {
        // Needs the same id order as the jump buttons, here around kLoopUpB. The modifier doesn't
        // change the command in this case but travels with it as a parameter.
        const int deck = id >= controls::kLoopUpB ? 1 : 0;
        Command command = deckCommand(kCmdLoopSizeStep, deck);
        command.setParam(CommandKey::kSteps, (id == controls::kLoopUpA || id == controls::kLoopUpB) ? 1 : -1);
        command.setParam(CommandKey::Loop::kBeatJumpHeld, m_beatJumpModifier[deck]);
        send(command);
    } else if (id == controls::kModA || id == controls::kModB) {
        m_beatJumpModifier[id == controls::kModA ? 0 : 1] = false;
    } else if (id == controls::kClearSearch) {
        // Calling an empty std::function throws, so nothing happens until a clearer has been
        // installed.
        if (const std::function<void()>& clear = searchHistoryClearer()) {
            clear();
        }
    } else if (id >= controls::kFirstPad && id <= controls::kLastPad) {
        Command command = deckCommand(kCmdDeleteHotCue, 0);
        command.setParam(CommandKey::kPad, id - controls::kFirstPad);
        send(command);
    } else if (id == controls::kJogAltA || id == controls::kJogAltB) {
        m_secondJogOption[id == controls::kJogAltA ? 0 : 1] = false;
    } else if (id == controls::kJogTopB) {
        m_firstJogOption[1] = false;
    } else if (id == controls::kJogTopA) {
        Command command = deckCommand(kCmdJogTouch, 0);
        send(command);
        m_firstJogOption[0] = false;
    }
}

void UIHardwareDebug::onJog(const zo::vekit::UIMessage& message)
{
    const uint32_t type = message.getType();
    int deck = 0;
    // A rotation names its wheel by widget id, and an id other than kJogWheelA counts as deck 1.
    // The touch messages carry the deck number itself in kPlayPosition.
    if (type == kUIMsgJogRotated) {
        deck = intParam(message, UIKey::kId, 0) == controls::kJogWheelA ? 0 : 1;
    } else {
        deck = intParam(message, UIKey::kPlayPosition, 0);
    }
    int commandId = kCmdJogPlain;
    // Guards the two-element flag arrays, since the deck of a touch message comes from outside.
    // For another deck number the plain command is still sent.
    if (deck == 0 || deck == 1) {
        // Both options together pick the combined command, with a separate one for the start of a
        // touch; the first option alone picks its own. The second option alone changes nothing. So
        // with both held on deck 0, a touch sends kCmdJogBothTouch and the rotation after it
        // kCmdJogBoth.
        if (m_firstJogOption[deck] && m_secondJogOption[deck]) {
            commandId = type == kUIMsgJogTouchBegan ? kCmdJogBothTouch : kCmdJogBoth;
        } else if (m_firstJogOption[deck]) {
            commandId = kCmdJogFirstOption;
        }
    }
    Command command = deckCommand(commandId, deck);
    if (type == kUIMsgJogTouchBegan) {
        command.setParam(CommandKey::kEnable, true);
    } else if (type == kUIMsgJogRotated) {
        command.setParam(CommandKey::Jog::kSpeed, floatParam(message, UIKey::kFloatValue, 0.0f));
        command.setParam(CommandKey::Jog::kRotation, floatParam(message, UIKey::kRotation, 0.0f));
    } else {
        // The end of a touch is sent as a last update at speed zero.
        command.setParam(CommandKey::Jog::kSpeed, 0.0f);
        command.setParam(CommandKey::kFinalUpdate, true);
    }
    send(command);
}

bool UIHardwareDebug::handleMessage(const zo::vekit::UIMessage& message)
{
    const int id = intParam(message, UIKey::kId, 0);
    switch (message.getType()) {
    case kUIMsgButtonPressed:
        onPress(id);
        break;
    case kUIMsgButtonReleased:
        onRelease(id);
        break;
    case kUIMsgSliderChanged:
        if (id == controls::kTempoSliderA || id == controls::kTempoSliderB) {
            const float value = floatParam(message, UIKey::kFloatValue, 0.0f);
            zo::vekit::UISlider* slider = id == controls::kTempoSliderA ? m_tempoSliderA : m_tempoSliderB;
            if (slider != nullptr) {
                // The slider is set to the reported value here, and the same number goes to the
                // engine unscaled.
                slider->setValue(value);
            }
            Command command = deckCommand(kCmdTempoFader, id == controls::kTempoSliderA ? 0 : 1);
            command.setParam(CommandKey::Tempo::kFaderValue, value);
            send(command);
        }
        break;
    case kUIMsgJogTouchBegan:
    case kUIMsgJogRotated:
    case kUIMsgJogTouchEnded:
        onJog(message);
        break;
    default:
        break;
    }
    // Also true for message types the switch doesn't handle, so they go no further than this page.
    return true;
}

} // namespace zo::kesk
