// The data folder's free space and writability as the shell reports them,
// and the notices they lead to.

#include "core/session_manager/preferences/StorageReports.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/session_manager/SessionServices.h"
#include "core/session_manager/preferences/StorageReportsLink.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/base/UnreadableFile.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
// The comparison is strict: a report of 499 leads to the dialog, 500 does not.
constexpr int64_t kLowStorageNoticeMB = 500;
// Also strict, and higher than the dialog's limit: at 550 reportAvailableDiskSpace posts
// "lowmemory" while checkLowStorage stays quiet.
constexpr int64_t kLowMemoryNoticeMiB = 600;
} // namespace

StorageReports::StorageReports(SessionServices& services, StorageReportsLink& link)
    : m_services(services)
    , m_link(link)
{
}

// Acts on the change from 0 to an error, so repeated reports of a lasting failure show one dialog.
// A different error in between is stored but not shown; a report of 0 arms the notice again.
void StorageReports::reportStorageWriteError(int error)
{
    if (error != 0 && m_storageWriteError == 0) {
        zo::logger::Logger::instance().logf("The data folder cannot be written: %s\n", std::strerror(error));
        postWriteFailure("readonlystorage", error);
    }
    m_storageWriteError = error;
}

void StorageReports::reportAvailableDiskSpace(int64_t mebibytes)
{
    // Kept for checkLowStorage, which takes no argument and judges by the last report.
    m_freeStorageMiB = mebibytes;
    UIMessage free(kUIMsgDiskSpace);
    free.set(UIKey::kIntValue, static_cast<int>(mebibytes));
    m_services.postUIMessage(free);
    m_link.onFreeStorage(mebibytes);
    SettingsMgr* settings = m_services.settings();
    // There is no memory of an earlier notice here: each report below the limit posts it again
    // until the setting "lowmemory" is nonzero. Without a settings store it counts as not
    // dismissed.
    if (mebibytes < kLowMemoryNoticeMiB && (!settings || settings->getInt("lowmemory", 0) == 0)) {
        UIMessage notice(kUIMsgNotifyWarning);
        notice.set(UIKey::kText, String("lowmemory"));
        notice.set(UIKey::kEnable, true);
        m_services.postUIMessage(notice);
    }
}

// Relies on the last values given to the two report methods. The starting value of -1 means
// unknown and must not pass for a full disk, hence the test for negative values.
void StorageReports::checkLowStorage()
{
    // A home that cannot be written has its own notice.
    if (m_freeStorageMiB < 0 || m_freeStorageMiB >= kLowStorageNoticeMB || m_storageWriteError != 0)
        return;
    UIMessage notice(kUIMsgShowDialog);
    notice.set(UIKey::kText, String("lowstoragespace"));
    m_services.postUIMessage(notice);
}

void StorageReports::postUnreadableFiles()
{
    // Taking the notices also clears them, so this list is the only chance to tell the user about
    // these files.
    const std::vector<zo::vekit::UnreadableFile> files = zo::vekit::takeUnreadableFileNotices();
    if (files.empty())
        return;
    std::string detail;
    // The line break goes before each entry but the first, so the text has no empty line at either
    // end.
    for (const zo::vekit::UnreadableFile& file : files)
        detail += (detail.empty() ? "" : "\n") + zo::vekit::describeUnreadableFile(file);
    UIMessage notice(kUIMsgShowDialog);
    notice.set(UIKey::kText, String("fileunreadable"));
    notice.set(UIKey::kDetail, String(detail));
    m_services.postUIMessage(notice);
}

// The dialog's name goes into kText and the system's wording of the errno into kDetail, so one
// method serves different failures.
void StorageReports::postWriteFailure(const char* dialog, int error)
{
    UIMessage notice(kUIMsgShowDialog);
    notice.set(UIKey::kText, String(dialog));
    notice.set(UIKey::kDetail, String(std::strerror(error)));
    m_services.postUIMessage(notice);
}

} // namespace zo::kesk
