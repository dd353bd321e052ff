#pragma once

#include <map>
#include <memory>

#include "app/ui/prefs/UIPrefsPicker.h"
#include "tests/support/ui/AppViewTest.h"
#include "vekit/base/AppFeatureToggles.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FeatureToggles.h"
#include "vekit/base/UIMessage.h"
#include "vekit/ui/TextureCache.h"
#include "vekit/ui/UIButton.h"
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

// The shared screen fixture with the application's folder map under the
// scratch home in place of the plain one.
class PrefsViewTest : public testing_support::AppViewTest {
protected:
    void SetUp() override
    {
        AppViewTest::SetUp();
        m_folders = std::make_shared<zo::kesk::DirectoryMap>(zo::vekit::String(m_home.path()), zo::vekit::String(""));
        zo::vekit::UIResource::setDirectoryMap(m_folders);
        zo::vekit::g_textureCache.setDirectoryMap(m_folders);
    }

    std::shared_ptr<zo::kesk::DirectoryMap> m_folders;
};

} // namespace prefs_test
