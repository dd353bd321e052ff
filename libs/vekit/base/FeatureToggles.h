#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace zo::vekit {

class FileDirectoryMap;

// Switches named by small integer ids whose values come from "features.xml".
// One process-wide set is installed at launch, on the main thread, before
// other threads start; afterwards it is only read, without a lock.
class FeatureToggles {
public:
    explicit FeatureToggles(const std::map<int, std::string>& names);
    FeatureToggles(const std::map<int, std::string>& names, const std::map<int, bool>& values);

    // Stores the value under the lowest id whose name equals name exactly;
    // an unknown name changes nothing.
    void setValue(const std::string& name, bool value);
    // False when the id has no value.
    bool isOn(int id) const;
    const std::map<int, bool>& values() const { return m_values; }
    const std::map<int, std::string>& names() const { return m_names; }

    // What parse throws: what() is one of the texts below; cause() is
    // TinyXML's account of a file that is not well formed, else empty.
    // reported() is true when the reader has already logged its own line
    // naming the file (one it could not read, or one the XML guard refused).
    class LoadError : public std::runtime_error {
    public:
        LoadError(const char* what, std::string cause, bool reported);
        const std::string& cause() const { return m_cause; }
        bool reported() const { return m_reported; }

    private:
        std::string m_cause;
        bool m_reported;
    };

    // A set with these names and the values of the file. Throws LoadError
    // "unable to load from feature toggle file" (missing or not well-formed
    // file), "feature.id attribute missing" or "feature.value attribute
    // malformed"; a throw keeps nothing of the file.
    static FeatureToggles parse(const std::map<int, std::string>& names, const std::string& path);
    // Parses "features.xml" of the documents folder when it is there, else
    // the bundle's.
    static FeatureToggles load(const std::map<int, std::string>& names, std::shared_ptr<FileDirectoryMap> map);
    // The file load would read.
    static std::string featureFilePath(const FileDirectoryMap& map);

    // Copies names and values into the process-wide set.
    static void install(const FeatureToggles& toggles);
    static const FeatureToggles& installed();

private:
    std::map<int, std::string> m_names;
    std::map<int, bool> m_values;
};

} // namespace zo::vekit
