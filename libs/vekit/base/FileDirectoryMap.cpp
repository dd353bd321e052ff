/*
 * Turns a resource name into a full bundle path. findResource takes the idiom and screen class
 * from the device and the kind from the extension, then findInSearchPath updates that kind's
 * directory list and tries each entry. The lists change inside const methods without a lock, which
 * ties lookups to one thread.
 */
#include "vekit/base/FileDirectoryMap.h"

#include <stdexcept>
#include <sys/stat.h>

#include "vekit/base/Bundle.h"
#include "vekit/base/Device.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/LogMessage.h"

namespace zo::vekit {

FileDirectoryMap::FileDirectoryMap(const String& homePath)
    : m_homePath(homePath)
{
    ::mkdir(joinPath(m_homePath, String("Library")).c_str(), 0775);
}

FileDirectoryMap::~FileDirectoryMap() = default;

String FileDirectoryMap::getDocumentsPath() const
{
    return joinPath(m_homePath, String("/Documents"));
}

bool FileDirectoryMap::findInSearchPath(int idiom, int screenClass, int kind, const String& name, String& path) const
{
    ResourceSearchPath& list = kind == ResourceSearchPath::kLayout ? m_layoutPath
        : kind == ResourceSearchPath::kFonts                       ? m_fontPath
                                                                   : m_imagePath;
    list.update(idiom, screenClass, kind);
    // List order is priority: the first directory holding the file wins, and path is written only
    // on a hit.
    for (const String* directory : list.directories()) {
        String full = bundleResourcePath(joinPath(*directory, name));
        if (!full.isEmpty() && fileExists(full)) {
            path = full;
            return true;
        }
    }
    return false;
}

String FileDirectoryMap::findResource(const String& name) const
{
    const Device& device = Device::instance();
    const int idiom = device.isPad() ? 1 : 0;
    const int screenClass = device.screenSizeClass();
    // Lower case lets "Menu.XML" count as a layout.
    const String extension = getFileExtensionLower(name);
    int kind = ResourceSearchPath::kImages;
    if (extension == "xml") {
        kind = ResourceSearchPath::kLayout;
    } else if (extension == "ttf" || extension == "otf") {
        kind = ResourceSearchPath::kFonts;
    }
    String path;
    if (findInSearchPath(idiom, screenClass, kind, name, path)) {
        return path;
    }
    logNothing("resource not found: %s\n", name.c_str());
    if (kind != ResourceSearchPath::kImages) {
        throw std::runtime_error("could not find requested resource");
    }
    return String("");
}

String FileDirectoryMap::bundleResourcePath(const String& relativePath) const
{
    // The qualifier picks the free function; the bare name would find this method and recurse
    // without end.
    return zo::vekit::bundleResourcePath(relativePath);
}

} // namespace zo::vekit
