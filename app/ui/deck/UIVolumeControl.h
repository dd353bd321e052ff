#pragma once

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIButton;
class UIImage;
class UISlider;
class UISwitch;
} // namespace zo::vekit

namespace zo::kesk {

class UIVolumeControlMonitor;

// The master section of the mixer: master volume, record button, the
// headphone-monitor button and split-output switch, and the monitor panel
// (monitor level and cue mix). Children's messages pass up unchanged to the
// hosting frame, which turns them into commands. On tablets the monitor
// panel slides out below the control while monitoring is possible or on; on
// phones it stays put under an overlay while it cannot be used.
class UIVolumeControl : public zo::vekit::UIItem {
public:
    UIVolumeControl();
    ~UIVolumeControl() override = default;

    void layoutContents() override;
    void applyAlpha(const float& alpha) override;

    // `kUIMsgAudioRouting`, `kUIMsgMasterVolume`, `kUIMsgMonitorVolume`, `kUIMsgCueMix` and `kUIMsgExtMixerMode`;
    // others are ignored.
    void handleEngineMessage(const zo::vekit::UIMessage& message);
    void setRecordEnabled(const bool& enabled);
    void setRecordActive(const bool& active);

    UIVolumeControlMonitor* monitorPanel() const { return m_monitorPanel; }
    zo::vekit::UIButton* monitorButton() const { return m_monitorButton; }
    zo::vekit::UIButton* recordButton() const { return m_recordButton; }
    zo::vekit::UISlider* masterSlider() const { return m_master; }
    zo::vekit::UISwitch* monitorSwitch() const { return m_monitorSwitch; }
    zo::vekit::UIImage* switchOverlay() const { return m_switchOverlay; }
    zo::vekit::UIImage* recordOverlay() const { return m_recordOverlay; }
    zo::vekit::UIImage* monitorOverlay() const { return m_monitorOverlay; }

private:
    void handleAudioRouting(const zo::vekit::UIMessage& message);
    void setMonitorUsable(bool usable);
    bool monitorPanelOut() const;

    zo::vekit::UIButton* m_monitorButton = nullptr;
    zo::vekit::UIButton* m_recordButton = nullptr;
    zo::vekit::UISlider* m_master = nullptr;
    zo::vekit::UISwitch* m_monitorSwitch = nullptr;
    zo::vekit::UIImage* m_switchOverlay = nullptr;
    zo::vekit::UIImage* m_recordOverlay = nullptr;
    zo::vekit::UIImage* m_monitorOverlay = nullptr; // phones only
    UIVolumeControlMonitor* m_monitorPanel = nullptr;
    bool m_audioMonitor = false;
    bool m_splitModeValid = true;
    int m_outputChannels = 0;
    bool m_headphones = false;
};

} // namespace zo::kesk
