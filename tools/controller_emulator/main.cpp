// turnova-controller-emulator: plays one controller (or the audio interface)
// on a Unix socket in an accessories folder. It answers the host's
// calibration requests, waits for the start command, plays a script of
// control changes as input reports and logs every LED report it receives.

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "DeviceModel.h"
#include "tools/command_line/OptionErrors.h"
#include "tools/command_line/VersionOption.h"

namespace {

// The failure message in main spells this out as 10 s, so the two change together.
constexpr int kAcceptTimeoutMs = 10000;
constexpr int kHandshakeTimeoutMs = 5000;

const char* kUsage
    = "usage: turnova-controller-emulator --model two-deck|four-deck|mixer|audio-interface --socket PATH\n"
      "         [--revision TEXT] [--calibration FILE] [--script FILE] [--led-log FILE] [--linger MS]\n"
      "  --socket       the socket to create (its folder is the accessories folder); a side file\n"
      "                 with the same stem and the extension .info carries the metadata\n"
      "  --revision     firmware revision (default 1.0.8; a third number below 8 makes the mixer\n"
      "                 use its older framing)\n"
      "  --calibration  a file of hex bytes for the calibration blocks, 32 per block (default all 0xFF)\n"
      "  --script       control lines: button N down|up, analog N RAW, encoder N DELTA, jog N DELTA,\n"
      "                 status BITS, pause MS, raw HEX...; # starts a comment\n"
      "  --led-log      where every LED report goes, raw and decoded\n"
      "  --linger       how long to keep reading after the script, in ms (default 200)\n";

int fail(const std::string& why)
{
    std::fprintf(stderr, "turnova-controller-emulator: %s\n", why.c_str());
    return 1;
}

std::string hex(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char two[4];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof(two), "%02X", b);
        out += two;
    }
    return out;
}

// Whitespace is dropped before the digits are paired, so "3 3C3" reads as 33 C3, while a 0x prefix
// or an odd number of digits is refused. Everything is checked before the first byte is appended,
// so a refusal leaves out untouched.
bool parseHex(const std::string& text, std::vector<uint8_t>& out)
{
    std::string digits;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
        else if (!std::isspace(static_cast<unsigned char>(c)))
            return false;
    }
    if (digits.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return true;
}

// send may take only part of the bytes, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a vanished host into a false return; without it SIGPIPE would by default end the emulator
// before it removes its files.
bool sendAll(int fd, const std::vector<uint8_t>& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Reads the host's frames: commands (requests, start) and LED reports.
class HostReader {
public:
    HostReader(const DeviceModel& model, std::ostream* ledLog)
        : m_model(model)
        , m_ledLog(ledLog)
    {
    }

    std::vector<uint8_t> commands; // command types in arrival order
    // Set once the host closes or the connection fails, and never cleared; the handshake and the
    // linger loop end on it.
    bool gone = false;

    // Reads what waits for at most timeoutMs.
    void poll(int fd, int timeoutMs)
    {
        pollfd entry { fd, POLLIN, 0 };
        if (::poll(&entry, 1, timeoutMs) <= 0)
            return;
        uint8_t buffer[4096];
        ssize_t n = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        // A count of 0 is the host's orderly close. EAGAIN and EINTR mean only that nothing was
        // taken this time, so a later call tries again.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            gone = true;
            return;
        }
        if (n > 0) {
            m_pending.insert(m_pending.end(), buffer, buffer + n);
            parse();
        }
    }

private:
    // Takes whole frames off the front of m_pending and keeps an incomplete one for the next read,
    // since a stream socket may split or join frames at any byte. Bytes that start no frame are
    // skipped one at a time, so the next marker is found after stray data.
    void parse()
    {
        size_t pos = 0;
        while (m_pending.size() - pos >= 3) {
            const uint8_t* p = m_pending.data() + pos;
            if ((p[0] != 0x33 && p[0] != 0xB3) || p[1] != 0xC3) {
                ++pos; // not a frame start: look further
                continue;
            }
            if (m_model.legacyFraming()) {
                if (p[0] == 0x33) {
                    commands.push_back(p[2]);
                    pos += 3;
                    continue;
                }
                // The older LED frame carries no length, so its size comes from the model: 3
                // header bytes plus the mixer's 21 LEDs make 24.
                size_t total = 3 + m_model.ledCount();
                if (m_pending.size() - pos < total)
                    break;
                logLEDs(std::vector<uint8_t>(p, p + total), 3, p[2]);
                pos += total;
                continue;
            }
            if (m_pending.size() - pos < 6)
                break;
            // The length is low byte first and counts the type byte and what follows it. A
            // two-deck report of 69 LEDs says 70 and takes 5 + 70 = 75 bytes.
            size_t length = static_cast<size_t>(p[3] | (p[4] << 8));
            if (length < 1) {
                ++pos;
                continue;
            }
            size_t total = 5 + length;
            if (m_pending.size() - pos < total)
                break;
            if (p[0] == 0x33)
                commands.push_back(p[5]);
            else
                logLEDs(std::vector<uint8_t>(p, p + total), 6, p[5]);
            pos += total;
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<long>(pos));
    }

    // ledsAt is where the LED values begin, 3 in the older framing and 6 otherwise, and they are
    // numbered from there: B3 C3 00 03 00 80 7F 00 is logged as report 0x80 with 0=127 1=0.
    void logLEDs(const std::vector<uint8_t>& raw, size_t ledsAt, uint8_t type)
    {
        if (m_ledLog == nullptr)
            return;
        char head[32];
        std::snprintf(head, sizeof(head), "report 0x%02X", type);
        *m_ledLog << head << " raw " << hex(raw) << "\n"
                  << "leds";
        for (size_t i = ledsAt; i < raw.size(); ++i)
            *m_ledLog << " " << (i - ledsAt) << "=" << static_cast<int>(raw[i]);
        *m_ledLog << "\n";
        m_ledLog->flush();
    }

    const DeviceModel& m_model;
    std::ostream* m_ledLog;
    std::vector<uint8_t> m_pending;
};

// Waits until the host sent type; answers calibration requests meanwhile.
bool handshake(int fd, DeviceModel& model, HostReader& reader, const std::vector<uint8_t>& calibration)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHandshakeTimeoutMs);
    // Counts the commands already handled, since one read can bring several and the list is not
    // emptied.
    size_t seen = 0;
    while (std::chrono::steady_clock::now() < deadline && !reader.gone) {
        reader.poll(fd, 20);
        for (; seen < reader.commands.size(); ++seen) {
            uint8_t type = reader.commands[seen];
            if (type == 0x01)
                return true;
            // Blocks are requested by types from 0xD0 up: 0xD2 asks for block 2. A two-deck model
            // has 4 blocks, so 0xD4 gets no answer, and neither does a type below 0xD0, where n is
            // negative.
            int n = type - 0xD0;
            if (n >= 0 && n < model.calibrationBlocks())
                sendAll(fd, model.calibrationBlock(static_cast<uint8_t>(n), calibration));
        }
    }
    return false;
}

// Runs one line at a time: a control line changes the model and then sends a full report of its
// state, raw sends its bytes without adding a frame, and pause sends nothing. It stops at the
// first line it cannot use, or when sending fails, and leaves the reason in error.
bool runScript(int fd, DeviceModel& model, HostReader& reader, std::istream& script, std::string& error)
{
    std::string line;
    int lineNumber = 0;
    while (std::getline(script, line)) {
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the file.
        ++lineNumber;
        if (auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb))
            continue;
        bool ok = true;
        std::vector<uint8_t> bytes;
        if (verb == "pause") {
            int ms = 0;
            ok = static_cast<bool>(words >> ms) && ms >= 0;
            // The wait is cut into short reads, so LED reports that arrive during a pause are
            // logged then.
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (ok && std::chrono::steady_clock::now() < until)
                reader.poll(fd, 5);
            if (ok)
                continue;
        } else if (verb == "raw") {
            std::string rest;
            std::getline(words, rest);
            ok = parseHex(rest, bytes);
        } else {
            size_t n = 0;
            std::string value;
            // With a single word after status this read fails although n already holds the number,
            // so the status branch below ignores ok and sets it again.
            ok = static_cast<bool>(words >> n >> value);
            if (ok && verb == "button")
                ok = (value == "down" || value == "up") && model.setButton(n, value == "down");
            else if (ok && verb == "analog")
                ok = model.setAnalog(n, static_cast<uint16_t>(std::strtoul(value.c_str(), nullptr, 0)));
            else if (ok && verb == "encoder")
                ok = model.turnEncoder(n, std::atoi(value.c_str()));
            else if (ok && verb == "jog")
                ok = model.turnJog(n, std::atoi(value.c_str()));
            else if (verb == "status") {
                model.setStatusBits(static_cast<uint8_t>(n));
                ok = true;
            } else
                ok = false;
            if (ok)
                bytes = model.inputReport();
        }
        if (!ok) {
            error = "script line " + std::to_string(lineNumber) + " not understood: " + line;
            return false;
        }
        if (!sendAll(fd, bytes)) {
            error = "the host went away";
            return false;
        }
        reader.poll(fd, 0);
    }
    return true;
}

// The protocol string each model announces.
const char* protocolOf(DeviceModel::Kind kind)
{
    switch (kind) {
    case DeviceModel::Kind::TwoDeck:
        return "com.corvane.turnovadj.tactraorrin";
    case DeviceModel::Kind::FourDeck:
        return "com.corvane.turnovadj.tactrabellac";
    case DeviceModel::Kind::Mixer:
        return "com.corvane.turnovadj.tactratamsin";
    case DeviceModel::Kind::AudioInterface:
        break;
    }
    return "com.corvane.turnovadj.fennel";
}

bool writeSideFile(const std::string& path, const std::string& revision, DeviceModel::Kind kind)
{
    // O_EXCL makes an existing side file an error, so one that belongs to another emulator is not
    // overwritten; main then stops before it makes a socket.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::string text = "manufacturer=Corvane\nname=Emulated controller\nprotocol=" + std::string(protocolOf(kind))
        + "\nfirmwareRevision=" + revision + "\nserialNumber=EMU-0001\n";
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (command_line::answeredVersion(argc, argv))
        return 0;
    std::string modelName, socketPath, revision = "1.0.8", calibrationPath, scriptPath, ledLogPath;
    int lingerMs = 200;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Captures i by reference, so taking a value also moves the loop past it. With nothing
        // left on the line it returns false, and the option is reported as lacking its value.
        auto next = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string linger;
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            command_line::printStandardOptions();
            return 0;
        }
        bool ok = true;
        if (arg == "--model")
            ok = next(modelName);
        else if (arg == "--socket")
            ok = next(socketPath);
        else if (arg == "--revision")
            ok = next(revision);
        else if (arg == "--calibration")
            ok = next(calibrationPath);
        else if (arg == "--script")
            ok = next(scriptPath);
        else if (arg == "--led-log")
            ok = next(ledLogPath);
        else if (arg == "--linger") {
            ok = next(linger);
            lingerMs = std::atoi(linger.c_str());
        } else
            return command_line::unknownOption(argv[0], arg);
        if (!ok)
            return command_line::missingValue(argv[0], arg);
    }
    DeviceModel::Kind kind;
    if (!DeviceModel::kindFromName(modelName, kind))
        return command_line::optionError(argv[0], "--model must be two-deck, four-deck, mixer or audio-interface");
    if (socketPath.empty())
        return command_line::optionError(argv[0], "--socket is required");

    int major = 0, minor = 0, patch = 8;
    // Only the third number counts, and only when all three are there: 1.0.7 asks for the older
    // framing, 1.0.8 and 1.0 do not. The model ignores the flag for kinds other than the mixer.
    bool legacy = std::sscanf(revision.c_str(), "%d.%d.%d", &major, &minor, &patch) == 3 && patch < 8;
    DeviceModel model(kind, legacy);

    // The files named by options are opened before the side file and the socket are made, so a bad
    // path fails with neither of them to remove.
    std::vector<uint8_t> calibration;
    if (!calibrationPath.empty()) {
        std::ifstream in(calibrationPath);
        std::stringstream text;
        text << in.rdbuf();
        if (!in || !parseHex(text.str(), calibration))
            return fail("cannot read calibration hex from " + calibrationPath);
    }
    std::ifstream script;
    if (!scriptPath.empty()) {
        script.open(scriptPath);
        if (!script)
            return fail("cannot read script " + scriptPath);
    }
    std::ofstream ledLog;
    if (!ledLogPath.empty()) {
        ledLog.open(ledLogPath, std::ios::trunc);
        if (!ledLog)
            return fail("cannot write LED log " + ledLogPath);
    }

    // Cuts the extension only when the last dot comes after the last slash: acc/dev.sock gives
    // acc/dev, while acc.d/dev stays whole. Without a slash, npos + 1 wraps to 0, so a dot
    // anywhere counts.
    std::string stem = socketPath.substr(0,
        socketPath.rfind('.') == std::string::npos || socketPath.rfind('.') < socketPath.rfind('/') + 1
            ? socketPath.size()
            : socketPath.rfind('.'));
    std::string sidePath = stem + ".info";
    if (!writeSideFile(sidePath, revision, kind))
        return fail("cannot create side file " + sidePath);
    // The socket takes its name only once it listens, its side file beside
    // it: a host that connects (or a folder scan that finds it) the moment
    // the name is there reaches a device that accepts, with its revision.
    // It is bound in a private folder beside the name and linked into place
    // (never over a socket that is there).
    const std::size_t slash = socketPath.rfind('/');
    std::string hidden
        = (slash == std::string::npos ? std::string(".") : socketPath.substr(0, slash)) + "/.emulator-XXXXXX";
    if (::mkdtemp(hidden.data()) == nullptr) {
        ::unlink(sidePath.c_str());
        return fail("cannot make a folder beside " + socketPath + ": " + std::strerror(errno));
    }
    const std::string boundPath = hidden + "/socket";
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    int listener = -1;
    // Both paths must fit with their closing zero: the private one is bound here, and a host needs
    // the public one in an address of the same size.
    const bool tooLong = boundPath.size() >= sizeof(address.sun_path) || socketPath.size() >= sizeof(address.sun_path);
    bool listening = !tooLong;
    if (listening) {
        std::memcpy(address.sun_path, boundPath.c_str(), boundPath.size() + 1);
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // link fails when the name exists, which keeps a socket already there in place; a rename
        // would replace it.
        listening = listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
            && ::listen(listener, 1) == 0 && ::link(boundPath.c_str(), socketPath.c_str()) == 0;
    }
    // Saved before unlink and rmdir can overwrite it. Both run even after success, since the
    // linked name keeps the socket reachable.
    const int listenError = errno;
    ::unlink(boundPath.c_str());
    ::rmdir(hidden.c_str());
    auto cleanUp = [&] {
        ::close(listener);
        ::unlink(socketPath.c_str());
        ::unlink(sidePath.c_str());
    };
    // cleanUp is not used here because it would remove socketPath, which may be another emulator's
    // socket when link has failed.
    if (!listening) {
        if (listener >= 0)
            ::close(listener);
        ::unlink(sidePath.c_str());
        return fail(
            "cannot listen on " + socketPath + ": " + (tooLong ? "socket path too long" : std::strerror(listenError)));
    }

    pollfd entry { listener, POLLIN, 0 };
    if (::poll(&entry, 1, kAcceptTimeoutMs) <= 0) {
        cleanUp();
        return fail("no host connected within 10 s");
    }
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        cleanUp();
        return fail(std::string("accept: ") + std::strerror(errno));
    }

    HostReader reader(model, ledLog.is_open() ? &ledLog : nullptr);
    int status = 0;
    std::string error;
    if (!handshake(fd, model, reader, calibration)) {
        status = fail("the host did not finish the start sequence");
    } else {
        std::printf("started\n");
        // A program waiting for this word through a pipe would otherwise see it only when the
        // buffer is written out, possibly at exit.
        std::fflush(stdout);
        // A device reports its state once it runs; the host takes it as the
        // starting point of its encoders and jogs.
        sendAll(fd, model.inputReport());
        if (script.is_open() && !runScript(fd, model, reader, script, error))
            status = fail(error);
        // Also reached after a failed script, so late LED reports can still be logged; it ends
        // early when the host leaves.
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(lingerMs);
        while (!reader.gone && std::chrono::steady_clock::now() < until)
            reader.poll(fd, 5);
    }
    ::close(fd);
    // Runs after a failed start or script as well, so the next run can create both names again.
    cleanUp();
    return status;
}
