// Every layout, font and content file that the sources or the layouts name
// must be found for every device idiom and screen-size class, must load
// through the real type registry and must be well-formed XML. The names are
// collected from the tree itself, so new screens are covered as they land.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/ui/browser/BrowserViewTypes.h"
#include "app/ui/deck/DeckViewTypes.h"
#include "app/ui/panels/PanelViewTypes.h"
#include "app/ui/prefs/PrefsViewTypes.h"
#include "app/ui/waveform/WaveformViewTypes.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ui/DeviceClassSetting.h"
#include "tests/support/ui/GLTestSupport.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/FileDirectoryMap.h"
#include "vekit/base/ResourceSearchPath.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/TextureCache.h"
#include "vekit/ui/UIItem.h"
#include "vekit/ui/UIResource.h"

namespace fs = std::filesystem;

namespace {

// Files the program writes or reads from the user's folders, not from its
// resources, and the bare extensions its path helpers compare with.
const std::set<std::string> kNotResources = {
    "settings.xml",
    "features.xml", // read from the documents folder first; the bundle copy is optional
    "userdefaults.xml",
    "catalog.xml",
    "catalogSC.xml",
    "DeletedPlaylists.xml",
    "session.xml",
    "uistate.xml",
    "credentials.xml",
    "effectsnapshot_{$DECK$}.xml",
    "Recording.xml", // the running recording's track list
    "RunningSession.xml", // the running set's track list, saved periodically
    ".xml",
    ".ttf",
    ".otf",
};

// Names loaded on one idiom only (0 phone, 1 tablet).
const std::map<std::string, int> kOneIdiomOnly = {
    { "TrackDeckIntermediate.xml", 1 }, { "ControlBtnGroupMini.xml", 1 }, { "ControlBar.xml", 1 },
    { "ControlBarMini.xml", 1 }, { "ControlDrawerPhone.xml", 0 }, { "DeckFrame.xml", 1 },
    { "DeckFrameIntermediate.xml", 1 }, { "DeckFrameWithBrowser.xml", 1 }, { "DeckFrameBrowserBounce.xml", 1 },
    { "DeckFrameFullScreenBrowser.xml", 1 }, { "DeckFramePhoneA.xml", 0 }, { "DeckFramePhoneMiddle.xml", 0 },
    { "DeckFramePhoneB.xml", 0 }, { "MediaBrowserSearch.xml", 0 }, // the phone's search layout; tablets keep theirs
};

// Content files read from the layout folders by their own readers; they
// hold no layout items.
const std::set<std::string> kContentFiles = {
    "NotificationFile.xml",
    "DialogText.xml",
};

// The idiom is 0 for phone and 1 for tablet, the same numbers that kOneIdiomOnly holds, so the two
// can be compared directly.
struct DeviceClass {
    int idiom;
    int sizeClass;
};
// Phones are checked in size classes 0 to 3 and tablets in 1 and 2. A new class needs an entry
// here, or neither of the fixture tests below covers it.
const DeviceClass kDeviceClasses[] = { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 0, 3 }, { 1, 1 }, { 1, 2 } };

fs::path sourceRoot()
{
    const char* root = std::getenv("TURNOVA_SOURCE_DIR");
    return root != nullptr ? fs::path(root) : fs::current_path();
}

// A file that can't be opened gives an empty string, not an error; the scans then collect no names
// from it.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The comparison is by strict length and case: "a.ttf" passes, while the bare ".ttf" and "a.TTF"
// don't.
bool hasResourceExtension(const std::string& name)
{
    for (const char* ext : { ".xml", ".ttf", ".otf" }) {
        const std::string e = ext;
        if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) {
            return true;
        }
    }
    return false;
}

// File names in string literals of the program's sources, with where they
// were seen.
std::map<std::string, std::string> namesInSources()
{
    // Matches a whole literal without slash, backslash or white space: "Stripe.xml" is taken,
    // "layouts/Stripe.xml" is not. The stem may be empty, which is why kNotResources also lists
    // the bare extensions.
    static const std::regex literal(R"re("([^"\\\s/]*\.(xml|ttf|otf))")re");
    std::map<std::string, std::string> names;
    // The tests folder is left out, so a file name that only a test mentions isn't demanded of the
    // resources.
    for (const char* folder : { "libs", "core", "platform", "app", "tools" }) {
        const fs::path base = sourceRoot() / folder;
        // Iterating over a folder that doesn't exist would throw and end the test.
        if (!fs::exists(base)) {
            continue;
        }
        for (const auto& entry : fs::recursive_directory_iterator(base)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) {
                continue;
            }
            const std::string text = readFile(entry.path());
            for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator();
                 ++it) {
                const std::string name = (*it)[1].str();
                if (kNotResources.count(name) == 0) {
                    // emplace keeps the first place a name was seen; later sightings are dropped,
                    // since one is enough for the failure message.
                    names.emplace(name, fs::relative(entry.path(), sourceRoot()).string());
                }
            }
        }
    }
    return names;
}

// Every XML file of the resources, and the layouts among them.
std::vector<fs::path> resourceXmlFiles()
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(sourceRoot() / "resources")) {
        if (entry.is_regular_file() && entry.path().extension() == ".xml") {
            files.push_back(entry.path());
        }
    }
    return files;
}

// Only the direct parent folder counts, and only the start of its name, so variants of the layout
// folder with a suffix are included.
bool isLayout(const fs::path& path)
{
    return path.parent_path().filename().string().rfind("layout", 0) == 0;
}

// Layout and font files named by layout attributes.
void addNamesInLayouts(std::map<std::string, std::string>& names)
{
    // The word boundary keeps out longer attribute names that merely end in "font". The second
    // group is the value, so font="A.ttf" gives A.ttf.
    static const std::regex attribute(R"re(\b(uiConfigFile|font)\s*=\s*"([^"]+)")re");
    for (const fs::path& file : resourceXmlFiles()) {
        if (!isLayout(file)) {
            continue;
        }
        const std::string text = readFile(file);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), attribute); it != std::sregex_iterator(); ++it) {
            const std::string name = (*it)[2].str();
            // Values without one of the three extensions are not file names that the search could
            // find, so they are passed over.
            if (hasResourceExtension(name)) {
                names.emplace(name, fs::relative(file, sourceRoot()).string());
            }
        }
    }
}

// Anything not ending in .xml counts as a font. That holds because both collectors only let .xml,
// .ttf and .otf names through.
int kindOf(const std::string& name)
{
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0 ? zo::vekit::ResourceSearchPath::kLayout
                                                                            : zo::vekit::ResourceSearchPath::kFonts;
}

class ResourcePresenceTest : public testing_support::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        zo::vekit::Bundle::setMain(std::make_shared<zo::vekit::Bundle>(
            zo::vekit::String((sourceRoot() / "resources").string()), zo::vekit::String("test")));
    }
    // The directory maps are global and would outlive the test, so they are cleared here even
    // though only one of the tests sets them. The base fixture goes down last, mirroring SetUp.
    void TearDown() override
    {
        zo::vekit::UIResource::setDirectoryMap(nullptr);
        zo::vekit::g_textureCache.setDirectoryMap(nullptr);
        zo::vekit::Bundle::setMain(nullptr);
        GLTest::TearDown();
    }
    testing_support::ScratchFolder m_home;
};

TEST_F(ResourcePresenceTest, EveryNamedResourceIsFoundForEveryDeviceClass)
{
    // Source names go in first, so a name that a layout mentions too is reported with its source
    // file. The layout scan doesn't consult kNotResources.
    std::map<std::string, std::string> names = namesInSources();
    addNamesInLayouts(names);
    // Guards against an empty pass: if the scan found nothing, the loop below would have nothing
    // to check and the test would succeed.
    ASSERT_GT(names.count("Stripe.xml"), 0u) << "the scan finds the names the sources load";
    const zo::vekit::FileDirectoryMap folders(zo::vekit::String(m_home.path()));
    for (const auto& [name, seenIn] : names) {
        const auto only = kOneIdiomOnly.find(name);
        for (const DeviceClass& device : kDeviceClasses) {
            // DeckFrame.xml is marked 1, for example, so its four phone classes are skipped and
            // the two tablet ones checked. A name absent from the map is looked up for all six.
            if (only != kOneIdiomOnly.end() && only->second != device.idiom) {
                continue;
            }
            zo::vekit::String path;
            // A non-fatal check, so one run lists every missing name and device class instead of
            // stopping at the first.
            EXPECT_TRUE(
                folders.findInSearchPath(device.idiom, device.sizeClass, kindOf(name), zo::vekit::String(name), path))
                << name << " (named in " << seenIn << ") is missing for idiom "
                << zo::vekit::ResourceSearchPath::idiomName(device.idiom) << ", size class " << device.sizeClass;
        }
    }
}

TEST_F(ResourcePresenceTest, EveryLayoutLoadsThroughTheRegistry)
{
    // These come first and are fatal, so that a failure to instantiate further down can't simply
    // be a group of view types that was never registered.
    ASSERT_TRUE(zo::kesk::waveformViewTypesRegistered());
    ASSERT_TRUE(zo::kesk::deckViewTypesRegistered());
    ASSERT_TRUE(zo::kesk::prefsViewTypesRegistered());
    ASSERT_TRUE(zo::kesk::panelViewTypesRegistered());
    ASSERT_TRUE(zo::kesk::browserViewTypesRegistered());
    // A set, because the same file name can lie in several layout folders. Each name is then tried
    // once per device class, and the search picks the folder.
    std::set<std::string> layouts;
    for (const fs::path& file : resourceXmlFiles()) {
        if (isLayout(file) && kContentFiles.count(file.filename().string()) == 0) {
            layouts.insert(file.filename().string());
        }
    }
    for (const DeviceClass& device : kDeviceClasses) {
        testing_support::DeviceClassSetting setting(device.idiom == 1, device.sizeClass);
        // Each class gets a fresh map, and layouts and textures share it, so both are looked up
        // from the same folders.
        auto folders = std::make_shared<zo::vekit::FileDirectoryMap>(zo::vekit::String(m_home.path()));
        zo::vekit::UIResource::setDirectoryMap(folders);
        zo::vekit::g_textureCache.setDirectoryMap(folders);
        for (const std::string& name : layouts) {
            zo::vekit::String path;
            // The search names idiom and size class outright, whereas load below is given only the
            // file name and depends on the device setting and map installed above. Both must
            // therefore describe the same device.
            if (!folders->findInSearchPath(device.idiom, device.sizeClass, zo::vekit::ResourceSearchPath::kLayout,
                    zo::vekit::String(name), path)) {
                continue; // a layout of another idiom only
            }
            zo::kesk::Resource resource;
            resource.load(zo::vekit::String(name));
            // Catches a file that was found but yielded no items; instantiating it would do
            // nothing and pass.
            EXPECT_GT(resource.items().count(), 0u) << name;
            // Declared after the resource, so the views made under this root are destroyed before
            // the resource they came from.
            zo::vekit::UIItem root;
            // Turns an exception into a failure that names the layout and device, and lets the
            // loop go on to the remaining ones.
            try {
                resource.instantiate(&root);
            } catch (const std::exception& error) {
                ADD_FAILURE() << name << " for idiom " << device.idiom << ", size class " << device.sizeClass << ": "
                              << error.what();
            }
        }
    }
}

TEST(ResourceFiles, EveryXmlFileIsWellFormed)
{
    // A non-zero status means the shell can't find the tool; the test is then skipped, not failed.
    if (std::system("command -v xmllint > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "xmllint is not installed (libxml2-utils)";
    }
    const std::vector<fs::path> files = resourceXmlFiles();
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
        // The quotes keep a path with spaces together as one argument. With --noout the tool
        // prints only its complaints, and its exit status is 0 when the file parses.
        const std::string command = "xmllint --noout '" + file.string() + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << file;
    }
}

} // namespace
