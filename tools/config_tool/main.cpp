// Runs the configuration readers and writers from the command line, so their
// results can be judged with outside tools (xmllint, gzip -t):
//   turnova-config xml FILE                  check FILE as every TinyXML read does
//   turnova-config settings HOME [NAME=TEXT]...
//                                            load the settings of the folder HOME
//                                            (logging what loading does), set text
//                                            settings and save when any are given
//                                            (refused while the application runs
//                                            on HOME), print the file's path
//   turnova-config gzip SOURCE TARGET        whole-file gzip
//   turnova-config gunzip SOURCE TARGET      and back
// Log lines go to standard error; the exit status is 0 on success.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <tinyxml.h>

#include "tools/command_line/HomeClaim.h"
#include "tools/command_line/OptionErrors.h"
#include "tools/command_line/VersionOption.h"
#include "vekit/base/ConsoleDestination.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/GZip.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/XmlGuard.h"

namespace {

constexpr const char* kUsage = "usage: turnova-config xml FILE\n"
                               "       turnova-config settings HOME [NAME=TEXT]...\n"
                               "       turnova-config gzip SOURCE TARGET\n"
                               "       turnova-config gunzip SOURCE TARGET\n"
                               "settings with NAME=TEXT writes HOME's settings: refused while Turnova DJ\n"
                               "runs on HOME (quit it first, or its next save undoes the change)\n";

int checkXml(const std::string& path)
{
    TiXmlDocument document;
    switch (zo::vekit::XmlGuard::loadFile(document, path)) {
    case zo::vekit::XmlGuard::Load::loaded:
        std::printf("ok %s\n", path.c_str());
        return 0;
    case zo::vekit::XmlGuard::Load::missing:
        std::fprintf(stderr, "turnova-config xml: %s is missing\n", path.c_str());
        return 1;
    case zo::vekit::XmlGuard::Load::malformed:
        std::fprintf(stderr, "turnova-config xml: %s is not well-formed: %s (line %d, column %d)\n", path.c_str(),
            document.ErrorDesc(), document.ErrorRow(), document.ErrorCol());
        return 1;
    default:
        return 1; // the guard has logged why
    }
}

int writeSettings(int argc, char** argv)
{
    // A mistyped home is refused, never made: the settings of a folder
    // that does not exist cannot be read.
    std::error_code error;
    if (!std::filesystem::is_directory(argv[2], error)) {
        std::fprintf(stderr, "turnova-config settings: %s is not a folder\n", argv[2]);
        return 1;
    }
    // Settings set while the application runs would be saved over by its
    // next periodic save: a home another program holds is refused, and the
    // claim held from the read to the write.
    std::unique_ptr<zo::kesk::InstanceLock> claim;
    if (argc > 3 && !(claim = command_line::claimHome("turnova-config settings", argv[2])))
        return 1;
    auto folders = std::make_shared<zo::kesk::DirectoryMap>(zo::vekit::String(argv[2]), zo::vekit::String(""));
    zo::kesk::SettingsMgr settings(folders);
    for (int i = 3; i < argc; ++i) {
        const char* equals = std::strchr(argv[i], '=');
        if (equals == nullptr) {
            return command_line::optionError(argv[0], std::string("settings takes NAME=TEXT, not ") + argv[i]);
        }
        settings.setString(zo::vekit::String(std::string(argv[i], static_cast<std::size_t>(equals - argv[i]))),
            zo::vekit::String(equals + 1), 0);
    }
    // Only asked to read: the file is left as it is.
    if (argc > 3 && !settings.save()) {
        std::fprintf(stderr, "turnova-config settings: %s could not be written\n", settings.path().c_str());
        return 1;
    }
    std::printf("%s\n", settings.path().c_str());
    return 0;
}

int runGZip(bool zip, const std::string& source, const std::string& target)
{
    try {
        if (zip) {
            zo::kesk::GZip::zip(source, target);
        } else {
            zo::kesk::GZip::unzip(source, target);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (command_line::answeredVersion(argc, argv))
        return 0;
    auto& logger = zo::logger::Logger::instance();
    logger.addDestination(std::make_unique<zo::logger::ConsoleDestination>(stderr));
    logger.start();
    const std::string mode = argc > 1 ? argv[1] : "";
    int status = 0;
    if (mode == "--help") {
        std::fputs(kUsage, stdout);
        command_line::printStandardOptions();
    } else if (mode == "xml" && argc == 3) {
        status = checkXml(argv[2]);
    } else if (mode == "settings" && argc >= 3) {
        status = writeSettings(argc, argv);
    } else if ((mode == "gzip" || mode == "gunzip") && argc == 4) {
        status = runGZip(mode == "gzip", argv[2], argv[3]);
    } else if (mode == "xml" || mode == "settings" || mode == "gzip" || mode == "gunzip") {
        status = command_line::optionError(argv[0], mode + " has the wrong number of arguments");
    } else if (!mode.empty() && mode[0] == '-') {
        status = command_line::unknownOption(argv[0], mode);
    } else {
        status = command_line::optionError(argv[0], "needs a mode: xml, settings, gzip or gunzip");
    }
    logger.stop();
    return status;
}
