#pragma once

#include "vekit/base/ResourceSearchPath.h"
#include "vekit/base/String.h"

namespace zo::vekit {

// The toolkit's folder map: the application's home folder and the lookup of
// bundle resources (layouts, images, fonts) by idiom and screen-size class.
class FileDirectoryMap {
public:
    // Stores the home path, builds the search lists for the current device
    // and creates "Library" in the home folder (mode 0775, errors ignored).
    explicit FileDirectoryMap(const String& homePath);
    virtual ~FileDirectoryMap();

    const String& getHomePath() const { return m_homePath; }
    // home + "/Documents".
    String getDocumentsPath() const;

    // The full path of a bundle resource by name, searched by kind (".xml"
    // layout, ".ttf"/".otf" fonts, anything else images). A missing layout or
    // font throws std::runtime_error("could not find requested resource"); a
    // missing image answers the empty String. Main thread only.
    String findResource(const String& name) const;
    bool findInSearchPath(int idiom, int screenClass, int kind, const String& name, String& path) const;
    // The file-system path of a resource given relative to the bundle's
    // resource folder, or the empty String.
    String bundleResourcePath(const String& relativePath) const;

private:
    String m_homePath;
    mutable ResourceSearchPath m_layoutPath { ResourceSearchPath::kLayout };
    mutable ResourceSearchPath m_imagePath { ResourceSearchPath::kImages };
    mutable ResourceSearchPath m_fontPath { ResourceSearchPath::kFonts };
};

} // namespace zo::vekit
