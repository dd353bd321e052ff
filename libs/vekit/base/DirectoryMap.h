#pragma once

#include <boost/filesystem/path.hpp>

#include "vekit/base/FileDirectoryMap.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// The application's folder map: every folder and fixed file of the
// application. The private data tree ("Documents/.Private") lives under the
// data root: the shared container when the data could be placed there, else
// the home folder. Built once at launch; its paths never change afterwards,
// so the getters may be called from any thread.
class DirectoryMap : public zo::vekit::FileDirectoryMap {
public:
    // An empty container path means there is no container: the data root is
    // the home folder and nothing is moved.
    DirectoryMap(const zo::vekit::String& homePath, const zo::vekit::String& containerPath);
    ~DirectoryMap() override;

    const zo::vekit::String& getDataRoot() const { return m_dataRoot; }

    zo::vekit::String getSongDataPath() const;
    zo::vekit::String getTempUploadPath() const;
    zo::vekit::String getMixcloudProfilePicPath() const;
    zo::vekit::String getSoundCloudProfilePicPath() const;
    // The body file of a multipart upload while it is packed and sent.
    zo::vekit::String getUploadStreamerPath() const;
    zo::vekit::String getOutboxPath() const;
    zo::vekit::String getTempPath() const;
    zo::vekit::String getPrivatePath() const;
    zo::vekit::String getProfilesPath() const;
    zo::vekit::String getMediaPath() const;
    zo::vekit::String getHistoryPath() const;
    zo::vekit::String getPlaylistsPath() const;
    zo::vekit::String getMetaDataPath() const;
    zo::vekit::String getCatalogPath() const;
    zo::vekit::String getSoundCloudCatalogPath() const;
    zo::vekit::String getDeletedPlaylistsPath() const;

    // effectsnapshot_Deck_A.xml (deck 0), _Deck_B (deck 1), else _Deck_NULL.
    static zo::vekit::String getEffectSnapshotFileName(int deck);

    // Moves (or, for this application's own identifier, merges) the home
    // folder's private tree into the container's. False means the data stays
    // under the home folder.
    static bool moveDataToGroupContainer(const zo::vekit::String& homePath, const zo::vekit::String& containerPath);
    // Merges the source tree into the destination, moving files (a file on
    // both sides ends up as the source's). Messages go to standard error.
    static bool copyDirectoryRecursively(
        const boost::filesystem::path& source, const boost::filesystem::path& destination);

private:
    zo::vekit::String m_dataRoot;
};

// The main bundle's identifier; the empty String without a main bundle.
zo::vekit::String getBundleIdentifier();

} // namespace zo::kesk
