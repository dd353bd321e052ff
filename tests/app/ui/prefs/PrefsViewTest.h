#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/prefs/UIPrefsPicker.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ui/DeviceClassSetting.h"
#include "tests/support/ui/GLTestSupport.h"
#include "tests/support/ui/TestClock.h"
#include "vekit/base/AppFeatureToggles.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FeatureToggles.h"
#include "vekit/base/UIMessage.h"
#include "vekit/ui/TextureCache.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIItem.h"
#include "vekit/ui/UIResource.h"

namespace prefs_test {

// Engine messages as the session posts them.
struct Param {
    const char* name;
    enum Kind { kBool, kInt, kFloat, kString } kind;
    bool b = false;
    int i = 0;
    float f = 0;
    const char* s = "";
};
inline Param flag(const char* name, bool value)
{
    return Param { name, Param::kBool, value, 0, 0, "" };
}
inline Param integer(const char* name, int value)
{
    return Param { name, Param::kInt, false, value, 0, "" };
}
inline Param real(const char* name, float value)
{
    return Param { name, Param::kFloat, false, 0, value, "" };
}
inline Param text(const char* name, const char* value)
{
    return Param { name, Param::kString, false, 0, 0, value };
}

inline zo::vekit::UIMessage message(uint32_t type, std::initializer_list<Param> params = {})
{
    zo::vekit::UIMessage out(type);
    for (const Param& p : params) {
        switch (p.kind) {
        case Param::kBool:
            out.setBool(p.name, p.b);
            break;
        case Param::kInt:
            out.setInt(p.name, p.i);
            break;
        case Param::kFloat:
            out.setFloat(p.name, p.f);
            break;
        case Param::kString:
            out.setString(p.name, p.s);
            break;
        }
    }
    return out;
}

inline int intOf(const zo::vekit::UIMessage& m, const char* name)
{
    int value = -999;
    m.getInt(name, value);
    return value;
}

// The item id of the shown row a picker marks; 0 when none is.
inline int markedItem(const zo::kesk::UIPrefsPicker* picker)
{
    for (const zo::vekit::UIButton* button : picker->rowButtons()) {
        if (button->isActive() && !button->isHidden()) {
            return button->getId();
        }
    }
    return 0;
}

// Feature toggles for one test; the defaults come back when it goes.
class ToggleSetting {
public:
    explicit ToggleSetting(std::map<int, bool> values)
    {
        zo::vekit::FeatureToggles::install(zo::vekit::FeatureToggles(zo::kesk::appFeatureNames(), values));
    }
    ~ToggleSetting() { zo::vekit::FeatureToggles::install(zo::vekit::FeatureToggles(zo::kesk::appFeatureNames(), {})); }
    ToggleSetting(const ToggleSetting&) = delete;
    ToggleSetting& operator=(const ToggleSetting&) = delete;
};

// A headless GL test with the application's resources on a tablet (size
// class 1 unless a test installs another), a hand-stepped clock, the
// application's folder map under a scratch home, and a root item that
// collects every message nobody consumed.
class PrefsViewTest : public testing_support::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        m_device = std::make_unique<testing_support::DeviceClassSetting>(true, 1);
        const char* source = std::getenv("TURNOVA_SOURCE_DIR");
        const std::string resources = std::string(source != nullptr ? source : ".") + "/resources";
        zo::vekit::Bundle::setMain(
            std::make_shared<zo::vekit::Bundle>(zo::vekit::String(resources), zo::vekit::String("test")));
        m_folders = std::make_shared<zo::kesk::DirectoryMap>(zo::vekit::String(m_home.path()), zo::vekit::String(""));
        zo::vekit::UIResource::setDirectoryMap(m_folders);
        zo::vekit::g_textureCache.setDirectoryMap(m_folders);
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
        m_device = std::make_unique<testing_support::DeviceClassSetting>(tablet, sizeClass);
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

    // The messages that reached the root since the last call, in order.
    std::vector<zo::vekit::UIMessage> messages()
    {
        std::vector<zo::vekit::UIMessage> out;
        zo::vekit::UIMessage m;
        while (m_root->popMessage(m)) {
            out.push_back(m);
        }
        return out;
    }
    static std::vector<uint32_t> types(const std::vector<zo::vekit::UIMessage>& list)
    {
        std::vector<uint32_t> out;
        for (const zo::vekit::UIMessage& m : list) {
            out.push_back(m.getType());
        }
        return out;
    }

    testing_support::TestClock m_clock;
    testing_support::ScratchFolder m_home;
    std::unique_ptr<testing_support::DeviceClassSetting> m_device;
    std::shared_ptr<zo::kesk::DirectoryMap> m_folders;
    std::unique_ptr<zo::vekit::UIItem> m_root;
    zo::vekit::UIItem* m_handler = nullptr;
};

} // namespace prefs_test
