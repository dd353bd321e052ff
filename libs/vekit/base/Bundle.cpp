/*
 * Finds regular files in one resource folder and holds the main bundle that the whole process
 * shares behind a mutex. bundleResourcePath takes its own shared pointer from main, so its lookups
 * run without the lock and a setMain on another thread cannot free the bundle under them.
 */
#include "vekit/base/Bundle.h"

#include <mutex>
#include <sys/stat.h>

#include "vekit/base/FileUtils.h"

namespace zo::vekit {

namespace {

std::mutex g_mainMutex;
std::shared_ptr<const Bundle> g_main;

} // namespace

Bundle::Bundle(const String& resourceDirectory, const String& identifier)
    : m_resourceDirectory(resourceDirectory)
    , m_identifier(identifier)
{
}

String Bundle::pathForResource(const String& name, const String& type) const
{
    if (m_resourceDirectory.isEmpty() || name.isEmpty()) {
        return String("");
    }
    String file = type.isEmpty() ? name : name + "." + type;
    String path = joinPath(m_resourceDirectory, file);
    struct stat info { };
    // stat follows symbolic links, so a link to a regular file is found, while a directory or a
    // dangling link gives the empty String.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return String("");
    }
    return path;
}

void Bundle::setMain(std::shared_ptr<const Bundle> bundle)
{
    std::lock_guard<std::mutex> lock(g_mainMutex);
    g_main = std::move(bundle);
}

std::shared_ptr<const Bundle> Bundle::main()
{
    std::lock_guard<std::mutex> lock(g_mainMutex);
    return g_main;
}

String bundleResourcePath(const String& path)
{
    std::shared_ptr<const Bundle> bundle = Bundle::main();
    if (!bundle) {
        return String("");
    }
    // The name as given first ("Image.PNG" is a file of its own on Linux),
    // then with the extension in lower case.
    const String stem = removeFileExtension(path);
    const String extension = getFileExtension(path);
    String found = bundle->pathForResource(stem, extension);
    const String lower = getFileExtensionLower(path);
    // With the extension already in lower case a second lookup would only repeat the first.
    if (found.isEmpty() && lower != extension) {
        found = bundle->pathForResource(stem, lower);
    }
    return found;
}

} // namespace zo::vekit
