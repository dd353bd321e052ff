// Every screen walked through the states a DJ meets, each checked for
// buttons drawn over buttons, buttons without a picture or a word, texts
// drawn over texts and texts cut off.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ui/AppViewTest.h"
#include "tests/support/ui/ScreenLayoutCheck.h"
#include "tools/screen_tour/ScreenTour.h"

namespace {

class ScreensCheck : public testing_support::AppViewTest {
protected:
    // The part's faults and its missed states, one a line.
    std::string faultsOf(const std::string& part)
    {
        std::string text;
        screen_tour::ScreenTour tour(
            *m_root, [this](double seconds) { m_clock.advance(seconds); },
            [&text](const screen_tour::ScreenState& state) {
                testing_support::ScreenLayoutCheck checker(state.bounds);
                for (const std::string& fault : checker.faults(state.root, state.title(), state.panels)) {
                    text += fault + "\n";
                }
            });
        for (const std::string& missed : tour.walk(part)) {
            text += missed + "\n";
        }
        return text;
    }

    // The part's faults that are not among those known and still to mend
    // (known-screen-faults-PART.txt beside this file, one a line), and the
    // known ones no longer seen, so that the list only ever shrinks.
    std::string newOrMendedFaultsOf(const std::string& part)
    {
        const char* source = std::getenv("TURNOVA_SOURCE_DIR");
        const std::filesystem::path listPath = std::filesystem::path(source != nullptr ? source : ".") / "tests" / "app"
            / "ui" / "frames" / ("known-screen-faults-" + part + ".txt");
        std::vector<std::string> known;
        std::ifstream list(listPath);
        for (std::string line; std::getline(list, line);) {
            if (!line.empty())
                known.push_back(line);
        }
        std::vector<std::string> seen;
        std::istringstream faults(faultsOf(part));
        for (std::string line; std::getline(faults, line);) {
            seen.push_back(line);
        }
        std::string text;
        for (const std::string& fault : seen) {
            if (std::find(known.begin(), known.end(), fault) == known.end())
                text += "new: " + fault + "\n";
        }
        for (const std::string& fault : known) {
            if (std::find(seen.begin(), seen.end(), fault) == seen.end())
                text += "mended, take it off " + listPath.filename().string() + ": " + fault + "\n";
        }
        return text;
    }
};

// The deck screens show no fault but those their lists name (the lists
// are empty once all are mended); any other fails, as does a listed one
// once mended.
TEST_F(ScreensCheck, ThePhoneDeckScreenReadsInEveryState)
{
    EXPECT_EQ(newOrMendedFaultsOf("phone"), "");
}

TEST_F(ScreensCheck, TheTabletDeckScreenReadsInEveryState)
{
    EXPECT_EQ(newOrMendedFaultsOf("tablet"), "");
}

TEST_F(ScreensCheck, EveryPreferencePageReads)
{
    EXPECT_EQ(faultsOf("preferences"), "");
}

TEST_F(ScreensCheck, ThePanelsAndADialogRead)
{
    EXPECT_EQ(faultsOf("panels"), "");
}

TEST_F(ScreensCheck, AnUnknownPartIsNamed)
{
    EXPECT_EQ(faultsOf("kitchen"), "no part of the screen tour is named kitchen\n");
}

} // namespace
