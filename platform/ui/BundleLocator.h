#pragma once

#include <memory>

#include "vekit/base/Bundle.h"

namespace zo::platform::ui {

// Finds the application's resources: the "resources" folder beside the
// executable, else the one of the source tree the program was built from.
class BundleLocator {
public:
    // The identifier every build of the application carries.
    static constexpr const char* kBundleIdentifier = "com.corvane.turnovadj";

    // The resource folder, or the empty String when neither exists.
    static zo::vekit::String findResourceDirectory();
    // Makes the main bundle from findResourceDirectory and installs it.
    static std::shared_ptr<const zo::vekit::Bundle> installMainBundle();
};

} // namespace zo::platform::ui
