#include "vekit/ui/UIItemFactory.h"

#include <map>

#include "vekit/base/LogMessage.h"
#include "vekit/ui/UIItemRegisterException.h"

namespace zo::vekit {

// Defined beside the toolkit's own item types. Naming them here makes every
// program that uses the registry link those types, and with them their
// registrars, even though nothing else refers to them by name.
extern const bool kUIBaseFrameRegistered;
extern const bool kUIRelativeLayoutRegistered;
extern const bool kUILinearLayoutRegistered;
extern const bool kUIButtonRegistered;
extern const bool kUITriStateButtonRegistered;
extern const bool kUISliderRegistered;
extern const bool kUISwitchRegistered;
extern const bool kUIXYPadRegistered;
extern const bool kUIProgressBarRegistered;
extern const bool kUITableRegistered;

namespace {

std::map<std::string, UIItemFactory::Creator>& registry()
{
    static std::map<std::string, UIItemFactory::Creator> types;
    return types;
}

} // namespace

void UIItemFactory::registerType(const std::string& name, Creator creator)
{
    auto& types = registry();
    if (types.count(name) != 0) {
        logMessage("Exception : %s", name.c_str());
        throw UIItemRegisterException("type already registered", name);
    }
    types.emplace(name, creator);
}

UIItem* UIItemFactory::create(const std::string& name)
{
    static const bool builtIns[] = { kUIBaseFrameRegistered, kUIRelativeLayoutRegistered, kUILinearLayoutRegistered,
        kUIButtonRegistered, kUITriStateButtonRegistered };
    (void)builtIns;
    auto& types = registry();
    auto it = types.find(name);
    if (it == types.end()) {
        throw UIItemRegisterException("type not found", name);
    }
    return it->second();
}

bool UIItemFactory::isRegistered(const std::string& name)
{
    return registry().count(name) != 0;
}

} // namespace zo::vekit
