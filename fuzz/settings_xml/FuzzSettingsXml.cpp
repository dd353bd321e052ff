// "settings.xml" as the settings store loads it at launch; whatever it
// keeps must survive a save and a second load unchanged.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"
#include "fuzz/support/RamFolder.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/SettingsMgr.h"

using turnova_fuzz::check;
using turnova_fuzz::RamFolder;
using zo::vekit::String;

namespace {

std::shared_ptr<zo::kesk::DirectoryMap> folders()
{
    static const auto map = std::make_shared<zo::kesk::DirectoryMap>(String(RamFolder::instance().path()), String(""));
    return map;
}

// A fresh private folder: a file that could not be read is moved aside,
// and a thousand of those would change what the store does.
std::string settingsFile()
{
    const std::filesystem::path folder = folders()->getPrivatePath().toStdString();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return (folder / "settings.xml").string();
}

bool sameFloat(float a, float b)
{
    // Saved with six significant digits.
    return std::fabs(a - b) <= 1e-5f * std::fmax(std::fabs(a), std::fabs(b)) || std::fabs(a - b) < 1e-37f;
}

} // namespace

std::vector<std::string> turnova_fuzz::seeds()
{
    std::vector<std::string> out;
    {
        settingsFile();
        zo::kesk::SettingsMgr settings(folders());
        settings.setInt(String("Split output"), 1);
        settings.setFloat(String("Master volume"), 2, 0.75f);
        settings.setString(String("WebSocketLogURI"), String("ws://127.0.0.1:8080"), 3);
        settings.setString(String("caf\xC3\xA9 <&>\""), String("\xF0\x9F\x8E\xA7 text"), 0);
        settings.save();
        out.push_back(RamFolder::readFile(settings.path().toStdString()));
    }
    out.push_back("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<document><settings>"
                  "<item name=\"n\" int=\"99999999999\" float=\"nan\" string=\"&#x41;&amp;\" type=\"-1\"/>"
                  "<item name=\"n\" int=\"-2147483648\" float=\"1e39\" type=\"x\"/><!-- c --><other/>"
                  "</settings></document>");
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string path = settingsFile();
    RamFolder::instance().write(path.substr(RamFolder::instance().path().size() + 1), data, size);
    zo::kesk::SettingsMgr loaded(folders());
    if (loaded.items().count() == 0) {
        return 0;
    }
    loaded.setInt(String("fuzz.saved"), 1);
    check(loaded.save(), "a store read from a file saves");
    zo::kesk::SettingsMgr again(folders());
    check(again.items().count() == loaded.items().count(), "a saved store reads back every item");
    for (std::size_t i = 0; i < loaded.items().count(); ++i) {
        const zo::kesk::SettingItem& a = *loaded.items()[i];
        const zo::kesk::SettingItem& b = *again.items()[i];
        check(a.name == b.name && a.text == b.text, "names and texts read back as saved");
        check(a.intValue == b.intValue && a.type == b.type, "integers read back as saved");
        check(a.unusableInt == b.unusableInt && a.unusableFloat == b.unusableFloat, "unusable numbers are kept");
        check(sameFloat(a.floatValue, b.floatValue), "floats read back as saved");
    }
    return 0;
}
