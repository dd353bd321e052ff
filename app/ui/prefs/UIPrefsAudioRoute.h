#pragma once

#include "vekit/base/String.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UISwitch;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

class UIPrefsPicker;

// The Audio Setup page: which output pair of a multi-channel interface
// carries the main mix and which the monitor mix, and the external mixer
// mode (the pairs carry deck A and deck B). The engine reports the
// interface and routing in `kUIMsgExtMixerMode`; the user's choices rise as
// `kUIMsgAudioRouteChanged` {"mainchan", "monitorchan", "extmixermode"}, and
// the check marks follow the engine's next `kUIMsgExtMixerMode`.
class UIPrefsAudioRoute : public zo::vekit::UIItem {
public:
    static constexpr int kMaxRows = 5;

    UIPrefsAudioRoute();
    ~UIPrefsAudioRoute() override = default;

    void layoutContents() override;
    bool handleMessage(const zo::vekit::UIMessage& message) override;

    void handleEngineMessage(const zo::vekit::UIMessage& message);
    // The page's height that shows both pickers with their current rows.
    float requiredHeight() const;
    void layoutPickers();

    int rows() const;
    int channelCount() const { return m_channelCount; }
    UIPrefsPicker* masterOuts() const { return m_masterOuts; }
    UIPrefsPicker* monitorOuts() const { return m_monitorOuts; }
    zo::vekit::UISwitch* extMixMode() const { return m_extMixMode; }
    zo::vekit::UITextLabel* masterLabel() const { return m_masterLabel; }
    zo::vekit::UITextLabel* monitorLabel() const { return m_monitorLabel; }

private:
    zo::vekit::UITextLabel* m_masterLabel = nullptr;
    zo::vekit::UITextLabel* m_monitorLabel = nullptr;
    zo::vekit::UISwitch* m_extMixMode = nullptr;
    UIPrefsPicker* m_masterOuts = nullptr;
    UIPrefsPicker* m_monitorOuts = nullptr;
    int m_channelCount = 0;
    int m_mainPair = -1;
    int m_monitorPair = -1;
    zo::vekit::String m_savedFirst;
    zo::vekit::String m_savedSecond;
};

} // namespace zo::kesk
