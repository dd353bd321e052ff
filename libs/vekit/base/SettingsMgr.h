#pragma once

#include <memory>

#include "vekit/base/SettingItem.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"

namespace zo::vekit {
class BackgroundFileWriter;
}

namespace zo::kesk {

class DirectoryMap;

// The application's persistent key-value store, kept in memory and written
// to "settings.xml" in the private folder only when save is called. Names
// need not be unique; every lookup compares bytes and takes the first match
// in list order. Main thread only.
class SettingsMgr {
public:
    // Loads the file; a missing one leaves the store empty. One that cannot be
    // read (refused, not well-formed) is moved aside to "settings.xml.unreadable"
    // first, with one log line naming both paths, so no save replaces it.
    // Temporary files left by interrupted saves are removed. Stored numbers
    // out of range or not finite are logged; their getters answer the default.
    explicit SettingsMgr(std::shared_ptr<DirectoryMap> map);
    virtual ~SettingsMgr();

    SettingsMgr(const SettingsMgr&) = delete;
    SettingsMgr& operator=(const SettingsMgr&) = delete;

    // Writes the whole store when dirty. The file is replaced at once (written
    // beside it, then renamed); a failed write is logged and keeps dirty set.
    // Texts are written as XML 1.0 allows (control characters dropped,
    // invalid UTF-8 replaced by U+FFFD, one log line per setting changed).
    // True when the store is saved (or had nothing to save). With a file
    // writer the text is queued on it (true); a queued write that failed sets
    // dirty again at the next save, which writes it again.
    bool save();
    // Saves are queued on writer from here on (borrowed; reset to null
    // before it goes); null writes at once.
    void setFileWriter(zo::vekit::BackgroundFileWriter* writer) { m_fileWriter = writer; }
    void commit() { }

    void setString(const zo::vekit::String& name, const zo::vekit::String& text, int type);
    zo::vekit::String getString(const zo::vekit::String& name, const zo::vekit::String& defaultText, int type) const;
    // "Split output" is also echoed to standard output.
    void setInt(const zo::vekit::String& name, int value);
    int getInt(const zo::vekit::String& name, int defaultValue) const;
    void setFloat(const zo::vekit::String& name, int type, float value);
    float getFloat(const zo::vekit::String& name, int type, float defaultValue) const;
    bool exists(const zo::vekit::String& name) const;
    void remove(const zo::vekit::String& name);

    bool isDirty() const { return m_dirty; }
    const zo::vekit::String& path() const { return m_path; }
    const zo::vekit::SimplePtrArray<SettingItem*>& items() const { return m_items; }

private:
    void load();
    void removeUnfinishedSaves();
    void moveAside(const char* reason);
    static void makeWritable(SettingItem& item);
    SettingItem* find(const zo::vekit::String& name) const;
    SettingItem* find(const zo::vekit::String& name, int type) const;

    bool m_dirty = false;
    zo::vekit::SimplePtrArray<SettingItem*> m_items;
    std::shared_ptr<DirectoryMap> m_map;
    zo::vekit::String m_path;
    // Set when an unreadable file could not be moved aside: save then
    // refuses to replace it.
    bool m_keepUnreadableFile = false;
    zo::vekit::BackgroundFileWriter* m_fileWriter = nullptr;
};

} // namespace zo::kesk
