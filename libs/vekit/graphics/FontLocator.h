#pragma once

#include <string>

namespace zo::vekit::graphics {

// Finds the installed font file that a system font name ("Helvetica",
// "Helvetica-Bold") stands for, through fontconfig. The project's own
// configuration (resources/fonts/fonts.conf) pins the fonts, so text looks
// the same on every machine; without it the system's configuration is used.
//
// Main thread only.
class FontLocator {
public:
    // Uses this configuration file from the next lookup on; an empty path
    // returns to the default (the project's file when present, else the
    // system's).
    static void setConfigFile(const std::string& path);

    // The font file for the name, or empty when the configuration knows no
    // font of that name (only an unrelated fallback would match).
    static std::string findSystemFont(const std::string& name);
};

} // namespace zo::vekit::graphics
