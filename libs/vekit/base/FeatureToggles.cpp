/*
 * Turns an XML file into a map from toggle id to on or off, using the names map to translate the
 * file's text into integer ids. load picks the path, parse builds a separate set and returns it
 * only when the whole file was accepted, and install copies that set into the single static one
 * that installed hands out. Neither the copy nor the reads lock, so install must finish before
 * other threads ask.
 */
#include "vekit/base/FeatureToggles.h"

#include <stdexcept>
#include <tinyxml.h>
#include <utility>

#include "vekit/base/FileDirectoryMap.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/XmlGuard.h"

namespace zo::vekit {

namespace {

FeatureToggles& processWide()
{
    // Created empty on first use, so before any install isOn answers false for every id.
    static FeatureToggles toggles { std::map<int, std::string>() };
    return toggles;
}

} // namespace

FeatureToggles::LoadError::LoadError(const char* what, std::string cause, bool reported)
    : std::runtime_error(what)
    , m_cause(std::move(cause))
    , m_reported(reported)
{
}

FeatureToggles::FeatureToggles(const std::map<int, std::string>& names)
    : m_names(names)
{
}

FeatureToggles::FeatureToggles(const std::map<int, std::string>& names, const std::map<int, bool>& values)
    : m_names(names)
    , m_values(values)
{
}

void FeatureToggles::setValue(const std::string& name, bool value)
{
    // The map runs in ascending id order, so with 3 and 7 both named "a" only 3 gets the value.
    for (const auto& [id, featureName] : m_names) {
        if (featureName == name) {
            m_values[id] = value;
            return;
        }
    }
}

bool FeatureToggles::isOn(int id) const
{
    const auto found = m_values.find(id);
    return found != m_values.end() && found->second;
}

FeatureToggles FeatureToggles::parse(const std::map<int, std::string>& names, const std::string& path)
{
    FeatureToggles toggles(names);
    TiXmlDocument document;
    const char* unloadable = "unable to load from feature toggle file";
    switch (XmlGuard::loadFile(document, path)) {
    case XmlGuard::Load::loaded:
        break;
    case XmlGuard::Load::missing:
        throw LoadError(unloadable, "", false);
    case XmlGuard::Load::malformed:
        throw LoadError(unloadable, document.ErrorDesc(), false);
    case XmlGuard::Load::unreadable:
    case XmlGuard::Load::refused:
        throw LoadError(unloadable, "", true);
    }
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr) {
        return toggles;
    }
    for (const TiXmlElement* feature = root->FirstChildElement("feature"); feature != nullptr;
         feature = feature->NextSiblingElement("feature")) {
        const char* id = feature->Attribute("id");
        if (id == nullptr) {
            throw LoadError("feature.id attribute missing", "", false);
        }
        // The boolean query asserts on an empty value, so that case is caught first.
        const char* text = feature->Attribute("value");
        bool value = false;
        if (text == nullptr || *text == '\0' || feature->QueryBoolAttribute("value", &value) != TIXML_SUCCESS) {
            throw LoadError("feature.value attribute malformed", "", false);
        }
        // The file's id attribute holds the toggle's name, not its number. An unknown name is
        // dropped without an error, and a repeated one overwrites the earlier value.
        toggles.setValue(id, value);
    }
    return toggles;
}

std::string FeatureToggles::featureFilePath(const FileDirectoryMap& map)
{
    const String local = joinPath(map.getDocumentsPath(), String("features.xml"));
    if (fileExists(local)) {
        return local.toStdString();
    }
    return map.bundleResourcePath(String("features.xml")).toStdString();
}

FeatureToggles FeatureToggles::load(const std::map<int, std::string>& names, std::shared_ptr<FileDirectoryMap> map)
{
    return parse(names, map ? featureFilePath(*map) : std::string());
}

void FeatureToggles::install(const FeatureToggles& toggles)
{
    FeatureToggles& target = processWide();
    if (&toggles == &target) {
        return;
    }
    // Assigning into the existing object keeps references from installed valid, and they see the
    // new values. A FeatureToggle built earlier keeps the value it read.
    target.m_names = toggles.m_names;
    target.m_values = toggles.m_values;
}

const FeatureToggles& FeatureToggles::installed()
{
    return processWide();
}

} // namespace zo::vekit
