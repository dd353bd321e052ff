/*
 * Turns a font name into a file path by asking fontconfig for its best match and accepting that
 * match only if its family is one the configuration names for the request. The configuration is
 * loaded on the first lookup and kept, with the answers found so far, in one function-local
 * static. Changing the configuration file drops both, so the next lookup starts afresh. Nothing
 * here locks that shared state.
 */
#include "vekit/graphics/FontLocator.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <fstream>
#include <map>
#include <vector>

#include "vekit/base/Logger.h"

namespace zo::vekit::graphics {

namespace {

struct ConfigState {
    std::string file;
    FcConfig* config = nullptr;
    // Answers per name for the loaded configuration: its font set is fixed
    // once built, and a match costs far more than measuring a title.
    std::map<std::string, std::string> found;

    ~ConfigState()
    {
        if (config != nullptr) {
            FcConfigDestroy(config);
        }
    }
};

ConfigState& state()
{
    static ConfigState s;
    return s;
}

// Tries the file that was set, then the default file if none was set, then the system's
// configuration. The winner is kept, so a file that fails to load is logged once and not tried
// again while the fallback stands. A null result is not kept: the next lookup tries anew.
FcConfig* currentConfig()
{
    ConfigState& s = state();
    if (s.config != nullptr) {
        return s.config;
    }
    std::string file = s.file;
#ifdef TURNOVA_DEFAULT_FONT_CONFIG
    if (file.empty() && std::ifstream(TURNOVA_DEFAULT_FONT_CONFIG).good()) {
        file = TURNOVA_DEFAULT_FONT_CONFIG;
    }
#endif
    if (!file.empty()) {
        FcConfig* config = FcConfigCreate();
        if (FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue)
            && FcConfigBuildFonts(config)) {
            s.config = config;
            return config;
        }
        FcConfigDestroy(config);
        zo::logger::Logger::instance().logf("Fonts: cannot load font configuration %s\n", file.c_str());
    }
    s.config = FcInitLoadConfigAndFonts();
    return s.config;
}

bool isGenericFamily(const char* family)
{
    static const char* const kGeneric[]
        = { "sans-serif", "serif", "monospace", "sans", "mono", "cursive", "fantasy", "system-ui", "emoji", "math" };
    for (const char* generic : kGeneric) {
        if (strcasecmp(family, generic) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

void FontLocator::setConfigFile(const std::string& path)
{
    ConfigState& s = state();
    if (s.config != nullptr) {
        FcConfigDestroy(s.config);
        s.config = nullptr;
    }
    s.file = path;
    // The cached paths came from the old configuration and would outlive it if they stayed.
    s.found.clear();
}

std::string FontLocator::findSystemFont(const std::string& name)
{
    if (name.empty()) {
        return std::string();
    }
    FcConfig* config = currentConfig();
    if (config == nullptr) {
        return std::string();
    }
    ConfigState& s = state();
    // Names without a font are cached too, as empty paths, so a repeated miss costs no new match.
    const auto cached = s.found.find(name);
    if (cached != s.found.end()) {
        return cached->second;
    }
    // The name is one family, never parsed: "Helvetica-Bold" is a name, not
    // a family with a size.
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    // FcFontMatch expects both substitutions to have run on the pattern. This one also adds the
    // configuration's alternatives to the family list, which the loop below reads.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    // The families the configuration offers for the name, up to the first
    // generic family: a match outside them is only a fallback.
    std::vector<std::string> accepted;
    FcChar8* family = nullptr;
    // If the list becomes Helvetica, Arial, sans-serif, DejaVu Sans, then accepted holds Helvetica
    // and Arial, and a match on DejaVu Sans gives an empty path. A generic family in first place
    // leaves accepted empty, so nothing is found.
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        if (isGenericFamily(reinterpret_cast<const char*>(family))) {
            break;
        }
        accepted.emplace_back(reinterpret_cast<const char*>(family));
    }

    std::string path;
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    if (match != nullptr) {
        bool known = false;
        // A font can carry several family names, for example in different languages; one accepted
        // name is enough.
        for (int i = 0; !known && FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
            for (const std::string& wanted : accepted) {
                if (strcasecmp(wanted.c_str(), reinterpret_cast<const char*>(family)) == 0) {
                    known = true;
                    break;
                }
            }
        }
        FcChar8* file = nullptr;
        if (known && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            // The string belongs to match, so it is copied before match is destroyed.
            path = reinterpret_cast<const char*>(file);
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    s.found.emplace(name, path);
    return path;
}

} // namespace zo::vekit::graphics
