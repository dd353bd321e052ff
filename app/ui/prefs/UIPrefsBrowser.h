#pragma once

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UISwitch;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

// The Browser page: the load lock for playing decks ("Load block") and,
// where the layout has it, the display of missing tracks.
class UIPrefsBrowser : public zo::vekit::UIItem {
public:
    UIPrefsBrowser();
    ~UIPrefsBrowser() override = default;

    void handleEngineMessage(const zo::vekit::UIMessage& message);

    zo::vekit::UISwitch* deckLock() const { return m_deckLock; }
    zo::vekit::UISwitch* showMissingTracks() const { return m_showMissing; }

private:
    zo::vekit::UISwitch* m_deckLock = nullptr;
    zo::vekit::UISwitch* m_showMissing = nullptr; // optional
};

} // namespace zo::kesk
