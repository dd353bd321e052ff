#pragma once

#include <functional>
#include <vector>

#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"
#include "vekit/ui/UIItem.h"

class Command;
class ICCommandHandler;

namespace zo::vekit {
class UIButton;
class UISlider;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

// One page of the hardware test page: its title and the controls it shows.
struct UIHWDbgConfig {
    zo::vekit::String title;
    std::vector<zo::vekit::UIItem*> controls; // not owned: children of the page
};

// A developer page that stands in for the hardware controllers: on-screen
// buttons, sliders and a jog wheel that send the engine the commands of a
// connected controller, spread over pages that "nextscreen" cycles through.
// Each page also tells the engine whether to behave as if hardware were
// connected. Commands go straight to the command handler the host installs
// (the session manager), not through the frames.
class UIHardwareDebug : public zo::vekit::UIItem {
public:
    static constexpr int kPageCount = 7;

    // Where the page's commands go; the host installs the session manager.
    static void setCommandHandler(ICCommandHandler* handler);
    // What clears the stored recent searches (the session manager's).
    static void setSearchHistoryClearer(std::function<void()> clear);

    UIHardwareDebug();
    ~UIHardwareDebug() override = default;

    // A hit on the page's own background counts as none.
    bool hitTest(const zo::vekit::UIPoint& p, zo::vekit::UIItem*& hit) override;
    // Every message is consumed.
    bool handleMessage(const zo::vekit::UIMessage& message) override;

    void nextPage();

    // The page shown: the counter modulo 7.
    int shownPage() const;
    const UIHWDbgConfig* page(int index) const { return m_pages.get(static_cast<std::size_t>(index)); }
    zo::vekit::UITextLabel* title() const { return m_title; }
    zo::vekit::UIButton* nextScreen() const { return m_nextScreen; }
    zo::vekit::UISlider* tempoSliderA() const { return m_tempoSliderA; }
    zo::vekit::UISlider* tempoSliderB() const { return m_tempoSliderB; }

private:
    void send(Command& command);
    void onPress(int id);
    void onRelease(int id);
    void onJog(const zo::vekit::UIMessage& message);

    zo::vekit::SimplePtrArray<UIHWDbgConfig*> m_pages;
    int m_counter = -1;
    zo::vekit::UITextLabel* m_title = nullptr;
    zo::vekit::UIButton* m_nextScreen = nullptr;
    zo::vekit::UISlider* m_tempoSliderA = nullptr;
    zo::vekit::UISlider* m_tempoSliderB = nullptr;
    zo::vekit::UIItem* m_jogWheelA = nullptr;
    zo::vekit::UIButton* m_keylockA = nullptr;
    zo::vekit::UIButton* m_keylockB = nullptr;
    zo::vekit::UIButton* m_tempoUp = nullptr;
    zo::vekit::UIButton* m_tempoDown = nullptr;
    zo::vekit::UIButton* m_quantizeUp = nullptr;
    zo::vekit::UIButton* m_quantizeDown = nullptr;
    bool m_shift = false;
    bool m_beatJumpModifier[2] = { false, false };
    bool m_firstJogOption[2] = { false, false };
    bool m_secondJogOption[2] = { false, false };
};

} // namespace zo::kesk
