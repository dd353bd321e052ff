#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/media/AudioFileDecoder.h"
#include "core/media/DecoderModuleLoader.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

using zo::kesk::DecoderModuleLoader;

// A module that cannot be opened, or a library without the entry point,
// gives no factories and one log line naming the file, however often asked.
TEST(DecoderModuleLoader, ReportsAMissingModuleOrEntryPointOnceAndGivesNothing)
{
    struct Row {
        std::string file;
        std::string line;
    };
    const std::vector<Row> rows = {
        { "libturnova_no_such_module.so", "cannot load the decoder module libturnova_no_such_module.so" },
        { "libm.so.6", "libm.so.6 has no entry point turnova_decoder_module" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        testing_support::LogCapture log;
        DecoderModuleLoader loader(row.file);
        EXPECT_EQ(loader.module(), nullptr);
        EXPECT_EQ(loader.module(), nullptr);
        EXPECT_EQ(log.count(row.line), 1);
    }
}

// The program links no FFmpeg: the decoder reaches it through the module,
// opened from the program's run path, whose libraries stay out of the
// program's symbol scope.
TEST(DecoderModuleLoader, DecodesThroughTheModuleWithoutFfmpegInTheProgram)
{
    testing_support::ScratchFolder dir;
    const std::string path = dir / "tone.wav";
    ASSERT_EQ(std::system(("sox -n -r 22050 -c 2 -b 16 " + path + " synth 0.1 sine 440").c_str()), 0);
    zo::kesk::AudioFileDecoder decoder;
    ASSERT_TRUE(decoder.Open(path));
    ASSERT_TRUE(decoder.SetOutputFormat());
    std::vector<int16_t> left(8192), right(8192);
    EXPECT_NEAR(static_cast<double>(decoder.Read(left.data(), right.data(), 8192)), 4410.0, 64.0);

    void* module = dlopen(zo::kesk::kDecoderModuleFile, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(dlsym(module, zo::kesk::kDecoderModuleEntry), nullptr);
    dlclose(module); // only the reference NOLOAD took
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "avformat_open_input"), nullptr);
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "swr_convert"), nullptr);
    EXPECT_NE(DecoderModuleLoader::shared().module(), nullptr);
}
