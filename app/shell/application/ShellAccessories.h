#pragma once

#include <memory>
#include <string>

class DeviceConnectionMgr;

namespace zo::platform::accessory {
class FolderAccessoryWatcher;
}

namespace zo::kesk {

// The controllers' side of the shell: watches the accessories folder (a
// connected device is a socket there) and lends the watcher to the session's
// device connection manager, which polls it once per frame; the watcher is
// taken back before it goes. Main thread only.
class ShellAccessories {
public:
    // The setting that names the folder; without it the folder is
    // "Accessories" in the application home.
    static constexpr const char* kFolderSetting = "Accessories Folder";
    static constexpr const char* kDefaultFolderName = "Accessories";

    static std::string folderFor(const std::string& setting, const std::string& home);

    // Makes the folder (mode 0700) when it is missing and installs the
    // watcher; without a usable folder (one log line) the session sees no
    // accessory, as before.
    ShellAccessories(DeviceConnectionMgr& manager, const std::string& folder);
    ~ShellAccessories();
    ShellAccessories(const ShellAccessories&) = delete;
    ShellAccessories& operator=(const ShellAccessories&) = delete;

    bool isWatching() const;
    const std::string& folder() const { return m_folder; }

private:
    DeviceConnectionMgr& m_manager;
    std::string m_folder;
    std::unique_ptr<zo::platform::accessory::FolderAccessoryWatcher> m_watcher;
};

} // namespace zo::kesk
