/*
 * Turns a track's notes into a Standard MIDI File in memory, has the fluidsynth program play that
 * file through a sound font, and reads the result back as interleaved 16-bit stereo samples. Note
 * times in seconds become ticks at the track's own tempo, are sorted, and are written as
 * differences from one event to the next. Data passes between the two programs through the MIDI
 * and raw files the caller names, and neither is deleted here. Failures to write the MIDI file or
 * run fluidsynth come back as an empty result.
 */
#include "GeneralMidiRendering.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace evaluation_set {

namespace midi {

// Divides evenly for straight and triplet rhythms: a sixteenth is 240 ticks, a triplet eighth 320.
constexpr int kTicksPerQuarter = 960;
// Channels count from 0 here, so this is General MIDI's percussion channel 10, where the key picks
// the drum.
constexpr uint8_t kDrumChannel = 9;
constexpr uint8_t kBassChannel = 0;
constexpr uint8_t kChordChannel = 1;
constexpr uint8_t kLeadChannel = 2;
constexpr uint8_t kStabChannel = 3;
constexpr uint8_t kSynthBass = 38;
constexpr uint8_t kElectricPiano = 4;
constexpr uint8_t kWarmPad = 89; // swells in over a good part of a beat
constexpr uint8_t kSquareLead = 80;
constexpr uint8_t kPiano = 0;

struct Event {
    int64_t tick;
    int order; // note-offs before note-ons at the same tick
    uint8_t status;
    uint8_t key;
    uint8_t velocity;
};

// Writes a MIDI variable-length quantity: seven bits per byte, highest group first, with the top
// bit set on all but the last byte. The groups are collected lowest first and then emitted in
// reverse. 960 becomes 0x87 0x40. Ten bytes are enough for 64 bits.
void putVariable(std::string& out, uint64_t value)
{
    uint8_t bytes[10];
    int n = 0;
    bytes[n++] = static_cast<uint8_t>(value & 0x7f);
    while ((value >>= 7) != 0)
        bytes[n++] = static_cast<uint8_t>(0x80 | (value & 0x7f));
    while (n > 0)
        out.push_back(static_cast<char>(bytes[--n]));
}

// Writes the low bytes of value, highest first: 500000 in 3 bytes gives 07 A1 20.
void putBigEndian(std::string& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// The General-MIDI drum key or the channel of a voice.
uint8_t drumKey(Voice voice)
{
    switch (voice) {
    case Voice::kKick:
        return 36;
    case Voice::kSnare:
        return 38;
    case Voice::kClap:
        return 39;
    case Voice::kClosedHat:
        return 42;
    case Voice::kOpenHat:
        return 46;
    case Voice::kTom:
        return 45;
    case Voice::kCrash:
        return 49;
    default:
        // Pitched voices end up here; standardMidiFile replaces this key with the note's own
        // pitch.
        return 0;
    }
}

std::string standardMidiFile(const Track& track, const std::vector<Note>& notes)
{
    const auto microsPerQuarter = static_cast<uint32_t>(std::lround(60.0e6 / track.bpm));
    // Taken from the rounded tempo that the file carries, so ticks play back at the intended
    // seconds. At 120 BPM a quarter is 500000 microseconds and a note at 0.25 s lands on tick 480.
    const double secondsPerTick = microsPerQuarter * 1e-6 / kTicksPerQuarter;
    std::vector<Event> events;
    for (const Note& note : notes) {
        const auto on = static_cast<int64_t>(std::llround(note.at / secondsPerTick));
        const auto off = static_cast<int64_t>(std::llround((note.at + note.length) / secondsPerTick));
        // At least 1, because a note-on with velocity 0 means note-off. A level of 0.5 gives 55.
        const auto velocity = static_cast<uint8_t>(std::clamp<long>(std::lround(note.level * 110.0), 1, 127));
        uint8_t channel = kDrumChannel;
        uint8_t key = drumKey(note.voice);
        if (note.voice == Voice::kBass || note.voice == Voice::kPad || note.voice == Voice::kLead
            || note.voice == Voice::kStab) {
            channel = note.voice == Voice::kBass ? kBassChannel
                : note.voice == Voice::kPad      ? kChordChannel
                : note.voice == Voice::kStab     ? kStabChannel
                                                 : kLeadChannel;
            key = static_cast<uint8_t>(std::clamp(note.pitch, 0, 127));
        } else if (note.voice == Voice::kTom && note.pitch > 0) {
            key = static_cast<uint8_t>(std::clamp(note.pitch, 0, 127));
        }
        events.push_back({ on, 1, static_cast<uint8_t>(0x90 | channel), key, velocity });
        // The end is at least one tick after the start; at the same tick it would sort before its
        // own note-on and leave the note sounding.
        events.push_back({ std::max(off, on + 1), 0, static_cast<uint8_t>(0x80 | channel), key, 0 });
    }
    // With ends first, a repeated key is released before it is struck again, not cut off by the
    // earlier note's end.
    std::stable_sort(events.begin(), events.end(),
        [](const Event& a, const Event& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });
    std::string body;
    // The explicit lengths here and below keep the leading zero byte, a delta time of 0, which
    // would otherwise end the literal.
    body += std::string("\x00\xff\x51\x03", 4);
    putBigEndian(body, microsPerQuarter, 3);
    body += std::string("\x00\xc0", 2) + static_cast<char>(kSynthBass);
    body += std::string("\x00\xc1", 2) + static_cast<char>(track.slowPad ? kWarmPad : kElectricPiano);
    body += std::string("\x00\xc2", 2) + static_cast<char>(kSquareLead);
    body += std::string("\x00\xc3", 2) + static_cast<char>(kPiano);
    int64_t now = 0;
    for (const Event& e : events) {
        // Sorting keeps later differences from being negative; the first counts from tick 0, so no
        // note may start before 0 s.
        putVariable(body, static_cast<uint64_t>(e.tick - now));
        now = e.tick;
        body.push_back(static_cast<char>(e.status));
        body.push_back(static_cast<char>(e.key));
        body.push_back(static_cast<char>(e.velocity));
    }
    body += std::string("\x00\xff\x2f\x00", 4);
    std::string file = "MThd";
    putBigEndian(file, 6, 4);
    putBigEndian(file, 0, 2); // one track
    putBigEndian(file, 1, 2);
    putBigEndian(file, kTicksPerQuarter, 2);
    file += "MTrk";
    // The chunk's length precedes its data, so the body is built first.
    putBigEndian(file, static_cast<uint32_t>(body.size()), 4);
    return file + body;
}

// Runs a program with its arguments (no shell) and waits for it; true when it exits with 0.
bool runProgram(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    // These pointers refer to the by-value arguments, which outlive the spawn call.
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    // A signal may interrupt the wait, which is then repeated.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace midi

bool fluidsynthAvailable()
{
    return midi::runProgram({ "fluidsynth", "--version" });
}

bool soundFontAvailable(const SoundFont& font)
{
    return ::access(font.path, R_OK) == 0;
}

const SoundFont* soundFontNamed(const std::string& name)
{
    for (const SoundFont& font : kSoundFonts)
        if (name == font.name)
            return &font;
    return nullptr;
}

std::vector<int16_t> renderGeneralMidi(const Track& track, const std::vector<Note>& notes, const SoundFont& font,
    const std::string& midiPath, const std::string& rawPath)
{
    {
        // The enclosing block closes the file before fluidsynth opens it.
        std::ofstream out(midiPath, std::ios::binary | std::ios::trunc);
        out << midi::standardMidiFile(track, notes);
        if (!out)
            return {};
    }
    if (!midi::runProgram({ "fluidsynth", "-n", "-i", "-q", "-F", rawPath, "-r", "44100", "-T", "raw", "-O", "s16",
            "-E", "little", "-g", "0.5", font.path, midiPath }))
        return {};
    std::ifstream in(rawPath, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Four bytes make one stereo frame, and an incomplete last one is dropped: 10 bytes give 4
    // samples.
    std::vector<int16_t> frames(bytes.size() / 4 * 2);
    // Going through uint8_t prevents sign extension, which would let a low byte of 0x80 or more
    // overwrite the high byte.
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]))
            | static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    return frames;
}

} // namespace evaluation_set
