#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "app/shell/application/ShellApplication.h"
#include "app/shell/application/ShellViewController.h"
#include "app/shell/delegate/CAppDelegate.h"
#include "platform/ui/BundleLocator.h"
#include "tests/app/shell/support/FakeShellSession.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/UserDefaults.h"
#include "vekit/ui/UIBaseFrame.h"

namespace shell_test {

// The application object on a headless view with a recording session, in a
// scratch home; a test is skipped when no headless GL context can be made.
class HeadlessShellTest : public testing::Test {
protected:
    class HostFrame : public zo::vekit::UIBaseFrame {
    public:
        explicit HostFrame(HeadlessShellTest& test)
            : m_test(test)
        {
        }
        void willAppear() override
        {
            UIBaseFrame::willAppear();
            m_test.presentedAtHostFrameLayout = m_test.presented();
        }

    private:
        HeadlessShellTest& m_test;
    };
    int64_t presented() { return application->viewController().view().presentedFrames(); }

    void SetUp() override
    {
        setenv("TURNOVADJ_HEADLESS", "1", 1);
        // The program's own pictures, as at a real launch: a picture not found
        // stays not found for the process (the texture cache remembers it).
        zo::platform::ui::BundleLocator::installMainBundle();
        folders = std::make_shared<zo::kesk::DirectoryMap>(zo::vekit::String(home.path()), zo::vekit::String(""));
        application = std::make_unique<zo::kesk::ShellApplication>(
            core, session, defaults, folders, zo::kesk::ShellApplication::Options {});
        if (!application->didFinishLaunching()) {
            GTEST_SKIP() << "no headless OpenGL ES context could be made";
        }
    }
    void TearDown() override
    {
        application.reset();
        zo::vekit::Bundle::setMain(nullptr);
        unsetenv("TURNOVADJ_HEADLESS");
    }

    testing_support::ScratchFolder home;
    FakeShellSession session;
    zo::vekit::UserDefaults defaults { home / "userdefaults.xml" };
    // What the window had presented when the host frame was built and when
    // it was laid out at the screen's size (pushed).
    int64_t presentedAtHostFrame = -1;
    int64_t presentedAtHostFrameLayout = -1;
    // The frame the screens show, once built (the application owns it).
    HostFrame* hostFrame = nullptr;
    zo::kesk::CAppDelegate core { session, [this] {
                                     presentedAtHostFrame = presented();
                                     auto frame = std::make_unique<HostFrame>(*this);
                                     hostFrame = frame.get();
                                     return frame;
                                 } };
    std::shared_ptr<zo::kesk::DirectoryMap> folders;
    std::unique_ptr<zo::kesk::ShellApplication> application;
};

} // namespace shell_test
