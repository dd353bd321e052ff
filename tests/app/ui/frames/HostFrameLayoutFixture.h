/*
 * Builds a real host frame from the shipped layout, with a fake session, a fake library and a
 * recording deck frame around it, for tests to derive from. SetUp installs the global bundle and
 * folder maps before creating the frame, since the layout is loaded through them, and TearDown
 * takes them away after the frame is gone. Tests assign messages to the session's next list and
 * then tick the frame.
 */
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FakeHostFrameSession.h"
#include "app/ui/frames/UIHostFrame.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/library/FakeAssetDataSource.h"
#include "tests/support/ui/DeviceClassSetting.h"
#include "tests/support/ui/GLTestSupport.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/FileDirectoryMap.h"
#include "vekit/ui/TextureCache.h"
#include "vekit/ui/UIResource.h"

namespace frames_test {

using zo::vekit::UIMessage;

// Replaces the queue of batches with one list, so a test can simply assign what the coming update
// delivers.
class BatchSession : public frames_test::FakeHostFrameSession {
public:
    std::vector<UIMessage> next;
    bool update(zo::vekit::SimplePtrArray<UIMessage*>& out) override
    {
        for (const UIMessage& message : next) {
            out.add(new UIMessage(message));
        }
        // Without this, the same messages would be delivered again on the following update.
        next.clear();
        return out.size() > 0;
    }
};

// The shipped "HostFrame.xml" on the real item types, headless GL, a tablet.
class HostFrameLayoutTest : public testing_support::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked here
        // before GL is used.
        if (IsSkipped()) {
            return;
        }
        m_device = std::make_unique<testing_support::DeviceClassSetting>(true, 1);
        // Falls back to the working directory, so "./resources" is read when the variable is
        // unset.
        const char* source = std::getenv("TURNOVA_SOURCE_DIR");
        const std::string resources = std::string(source != nullptr ? source : ".") + "/resources";
        zo::vekit::Bundle::setMain(
            std::make_shared<zo::vekit::Bundle>(zo::vekit::String(resources), zo::vekit::String("test")));
        auto folders = std::make_shared<zo::vekit::FileDirectoryMap>(zo::vekit::String(m_home.path()));
        zo::vekit::UIResource::setDirectoryMap(folders);
        zo::vekit::g_textureCache.setDirectoryMap(folders);
        // The picker's library: playlists 200.. (202 a folder holding 300..,
        // 203 locked) and folders 500...
        using Row = browser_test::FakeAssetDataSource::Row;
        m_library.setDatasetRows(8,
            { Row { 200, AssetResID(1, 4) }, Row { 201, AssetResID(2, 4) }, Row { 202, AssetResID(3, 13), false, true },
                Row { 203, AssetResID(4, 4), true } });
        m_library.setDatasetRows(17, { Row { 500, AssetResID(9, 13) } });
        m_library.setDatasetRows(-1, { Row { 300, AssetResID(5, 4) } });
        m_session.dataSource = &m_library;
        m_host = std::make_unique<zo::kesk::UIHostFrame>(
            m_session,
            [this] {
                // The raw pointer is kept for inspection; the frame itself is handed to the host
                // frame and is not deleted here.
                m_deck = new RecordingDeckFrame();
                return m_deck;
            },
            [this] { return m_reachable; });
        m_host->layoutChildren(zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(1024, 768));
        // Drops what construction and the first layout sent down, so a test sees just its own
        // messages.
        m_deck->received.clear();
    }
    void TearDown() override
    {
        // The host frame goes first: it was given the session and callbacks that use this fixture,
        // and its items were loaded through the globals cleared next. After a skipped SetUp the
        // pointer is null and the reset does nothing.
        m_host.reset();
        zo::vekit::UIResource::setDirectoryMap(nullptr);
        zo::vekit::g_textureCache.setDirectoryMap(nullptr);
        zo::vekit::Bundle::setMain(nullptr);
        m_device.reset();
        GLTest::TearDown();
    }

    testing_support::ScratchFolder m_home;
    std::unique_ptr<testing_support::DeviceClassSetting> m_device;

    browser_test::FakeAssetDataSource m_library;
    BatchSession m_session;
    RecordingDeckFrame* m_deck = nullptr;
    // Read through the callback at the time of asking, so a test can change it while the host
    // frame lives.
    bool m_reachable = true;
    std::unique_ptr<zo::kesk::UIHostFrame> m_host;
};

} // namespace frames_test
