#pragma once

#include "vekit/ui/UIItem.h"

class Command;

namespace zo::kesk {

class IUIBaseDeckDelegate;
class UIDynamicButtonGroup;
class UIEQPane;
class UIEffectsPane;
class UITrackDeck;

// The base of a deck view: it owns the deck's effects pane (sliding in from
// the left edge) and EQ pane (from the right), turns the panes' input into
// engine commands for its delegate, and passes the engine's pane and
// effect-slot messages down to the panes. A pane opens and closes only on
// the engine's answer (`kUIMsgShowFxPanel`, `kUIMsgShowDeckPanel`) to the deck's
// request (`kCmdShowFxPanel`, `kCmdShowDeckPanel`).
class UIBaseDeck : public zo::vekit::UIItem {
public:
    static constexpr float kPaneSlide = 0.25f; // seconds

    UIBaseDeck();
    ~UIBaseDeck() override = default;

    void setDelegate(IUIBaseDeckDelegate* delegate) { m_delegate = delegate; }
    void setDeckPosition(int position) { m_deckPosition = position; }
    int deckPosition() const { return m_deckPosition; }

    void layoutContents() override;
    void animationFinished(int childSerial) override;
    // Never consumes: every message continues up to the deck frame.
    bool handleMessage(const zo::vekit::UIMessage& message) override;

    virtual bool update();
    virtual UITrackDeck* asTrackDeck() { return nullptr; }
    virtual void handleEngineMessage(const zo::vekit::UIMessage& message);
    virtual void setPlaying(bool) { }
    virtual bool isPlaying() const { return true; }
    virtual void requestFxPaneOpen(const bool& open, const bool& force);
    virtual void setFxPaneOpen(const bool& open, const bool& force, const bool& setByHardware);
    virtual bool isFxPaneOpen() const { return m_fxPaneOpen; }
    virtual void requestEqPaneOpen(const bool& open, const bool& force);
    virtual void setEqPaneOpen(const bool& open, const bool& force, const bool& setByHardware);
    virtual bool isEqPaneOpen() const { return m_eqPaneOpen; }
    virtual void onMasterBeat(const int&) { }
    virtual void flushPlotRequests() { }

    void stepEqFaders();

    UIEffectsPane* effectsPane() const { return m_fxPane; }
    UIEQPane* eqPane() const { return m_eqPane; }
    float fxPaneWidth() const { return m_fxPaneWidth; }
    float eqPaneWidth() const { return m_eqPaneWidth; }
    bool isFxClosePending() const { return m_fxClosePending; }
    bool isEqClosePending() const { return m_eqClosePending; }

protected:
    void sendCommand(Command& command);

    IUIBaseDeckDelegate* m_delegate = nullptr;
    int m_deckPosition = 0;
    UIEffectsPane* m_fxPane = nullptr;
    bool m_fxPaneOpen = false;
    bool m_fxButtonHeld = false;
    int m_reopenFx = 0;
    UIEQPane* m_eqPane = nullptr;
    bool m_eqPaneOpen = false;
    bool m_eqButtonHeld = false;
    int m_reopenEq = 0;
    float m_eqPaneWidth = 0.0f;
    float m_fxPaneWidth = 0.0f;
    bool m_eqClosePending = false;
    bool m_fxClosePending = false;
    bool m_firstLayout = true;
    UIDynamicButtonGroup* m_header = nullptr;

private:
    void requestPane(int commandType, const bool& open, const bool& force);
    float fxDockedCentreX() const;
    float eqDockedCentreX() const;
    // Whether both panes can stay open at once without one covering the other.
    bool panesFitSideBySide() const;
};

} // namespace zo::kesk
