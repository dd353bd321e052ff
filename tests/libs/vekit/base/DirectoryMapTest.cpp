/*
 * Checks where DirectoryMap puts an application's folders and files, when it moves or merges a
 * data tree from home into a container, and in which order it searches the resource folders. The
 * tests fill scratch folders first and build a map on them afterwards, because the outcome depends
 * on what the map finds there. The main bundle, the Device screen source and the umask belong to
 * the whole process: the fixture restores the mask and clears the bundle after each test, while
 * the screen source is cleared by the test that sets it.
 */
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <fstream>

#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/support/FixedScreen.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/Device.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"

using zo::kesk::DirectoryMap;
using namespace zo::vekit;
namespace fs = boost::filesystem;
using testing_support::ScratchFolder;

namespace {

// Folders are made with mode 0775; the process's mask must let it through.
class DirectoryMapTest : public ::testing::Test {
protected:
    // With the common mask 0022, a folder asked for as 0775 would end up as 0755 and the mode
    // checks would fail. 0002 takes away only the write bit for others, which 0775 does not have
    // anyway.
    void SetUp() override { m_oldMask = ::umask(0002); }
    void TearDown() override
    {
        ::umask(m_oldMask);
        Bundle::setMain(nullptr);
    }
    static void useBundle(const std::string& resources, const char* identifier)
    {
        Bundle::setMain(std::make_shared<Bundle>(String(resources), String(identifier)));
    }

    mode_t m_oldMask = 0;
};

// Gives -1 for a missing path and for anything that is not a folder, so one comparison with 0775
// checks existence, kind and permissions together. The mask 07777 also keeps the set-id and sticky
// bits, so a stray one fails the comparison.
int modeOf(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? int(info.st_mode & 07777) : -1;
}

TEST_F(DirectoryMapTest, WithoutContainerEverythingLivesInHome)
{
    ScratchFolder scratch;
    const std::string home = scratch.path();
    DirectoryMap map { String(home), String("") };
    EXPECT_EQ(map.getDataRoot().toStdString(), home);

    // The test itself writes nothing under home, so these folders must have been made by the map.
    for (const char* folder : { "Library", "Library/Caches", "Documents/.Private", "Documents/.Private/Profiles",
             "Documents/.Private/Media", "Documents/.Private/Media/MyHistory" }) {
        EXPECT_EQ(modeOf(home + "/" + folder), 0775) << folder;
    }

    const std::string priv = home + "/Documents/.Private";
    const std::vector<std::pair<String, std::string>> paths = {
        { map.getSongDataPath(), home + "/Library/Caches/SongData" },
        { map.getTempUploadPath(), home + "/Library/Caches/TempUpload.ogg" },
        { map.getMixcloudProfilePicPath(), home + "/Library/Caches/MixcloudProfilePic.png" },
        { map.getOutboxPath(), home + "/Outbox" },
        { map.getTempPath(), home + "/tmp" },
        { map.getDocumentsPath(), home + "/Documents" },
        { map.getPrivatePath(), priv },
        { map.getProfilesPath(), priv + "/Profiles" },
        { map.getMediaPath(), priv + "/Media" },
        { map.getHistoryPath(), priv + "/Media/MyHistory" },
        { map.getPlaylistsPath(), priv + "/Media/MyPlaylists" },
        { map.getMetaDataPath(), priv + "/Media/MyMetaData" },
        { map.getCatalogPath(), priv + "/catalog.xml" },
        { map.getSoundCloudCatalogPath(), priv + "/catalogSC.xml" },
        { map.getDeletedPlaylistsPath(), priv + "/DeletedPlaylists.xml" },
    };
    for (const auto& [actual, expected] : paths) {
        EXPECT_EQ(actual.toStdString(), expected);
    }
    // Index 0 is deck A and index 1 is deck B; the values just outside, 2 and -1, give the NULL
    // name instead of an error.
    EXPECT_EQ(DirectoryMap::getEffectSnapshotFileName(0).toStdString(), "effectsnapshot_Deck_A.xml");
    EXPECT_EQ(DirectoryMap::getEffectSnapshotFileName(1).toStdString(), "effectsnapshot_Deck_B.xml");
    EXPECT_EQ(DirectoryMap::getEffectSnapshotFileName(2).toStdString(), "effectsnapshot_Deck_NULL.xml");
    EXPECT_EQ(DirectoryMap::getEffectSnapshotFileName(-1).toStdString(), "effectsnapshot_Deck_NULL.xml");
}

TEST_F(DirectoryMapTest, FirstStartWithAContainerPutsTheDataThere)
{
    ScratchFolder home;
    ScratchFolder container;
    DirectoryMap map { String(home.path()), String(container.path()) };
    EXPECT_EQ(map.getDataRoot().toStdString(), container.path());
    EXPECT_EQ(modeOf(container / "Documents/.Private/Media/MyHistory"), 0775);
    // A private tree under home is what the next tests use as data to move, so a first start must
    // not leave one behind.
    EXPECT_FALSE(fs::exists(home / "Documents/.Private"));
    EXPECT_EQ(map.getCatalogPath().toStdString(), container / "Documents/.Private/catalog.xml");
    // Caches stay in the home folder.
    EXPECT_EQ(map.getSongDataPath().toStdString(), home / "Library/Caches/SongData");
}

TEST_F(DirectoryMapTest, HomeTreeMovesIntoAnEmptyContainer)
{
    ScratchFolder home;
    ScratchFolder container;
    // Has to be written before the map is built, since the move is expected to be complete as soon
    // as the map can be asked for paths.
    home.write("Documents/.Private/catalog.xml", "<catalog/>");
    DirectoryMap map { String(home.path()), String(container.path()) };
    EXPECT_EQ(map.getDataRoot().toStdString(), container.path());
    EXPECT_FALSE(fs::exists(home / "Documents/.Private"));
    EXPECT_TRUE(fileExists(map.getCatalogPath()));
}

TEST_F(DirectoryMapTest, BothTreesMergeOnlyForThisApplication)
{
    for (const char* identifier : { "com.corvane.turnovadj", "com.example.other" }) {
        SCOPED_TRACE(identifier);
        ScratchFolder home;
        ScratchFolder container;
        // The identifier comes from the main bundle and decides whether the trees merge, so the
        // bundle must be set before the map is built.
        useBundle("", identifier);
        // The files cover the three cases of a merge: catalog.xml exists on both sides with
        // different text, list.xml only in home, and settings.xml only in the container.
        home.write("Documents/.Private/catalog.xml", "home");
        home.write("Documents/.Private/Media/MyPlaylists/list.xml", "mine");
        container.write("Documents/.Private/catalog.xml", "container");
        container.write("Documents/.Private/settings.xml", "kept");
        DirectoryMap map { String(home.path()), String(container.path()) };

        if (std::string(identifier) == "com.corvane.turnovadj") {
            EXPECT_EQ(map.getDataRoot().toStdString(), container.path());
            EXPECT_FALSE(fs::exists(home / "Documents/.Private"));
            // A file on both sides ends up as the home folder's version.
            std::ifstream catalog(container / "Documents/.Private/catalog.xml");
            std::string text;
            // Reads one word up to white space, which is enough because the contents are the
            // single words "home" or "container".
            catalog >> text;
            EXPECT_EQ(text, "home");
            EXPECT_TRUE(fs::exists(container / "Documents/.Private/Media/MyPlaylists/list.xml"));
            EXPECT_TRUE(fs::exists(container / "Documents/.Private/settings.xml"));
        } else {
            // For another application two existing trees are left alone, and the home folder stays
            // the data root.
            EXPECT_EQ(map.getDataRoot().toStdString(), home.path());
            EXPECT_TRUE(fs::exists(home / "Documents/.Private/catalog.xml"));
        }
    }
}

TEST_F(DirectoryMapTest, CopyDirectoryRecursivelyRefusesAMissingSource)
{
    ScratchFolder scratch;
    // The capture must be running before the call, since the refusal is reported as printed text
    // besides the false result.
    testing_support::OutputCapture errors;
    EXPECT_FALSE(DirectoryMap::copyDirectoryRecursively(scratch / "none", scratch / "dest"));
    const std::string messages = errors.stop();
    EXPECT_NE(messages.find("Source directory " + (scratch / "none") + " does not exist or is not a directory.\n"),
        std::string::npos);
}

// Installs a fixed screen on the Device singleton, where it stays until it is replaced. The width
// is held at 320, so the long side alone decides the screen class in these tests.
void useScreen(int idiom, float longSide)
{
    ScreenMetrics metrics;
    metrics.idiom = idiom;
    metrics.widthPoints = 320;
    metrics.heightPoints = longSide;
    metrics.scale = 2;
    Device::instance().setScreenSource(std::make_shared<FixedScreen>(metrics));
}

TEST_F(DirectoryMapTest, FindResourceSearchesIdiomClassThenCommon)
{
    ScratchFolder scratch;
    const std::string resources = scratch / "resources";
    // deck.xml exists in the class folder and in the plain one, while the other names exist in one
    // place each, so the path returned shows which folder won.
    scratch.write("resources/phone/layout-large/deck.xml", "large");
    scratch.write("resources/phone/layout/deck.xml", "plain");
    scratch.write("resources/common/layout/shared.xml", "common");
    scratch.write("resources/tablet/images/knob.png", "png");
    scratch.write("resources/common/fonts/Main.ttf", "ttf");
    useBundle(resources, "com.corvane.turnovadj");
    // Writing a file makes sure the home folder exists before the map is built on it.
    scratch.write("home/.keep", "");
    DirectoryMap map { String(scratch / "home"), String("") };

    useScreen(ScreenMetrics::kPhone, 667); // class 2
    EXPECT_EQ(map.findResource(String("deck.xml")).toStdString(), resources + "/phone/layout-large/deck.xml");
    // The same map is used again: a change of screen has to affect the next lookup without
    // building a new map.
    useScreen(ScreenMetrics::kPhone, 600); // class 1
    EXPECT_EQ(map.findResource(String("deck.xml")).toStdString(), resources + "/phone/layout/deck.xml");
    EXPECT_EQ(map.findResource(String("shared.xml")).toStdString(), resources + "/common/layout/shared.xml");
    EXPECT_EQ(map.findResource(String("Main.ttf")).toStdString(), resources + "/common/fonts/Main.ttf");
    // The picture exists only for the tablet, so a phone gets an empty path. A missing image is
    // not an error, unlike a missing layout or font further down.
    EXPECT_EQ(map.findResource(String("knob.png")).toStdString(), "");
    useScreen(ScreenMetrics::kTablet, 1024);
    EXPECT_EQ(map.findResource(String("knob.png")).toStdString(), resources + "/tablet/images/knob.png");

    for (const char* missing : { "missing.xml", "missing.ttf", "missing.otf" }) {
        try {
            map.findResource(String(missing));
            // Reached only when findResource returned normally; without it, a lookup that stopped
            // throwing would pass unnoticed.
            ADD_FAILURE() << missing << " did not throw";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "could not find requested resource");
        }
    }
    EXPECT_EQ(map.findResource(String("missing.png")).toStdString(), "");
    // Here the path is relative to the resource folder and no search takes place; a file that does
    // not exist gives an empty path.
    EXPECT_EQ(map.bundleResourcePath(String("common/layout/shared.xml")).toStdString(),
        resources + "/common/layout/shared.xml");
    EXPECT_EQ(map.bundleResourcePath(String("nothing.xml")).toStdString(), "");

    // An upper-case extension is found as written, else in lower case.
    scratch.write("resources/tablet/images/Image.PNG", "png");
    scratch.write("resources/tablet/images/photo.jpg", "jpg");
    EXPECT_EQ(map.findResource(String("Image.PNG")).toStdString(), resources + "/tablet/images/Image.PNG");
    EXPECT_EQ(map.findResource(String("photo.JPG")).toStdString(), resources + "/tablet/images/photo.jpg");
    // The fixture does not reset the screen source, so without this line the fixed tablet screen
    // would remain for later tests in the process.
    Device::instance().setScreenSource(nullptr);
}

// The first argument of update picks phone (0) or tablet (1), the second the screen class. Class 0
// adds a "-small" folder and class 3 an "-xlarge" one ahead of the plain folder, while class 1
// adds none. The common folder comes last, as the fallback.
TEST(ResourceSearchPathTest, ListsPerIdiomAndClass)
{
    ResourceSearchPath path(ResourceSearchPath::kImages);
    // Copies the texts out, because directories() yields pointers and comparing those would
    // compare addresses.
    auto listed = [&] {
        std::vector<std::string> folders;
        for (const String* folder : path.directories()) {
            folders.push_back(folder->toStdString());
        }
        return folders;
    };
    path.update(1, 1, ResourceSearchPath::kImages);
    EXPECT_EQ(listed(), std::vector<std::string>({ "tablet/images", "common/images" }));
    // Each update replaces the previous list and may change the kind of resource too; the exact
    // comparison would show any folder left over from the images.
    path.update(0, 3, ResourceSearchPath::kLayout);
    EXPECT_EQ(listed(), std::vector<std::string>({ "phone/layout-xlarge", "phone/layout", "common/layout" }));
    path.update(0, 0, ResourceSearchPath::kFonts);
    EXPECT_EQ(listed(), std::vector<std::string>({ "phone/fonts-small", "phone/fonts", "common/fonts" }));
}

} // namespace
