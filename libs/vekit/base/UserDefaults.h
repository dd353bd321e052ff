#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace zo::vekit {

class BackgroundFileWriter;

// Small values the application keeps between runs apart from its settings
// ("userdefaults.xml" in the application home): strings, integers, floats
// and booleans by key. Every change writes the whole file beside it and
// renames it over the old one: queued on the session's file writer once one
// is lent, so a slow disk never holds the main thread; at once before (and
// in a tool). Main thread only.
class UserDefaults {
public:
    static constexpr const char* kFileName = "userdefaults.xml";

    // Reads path when it exists; a file that does not read is kept aside
    // (keepUnreadableFile) and the values start empty.
    explicit UserDefaults(std::string path);

    std::optional<std::string> getString(const std::string& key) const;
    std::optional<int64_t> getInteger(const std::string& key) const;
    std::optional<double> getFloat(const std::string& key) const;
    std::optional<bool> getBool(const std::string& key) const;

    // The writer later changes are queued on (null: written at once); it
    // must outlive its use here.
    void setFileWriter(BackgroundFileWriter* writer) { m_writer = writer; }

    // False when the file could not be written (the value is kept in memory);
    // a queued write is true, its failure logged by the writer.
    bool setString(const std::string& key, const std::string& value);
    bool setInteger(const std::string& key, int64_t value);
    bool setFloat(const std::string& key, double value);
    bool setBool(const std::string& key, bool value);
    bool remove(const std::string& key);

    const std::string& path() const { return m_path; }

private:
    struct Value {
        std::string type;
        std::string text;
    };
    bool set(const std::string& key, const char* type, const std::string& text);
    std::optional<std::string> text(const std::string& key, const char* type) const;
    bool save() const;

    std::string m_path;
    std::map<std::string, Value> m_values;
    BackgroundFileWriter* m_writer = nullptr;
};

} // namespace zo::vekit
