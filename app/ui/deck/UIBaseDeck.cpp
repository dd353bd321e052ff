/*
 * Turns touches on a deck's two side panes into commands for the delegate, and plays the engine's
 * answers back as slides of those panes. A request travels from requestFxPaneOpen or
 * requestEqPaneOpen through sendCommand; the answer arrives in handleEngineMessage, which calls
 * setFxPaneOpen or setEqPaneOpen to flip the open flag and start the slide, and animationFinished
 * hides a pane once it has slid out. The open flags decide where layoutContents docks the panes,
 * so the order of flag change and layout matters. A close that meets a finger on the pane is
 * parked in a pending flag, and update() asks again later.
 */
#include "UIBaseDeck.h"

#include "IUIBaseDeckDelegate.h"
#include "UIEQPane.h"
#include "UIEffectsPane.h"
#include "vekit/base/Command.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/Device.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

namespace {

using zo::vekit::boolParam;

constexpr int kPaneSlideEasing = 3;

// Sets the command's key only when the message carries the value, so a missing value stays missing
// instead of reaching the delegate as 0. copyBool and copyInt keep the same rule.
void copyFloat(const zo::vekit::UIMessage& message, zo::vekit::UIParamKey<float> key, Command& command, int commandKey)
{
    float value = 0.0f;
    if (readParam(message, key, value)) {
        command.setParam(commandKey, value);
    }
}

void copyBool(const zo::vekit::UIMessage& message, zo::vekit::UIParamKey<bool> key, Command& command, int commandKey)
{
    bool value = false;
    if (readParam(message, key, value)) {
        command.setParam(commandKey, value);
    }
}

void copyInt(const zo::vekit::UIMessage& message, zo::vekit::UIParamKey<int> key, Command& command, int commandKey)
{
    int value = 0;
    if (readParam(message, key, value)) {
        command.setParam(commandKey, value);
    }
}

} // namespace

// Builds both panes hidden and picks their widths by device. Their size is not set here but in the
// first layoutContents() that sees a real deck height, which m_firstLayout marks as still to come.
UIBaseDeck::UIBaseDeck()
{
    m_fxPane = new UIEffectsPane();
    m_fxPane->setName("effectspane");
    m_fxPane->setHidden(true);
    addChild(m_fxPane);
    m_eqPane = new UIEQPane();
    m_eqPane->setHidden(true);
    addChild(m_eqPane);
    const zo::vekit::Device& device = zo::vekit::Device::instance();
    if (device.isPad()) {
        m_eqPaneWidth = 472.0f;
        m_fxPaneWidth = 464.0f;
    } else if (device.screenSizeClass() >= 1) {
        m_eqPaneWidth = 451.0f;
        m_fxPaneWidth = 451.0f;
    } else {
        m_eqPaneWidth = 363.0f; // the small phone screen loses 88 points
        m_fxPaneWidth = 363.0f;
    }
    m_firstLayout = true;
}

// Stamps the deck id on the command, so callers need not set it. Without a delegate the command is
// dropped silently.
void UIBaseDeck::sendCommand(Command& command)
{
    if (m_delegate == nullptr) {
        return;
    }
    command.setDeckId(getId());
    m_delegate->handleDeckCommand(command);
}

void UIBaseDeck::requestPane(int commandType, const bool& open, const bool& force)
{
    Command command(commandType);
    command.setParam(CommandKey::kEnable, open);
    command.setParam(CommandKey::Controller::kForceAction, force);
    command.setParam(CommandKey::kByHardware, false);
    sendCommand(command);
}

void UIBaseDeck::requestFxPaneOpen(const bool& open, const bool& force)
{
    // The flag changes in setFxPaneOpen, not here, so a repeated request made before the answer
    // arrives sends the command again. A request for the state the pane is already in sends
    // nothing.
    if (open != m_fxPaneOpen) {
        requestPane(kCmdShowFxPanel, open, force);
    }
}

void UIBaseDeck::requestEqPaneOpen(const bool& open, const bool& force)
{
    if (open != m_eqPaneOpen) {
        requestPane(kCmdShowDeckPanel, open, force);
    }
}

// The centre x for the current open flag. With the deck's origin at x = 100 and a pane 363 wide,
// open gives 281.5, and closed gives -81.5, which puts the pane's right edge exactly on the deck's
// left edge.
float UIBaseDeck::fxDockedCentreX() const
{
    const float half = m_fxPane->getWidth() / 2;
    return m_fxPaneOpen ? getOrigin().x + half : getOrigin().x - half;
}

// Mirrors fxDockedCentreX at the right edge. With origin x = 100, a deck 500 wide and a pane 363
// wide, the edge is 600: open gives 418.5 and closed gives 781.5, just past the edge.
float UIBaseDeck::eqDockedCentreX() const
{
    const float half = m_eqPane->getWidth() / 2;
    const float edge = getOrigin().x + getWidth();
    return m_eqPaneOpen ? edge - half : edge + half;
}

// The tablet widths add up to 464 + 472 = 936, so a deck exactly 936 wide still holds both panes
// and one of 935 does not.
bool UIBaseDeck::panesFitSideBySide() const
{
    // The phone shows one pane at a time; the tablet both, where the deck is
    // wide enough that neither covers the other.
    return zo::vekit::Device::instance().isPad() && m_fxPaneWidth + m_eqPaneWidth <= getWidth();
}

// Applies the engine's answer. An unforced close while the XY pad is touched changes nothing
// except the pending flag, so the pane doesn't slide away under the finger; update() repeats the
// request after the touch ends.
void UIBaseDeck::setFxPaneOpen(const bool& open, const bool& force, const bool&)
{
    if (m_fxPane == nullptr) {
        return;
    }
    if (!open && m_fxPane->isXYPadTouched() && !force) {
        m_fxClosePending = true;
        return;
    }
    if (open != m_fxPaneOpen) {
        if (!open) {
            // A forced close can arrive while the pad is still touched, so the touches are ended
            // before the pane leaves.
            m_fxPane->cancelAllTouches();
        }
        // The order matters. layoutContents() skips the position of a resting hidden pane, so the
        // pane is shown first; the layout then runs with the old flag and puts the pane at the
        // dock it starts from. Only after that does the flag flip, so fxDockedCentreX() returns
        // the slide's destination. With the flag set earlier, the pane would jump to its end
        // position and have nothing left to slide.
        m_fxPane->setHidden(false);
        layoutContents();
        m_fxPaneOpen = open;
        bringChildToFront(m_fxPane);
        m_fxPane->animateFrame(zo::vekit::UIPoint(fxDockedCentreX(), m_fxPane->getCenter().y), m_fxPane->getSize(),
            kPaneSlide, kPaneSlideEasing, false);
        // The other pane is not closed directly: it is asked to close through the same command
        // route, and without force, so a finger on it isn't overridden by this request.
        if (open && !panesFitSideBySide()) {
            requestEqPaneOpen(false, false);
        }
    }
    if (!open) {
        m_fxButtonHeld = false;
    }
}

// Follows the same steps as setFxPaneOpen, including the order of showing, layout and flag change.
// Here isTouched() decides whether an unforced close is put off, while the effects pane asks about
// its XY pad.
void UIBaseDeck::setEqPaneOpen(const bool& open, const bool& force, const bool&)
{
    if (m_eqPane == nullptr) {
        return;
    }
    if (!open && m_eqPane->isTouched() && !force) {
        m_eqClosePending = true;
        return;
    }
    if (open != m_eqPaneOpen) {
        m_eqPane->setHidden(false);
        layoutContents();
        m_eqPaneOpen = open;
        bringChildToFront(m_eqPane);
        m_eqPane->animateFrame(zo::vekit::UIPoint(eqDockedCentreX(), m_eqPane->getCenter().y), m_eqPane->getSize(),
            kPaneSlide, kPaneSlideEasing, false);
        if (open && !panesFitSideBySide()) {
            requestFxPaneOpen(false, false);
        }
    }
    if (!open) {
        m_eqButtonHeld = false;
    }
}

void UIBaseDeck::layoutContents()
{
    if (m_fxPane == nullptr || m_eqPane == nullptr) {
        return; // still being built
    }
    const zo::vekit::UIPoint origin = getOrigin();
    // Read before the block below clears m_firstLayout, so the pass that gives the panes their
    // size also places them directly and doesn't redirect an animation.
    const bool first = m_firstLayout;
    // A layout may come before the deck has a height. The flag then stays set, and sizing waits
    // for a later pass.
    if (m_firstLayout && getHeight() > 0.0f) {
        m_fxPane->setSize(zo::vekit::Size<float>(m_fxPaneWidth, getHeight()));
        m_eqPane->setSize(zo::vekit::Size<float>(m_eqPaneWidth, m_fxPane->getHeight()));
        m_fxPane->setOrigin(zo::vekit::UIPoint(origin.x - m_fxPane->getWidth(), origin.y));
        m_eqPane->setOrigin(zo::vekit::UIPoint(origin.x + getWidth() + m_eqPane->getWidth(), origin.y));
        m_firstLayout = false;
    }
    const std::pair<zo::vekit::UIItem*, float> docks[]
        = { { m_fxPane, fxDockedCentreX() }, { m_eqPane, eqDockedCentreX() } };
    for (const auto& [pane, x] : docks) {
        zo::vekit::UIPoint centre;
        zo::vekit::Size<float> size;
        // A sliding pane gets a new destination and keeps its target y and size, so a resize in
        // mid-slide doesn't stop it. A resting visible pane is moved at once. A resting hidden one
        // is left alone until it is shown.
        if (!first && pane->isPositionAnimating() && pane->getAnimationTarget(centre, size)) {
            pane->updateAnimationTarget(zo::vekit::UIPoint(x, centre.y), size);
        } else if (!pane->isHidden()) {
            pane->setCenter(zo::vekit::UIPoint(x, pane->getCenter().y));
        }
        // The closed docks lie outside the deck, so clipping to the deck's rectangle makes a pane
        // appear and vanish at the edge instead of sliding over its neighbours.
        pane->setClipRect(zo::vekit::UIRect(origin, getSize()));
    }
}

// Retries the closes that were put off, once the finger is gone. It sends a new request rather
// than closing directly, and if the pane has closed in the meantime the request functions send
// nothing.
bool UIBaseDeck::update()
{
    if (m_fxPane != nullptr) {
        m_fxPane->updateLists();
    }
    if (m_eqClosePending && m_eqPane != nullptr && !m_eqPane->isTouched()) {
        m_eqButtonHeld = false;
        requestEqPaneOpen(false, false);
        m_eqClosePending = false;
    }
    if (m_fxClosePending && m_fxPane != nullptr && !m_fxPane->isXYPadTouched()) {
        m_fxClosePending = false;
        requestFxPaneOpen(false, false);
    }
    return false;
}

void UIBaseDeck::stepEqFaders()
{
    if (m_eqPane != nullptr) {
        m_eqPane->stepFaderInertia();
    }
}

// Reads the open flag as it is now, not as it was when the slide began, so a pane reopened during
// its closing slide isn't hidden. The done message is sent after a close only; the end of an
// opening slide passes silently.
void UIBaseDeck::animationFinished(int childSerial)
{
    const std::pair<zo::vekit::UIItem*, bool> panes[] = { { m_fxPane, m_fxPaneOpen }, { m_eqPane, m_eqPaneOpen } };
    for (const auto& [pane, open] : panes) {
        if (pane != nullptr && childSerial == pane->getSerial() && !open) {
            pane->setHidden(true);
            zo::vekit::UIMessage done(kUIMsgDeckAnimationDone);
            done.set(UIKey::kDeckId, getId());
            sendMessage(done);
        }
    }
}

bool UIBaseDeck::handleMessage(const zo::vekit::UIMessage& message)
{
    switch (message.getType()) {
    case kUIMsgFxSlotTouch: {
        // Stays -1 when the message names no slot, and goes into the command that way.
        int slot = -1;
        readParam(message, UIKey::kFxSlot, slot);
        float volume = 0.0f;
        // The presence of a volume decides which command is sent. A message with slot 1 and volume
        // 0.5 becomes kCmdSetDeckMixValue with those two values, and any x or y it also carries is
        // ignored. Without a volume it becomes kCmdSelectDeckFx with whichever parameters are
        // present.
        if (readParam(message, UIKey::kVolume, volume)) {
            Command command(kCmdSetDeckMixValue);
            command.setParam(CommandKey::kFxSlot, slot);
            command.setParam(CommandKey::kValue, volume);
            copyBool(message, UIKey::kFinalUpdate, command, CommandKey::kFinalUpdate);
            sendCommand(command);
            break;
        }
        Command command(kCmdSelectDeckFx);
        command.setParam(CommandKey::kFxSlot, slot);
        copyFloat(message, UIKey::kXPos, command, CommandKey::Fx::kParameter1);
        copyFloat(message, UIKey::kYPos, command, CommandKey::Fx::kParameter2);
        copyFloat(message, UIKey::kZValue, command, CommandKey::Fx::kParameter3);
        copyBool(message, UIKey::kEnable, command, CommandKey::Fx::kOn);
        copyBool(message, UIKey::kHold, command, CommandKey::Fx::kLocked);
        copyBool(message, UIKey::kFinalUpdate, command, CommandKey::kFinalUpdate);
        copyBool(message, UIKey::kSetByHardware, command, CommandKey::kByHardware);
        copyBool(message, UIKey::kSelectFxSlot, command, CommandKey::Fx::kSelect);
        sendCommand(command);
        break;
    }
    case kUIMsgStoreFxSnapshot: {
        Command command(kCmdStoreFxSnapshot);
        sendCommand(command);
        break;
    }
    case kUIMsgRecallFxSnapshot: {
        Command command(kCmdRecallFxSnapshot);
        sendCommand(command);
        break;
    }
    case kUIMsgFxTypeChosen: {
        Command command(kCmdChangeFxType);
        copyInt(message, UIKey::kFxType, command, CommandKey::kFxType);
        copyInt(message, UIKey::kFxSlot, command, CommandKey::kFxSlot);
        sendCommand(command);
        break;
    }
    default:
        break;
    }
    return false;
}

void UIBaseDeck::handleEngineMessage(const zo::vekit::UIMessage& message)
{
    switch (message.getType()) {
    case kUIMsgFxSnapshotState:
        m_eqPane->handleEngineMessage(message);
        break;
    case kUIMsgShowFxPanel:
        // Absent flags read as false, so a message without kEnable is a request to close.
        setFxPaneOpen(boolParam(message, UIKey::kEnable, false), boolParam(message, UIKey::kForceFxDisplay, false),
            boolParam(message, UIKey::kSetByHardware, false));
        break;
    case kUIMsgShowDeckPanel:
        setEqPaneOpen(boolParam(message, UIKey::kEnable, false), boolParam(message, UIKey::kForceFxDisplay, false),
            boolParam(message, UIKey::kSetByHardware, false));
        break;
    case kUIMsgFxSlotState:
    case kUIMsgFxSlotLock: {
        int slot = -1;
        readParam(message, UIKey::kFxSlot, slot);
        // Slots 3 and 4 are shown by the EQ pane. Every other number goes to the effects pane,
        // including the -1 of a message without a slot.
        if (slot == 3 || slot == 4) {
            m_eqPane->handleEngineMessage(message);
        } else {
            m_fxPane->handleEngineMessage(message);
        }
        break;
    }
    case kUIMsgControllerConnection:
        m_fxPane->handleEngineMessage(message);
        m_eqPane->handleEngineMessage(message);
        break;
    case kUIMsgSliderInertia:
        m_eqPane->handleEngineMessage(message);
        break;
    case kUIMsgEffectMarkedUsed:
    case kUIMsgEffectsDiscoveryHint:
        m_fxPane->handleEngineMessage(message);
        break;
    default:
        break;
    }
}

} // namespace zo::kesk
