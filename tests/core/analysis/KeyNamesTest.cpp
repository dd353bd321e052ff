/*
 * Checks the four name tables for the 24 keys, where indices 0 to 11 are major and 12 to 23 are
 * minor, each counted in semitones from C. Fixed rows pin sample names, and the other tests check
 * rules that tie the notations to one another and to the displayed text.
 */
#include "core/analysis/KeyNames.h"
#include "vekit/base/MusicalHelpers.h"

#include <string>

#include <gtest/gtest.h>

using daz::dsp::keyName;
using daz::dsp::keyNameTables;

TEST(KeyNames, TableRows)
{
    const struct {
        int index;
        const char* names[4];
    } rows[] = {
        { 0, { "C", "C", "1d", "8B" } },
        { 1, { "C#", "Db", "8d", "3B" } },
        { 6, { "F#", "Gb", "7d", "2B" } },
        { 10, { "A#", "Bb", "11d", "6B" } },
        { 11, { "B", "B", "6d", "1B" } },
        { 12, { "Cm", "Cm", "10m", "5A" } },
        { 15, { "D#m", "Ebm", "7m", "2A" } },
        { 20, { "G#m", "Abm", "6m", "1A" } },
        { 21, { "Am", "Am", "1m", "8A" } },
        { 23, { "Bm", "Bm", "3m", "10A" } },
    };
    for (const auto& row : rows) {
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ(keyName(n, row.index), row.names[n]) << n << " " << row.index;
    }
}

TEST(KeyNames, NotationsAgree)
{
    ASSERT_EQ(keyNameTables.size(), 4u);
    // These pitch classes need no sharp or flat, so both spellings must be identical.
    const int naturals[] = { 0, 2, 4, 5, 7, 9, 11 };
    for (int k = 0; k < 24; ++k) {
        for (int n = 0; n < 4; ++n)
            EXPECT_FALSE(keyName(n, k).empty());
        const std::string sharp(keyName(0, k));
        EXPECT_EQ(sharp.back() == 'm', k >= 12) << k;
    }
    for (int pc : naturals) {
        EXPECT_EQ(keyName(0, pc), keyName(1, pc));
        EXPECT_EQ(keyName(0, 12 + pc), keyName(1, 12 + pc));
    }

    // A major key and its relative minor share a wheel number; wheel
    // neighbours are a fifth (7 semitones) apart.
    auto number = [](int notation, int k) { return std::stoi(std::string(keyName(notation, k))); };
    for (int k = 0; k < 12; ++k) {
        // The relative minor lies 9 semitones up: C is 0, giving 12 + 9 = 21, which is Am.
        const int relativeMinor = 12 + (k + 9) % 12;
        for (int n : { 2, 3 }) {
            EXPECT_EQ(number(n, k), number(n, relativeMinor)) << n << " " << k;
            // Wheel numbers run from 1 to 12, so 12 % 12 + 1 wraps to 1: C at 8B leads to G at 9B,
            // and E at 12B to B at 1B.
            EXPECT_EQ(number(n, (k + 7) % 12), number(n, k) % 12 + 1) << n << " " << k;
        }
        EXPECT_EQ(keyName(2, k).back(), 'd');
        EXPECT_EQ(keyName(3, k).back(), 'B');
        EXPECT_EQ(keyName(2, 12 + k).back(), 'm');
        EXPECT_EQ(keyName(3, 12 + k).back(), 'A');
    }
}

// The wheel notation is the text the decks and the browser show.
TEST(KeyNames, WheelNotationMatchesTheDisplayText)
{
    // The two texts come from separate functions, so a change to one must be matched in the other.
    for (int k = 0; k < 24; ++k)
        EXPECT_EQ(std::string(keyName(daz::dsp::kKeyWheelDm, k)), keyIndexToText(k).toStdString()) << k;
}
