// Every screen walked through the states a DJ meets, each checked for
// buttons drawn over buttons, buttons without a picture or a word, texts
// drawn over texts and texts cut off.

#include <gtest/gtest.h>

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
};

TEST_F(ScreensCheck, ThePhoneDeckScreenReadsInEveryState)
{
    EXPECT_EQ(faultsOf("phone"), "");
}

TEST_F(ScreensCheck, TheTabletDeckScreenReadsInEveryState)
{
    EXPECT_EQ(faultsOf("tablet"), "");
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
