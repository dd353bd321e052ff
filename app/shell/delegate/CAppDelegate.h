#pragma once

#include <array>
#include <functional>
#include <memory>

#include "app/shell/delegate/AudioStallWatchdog.h"
#include "vekit/base/String.h"
#include "vekit/ui/UINavController.h"

namespace zo::vekit {
class UIBaseFrame;
}

namespace zo::kesk {

class DirectoryMap;
class IShellSession;
class WaveformDataReducer;

// The core side of the application shell: builds the core before the first
// frame (Initialize), starts it when `kUIMsgStartSession` comes back (Start),
// carries the platform's life cycle into the session and watches the audio
// output once a second. Owns the navigation controller that stacks the
// root host frame. Main thread only.
class CAppDelegate {
public:
    // Makes the root frame; it lives as long as this object (the navigation
    // controller only points at it).
    using HostFrameFactory = std::function<std::unique_ptr<zo::vekit::UIBaseFrame>()>;

    CAppDelegate(IShellSession& session, HostFrameFactory hostFrameFactory);
    ~CAppDelegate();
    CAppDelegate(const CAppDelegate&) = delete;
    CAppDelegate& operator=(const CAppDelegate&) = delete;

    // folders: the folder map the start-up built (feature toggles installed).
    // Builds the host frame, then lays it out at the screen's size (pushed);
    // the step hook runs after each.
    void Initialize(std::shared_ptr<DirectoryMap> folders, const zo::vekit::String& bundleVersion);
    // Run between Initialize's costly steps: the shell ends a frame there
    // (the launch picture presented again), so no frame holds them all.
    void setLaunchStepHook(std::function<void()> hook) { m_launchStepHook = std::move(hook); }
    void Start();
    // The audio-stall watchdog, about once a second.
    void Heartbeat();
    void Hibernate();
    void wakeup();
    void OnEnterForeground();
    void OnResignActive();
    void OnBecomeActive();
    void OnRemotePlayPause();
    void OnMemoryWarning();
    bool IsUploading() const;
    bool IsUploadRunning() const;
    void ShutDown();

    zo::vekit::UINavController& NavController() { return m_navController; }
    zo::vekit::UIBaseFrame* HostFrame() const { return m_hostFrame.get(); }
    bool IsHibernating() const { return m_hibernating; }
    bool IsInitialized() const { return m_initialized; }
    IShellSession& Session() { return m_session; }

private:
    void endLaunchStep();

    IShellSession& m_session;
    HostFrameFactory m_hostFrameFactory;
    std::function<void()> m_launchStepHook;
    std::unique_ptr<zo::vekit::UIBaseFrame> m_hostFrame;
    zo::vekit::UINavController m_navController;
    bool m_hibernating = false;
    bool m_initialized = false;
    AudioStallWatchdog m_watchdog;
    std::shared_ptr<DirectoryMap> m_directoryMap;
    // The overview stripe's, the scrolling waveform's and the slicer's.
    std::array<std::unique_ptr<WaveformDataReducer>, 3> m_reducers;
};

} // namespace zo::kesk
