#!/usr/bin/env python3
"""The automatic mode as a DJ reaches it, end to end: turnovadj under its own
Xvfb (and session bus), driven only through the robot's gestures and typed
text. Three short generated tracks (each a steady tone of its own and a click
on every beat) are queued by taps: the phone browser's track row, the focus
panel's "+", then "Now Playing" at the top of "Add to Playlist". The
mixer's record button starts a recording, the preferences' "Automatic Mode"
switch turns the mode on, and once the mode has played everything the
recording is stopped. The recording must hold every track in the order
queued, each heard after the one before, and no silence from its start to
the end of the last track, but for a hole that an underrun or late-decoding
line in the application's log accounts for (a machine too busy to run the
deck's stream or to decode the next track in time), which is told and passes.

Arguments: --app turnovadj --tools DIR (turnova-config) --work DIR.
Exits 1 with the reasons when a check fails."""

import argparse
import array
import importlib.machinery
import importlib.util
import math
import re
import os
import shutil
import signal
import sys
import time
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
SOAK = os.path.join(HERE, "..", "..", "..", "scripts", "soak")

RATE = 44100
BPM = 120.0
TRACK_SECONDS = 16
TONES = [220.0, 330.0, 495.0]  # Hz, one per track, in the order they are queued
SCAN_LIMIT = 120.0  # s until the library holds the three analysed tracks (ASan, loaded: about 35)
MIX_LIMIT = 120.0  # s for the mode to play all three (about 32)
FILE_LIMIT = 60.0  # s for the stopped recording to be written whole
ITEM_LIMIT = 60.0  # s for an item to come on the screen after the tap before
STEP_LIMIT = 5.0  # s before a tap that brought nothing is made again
SILENCE_LIMIT = 0.05  # s of digital silence allowed inside the mix
# The application's line for a deck whose stream came late (a starved
# machine: its streamer or decoder did not run in time), with the silence it
# cost in frames at 44.1 kHz, the longest of a burst.
UNDERRUN = re.compile(r"AUDIO: underrun, a deck's stream came late: (\d+) frames")
UNDERRUN_SLACK = 0.03  # s: a hole may span a few buffers more than the frames the voice missed
# The mode's line for a next track whose decoding had not ended when the last
# track did (a machine too busy to decode it in that track's time), with the
# wait from the last track's end to the next one's play.
DECODE_WAIT = re.compile(r"Automatic mode: the next track came ([0-9.]+) s after the last one ended")
DECODE_WAIT_SLACK = 0.3  # s: the started deck's own wait for its stream (at most 0.25 s) and a few buffers


def load_soak():
    """The soak script's helpers: its private X server, session bus and
    application runner."""
    loader = importlib.machinery.SourceFileLoader("soak", SOAK)
    spec = importlib.util.spec_from_loader("soak", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def log(text):
    print("%s %s" % (time.strftime("%H:%M:%S"), text), flush=True)


def make_track(path, tone):
    """A steady tone on both channels and a decaying 1 kHz click on each beat."""
    n = TRACK_SECONDS * RATE
    samples = array.array("h", [0] * (2 * n))
    click_length = int(0.03 * RATE)
    click = [0.25 * 32767 * math.exp(-i / (0.006 * RATE)) * math.sin(2 * math.pi * 1000.0 * i / RATE)
             for i in range(click_length)]
    beat = int(round(60.0 / BPM * RATE))
    for i in range(n):
        value = 0.1 * 32767 * math.sin(2 * math.pi * tone * i / RATE)
        k = i % beat
        if k < click_length:
            value += click[k]
        samples[2 * i] = samples[2 * i + 1] = int(value)
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(samples.tobytes())


class Robot:
    """The application's keywords; a failed one ends the test."""

    def __init__(self, app):
        self.app = app

    def call(self, keyword, *args):
        result = self.app.call(keyword, *args)
        if result.get("status") != "PASS":
            raise Failure("%s %s: %s" % (keyword, list(args), result.get("error") or result))
        return result.get("return")

    def tap(self, name):
        self.call("Tap Button", name)

    def tap_if_there(self, name):
        """Taps name; False when no item of that name was on the screen
        (the keyword fails so and touches nothing)."""
        result = self.app.call("Tap Button", name)
        if result.get("status") == "PASS":
            return True
        if str(result.get("error", "")).startswith("No item "):
            return False
        raise Failure("Tap Button %s: %s" % (name, result.get("error") or result))


class Failure(Exception):
    pass


def analysed_tracks(home):
    """Tracks the library's catalog holds with a tempo: the scan and the
    analysis are done with them (read from the home, not asked of the
    application)."""
    try:
        with open(os.path.join(home, "Documents", ".Private", "catalog.xml"), errors="replace") as catalog:
            text = catalog.read()
    except OSError:
        return 0
    return len(re.findall(r'bpm="(?!0")[0-9.]+"', text))


def tap_each(robot, app, names, what):
    """Taps each item in turn. An item not on the screen yet (a pane still
    sliding in, a button shown once the session has answered) is tapped
    again until it is there; one that never comes fails the test."""
    for name in names:
        if not tapped(robot, app, name, ITEM_LIMIT):
            raise Failure("%s: no %s on the screen within %.0f s" % (what, name, ITEM_LIMIT))


def tapped(robot, app, name, limit):
    """Taps name once it is on the screen, waiting up to limit seconds;
    False when it did not come."""
    end = time.monotonic() + limit
    while app.alive():
        if robot.tap_if_there(name):
            return True
        if time.monotonic() > end:
            return False
        time.sleep(0.5)
    return False


def tap_until(robot, app, first, then, what):
    """Taps first, then then once it comes; first again when then does not
    come (a tap that fell on a pane still sliding in is lost)."""
    end = time.monotonic() + ITEM_LIMIT
    while time.monotonic() < end and app.alive():
        tapped(robot, app, first, ITEM_LIMIT)
        if tapped(robot, app, then, STEP_LIMIT):
            return
    raise Failure("%s: no %s on the screen within %.0f s" % (what, then, ITEM_LIMIT))


def queue_tracks(robot, app, home):
    """The browser's songs, then for each track its row, the focus panel's
    "+" and "Now Playing" at the top of the picker, and back to the songs."""
    end = time.monotonic() + SCAN_LIMIT
    while analysed_tracks(home) < len(TONES):
        if time.monotonic() > end or not app.alive():
            raise Failure("the library did not hold the three analysed tracks within %.0f s" % SCAN_LIMIT)
        time.sleep(0.5)
    # The browser opens on the collection; its first row is "Songs". The
    # panes are named after their kind.
    tap_each(robot, app, ["browsebtn"], "opening the browser")
    tap_until(robot, app, "resource_root_pane.cell0", "track_pane.cell0", "opening the songs")
    for row in range(len(TONES)):
        what = "queueing track %d" % (row + 1)
        if row > 0:
            # Back to the songs, and the next one's row.
            tap_until(robot, app, "backbtn", "track_pane.cell%d" % row, what)
        if not tapped(robot, app, "addtoplist", STEP_LIMIT):
            tap_until(robot, app, "track_pane.cell%d" % row, "addtoplist", what)
        tap_each(robot, app, ["browserpopup.browser.cell0"], what)
    tap_each(robot, app, ["backbtn"], "leaving the track")


def deck_playing(robot, deck):
    return robot.call("Is Deck Playing", deck) is True


def wait_for_mix(robot):
    """Until a deck has played and then none does for a while."""
    end = time.monotonic() + MIX_LIMIT
    started = False
    quiet_since = None
    while time.monotonic() < end:
        playing = deck_playing(robot, 0) or deck_playing(robot, 1)
        started = started or playing
        if started and not playing:
            quiet_since = quiet_since or time.monotonic()
            if time.monotonic() - quiet_since >= 2.0:
                return
        else:
            quiet_since = None
        time.sleep(0.5)
    raise Failure("the mode did not play to its end within %.0f s (%s)" % (
        MIX_LIMIT, "it played" if started else "nothing played"))


def finished_recording(documents):
    """The stopped recording's path once it is written whole, else None."""
    for name in sorted(os.listdir(documents)):
        if not name.endswith(".wav") or name == "Recording.wav":
            continue
        path = os.path.join(documents, name)
        try:
            with wave.open(path, "rb") as source:
                if source.getnframes() > 0:
                    return path
        except (wave.Error, EOFError, OSError):
            pass
    return None


def read_recording(path):
    with wave.open(path, "rb") as source:
        if source.getnchannels() != 2 or source.getsampwidth() != 2:
            raise Failure("the recording is not 16-bit stereo")
        rate = source.getframerate()
        data = source.readframes(source.getnframes())
    values = array.array("h")
    values.frombytes(data)
    return rate, values[0::2], values[1::2]


def tone_spans(rate, left, right):
    """Per tone, (first, last) second where it is heard at a fifth of its
    loudest, from Hann-windowed DFT bins every 0.1 s over 0.25 s of the
    channels' sum at a quarter of the rate."""
    down = 4
    mono = [left[i] + right[i] for i in range(0, len(left), down)]
    low = rate / down
    size = int(0.25 * low)
    hop = int(0.1 * low)
    hann = [0.5 - 0.5 * math.cos(2 * math.pi * k / size) for k in range(size)]
    spans = []
    for tone in TONES:
        w = 2 * math.pi * tone / low
        cos_w = [math.cos(w * k) * hann[k] for k in range(size)]
        sin_w = [math.sin(w * k) * hann[k] for k in range(size)]
        series = []
        for start in range(0, len(mono) - size, hop):
            chunk = mono[start:start + size]
            series.append(math.hypot(sum(v * c for v, c in zip(chunk, cos_w)),
                                     sum(v * s for v, s in zip(chunk, sin_w))))
        top = sorted(series)[int(len(series) * 0.95)] if series else 0.0
        heard = [k for k, v in enumerate(series) if top > 0 and v > 0.2 * top]
        seconds = lambda k: (k * hop + size / 2) / low
        spans.append((seconds(heard[0]), seconds(heard[-1])) if heard and top > 1000 else None)
    return spans


def longest_silence(rate, left, right, since, until):
    """(seconds, at) of the longest run of digital silence between two samples."""
    longest = (0, since)
    run = None
    for i in range(since, until):
        if left[i] == 0 and right[i] == 0:
            run = i if run is None else run
        elif run is not None:
            if i - run > longest[0]:
                longest = (i - run, run)
            run = None
    return longest[0] / rate, longest[1] / rate


def logged_underruns(log_text):
    """Seconds of silence each logged underrun or late decoding accounts for."""
    return ([int(frames) / RATE + UNDERRUN_SLACK for frames in UNDERRUN.findall(log_text)]
            + [float(seconds) + DECODE_WAIT_SLACK for seconds in DECODE_WAIT.findall(log_text)])


def check_recording(path, underruns):
    """The recording's failures. A hole of silence over the limit that an
    underrun in the log accounts for (the machine starved the deck's stream)
    is told and passes; one the log does not account for was made by the
    application and fails."""
    rate, left, right = read_recording(path)
    log("recording %s: %.1f s" % (os.path.basename(path), len(left) / rate))
    failures = []
    spans = tone_spans(rate, left, right)
    for number, span in enumerate(spans, start=1):
        if span is None:
            failures.append("track %d is never heard" % number)
        else:
            log("track %d heard from %.1f s to %.1f s" % (number, span[0], span[1]))
    if failures:
        return failures
    for number in range(1, len(spans)):
        (s0, e0), (s1, e1) = spans[number - 1], spans[number]
        if not (s0 < s1 and e0 < e1):
            failures.append("track %d is not heard after track %d" % (number + 1, number))
    first_note = next((i for i in range(len(left)) if left[i] or right[i]), None)
    end = min(len(left), int(spans[-1][1] * rate))
    seconds, at = longest_silence(rate, left, right, first_note, end)
    log("longest silence inside the mix: %.3f s at %.1f s" % (seconds, at))
    if underruns:
        log("underruns or late decodings logged (the machine starved the audio's workers): %d, "
            "the longest accounting for %.3f s" % (len(underruns), max(underruns)))
    if seconds > SILENCE_LIMIT:
        if underruns and seconds <= max(underruns):
            log("the %.3f s of silence at %.1f s is the machine's: the log accounts for %.3f s" % (
                seconds, at, max(underruns)))
        else:
            failures.append("%.3f s of silence at %.1f s, %s" % (seconds, at, (
                "longer than any underrun or late decoding logged accounts for (%.3f s)" % max(underruns))
                if underruns else "no underrun or late decoding logged: the application made it"))
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--app", required=True)
    parser.add_argument("--tools", required=True)
    parser.add_argument("--work", required=True)
    options = parser.parse_args()
    soak = load_soak()
    for program in ("Xvfb", "dbus-daemon"):
        if shutil.which(program) is None:
            print("%s is not installed (scripts/install-deps installs it)" % program)
            return 1
    work = os.path.abspath(options.work)
    shutil.rmtree(work, ignore_errors=True)
    music = os.path.join(work, "music")
    home = os.path.join(work, "home")
    os.makedirs(music)
    for number, tone in enumerate(TONES, start=1):
        make_track(os.path.join(music, "Track %d.wav" % number), tone)
    # The robot's port is fixed; an address of its own in 127/8 lets this
    # run beside a soak or another run.
    robot_address = "127.%d.%d.%d" % (os.getpid() % 250 + 1, (os.getpid() >> 8) % 256, 77)
    soak.make_home(options.tools, home, music, robot_address)
    xvfb, display = soak.start_xvfb(work)
    bus, bus_address = soak.start_session_bus()
    sanitizer_prefix = os.path.join(work, "sanitizer")
    environment = dict(os.environ)
    for name in ("TURNOVADJ_HEADLESS", "SDL_VIDEODRIVER", "TURNOVADJ_IDIOM", "TURNOVADJ_FRAME_CAPTURE"):
        environment.pop(name, None)
    environment.update({
        "DISPLAY": display,
        "DBUS_SESSION_BUS_ADDRESS": bus_address,
        "TURNOVADJ_HOME": home,
        "XDG_RUNTIME_DIR": work,
        "SDL_AUDIODRIVER": "dummy",
        "LP_NUM_THREADS": "0",
        "ASAN_OPTIONS": "detect_leaks=1:strict_string_checks=1:log_path=" + sanitizer_prefix,
        "UBSAN_OPTIONS": "print_stacktrace=1:log_path=" + sanitizer_prefix,
    })
    failures = []
    app = None
    started = time.monotonic()
    try:
        app = soak.Application(os.path.abspath(options.app), home, work, environment, "run")
        if app.wait_for_robot() is None:
            raise Failure("the robot did not answer (%s)" % (
                "running" if app.alive() else soak.describe_status(app.process.returncode)))
        robot = Robot(app)
        log("robot answers after %.0f s" % (time.monotonic() - started))
        queue_tracks(robot, app, home)
        log("three tracks queued after %.0f s" % (time.monotonic() - started))
        # The recording starts first, so that it holds the mix from its
        # first note however long the taps after it take: back to the
        # decks, the mixer's drawer and its record button (on the screen once
        # the drawer has slid open), then a tap beside the drawer (the
        # crossfader's place) closes it and reaches nothing.
        tap_each(robot, app, ["decksbtn"], "leaving the browser")
        tap_until(robot, app, "mixerbtn", "recordbtn", "recording")
        tap_each(robot, app, ["xslider"], "closing the drawer")
        # The browser again, the preferences' "Automatic Mode" page (the
        # third) and its switch, and back to the decks.
        tap_until(robot, app, "browsebtn", "settingsbtn", "opening the preferences")
        tap_each(robot, app, ["prefs.cell2", "cruiseswitch", "decksbtn"], "switching the mode on")
        log("mode on after %.0f s" % (time.monotonic() - started))
        wait_for_mix(robot)
        log("mix over after %.0f s" % (time.monotonic() - started))
        tap_until(robot, app, "mixerbtn", "recordbtn", "stopping the recording")
        documents = os.path.join(home, "Documents")
        end = time.monotonic() + FILE_LIMIT
        recording = finished_recording(documents)
        while recording is None and time.monotonic() < end:
            time.sleep(0.5)
            recording = finished_recording(documents)
        if recording is None:
            raise Failure("no recording was written within %.0f s of its stop" % FILE_LIMIT)
        failures += check_recording(recording, logged_underruns(app.log_text()))
        status = app.end()
        if status is None:
            failures.append("the application did not end within %.0f s of SIGTERM" % soak.END_LIMIT)
        elif status != 0:
            failures.append("the application ended with %s" % soak.describe_status(status))
    except Failure as failure:
        failures.append(str(failure))
    except (OSError, soak.xmlrpc.client.Error) as error:
        failures.append("a keyword got no answer: %s" % error)
    finally:
        if app is not None:
            app.kill()
        for server in (xvfb, bus):
            server.terminate()
            server.wait()
    for path, text in soak.sanitizer_reports(sanitizer_prefix, [os.path.join(work, "run.stderr")]):
        failures.append("sanitizer report in %s:\n%s" % (path, "\n".join(text.splitlines()[:40])))
    log("%.0f s in all" % (time.monotonic() - started))
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        print("logs in %s" % work)
    return 1 if failures else 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
