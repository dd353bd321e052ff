/*
 * Looks for the resource folder on disk and installs a main bundle built on it. The folder beside
 * the executable wins over the one compiled in, which is tried only when the build defines it.
 */
#include "platform/ui/BundleLocator.h"

#include <limits.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zo::platform::ui {

namespace {

bool isFolder(const std::string& path)
{
    struct stat info { };
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

zo::vekit::String BundleLocator::findResourceDirectory()
{
    char executable[PATH_MAX] = {};
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length > 0) {
        std::string folder(executable, static_cast<std::size_t>(length));
        // "/opt/app/program" gives "/opt/app", so the folder tried is "/opt/app/resources".
        folder = folder.substr(0, folder.rfind('/'));
        const std::string beside = folder + "/resources";
        if (isFolder(beside)) {
            return zo::vekit::String(beside);
        }
    }
#ifdef TURNOVA_RESOURCE_DIR
    if (isFolder(TURNOVA_RESOURCE_DIR)) {
        return zo::vekit::String(TURNOVA_RESOURCE_DIR);
    }
#endif
    return zo::vekit::String("");
}

std::shared_ptr<const zo::vekit::Bundle> BundleLocator::installMainBundle()
{
    auto bundle
        = std::make_shared<const zo::vekit::Bundle>(findResourceDirectory(), zo::vekit::String(kBundleIdentifier));
    zo::vekit::Bundle::setMain(bundle);
    return bundle;
}

} // namespace zo::platform::ui
