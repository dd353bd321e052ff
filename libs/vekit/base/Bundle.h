#pragma once

#include <memory>

#include "vekit/base/String.h"

namespace zo::vekit {

// The application's read-only resources (layouts, images, fonts,
// "features.xml") in one folder, and the application's identifier. The
// platform layer installs the main bundle at start-up; without one there are
// no resources and the identifier is empty.
class Bundle {
public:
    Bundle(const String& resourceDirectory, const String& identifier);

    const String& resourceDirectory() const { return m_resourceDirectory; }
    const String& identifier() const { return m_identifier; }

    // The path of the file name (plus "." and type when type is not empty)
    // in the resource folder, or the empty String when there is no such file.
    String pathForResource(const String& name, const String& type) const;

    static void setMain(std::shared_ptr<const Bundle> bundle);
    static std::shared_ptr<const Bundle> main();

private:
    String m_resourceDirectory;
    String m_identifier;
};

// The file-system path of the main bundle's resource named like path (folders
// included) without its extension, of the path's lower-case extension as
// type; the empty String without a main bundle or such a resource.
String bundleResourcePath(const String& path);

} // namespace zo::vekit
