/*
 * Tests the file that keeps service tokens: storing and reading entries, replacing an unreadable
 * file, and taking tokens over from the settings. Each test works in its own scratch folder, and
 * contents are checked both through the class and as raw bytes on disk. An unreadable file reads
 * as empty and is moved aside on the next write, under a name made from the time, which the tests
 * fix with FileAsideTime. Adoption moves tokens out of the settings without overwriting one
 * already stored.
 */
#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "core/session/CredentialFile.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileAside.h"
#include "vekit/base/SettingsMgr.h"

namespace {

using testing_support::ScratchFolder;
using zo::kesk::CredentialFile;
using zo::vekit::String;

// The time the copies kept aside are named after, and that name's ending.
constexpr std::time_t kAsideTime = 1800000000;
// This is kAsideTime written out in UTC, so the two have to be changed together.
const std::string kAside = ".unreadable-2027-01-15T08:00:00";

// Opens in binary mode so that the bytes compare exactly, zero bytes and invalid UTF-8 included. A
// file that cannot be opened gives an empty string.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(CredentialFileTest, KeepsEntriesIncludingEmptyOnesInAnOwnerOnlyFile)
{
    ScratchFolder scratch;
    CredentialFile file(String(scratch.path().c_str()));
    EXPECT_FALSE(file.exists(CredentialFile::kSoundCloudToken));
    EXPECT_TRUE(file.get(CredentialFile::kSoundCloudToken).isEmpty());

    // An empty value is still an entry. get() returns empty text for a missing entry too, so only
    // exists() tells the two apart.
    ASSERT_TRUE(file.set(CredentialFile::kSoundCloudToken, String("")));
    EXPECT_TRUE(file.exists(CredentialFile::kSoundCloudToken));
    // These characters have a meaning in XML, so they come back unchanged only if writing escapes
    // them and reading undoes it.
    const String odd("a&b<c>\"d' e");
    ASSERT_TRUE(file.set(CredentialFile::kMixcloudToken, odd));
    // A second object reads what the first wrote.
    CredentialFile again(String(scratch.path().c_str()));
    EXPECT_EQ(again.get(CredentialFile::kMixcloudToken).toStdString(), odd.toStdString());
    EXPECT_TRUE(again.exists(CredentialFile::kSoundCloudToken));

    struct stat info { };
    ASSERT_EQ(::stat(file.path().c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: read and write
    // for the owner, nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ASSERT_TRUE(file.remove(CredentialFile::kSoundCloudToken));
    EXPECT_FALSE(file.exists(CredentialFile::kSoundCloudToken));
    EXPECT_TRUE(file.exists(CredentialFile::kMixcloudToken));
}

TEST(CredentialFileTest, ADamagedFileReadsAsEmptyWithALineThatNamesNoValue)
{
    // Has to outlive the set() below, because the name of the file kept aside is made at that
    // moment.
    const zo::vekit::FileAsideTime fixed(kAsideTime);
    ScratchFolder scratch;
    scratch.write(CredentialFile::kFileName, "<credentials><item name=\"x\" value=\"leak-me\"");
    testing_support::LogCapture log;
    CredentialFile file(String(scratch.path().c_str()));
    EXPECT_FALSE(file.exists("x"));
    const auto lines = log.take();
    // Damage must be reported, so an empty log fails here; otherwise the loop below would pass
    // without checking a line.
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("leak-me"), std::string::npos) << line;
    // Writing replaces the damaged file, which is kept aside first.
    ASSERT_TRUE(file.set("x", String("v")));
    EXPECT_EQ(file.get("x").toStdString(), "v");
    EXPECT_EQ(readAll(scratch.path() + "/credentials.xml" + kAside), "<credentials><item name=\"x\" value=\"leak-me\"");
}

// Whatever makes the file unreadable, the tokens it may hold are not lost by
// the next write: the file is kept aside as it was.
TEST(CredentialFileTest, AnUnreadableFileIsKeptAsideBeforeItIsReplaced)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The last two with content are complete XML and are still refused, for their DOCTYPE or their
    // root element. The UTF-16 text needs its length of 14 given, as a plain literal would end at
    // the first zero byte.
    const Case cases[] = {
        { "truncated", "<?xml version=\"1.0\"?><credentials><item name=\"mixcloudaccesstoken\" value=\"mc" },
        { "not UTF-8", "<credentials><item name=\"mixcloudaccesstoken\" value=\"m\xff\xfe\"/></credentials>" },
        { "UTF-16", std::string("\xff\xfe<\0c\0r\0e\0d\0>\0", 14) },
        { "a DOCTYPE", "<!DOCTYPE credentials [<!ENTITY e \"x\">]><credentials/>" },
        { "empty", "" },
        { "another root", "<settings><item name=\"mixcloudaccesstoken\" value=\"mc\"/></settings>" },
    };
    const zo::vekit::FileAsideTime fixed(kAsideTime);
    for (const Case& c : cases) {
        ScratchFolder scratch;
        scratch.write(CredentialFile::kFileName, c.bytes);
        testing_support::LogCapture log;
        CredentialFile file(String(scratch.path().c_str()));
        ASSERT_TRUE(file.set(CredentialFile::kSoundCloudToken, String("sc"))) << c.name;
        EXPECT_EQ(readAll(scratch.path() + "/credentials.xml" + kAside), c.bytes) << c.name;
        EXPECT_EQ(file.get(CredentialFile::kSoundCloudToken).toStdString(), "sc") << c.name;
        // A readable file is not moved again.
        ASSERT_TRUE(file.set(CredentialFile::kMixcloudToken, String("mc"))) << c.name;
        // The time is fixed, so a second file kept aside could not reuse the name; the one looked
        // for here ends in ".2".
        EXPECT_FALSE(std::ifstream(scratch.path() + "/credentials.xml" + kAside + ".2").good()) << c.name;
    }
}

// A token the settings hold under any type moves with its text.
TEST(CredentialFileTest, ATokenOfAnyStoredTypeMovesWithItsValue)
{
    for (int type : { 0, 1, 2, 7 }) {
        ScratchFolder scratch;
        auto folders = std::make_shared<zo::kesk::DirectoryMap>(String(scratch.path().c_str()), String(""));
        // The credential file lies in the private folder of the same directory map that the
        // settings use.
        CredentialFile file(folders->getPrivatePath());
        zo::kesk::SettingsMgr settings(folders);
        settings.setString(CredentialFile::kMixcloudToken, String("typed-mc"), type);
        ASSERT_TRUE(file.adoptFromSettings(settings)) << type;
        EXPECT_EQ(file.get(CredentialFile::kMixcloudToken).toStdString(), "typed-mc") << type;
        EXPECT_FALSE(settings.exists(CredentialFile::kMixcloudToken)) << type;
    }
}

TEST(CredentialFileTest, TokensMoveOutOfTheSettingsOnceAndAStoredValueWins)
{
    ScratchFolder scratch;
    auto folders = std::make_shared<zo::kesk::DirectoryMap>(String(scratch.path().c_str()), String(""));
    const String privateFolder = folders->getPrivatePath();
    CredentialFile file(privateFolder);
    // Stored before adoption, so the settings' own value for this token meets an existing one and
    // has to give way.
    ASSERT_TRUE(file.set(CredentialFile::kMixcloudToken, String("current-mc")));
    {
        // The inner scope ends this object before the settings are opened again, so the later
        // checks see what is on disk.
        zo::kesk::SettingsMgr settings(folders);
        settings.setString(CredentialFile::kSoundCloudToken, String("legacy-sc"), 0);
        settings.setString(CredentialFile::kMixcloudToken, String("legacy-mc"), 0);
        settings.setInt("Other", 3);
        // Puts the old tokens on disk first; otherwise their absence from the file at the end
        // would prove nothing.
        settings.save();
        EXPECT_TRUE(file.adoptFromSettings(settings));
        EXPECT_FALSE(file.adoptFromSettings(settings)); // nothing left to move
    }
    EXPECT_EQ(file.get(CredentialFile::kSoundCloudToken).toStdString(), "legacy-sc");
    EXPECT_EQ(file.get(CredentialFile::kMixcloudToken).toStdString(), "current-mc");
    zo::kesk::SettingsMgr reread(folders);
    EXPECT_FALSE(reread.exists(CredentialFile::kSoundCloudToken));
    // The token that lost to the stored value is removed as well, not left behind in the settings.
    EXPECT_FALSE(reread.exists(CredentialFile::kMixcloudToken));
    EXPECT_EQ(reread.getInt("Other", 0), 3);
    // Searches the raw text, since both old values begin with "legacy" and neither may remain
    // anywhere in the file.
    EXPECT_EQ(readAll(reread.path().toStdString()).find("legacy"), std::string::npos);
}

TEST(CredentialFileTest, WithoutAFolderNothingIsKept)
{
    // Braces are needed: with parentheses this line would declare a function instead of an object.
    CredentialFile file { String() };
    EXPECT_FALSE(file.set(CredentialFile::kSoundCloudToken, String("t")));
    EXPECT_FALSE(file.exists(CredentialFile::kSoundCloudToken));
}

} // namespace
