/*
 * Picks and creates the accessories folder, starts a watcher on it and lends that watcher to the
 * device connection manager for this object's lifetime. Once constructed, m_watcher is set only if
 * the watcher is running and installed, so isWatching() and the destructor test just that pointer.
 */
#include "app/shell/application/ShellAccessories.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "core/hardware/DeviceConnectionMgr.h"
#include "platform/accessory/FolderAccessoryWatcher.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

// A setting is used whole, without home in front; an empty one with home "/h" gives
// "/h/Accessories".
std::string ShellAccessories::folderFor(const std::string& setting, const std::string& home)
{
    if (!setting.empty()) {
        return setting;
    }
    return home + "/" + kDefaultFolderName;
}

ShellAccessories::ShellAccessories(
    DeviceConnectionMgr& manager, const std::string& folder, const MessagePoster& postMessage)
    : m_manager(manager)
    , m_folder(folder)
{
    auto& logger = zo::logger::Logger::instance();
    // Only this user's programs may put devices there.
    if (::mkdir(m_folder.c_str(), 0700) != 0 && errno != EEXIST) {
        // mkdir creates one level only, so a missing parent folder also ends here.
        logger.logf(
            "no accessories folder %s: %s; controllers are not looked for\n", m_folder.c_str(), std::strerror(errno));
        return;
    }
    m_watcher = std::make_unique<zo::platform::accessory::FolderAccessoryWatcher>(m_folder);
    if (!m_watcher->isWatching()) {
        if (m_watcher->wasRefused()) {
            zo::vekit::UIMessage notice(kUIMsgShowDialog);
            notice.set(UIKey::kText, zo::vekit::String(kRefusedDialog));
            notice.set(UIKey::kDetail, zo::vekit::String(m_folder.c_str()));
            postMessage(notice);
        }
        m_watcher.reset();
        return;
    }
    m_manager.setWatcher(m_watcher.get());
    logger.logf("looking for controllers in %s\n", m_folder.c_str());
}

ShellAccessories::~ShellAccessories()
{
    // The manager was given a raw pointer, so it is cleared before m_watcher frees the object.
    if (m_watcher) {
        m_manager.setWatcher(nullptr);
    }
}

bool ShellAccessories::isWatching() const
{
    return m_watcher != nullptr;
}

} // namespace zo::kesk
