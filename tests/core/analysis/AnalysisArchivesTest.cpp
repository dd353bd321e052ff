/*
 * Pins the text format of the transient and timbre archives by writing them to a scratch folder
 * and checking the result. Transient archives are compared with literal strings, while a timbre
 * archive is read back through the loader and compared bit for bit. Damaged timbre archives are
 * made by editing one valid text, and each must raise ArchiveError. The two directions report
 * failure differently: writers return false, the loader throws.
 */
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>

#include "core/analysis/AnalysisArchives.h"
#include "tests/support/ScratchFolder.h"

using daz::dsp::loadTimbreFeatures;
using daz::dsp::TimbreFeatures;
using daz::dsp::Transient;
using daz::dsp::writeTimbreArchive;
using daz::dsp::writeTransientArchive;
using daz::dsp::error::ArchiveError;
using testing_support::ScratchFolder;

namespace {

// Binary mode keeps line endings untranslated, so comparisons see the exact bytes. A file that
// can't be opened yields an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The fixed seed repeats the same values on each run. Means span ±1e6 and matrix entries about
// ±1e-3, so exponents of both signs are written.
TimbreFeatures randomTimbre()
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-1e6f, 1e6f);
    TimbreFeatures f;
    for (auto* array : { f.mean.data(), f.deltaMean.data() })
        for (int i = 0; i < TimbreFeatures::kDims; ++i)
            array[i] = value(random);
    for (auto* array : { f.covariance.data(), f.inverse.data(), f.deltaCovariance.data(), f.deltaInverse.data() })
        for (int i = 0; i < TimbreFeatures::kDims * TimbreFeatures::kDims; ++i)
            array[i] = value(random) * 1e-9f;
    f.mean[0] = 1.17549435e-38f; // smallest normal
    f.mean[1] = 3.4028235e38f;
    f.mean[2] = -0.0f;
    return f;
}

} // namespace

TEST(AnalysisArchives, TransientArchivesAreByteExact)
{
    ScratchFolder dir;
    ASSERT_TRUE(writeTransientArchive({}, dir / "empty.tnst"));
    EXPECT_EQ(readFile(dir / "empty.tnst"), "22 serialization::archive 15 0 0 0 0 0 2\n");
    // The fractions are exact in binary, so their decimal text has no rounding. Against the empty
    // archive, the count goes from 0 to 1 and "0 2" appears before the three values.
    ASSERT_TRUE(writeTransientArchive({ { 0.25, 1.0f, 0.0f } }, dir / "one.tnst"));
    EXPECT_EQ(readFile(dir / "one.tnst"),
        "22 serialization::archive 15 0 0 0 0 1 2 0 2 2.50000000000000000e-01 1.000000000e+00 0.000000000e+00\n");
    // The element's class header is written once only.
    ASSERT_TRUE(writeTransientArchive({ { 0.5, 0.5f, 2.0f }, { 1.5, 0.25f, 0.0f } }, dir / "two.tnst"));
    EXPECT_EQ(readFile(dir / "two.tnst"),
        "22 serialization::archive 15 0 0 0 0 2 2 0 2 5.00000000000000000e-01 5.000000000e-01 2.000000000e+00 "
        "1.50000000000000000e+00 2.500000000e-01 0.000000000e+00\n");
    EXPECT_FALSE(writeTransientArchive({}, dir / "no/such/folder/x.tnst"));
}

TEST(AnalysisArchives, TimbreArchiveRoundTripsBitForBit)
{
    ScratchFolder dir;
    const TimbreFeatures original = randomTimbre();
    const std::string path = dir / "t.tmbr";
    ASSERT_TRUE(writeTimbreArchive(original, path));
    const std::string text = readFile(path);
    ASSERT_EQ(text.back(), '\n');
    std::istringstream tokens(text);
    std::string token;
    int count = 0;
    while (tokens >> token)
        ++count;
    // Six arrays hold 2 * 19 + 4 * 361 = 1482 values; the other 17 tokens are headers and counts.
    EXPECT_EQ(count, 3 + 1496);
    EXPECT_EQ(text.find("  "), std::string::npos);
    const TimbreFeatures back = loadTimbreFeatures(path);
    // Compares bytes because == would accept 0.0 where -0.0 was written.
    EXPECT_EQ(std::memcmp(&back, &original, sizeof(TimbreFeatures)), 0);
    EXPECT_FALSE(writeTimbreArchive(original, dir / "no/such/folder/x.tmbr"));
}

TEST(AnalysisArchives, DamagedTimbreArchivesThrow)
{
    ScratchFolder dir;
    const std::string good = daz::dsp::timbreArchiveText(TimbreFeatures {});
    // Changes the first match only. If `from` is absent, find gives npos and replace throws
    // out_of_range, so a changed format can't quietly leave a case undamaged.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        { "signature", replaced("serialization::archive", "serialization::archivx") },
        { "newer version", replaced("archive 15", "archive 16") },
        { "mean count 20", replaced(" 0 0 19 ", " 0 0 20 ") },
        { "matrix count 362", replaced(" 0 0 361 ", " 0 0 362 ") },
        { "cut off", good.substr(0, good.size() / 2) },
        { "malformed number", replaced("0.000000000e+00", "0.0000x0000e+00") },
        { "not finite", replaced("0.000000000e+00", "nan") },
        { "empty", "" },
    };
    for (const auto& c : cases) {
        const std::string path = dir.write(std::string(c.name) + ".tmbr", c.text);
        EXPECT_THROW(loadTimbreFeatures(path), ArchiveError) << c.name;
    }
    EXPECT_THROW(loadTimbreFeatures(dir / "missing.tmbr"), ArchiveError);
    // A smaller count fills only the leading values.
    std::string zeros19 = " 0 0 19";
    for (int i = 0; i < 19; ++i)
        zeros19 += " 0.000000000e+00";
    // All 19 values are swapped for one along with the count, so the fields that follow still line
    // up for the loader.
    const std::string shortMean = dir.write("short.tmbr", replaced(zeros19, " 0 0 1 2.000000000e+00"));
    EXPECT_EQ(loadTimbreFeatures(shortMean).mean[0], 2.0f);
}
