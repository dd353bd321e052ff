#pragma once

#include <map>
#include <string>

#include "vekit/base/String.h"

namespace zo::kesk {

class SettingsMgr;

// The service tokens, kept apart from the settings in one small file of
// mode 0600 in the private data folder, so that a copied or shared settings
// file never carries them. Each value is read from the file when asked and
// the file is rewritten whole (atomically, created 0600) on every change.
// Values are never logged.
class CredentialFile {
public:
    static constexpr const char* kFileName = "credentials.xml";
    static constexpr const char* kSoundCloudToken = "SoundCloud Token";
    static constexpr const char* kMixcloudToken = "mixcloudaccesstoken";

    // folder: the private data folder; an empty folder keeps nothing.
    explicit CredentialFile(const zo::vekit::String& folder);

    // True when the entry exists, even with an empty value.
    bool exists(const char* key) const;
    // Empty when absent.
    zo::vekit::String get(const char* key) const;
    // False (with a log line naming the file, never the value) when the
    // file cannot be written; the old file then stays as it was.
    bool set(const char* key, const zo::vekit::String& value);
    bool remove(const char* key);

    // Moves both tokens out of the settings once: a value found there is
    // stored here (unless this file already holds the key), removed from
    // the settings and the settings are saved. True when something moved.
    bool adoptFromSettings(SettingsMgr& settings);

    zo::vekit::String path() const;

private:
    // The entries as the file holds them now; a damaged file reads as empty
    // (logged once per read).
    std::map<std::string, std::string> read() const;
    bool write(const std::map<std::string, std::string>& entries) const;

    zo::vekit::String m_folder;
};

} // namespace zo::kesk
