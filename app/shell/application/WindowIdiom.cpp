/*
 * Settles which device idiom applies and turns its name into the window's opening size in points.
 */
#include "app/shell/application/WindowIdiom.h"

#include "vekit/base/Logger.h"
#include "vekit/base/UserDefaults.h"

namespace zo::kesk {

WindowIdiom::Size WindowIdiom::windowSize(const std::string& idiom)
{
    if (idiom == "tablet") {
        return { 1024, 768 };
    }
    if (idiom != "phone") {
        zo::logger::Logger::instance().logf(
            "unknown device idiom \"%.40s\"; the window opens for a phone\n", idiom.c_str());
    }
    // The default members of Size are the phone's, so an unknown name gets 1136 x 640 too.
    return {};
}

std::string WindowIdiom::chosen(const char* environmentValue, const zo::vekit::UserDefaults& defaults)
{
    // An empty variable counts as unset.
    if (environmentValue != nullptr && environmentValue[0] != '\0') {
        return environmentValue;
    }
    return defaults.getString(kDefaultsKey).value_or("phone");
}

} // namespace zo::kesk
