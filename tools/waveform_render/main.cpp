// Reduces audio to waveform data and renders the overview stripe and the
// scrolling waveform headless to a PNG, so the waveform views can be looked
// at with an image viewer and compared between runs.
//
//   turnova-waveform-render (--wav FILE | --plot FILE | --generate SECONDS)
//       --png OUT [--position SECONDS] [--zoom Z] [--bpm BPM] [--idiom phone|tablet]
//       [--size-class N] [--scale S] [--size WxH] [--plot-out FILE] [--view waveform|deck]
//
// --wav decodes any audio file (WAV, FLAC, MP3, ...) at 44100 Hz; --plot reads a plot
// file (the plain sequence of 512-byte units); --generate makes a 120 BPM
// test track. --plot-out writes the reduced plot units. The picture shows
// the overview across the top and the scrolling waveform below it, or with
// --view deck a whole track deck (header, overview row, waveform) built
// from its layouts.

#include <GLES2/gl2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "AudioAsMono.h"
#include "MemoryPlotStream.h"
#include "app/ui/deck/DeckViewTypes.h"
#include "app/ui/deck/UITrackDeck.h"
#include "app/ui/waveform/UIPlotThumbnail.h"
#include "app/ui/waveform/UIScrollingPlot.h"
#include "app/ui/waveform/WaveformDataReducer.h"
#include "core/playback/ClipData.h"
#include "core/playback/DeckPlayPosition.h"
#include "platform/ui/FrameCapture.h"
#include "platform/ui/HeadlessGLContext.h"
#include "platform/ui/HeadlessScreen.h"
#include "platform/ui/HeapTuning.h"
#include "tools/command_line/OptionErrors.h"
#include "tools/command_line/VersionOption.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/ConsoleDestination.h"
#include "vekit/base/Device.h"
#include "vekit/base/FileDirectoryMap.h"
#include "vekit/base/Logger.h"
#include "vekit/base/RefPtr.h"
#include "vekit/base/ScreenMapper.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/GLRenderDest.h"
#include "vekit/ui/GLRenderer.h"
#include "vekit/ui/TextureCache.h"
#include "vekit/ui/UIResource.h"

namespace {

// Sample positions, clip length and the generated track all count in this rate, so 44100 samples
// are one second throughout the file.
constexpr int kSampleRate = 44100;
// Has to stay a multiple of 2048, the samples in one plot unit: 16384 is 8 units, so every call in
// reducePlot() starts on a unit boundary.
constexpr int kChunk = 16384; // samples per reducer call, as the plot streamer feeds it

// Empty strings and a generateSeconds of 0 mean "not given"; parse() counts its sources that way.
// Width and height are points, not pixels: the default 1024x300 at scale 2 makes a 2048x600 PNG.
struct Options {
    std::string wav;
    std::string plot;
    double generateSeconds = 0;
    std::string png;
    std::string plotOut;
    double position = 10;
    // At 0 or below, main() leaves the view at its own zoom.
    float zoom = 0;
    float bpm = 120;
    bool tablet = true;
    // Clamped to 0-3 in main() before it picks a device height.
    int sizeClass = 1;
    float scale = 2;
    int width = 1024;
    int height = 300;
    bool deck = false;
};

void usage()
{
    std::printf("usage: turnova-waveform-render (--wav FILE | --plot FILE | --generate SECONDS) --png OUT\n"
                "           [--position SECONDS] [--zoom Z] [--bpm BPM] [--idiom phone|tablet] [--size-class N]\n"
                "           [--scale S] [--size WxH] [--plot-out FILE] [--view waveform|deck]\n"
                "  --view waveform  the overview above the scrolling waveform (the default)\n"
                "  --view deck      a whole track deck showing the track\n");
}

// Every option takes a value.
const std::set<std::string> kOptions = { "--wav", "--plot", "--generate", "--png", "--plot-out", "--position", "--zoom",
    "--bpm", "--idiom", "--scale", "--view", "--size", "--size-class" };

// Reads the command line into o; an option error is named on standard error
// and gives false.
bool parse(int argc, char** argv, Options& o)
{
    // Returns false so that a failing branch can report and leave in one statement.
    auto refuse = [&](const std::string& what) {
        command_line::optionError(argv[0], what);
        return false;
    };
    // Steps by two, an option and its value. A repeated option overwrites the earlier value.
    for (int i = 1; i < argc; i += 2) {
        const std::string arg = argv[i];
        // Has to come before argv[i + 1] is used: for an option at the very end that slot is the
        // null argv[argc].
        if (command_line::valueOptionError(argv[0], kOptions, argc, argv, i) != 0) {
            return false;
        }
        const char* value = argv[i + 1];
        if (arg == "--wav") {
            o.wav = value;
        } else if (arg == "--plot") {
            o.plot = value;
        } else if (arg == "--generate") {
            // atof gives 0 for text that is no number, which the source count below then treats as
            // no --generate at all.
            o.generateSeconds = std::atof(value);
        } else if (arg == "--png") {
            o.png = value;
        } else if (arg == "--plot-out") {
            o.plotOut = value;
        } else if (arg == "--position") {
            o.position = std::atof(value);
        } else if (arg == "--zoom") {
            o.zoom = std::strtof(value, nullptr);
        } else if (arg == "--bpm") {
            o.bpm = std::strtof(value, nullptr);
        } else if (arg == "--idiom") {
            o.tablet = std::string(value) != "phone";
        } else if (arg == "--scale") {
            o.scale = std::strtof(value, nullptr);
        } else if (arg == "--view") {
            if (std::string(value) != "deck" && std::string(value) != "waveform") {
                return refuse("--view takes waveform or deck");
            }
            o.deck = std::string(value) == "deck";
        } else if (arg == "--size") {
            // Both numbers must be read: "800x200" gives 2, while "800" gives 1 and is refused.
            if (std::sscanf(value, "%dx%d", &o.width, &o.height) != 2) {
                return refuse("--size takes WxH");
            }
        } else if (arg == "--size-class") {
            o.sizeClass = std::atoi(value);
        }
    }
    // Exactly one source has to be named. --wav with --generate 10 counts 2 and is refused, as is
    // --generate 0 alone, which counts 0.
    const int sources = (o.wav.empty() ? 0 : 1) + (o.plot.empty() ? 0 : 1) + (o.generateSeconds > 0 ? 1 : 0);
    if (sources != 1) {
        return refuse("needs one of --wav, --plot or --generate SECONDS above 0");
    }
    if (o.png.empty()) {
        return refuse("needs --png OUT");
    }
    // The scale test is written as a negated range so that NaN, which fails both comparisons, is
    // refused too. The height limit leaves room for the overview strip, since the waveform view
    // gets height - 60. atof also accepts "inf" and "nan", so the position is checked before
    // main() converts it to an integer.
    if (!(o.scale > 0 && o.scale <= 4) || o.width <= 0 || o.height <= 80 || o.width > 4096 || o.height > 4096
        || !std::isfinite(o.position)) {
        return refuse("--scale takes 0-4, --size up to 4096x4096 with a height above 80, --position a number");
    }
    return true;
}

// Four on the floor at 120 BPM: a decaying 55 Hz kick on every beat, a
// noise hat between the beats and a bass line; the second half louder.
std::vector<float> generateTrack(double seconds)
{
    const auto count = static_cast<size_t>(seconds * kSampleRate);
    std::vector<float> samples(count);
    // The fixed seed repeats the same noise on each run, so pictures of the generated track can be
    // compared.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1, 1);
    // Half a second per beat is 120 BPM, the default of --bpm, so the beat grid falls on the kicks
    // unless another tempo is given.
    const double beat = 0.5;
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double inBeat = std::fmod(t, beat);
        // Shifted by half a beat, so it is 0 at 0.25 s, 0.75 s and so on, where the hat strikes.
        // At t = 0 it is 0.25 and the hat has decayed to almost nothing.
        const double offBeat = std::fmod(t + beat / 2, beat);
        // The frequency factor starts at 55 + 90 = 145 and falls quickly towards 55, while the
        // outer exponential fades the sound: after 0.1 s it is down to about 0.17.
        const double kick = std::exp(-inBeat * 18) * std::sin(2 * M_PI * (55 + 90 * std::exp(-inBeat * 30)) * inBeat);
        const double hat = std::exp(-offBeat * 60) * noise(random);
        const double bass = 0.25 * std::sin(2 * M_PI * (t < seconds / 2 ? 110 : 82.4) * t);
        const double level = t < seconds / 2 ? 0.6 : 0.9;
        // Stays within 16-bit scale: the parts sum to at most 0.7 + 0.3 + 0.25 = 1.25, and 1.25 *
        // 0.9 * 20000 is 22500.
        samples[i] = static_cast<float>(level * 20000 * (0.7 * kick + 0.3 * hat + bass));
    }
    return samples;
}

// Turns each 2048 samples into one 512-byte unit. The samples come by value because they are
// padded here, so a caller that needs the true length has to take it beforehand.
std::vector<uint8_t> reducePlot(zo::kesk::WaveformDataReducer& reducer, std::vector<float> samples)
{
    // Rounds up with zeros: 5000 samples become 3 units, or 6144 samples. An empty input stays
    // empty and gives an empty plot.
    samples.resize((samples.size() + 2047) / 2048 * 2048, 0.0f); // whole units
    std::vector<uint8_t> plot(samples.size() / 2048 * 512);
    for (size_t at = 0; at < samples.size(); at += kChunk) {
        // The last chunk may be shorter than kChunk but is still a multiple of 2048 after the
        // padding.
        const int count = static_cast<int>(std::min<size_t>(kChunk, samples.size() - at));
        int bytes = 0;
        // The target offset follows from the sample offset, not from the returned byte count: at =
        // 16384 writes at byte 4096.
        reducer.ReducePlotData(samples.data() + at, count, plot.data() + at / 2048 * 512, bytes);
    }
    return plot;
}

// A screen target of the window's pixels, bound and cleared.
void makeScreen(int width, int height, float scale, zo::vekit::GLRenderDest& screen)
{
    zo::vekit::GLRenderDest::s_targetStack.clear();
    zo::vekit::GLRenderDest::createScreenTarget();
    zo::platform::ui::HeadlessGLContext::allocateScreenStorage(width, height);
    zo::vekit::GLRenderDest::attachEAGLRenderbuffer();
    // Storage is allocated in pixels, but drawing is in points: 2048x600 pixels at scale 2 give a
    // 1024x300 coordinate space.
    screen.setOrtho(zo::vekit::UIRect(0, 0, width / scale, height / scale), false);
    zo::vekit::GLRenderDest::bindTarget();
    screen.setClearColor(zo::vekit::UIColor(0.05f, 0.05f, 0.07f, 1.0f));
    screen.clear();
}

} // namespace

// Runs in one pass: source to plot units, plot to stripe, then device settings, GL context, views,
// one frame and the PNG. The device, scale and resource settings are made before any view is
// built. Returns 0 on success, kOptionErrorStatus for a bad command line and 1 for a failure later
// on.
int main(int argc, char** argv)
{
    if (command_line::answeredVersion(argc, argv))
        return 0;
    // First, before anything draws: keeps Mesa's per-frame buffers in the heap.
    zo::platform::ui::HeapTuning::applyForDrawing();
    Options options;
    // Handled ahead of parse(), whose option set has no --help and expects a value after every
    // option.
    if (argc == 2 && std::string(argv[1]) == "--help") {
        usage();
        command_line::printStandardOptions();
        return 0;
    }
    if (!parse(argc, argv, options)) {
        return command_line::kOptionErrorStatus;
    }
    zo::logger::Logger::instance().addDestination(std::make_unique<zo::logger::ConsoleDestination>());
    zo::logger::Logger::instance().start();

    std::vector<uint8_t> plot;
    int64_t samples = 0;
    zo::kesk::WaveformDataReducer plotReducer;
    if (!options.plot.empty()) {
        std::ifstream in(options.plot, std::ios::binary);
        plot.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // Drops an incomplete last unit: 1300 bytes become 1024. A file that can't be opened reads
        // as empty and ends in the message below.
        plot.resize(plot.size() / 512 * 512);
        if (plot.empty()) {
            std::fprintf(stderr, "%s: no plot units\n", options.plot.c_str());
            return 1;
        }
        // A plot file holds no sample count, so the length is taken from whole units: 1024 bytes
        // are 4096 samples.
        samples = static_cast<int64_t>(plot.size() / 512) * 2048;
    } else {
        std::vector<float> audio;
        if (!options.wav.empty()) {
            if (!readAudioAsMono(options.wav, audio)) {
                return 1;
            }
        } else {
            audio = generateTrack(options.generateSeconds);
        }
        // Taken before the audio is moved away and padded, so it is the true length: 5000 samples,
        // though the plot covers 6144.
        samples = static_cast<int64_t>(audio.size());
        plot = reducePlot(plotReducer, std::move(audio));
    }
    if (!options.plotOut.empty()) {
        // The temporary stream closes at the end of the statement, so the plot is written out even
        // when no GL context can be had later.
        std::ofstream(options.plotOut, std::ios::binary)
            .write(reinterpret_cast<const char*>(plot.data()), static_cast<std::streamsize>(plot.size()));
    }
    zo::kesk::WaveformDataReducer stripeReducer;
    std::vector<uint8_t> stripe(plot.size());
    int stripeBytes = 0;
    // The stripe is made from the plot units rather than the audio, so --plot takes the same path
    // as the other sources. The buffer starts at the plot's size and is then cut to the bytes
    // reported.
    stripeReducer.ReduceStripeData(
        plot.data(), static_cast<int>(plot.size()), static_cast<int>(samples), stripe.data(), stripeBytes);
    stripe.resize(static_cast<size_t>(stripeBytes));

    // The device class and the resources.
    auto screenSource = std::make_shared<zo::platform::ui::HeadlessScreen>();
    zo::vekit::ScreenMetrics metrics;
    metrics.idiom = options.tablet ? zo::vekit::ScreenMetrics::kTablet : zo::vekit::ScreenMetrics::kPhone;
    static const float kPhoneSides[4] = { 480, 568, 667, 812 };
    // Keeps the index inside kPhoneSides: 7 becomes 3, a height of 812 points, and a negative
    // class becomes 0.
    const int sizeClass = std::max(0, std::min(options.sizeClass, 3));
    metrics.widthPoints = options.tablet ? 768.0f : 320.0f;
    metrics.heightPoints = options.tablet ? (sizeClass >= 2 ? 1366.0f : 1024.0f) : kPhoneSides[sizeClass];
    metrics.scale = options.scale;
    screenSource->setMetrics(metrics);
    zo::vekit::Device::instance().setScreenSource(screenSource);
    // The same scale goes to the metrics, the mapper and the texture cache, and later to the
    // screen target; change them together.
    zo::vekit::ScreenMapper().setScaleFactor(options.scale);
    zo::vekit::g_textureCache.setScale(options.scale);
    zo::vekit::Bundle::setMain(std::make_shared<zo::vekit::Bundle>(
        zo::vekit::String(TURNOVA_RESOURCE_DIR), zo::vekit::String("waveform-render")));
    const char* home = std::getenv("TURNOVADJ_HOME");
    auto folders = std::make_shared<zo::vekit::FileDirectoryMap>(zo::vekit::String(home != nullptr ? home : "/tmp"));
    zo::vekit::UIResource::setDirectoryMap(folders);
    zo::vekit::g_textureCache.setDirectoryMap(folders);

    if (zo::platform::ui::HeadlessGLContext::shared() == nullptr) {
        std::fprintf(stderr, "no headless OpenGL ES context\n");
        return 1;
    }
    // The loader has to be in place before initGL(), and both need the context checked above.
    zo::vekit::g_glRenderer.setProcLoader(&zo::platform::ui::HeadlessGLContext::procAddress);
    zo::vekit::g_glRenderer.initGL();
    // Rounded once here and used for both the storage and the PNG, so the two sizes agree: 333
    // points at scale 1.5 give 500 pixels.
    const int pixelWidth = static_cast<int>(std::lround(options.width * options.scale));
    const int pixelHeight = static_cast<int>(std::lround(options.height * options.scale));
    zo::vekit::GLRenderDest screen;
    makeScreen(pixelWidth, pixelHeight, options.scale, screen);

    const auto width = static_cast<float>(options.width);
    const auto height = static_cast<float>(options.height);
    // Times are in units of 100 ns, so 10 seconds are 100000000.
    const auto position = static_cast<int64_t>(options.position * 1e7);
    zo::vekit::UIItem root;
    root.setOriginAndSize(zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(width, height));
    // The views keep their own references; these go at the end of the run.
    const auto stripeStream = zo::vekit::makeRef<MemoryPlotStream>(stripe, true, samples, kSampleRate);
    // Both streams get the same sample count and rate, so overview and waveform share one time
    // axis.
    const auto plotStream = zo::vekit::makeRef<MemoryPlotStream>(plot, false, samples, kSampleRate);
    zo::kesk::UIScrollingPlot* waveform = nullptr;
    DeckPlayPosition play;
    play.m_playTime = position;
    if (options.deck) {
        if (!zo::kesk::deckViewTypesRegistered()) {
            return 1;
        }
        auto* deck = new zo::kesk::UITrackDeck();
        deck->setId(1);
        root.addChild(deck);
        deck->setOriginAndSize(zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(width, height));
        zo::kesk::ClipData clip;
        clip.asset = AssetResID(1, 1);
        // Multiplied before dividing to keep the fraction of a second in integer arithmetic:
        // 441000 samples give 100000000, the same unit as the position.
        clip.length = samples * 10000000 / kSampleRate;
        clip.key = 8;
        deck->setTrack(clip);
        deck->setOverviewPlot(stripeStream.get());
        deck->setScrollingPlot(plotStream.get());
        deck->setDisplayMode(1, nullptr, 0, 0.0f);
        // Carries the asset id of the clip just set. The title, artist and key are fixed text and
        // numbers for any source; only the tempo comes from the options.
        zo::vekit::UIMessage info(kUIMsgTrackInfo);
        clip.asset.writeToMessage(info);
        info.set(UIKey::kTrackName, zo::vekit::String("Generated track"));
        info.set(UIKey::kArtist, zo::vekit::String("Turnova test signal"));
        info.set(UIKey::kBpm, options.bpm);
        info.set(UIKey::kKey, 8);
        deck->handleEngineMessage(info);
        if (options.zoom > 0) {
            deck->mainPlot()->setZoom(true, options.zoom);
        }
        // No run loop turns here, so the deck's updates are called by hand once the track, zoom
        // and position are set.
        deck->setPlayPosition(play);
        deck->update();
        deck->updateDisplay();
        waveform = deck->mainPlot();
    } else {
        auto* overview = new zo::kesk::UIPlotThumbnail();
        waveform = new zo::kesk::UIScrollingPlot();
        root.addChild(waveform);
        root.addChild(overview);
        // y grows upwards, so this strip is at the top. At height 300 it covers 250-290 and the
        // waveform 0-240, with 10 points between them.
        overview->setOriginAndSize(zo::vekit::UIPoint(0, height - 50), zo::vekit::Size<float>(width, 40));
        waveform->setOriginAndSize(zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(width, height - 60));
        overview->setPlotStream(stripeStream.get());
        waveform->setBeatGrid(0, options.bpm);
        waveform->setPlotStream(plotStream.get());
        if (options.zoom > 0) {
            waveform->setZoom(true, options.zoom);
        }
        waveform->setPosition(position);
        waveform->setPlayState(play);
        waveform->refresh();
        overview->setPlayheads(play);
        int64_t visibleStart = 0;
        int64_t visibleEnd = 0;
        // Asked for only after zoom and position are set and the view refreshed, so the overview
        // marks the range the waveform really shows.
        waveform->getVisibleRange(visibleStart, visibleEnd);
        overview->setViewportRange(visibleStart, visibleEnd);
    }

    // Bound and cleared again so that the frame starts clean, whatever was bound or drawn while
    // the views were set up.
    zo::vekit::GLRenderDest::bindTarget();
    screen.clear();
    zo::vekit::g_glRenderer.enableBlending();
    // Blends premultiplied colours: half-transparent white has to arrive as 0.5 in all four
    // channels.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    root.draw(zo::vekit::UIRect(0, 0, width, height));
    // Has to precede the capture, so that drawing the renderer still holds gets into the picture.
    zo::vekit::g_glRenderer.flush();
    if (!zo::platform::ui::FrameCapture::writePng(options.png, pixelWidth, pixelHeight)) {
        return 1;
    }
    // Reached only once the PNG is written. A stripe record is 8 bytes, hence the division.
    std::printf("%s: %lld samples, %zu plot bytes, %d stripe records, zoom %.3f, %d tiles rendered\n",
        options.png.c_str(), static_cast<long long>(samples), plot.size(), stripeBytes / 8, waveform->getZoom(),
        waveform->tileRenders());
    return 0;
}
