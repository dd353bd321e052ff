#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ScratchFolder.h"
#include "tests/support/ui/DeviceClassSetting.h"
#include "tests/support/ui/GLTestSupport.h"
#include "tests/support/ui/TestClock.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/FileDirectoryMap.h"
#include "vekit/base/UIMessage.h"
#include "vekit/ui/LoadOnce.h"
#include "vekit/ui/TextureCache.h"
#include "vekit/ui/UIItem.h"
#include "vekit/ui/UIResource.h"

namespace testing_support {

inline float floatOf(const zo::vekit::UIMessage& message, const char* name)
{
    float value = -999.0f;
    message.getFloat(name, value);
    return value;
}

// A screen test: a headless GL test with the application's resources on a
// device class (a tablet of size class 1 unless a test installs another), a
// hand-stepped clock, and a root item that collects every message nobody
// consumed.
class AppViewTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        m_device = std::make_unique<DeviceClassSetting>(true, 1);
        const char* source = std::getenv("TURNOVA_SOURCE_DIR");
        const std::string resources = std::string(source != nullptr ? source : ".") + "/resources";
        zo::vekit::Bundle::setMain(
            std::make_shared<zo::vekit::Bundle>(zo::vekit::String(resources), zo::vekit::String("test")));
        auto folders = std::make_shared<zo::vekit::FileDirectoryMap>(zo::vekit::String(m_home.path()));
        zo::vekit::UIResource::setDirectoryMap(folders);
        zo::vekit::g_textureCache.setDirectoryMap(folders);
        // Screens keep their layouts for the process; each test reads them
        // again from its own bundle and device class.
        zo::vekit::forgetLoadedResources();
        m_root = std::make_unique<zo::vekit::UIItem>();
    }
    void TearDown() override
    {
        m_root.reset();
        zo::vekit::UIResource::setDirectoryMap(nullptr);
        zo::vekit::g_textureCache.setDirectoryMap(nullptr);
        zo::vekit::Bundle::setMain(nullptr);
        m_device.reset();
        GLTest::TearDown();
    }
    void useDevice(bool tablet, int sizeClass)
    {
        m_device.reset();
        m_device = std::make_unique<DeviceClassSetting>(tablet, sizeClass);
    }

    // Touches as the host delivers them: the root's hit test picks the
    // handler at the touch-down point, which then gets the whole touch.
    void touchDown(const zo::vekit::UIPoint& p, int touchId = 1)
    {
        zo::vekit::UIItem* hit = nullptr;
        m_handler = nullptr;
        if (m_root->hitTest(p, hit) && hit != nullptr) {
            hit->touchBegan(p, touchId, &m_handler);
        }
    }
    void touchMove(const zo::vekit::UIPoint& p, int touchId = 1)
    {
        if (m_handler != nullptr) {
            m_handler->touchMoved(p, touchId);
        }
    }
    void touchUp(const zo::vekit::UIPoint& p, int touchId = 1)
    {
        if (m_handler != nullptr) {
            m_handler->touchEnded(p, touchId);
        }
        m_handler = nullptr;
    }
    void tap(const zo::vekit::UIPoint& p)
    {
        touchDown(p);
        m_clock.advance(0.05);
        touchUp(p);
    }

    // The messages that reached the root since the last call, in order.
    std::vector<zo::vekit::UIMessage> messages()
    {
        std::vector<zo::vekit::UIMessage> out;
        zo::vekit::UIMessage message;
        while (m_root->popMessage(message)) {
            out.push_back(message);
        }
        return out;
    }
    static std::vector<uint32_t> types(const std::vector<zo::vekit::UIMessage>& list)
    {
        std::vector<uint32_t> out;
        for (const zo::vekit::UIMessage& message : list) {
            out.push_back(message.getType());
        }
        return out;
    }
    static int intOf(const zo::vekit::UIMessage& message, const char* name)
    {
        int value = -999;
        message.getInt(name, value);
        return value;
    }

    TestClock m_clock;
    ScratchFolder m_home;
    std::unique_ptr<DeviceClassSetting> m_device;
    std::unique_ptr<zo::vekit::UIItem> m_root;
    zo::vekit::UIItem* m_handler = nullptr;
};

} // namespace testing_support
