#include <algorithm>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

#include "ToolRun.h"
#include "tests/support/ScratchFolder.h"

using testing_support::ScratchFolder;
using tool_run::run;
using tool_run::ToolResult;

// Every effect type the engine tool's --help offers renders through an
// effect, by its code (or, unnamed, its number); none it lists fails (the
// catalogue's band-pass, notch, flanger and delay rows name types that make
// no effect, and were offered).
TEST(ToolModes, EveryEffectTheEngineToolListsRenders)
{
    const ScratchFolder dir;
    const std::string tool = tool_run::kToolsDir + "/turnova-audio-engine-run";
    const ToolResult help = run(dir, tool + " --help");
    ASSERT_EQ(help.status, 0);
    const std::size_t listAt = help.out.find("effect types (--effect");
    ASSERT_NE(listAt, std::string::npos) << help.out;
    const std::string list = help.out.substr(listAt, help.out.find('\n', listAt) - listAt);
    std::vector<std::string> offered;
    const std::regex named(R"(\(([A-Z]{2})\) ([0-9]+))");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), named); it != std::sregex_iterator(); ++it) {
        offered.push_back((*it)[1]);
    }
    const std::size_t numbersAt = list.find("by number only: ");
    if (numbersAt != std::string::npos) {
        const std::string numbers = list.substr(numbersAt);
        const std::regex number("[0-9]+");
        for (auto it = std::sregex_iterator(numbers.begin(), numbers.end(), number); it != std::sregex_iterator(); ++it)
            offered.push_back((*it)[0]);
    }
    ASSERT_GE(offered.size(), 20u) << list;
    for (const char* dropped : { "(BP)", "(NT)", "Band Pass", "Notch" })
        EXPECT_EQ(list.find(dropped), std::string::npos) << dropped << " makes no effect: " << list;
    for (const std::string& type : offered) {
        const ToolResult rendered
            = run(dir, tool + " --effect " + type + " --seconds 0.1 --out '" + (dir / "out.wav") + "'");
        EXPECT_EQ(rendered.status, 0) << "--effect " << type << ": " << rendered.err;
    }
    // The screens' Flanger and Delay by their names too.
    for (const char* name : { "Flanger", "delay" }) {
        const ToolResult rendered
            = run(dir, tool + " --effect " + name + " --seconds 0.1 --out '" + (dir / "out.wav") + "'");
        EXPECT_EQ(rendered.status, 0) << "--effect " << name << ": " << rendered.err;
    }
}

// The analysis tool's FILE is raw float samples, and its --help says so: an
// audio file, or bytes that are no samples, are refused in one line that
// points to --track, instead of analysed as noise with status 0.
TEST(ToolModes, TheAnalysisToolTakesOnlyRawSamplesAsFile)
{
    const ScratchFolder dir;
    const std::string tool = tool_run::kToolsDir + "/turnova-analysis-run";
    ASSERT_EQ(
        run(dir,
            "sox -n -r 44100 -c 2 -b 16 '" + (dir / "tone.wav") + "' synth 1 sine 440 && sox '" + (dir / "tone.wav")
                + "' -t f32 '" + (dir / "tone.raw") + "' && ffmpeg -nostdin -loglevel error -i '" + (dir / "tone.wav")
                + "' '" + (dir / "tone.mp3") + "'")
            .status,
        0);
    std::string text;
    while (text.size() < 20000)
        text += "A line of notes about a set, which is no audio at all.\n";
    dir.write("notes.txt", text);
    struct Case {
        std::string file;
        int status;
        std::string says; // on standard error, else on standard output
    };
    const std::vector<Case> cases = {
        { "tone.raw", 0, "loudness " },
        { "tone.wav", 1, "is a WAV file, not raw samples: analyse it with --track" },
        { "tone.mp3", 1, "is an MP3 file, not raw samples: analyse it with --track" },
        { "notes.txt", 1, "does not read as raw 32-bit float samples" },
    };
    for (const Case& c : cases) {
        const ToolResult result = run(dir, tool + " '" + (dir / c.file) + "'");
        EXPECT_EQ(result.status, c.status) << c.file << ": " << result.err;
        EXPECT_NE((c.status == 0 ? result.out : result.err).find(c.says), std::string::npos)
            << c.file << ": " << result.err;
        if (c.status != 0)
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << c.file << ": " << result.err;
    }
    const ToolResult help = run(dir, tool + " --help");
    EXPECT_NE(help.out.find("raw 32-bit float samples"), std::string::npos) << help.out;
}
