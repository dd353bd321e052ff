// Runs the collection sync against a sync folder from the command line:
//   turnova-collection-sync export <home> <sync folder>
//       writes the library of <home> as "<sync>/Documents/collection.wkx.gz"
//       and keeps the plain file in "<home>/tmp/CollectionSync/CollectionExport.wkx";
//   turnova-collection-sync import <home> <sync folder> [--save]
//       merges the sync folder's collection into the library of <home> and
//       prints the merged records (--save writes the library back).
// Both write <home>, and are refused while the application runs on it.
// Check the files with: zcat <sync>/Documents/collection.wkx.gz | xmllint --noout -

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/records/AssetItem.h"
#include "core/library/records/LibraryTime.h"
#include "core/sync/CollectionSync.h"
#include "core/sync/iCloudFileManager.h"
#include "platform/cloud/SyncFolderContainer.h"
#include "tools/command_line/HomeClaim.h"
#include "tools/command_line/OptionErrors.h"
#include "tools/command_line/VersionOption.h"
#include "vekit/base/ConsoleDestination.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UserDefaults.h"

using namespace zo::kesk;

namespace {

void printRecords(const AssetDatabaseLocal& database)
{
    const auto& assets = database.assets();
    for (std::size_t i = 0; i < assets.count(); ++i) {
        const AssetItem* item = assets[i];
        if (item == nullptr || item->m_properties.m_resID.resid == 0) {
            continue; // the placeholder of index 0 names no track
        }
        const AssetProperties& p = item->m_properties;
        std::printf("  %s state %u id %016llX \"%s\" / \"%s\" bpm %g key %d anchor %lld cues %zu author %u "
                    "modified %s%s\n",
            p.getTurnovaIDString().c_str(), p.getZoUIDState(), static_cast<unsigned long long>(p.m_persistentID),
            p.m_title.c_str(), p.m_artist.c_str(), static_cast<double>(p.getBPM()), p.getKey(),
            static_cast<long long>(p.getGridAnchor()), p.getCuePointCount(), p.getAuthorType(),
            ptimeToString(p.getModificationTime()).c_str(), p.isLocked() ? " locked" : "");
    }
}

const char* statusText(int status)
{
    return status < 0 ? "failure" : status == 0 ? "nothing done" : "done";
}

} // namespace

int main(int argc, char** argv)
{
    if (command_line::answeredVersion(argc, argv))
        return 0;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--help") {
        std::printf("usage: %s export <home> <sync folder>\n"
                    "       %s import <home> <sync folder> [--save]\n"
                    "Both write <home>: refused while Turnova DJ runs on it (quit it first).\n",
            argv[0], argv[0]);
        command_line::printStandardOptions();
        return 0;
    }
    if (!mode.empty() && mode[0] == '-')
        return command_line::unknownOption(argv[0], mode);
    if (mode != "export" && mode != "import")
        return command_line::optionError(argv[0], "needs a mode: export or import");
    if (argc < 4)
        return command_line::optionError(argv[0], mode + " needs <home> and <sync folder>");
    const bool exporting = mode == "export";
    for (int i = 4; i < argc; ++i) {
        if (exporting || std::strcmp(argv[i], "--save") != 0)
            return command_line::unknownOption(argv[0], argv[i]);
    }
    const bool save = argc > 4;
    // A mistyped home would otherwise export an empty library, or import
    // into a stray new folder.
    std::error_code ignored;
    if (!std::filesystem::is_directory(argv[2], ignored)) {
        std::fprintf(stderr, "turnova-collection-sync: no home folder %s\n", argv[2]);
        return 1;
    }
    // Both modes write the home (the export's plain file, the sync folder's
    // token in the user defaults; the import's library with --save), which
    // the application would save over: refused while another program holds it.
    const std::unique_ptr<InstanceLock> claim = command_line::claimHome(argv[0], argv[2]);
    if (!claim)
        return 1;
    auto& logger = zo::logger::Logger::instance();
    logger.addDestination(std::make_unique<zo::logger::ConsoleDestination>(stderr));
    logger.start();

    auto folders = std::make_shared<DirectoryMap>(zo::vekit::String(argv[2]), zo::vekit::String(""));
    auto database = std::make_shared<AssetDatabaseLocal>();
    database->initialize(folders);
    database->loadAssetList();
    zo::vekit::UserDefaults defaults(std::string(argv[2]) + "/" + zo::vekit::UserDefaults::kFileName);
    auto container = std::make_unique<zo::platform::cloud::SyncFolderContainer>(
        argv[3], defaults, iCloudFileManager::kFilePattern);
    auto* folder = container.get();
    if (!folder->hasUbiquityIdentityToken()) {
        std::fprintf(stderr, "turnova-collection-sync: sync folder %s is missing or not writable\n", argv[3]);
        logger.stop();
        return 1;
    }
    int status = 0;
    {
        CollectionSync sync(folders, database, std::make_unique<iCloudFileManager>(folders, std::move(container)));
        auto done = [&](const char* job) {
            return [&status, job](CollectionSync::eSyncReturnStatus result, const CollectionSync::TimePoint& time) {
                status = result;
                std::printf("%s: status %d (%s), time %lld s\n", job, result, statusText(result),
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count()));
            };
        };
        sync.onExportFinished = done("export");
        sync.onImportFinished = done("import");
        if (exporting) {
            sync.requestExport(true);
        } else {
            sync.requestImport(true);
        }
        // The frame loop: the sync's hand-shakes and the folder's file query.
        while (sync.currentJob() != 0) {
            folder->pump();
            sync.update();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        if (exporting && status > 0) {
            std::printf(
                "plain file: %s\ncollection: %s/Documents/collection.wkx.gz\n", sync.exportPath().c_str(), argv[3]);
        }
    }
    if (!exporting) {
        std::printf("records:\n");
        printRecords(*database);
        // A failed import has nothing to write back; a save that fails says so.
        if (save && status >= 0) {
            if (!database->save()) {
                std::fprintf(stderr, "turnova-collection-sync: the library in %s could not be saved\n", argv[2]);
                logger.stop();
                return 1;
            }
            std::printf("saved\n");
        }
    }
    logger.stop();
    return status < 0 ? 1 : 0;
}
