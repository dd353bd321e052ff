#pragma once

#include <functional>
#include <memory>
#include <string>

class DeviceConnectionMgr;

namespace zo::vekit {
class UIMessage;
}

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
    // The dialog that tells the user why no controller is looked for.
    static constexpr const char* kRefusedDialog = "accessoriesfolderrefused";

    using MessagePoster = std::function<void(const zo::vekit::UIMessage&)>;

    static std::string folderFor(const std::string& setting, const std::string& home);

    // Makes the folder (mode 0700) when it is missing and installs the
    // watcher; without a usable folder (one log line) the session sees no
    // accessory, as before. A folder refused for its owner or mode is also
    // told to the user, through postMessage (the session's interface
    // messages), as the dialog kRefusedDialog with the folder as its detail.
    ShellAccessories(DeviceConnectionMgr& manager, const std::string& folder, const MessagePoster& postMessage);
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
