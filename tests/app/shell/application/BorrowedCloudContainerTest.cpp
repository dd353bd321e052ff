#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

#include "core/sync/BorrowedCloudContainer.h"
#include "core/sync/iCloudFileManager.h"
#include "platform/cloud/SyncFolderContainer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/UserDefaults.h"

namespace {

// The session's collection sync comes and goes (the sync toggle re-creates
// it); the shell's sync folder stays and is pumped on every frame. The sync
// reaches the folder while it lives, and once it is gone the pump finds no
// callback of it.
TEST(BorrowedCloudContainerTest, TheShellsSyncFolderOutlivesTheSessionsSync)
{
    testing_support::LogCapture logs;
    testing_support::ScratchFolder home;
    testing_support::ScratchFolder sync;
    zo::vekit::UserDefaults defaults(home / "userdefaults.xml");
    zo::platform::cloud::SyncFolderContainer folder(sync.path(), defaults, zo::kesk::iCloudFileManager::kFilePattern);
    auto folders = std::make_shared<zo::kesk::DirectoryMap>(zo::vekit::String(home.path()), zo::vekit::String(""));
    {
        zo::kesk::iCloudFileManager store(folders, std::make_unique<zo::kesk::BorrowedCloudContainer>(folder));
        EXPECT_TRUE(store.hasUbiquityIdentityToken());
        folder.pump();
    }
    // A collection file arrives after the sync went: the folder's query
    // answers with nobody listening.
    ::mkdir((sync / "Documents").c_str(), 0700);
    sync.write("Documents/collection.wkx.gz", "not really gzip");
    for (int frame = 0; frame < 5; ++frame) {
        folder.pump();
    }
    EXPECT_TRUE(folder.hasUbiquityIdentityToken());
}

} // namespace
