#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace zo::vekit {

// Small values the application keeps between runs apart from its settings
// ("userdefaults.xml" in the application home): strings, integers, floats
// and booleans by key. Every change is written at once beside the file and
// renamed over it. Main thread only.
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

    // False when the file could not be written (the value is kept in memory).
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
};

} // namespace zo::vekit
