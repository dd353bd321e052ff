#include "core/session/TransientFileReader.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/analysis/AnalysisArchives.h"
#include "tests/support/ScratchFolder.h"

using daz::dsp::loadTransients;
using daz::dsp::Transient;
using daz::dsp::error::ArchiveError;

namespace {

class TransientFileReaderTest : public ::testing::Test {
protected:
    std::string write(const std::string& content)
    {
        const std::string path = (m_dir / ("track" + std::to_string(m_files++) + ".tnst")).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    testing_support::ScratchFolder m_scratch;
    const std::filesystem::path m_dir { m_scratch.path() };
    int m_files = 0;
};

// One transient in the writer's number formats.
std::string element(double position, float strength, float lowRise)
{
    char text[128];
    std::snprintf(text, sizeof(text), " %.17e %.9e %.9e", position, double(strength), double(lowRise));
    return text;
}

const std::string kHeader = "22 serialization::archive 15";

} // namespace

// The plain layout as the analysis writes it; the list comes back in file order.
TEST_F(TransientFileReaderTest, ReadsThePlainLayoutInFileOrder)
{
    const Transient a { 1.0 / 3.0, 0.7f, 12.345678f }, b { 0.1, 1.0f, 0.0f };
    const std::string path = write(kHeader + " 0 0 0 0 2 2 0 2" + element(a.position, a.strength, a.lowRise)
        + element(b.position, b.strength, b.lowRise) + "\n");
    const std::vector<Transient> list = loadTransients(path);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].position, a.position);
    EXPECT_EQ(list[0].strength, a.strength);
    EXPECT_EQ(list[0].lowRise, a.lowRise);
    EXPECT_EQ(list[1].position, b.position);
    EXPECT_EQ(list[1].strength, b.strength);
    EXPECT_EQ(list[1].lowRise, b.lowRise);
}

TEST_F(TransientFileReaderTest, LayoutVariants)
{
    struct Case {
        const char* name;
        std::string content;
        std::vector<double> positions;
    };
    const Case cases[] = {
        { "empty list", kHeader + " 0 0 0 0 0 2\n", {} },
        { "library version 3 has no item version", "22 serialization::archive 3 0 0 0 0 1 0 2 2.5e-01 1 0\n",
            { 0.25 } },
        { "library version 4 has one", "22 serialization::archive 4 0 0 0 0 1 7 0 2 2.5e-01 1 0\n", { 0.25 } },
        { "equal positions are kept", kHeader + " 0 0 0 0 2 2 0 2 1.5 1 0 1.5 0.5 0\n", { 1.5, 1.5 } },
        { "trailing content is ignored", kHeader + " 0 0 0 0 1 2 0 2 0.5 1 0 garbage 99\n", { 0.5 } },
        { "other wrapper versions read the plain layout", kHeader + " 0 2 0 0 1 2 0 2 0.5 1 0\n", { 0.5 } },
        { "legacy, flag 0", kHeader + " 0 1 0 0 1 2 0 2 9.5 1 0 0\n", {} },
        { "legacy, flag 1", kHeader + " 0 1 0 0 1 2 0 2 9.5 1 0 1 2 2 0.25 1 0 0.75 0.5 2\n", { 0.25, 0.75 } },
        { "legacy, flag 1 after an empty list", kHeader + " 0 1 0 0 0 2 1 1 2 0 2 0.25 1 0\n", { 0.25 } },
    };
    for (const Case& c : cases) {
        std::vector<Transient> list;
        ASSERT_NO_THROW(list = loadTransients(write(c.content))) << c.name;
        ASSERT_EQ(list.size(), c.positions.size()) << c.name;
        for (size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i].position, c.positions[i]) << c.name;
    }
}

TEST_F(TransientFileReaderTest, DamagedFilesThrow)
{
    const std::string valid = kHeader + " 0 0 0 0 2 2 0 2 0.25 1 0 0.5 0.5 1\n";
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        { "empty file", "" },
        { "signature differs by one character", "22 serialization::archivE 15 0 0 0 0 0 2\n" },
        { "signature length differs", "21 serialization::archiv 15 0 0 0 0 0 2\n" },
        { "huge signature length", "999999999999 serialization::archive 15 0 0 0 0 0 2\n" },
        { "library version 16", "22 serialization::archive 16 0 0 0 0 0 2\n" },
        { "library version 18", "22 serialization::archive 18 0 0 0 0 0 2\n" },
        { "cut off in the header", "22 serialization::archive" },
        { "cut off mid-element", valid.substr(0, valid.size() - 6) },
        { "cut off before the count", kHeader + " 0 0 0 0" },
        { "non-numeric token", kHeader + " 0 0 0 0 1 2 0 2 0.25 one 0\n" },
        { "number with trailing letters", kHeader + " 0 0 0 0 1 2 0 2 0.25x 1 0\n" },
        { "negative count", kHeader + " 0 0 0 0 -1 2 0 2 0.25 1 0\n" },
        { "nan position", kHeader + " 0 0 0 0 1 2 0 2 nan 1 0\n" },
        { "infinite strength", kHeader + " 0 0 0 0 1 2 0 2 0.25 inf 0\n" },
        { "overflowing lowRise", kHeader + " 0 0 0 0 1 2 0 2 0.25 1 1e999\n" },
        { "legacy flag 2", kHeader + " 0 1 0 0 1 2 0 2 9.5 1 0 2 1 2 0.25 1 0\n" },
        { "count above what the file holds", kHeader + " 0 0 0 0 3 2 0 2 0.25 1 0 0.5 1 0\n" },
        { "huge count", kHeader + " 0 0 0 0 18446744073709551615 2 0 2 0.25 1 0\n" },
        { "count beyond 64 bits", kHeader + " 0 0 0 0 99999999999999999999999 2 0 2 0.25 1 0\n" },
        { "tracked wrapper", kHeader + " 1 0 0 0 0 2\n" },
    };
    for (const auto& c : cases)
        EXPECT_THROW(loadTransients(write(c.content)), ArchiveError) << c.name;

    EXPECT_THROW(loadTransients((m_dir / "missing.tnst").string()), ArchiveError);
    EXPECT_THROW(loadTransients(m_dir.string()), ArchiveError);
    EXPECT_EQ(loadTransients(write(valid)).size(), 2u);
}

// What the analysis writes reads back exactly.
TEST_F(TransientFileReaderTest, ReadsBackWhatTheAnalysisWrites)
{
    const std::vector<Transient> written
        = { { 0.25, 1.0f, 0.0f }, { 1.0 / 3.0, 0.123456789f, 7.25f }, { 123.456789012345678, 1e-30f, 3.4e38f } };
    const std::string path = (m_dir / "written.tnst").string();
    ASSERT_TRUE(daz::dsp::writeTransientArchive(written, path));
    const std::vector<Transient> back = loadTransients(path);
    ASSERT_EQ(back.size(), written.size());
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].position, written[i].position);
        EXPECT_EQ(back[i].strength, written[i].strength);
        EXPECT_EQ(back[i].lowRise, written[i].lowRise);
    }
    ASSERT_TRUE(daz::dsp::writeTransientArchive({}, path));
    EXPECT_TRUE(loadTransients(path).empty());
    // A legacy wrapper (version 1) whose flag is 0 is an empty list.
    EXPECT_TRUE(loadTransients(write(kHeader + " 0 1 0 0 0 2 0\n")).empty());
}
