#!/usr/bin/env python3
"""The browser's focus panel and gear by taps alone, on the phone layout or,
with --idiom tablet, the tablet's: turnovadj under its own Xvfb (and session
bus), driven through the robot's gestures, with two short generated tracks
and two recordings of one day in the home's documents.

- The panel's "+" files the track the panel shows: LIB's songs, a tap on
  "Track 2" (its panel opens), REC and a tap on a recording (the
  recording's panel), LIB again (the panel shows "Track 2" again), then
  "+" and "Now Playing" at the top of the picker. The automatic mode,
  switched on in the preferences, must load "Track 2", not the recording.
- The gear opens the preferences at its first tap after a mode of the bar
  left them: the screen after the gear, PL and the gear again must read as
  after the gear alone (checked first, on a fresh browser).

After each tap the screen is read until two readings in a row agree (a slide
or a list's reload has ended), never for a fixed time. The readings are kept
as pictures in the work folder.

Arguments: --app turnovadj --tools DIR (turnova-config) --work DIR
[--idiom phone|tablet].
Exits 1 with the reasons when a check fails."""

import argparse
import importlib.machinery
import importlib.util
import os
import re
import shutil
import signal
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def load_module(name, path):
    loader = importlib.machinery.SourceFileLoader(name, path)
    spec = importlib.util.spec_from_loader(name, loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


# The robot's helpers, the tracks and the screen readings of the other taps tests.
screens = load_module("queue_and_screens_by_taps", os.path.join(HERE, "queue_and_screens_by_taps.py"))
taps = screens.taps
Failure = taps.Failure
log = taps.log

TRACKS = 2  # "Track 1" and "Track 2", of the first two tones
# Two recordings of one day, named as the application names them; the
# panel must tell them apart by their times.
RECORDINGS = ["Wednesday 16th December 2026, 21:40.wav", "Wednesday 16th December 2026,  9:05.wav"]
RECORDING_SECONDS = 4
MODE_LIMIT = 60.0  # s for the automatic mode's first load
SAME_MOST = 0.03  # of a region's pixels may differ between two readings of the same picture
# The browser's column left of its pages, under its header: the
# preferences' list of pages there (x, y, width, height in pixels).
PAGES_LIST = {"phone": (48, 44, 220, 384), "tablet": (56, 228, 220, 384)}


def analysed(home, names):
    """Whether the catalog holds each of names with a tempo (scanned and
    analysed)."""
    try:
        with open(os.path.join(home, "Documents", ".Private", "catalog.xml"), errors="replace") as catalog:
            text = catalog.read()
    except OSError:
        return False
    found = {}
    for element in re.findall(r"<asset [^>]*>", text):
        name = re.search(r'\bname="([^"]*)"', element)
        if name is not None:
            found[name.group(1)] = re.search(r'bpm="(?!0")[0-9.]+"', element) is not None
    return all(found.get(name) for name in names)


def check_plus_files_the_shown_track(robot, app, home, screen, failures):
    """LIB → REC → LIB, then "+" and "Now Playing": the automatic mode must
    load the song the panel showed, not the recording tapped in between."""
    names = ["Track %d" % number for number in range(1, TRACKS + 1)]
    end = time.monotonic() + taps.SCAN_LIMIT
    while not analysed(home, names):
        if time.monotonic() > end or not app.alive():
            raise Failure("the library did not hold the analysed tracks within %.0f s" % taps.SCAN_LIMIT)
        time.sleep(0.5)
    ids = screens.track_ids(home)
    wanted = ids["Track 2"]
    screens.tap_settled(robot, app, screen, ["modelibrary"], "opening LIB")
    taps.tap_until(robot, app, "resource_root_pane.cell0", "track_pane.cell1", "opening the songs")
    screen.settle("focusing Track 2")
    screen.read((0, 0, 1, 1), "track-2-panel")
    screens.tap_settled(robot, app, screen, ["moderecordings", "group_pane.cell0"], "a recording's panel")
    screen.read((0, 0, 1, 1), "recording-panel")
    screens.tap_settled(robot, app, screen, ["modelibrary"], "back to LIB")
    screen.read((0, 0, 1, 1), "track-2-panel-again")
    screens.tap_settled(robot, app, screen, ["addtoplist", "browserpopup.browser.cell0"], "queueing the shown track")
    screens.switch_mode(robot, app, screen, "switching the mode on")
    end = time.monotonic() + MODE_LIMIT
    loaded = [-1, -1]
    while time.monotonic() < end and loaded == [-1, -1]:
        loaded = [screens.deck_song(robot, 0), screens.deck_song(robot, 1)]
        time.sleep(0.5)
    played = [number for number in loaded if number != -1]
    names_of = {number: name for name, number in ids.items()}
    log("the mode loaded %s" % [names_of.get(number, number) for number in played])
    if played != [wanted]:
        failures.append("the panel showed Track 2 when its \"+\" was tapped, but the mode loaded %s" % (
            [names_of.get(number, number) for number in played] or "nothing"))
    # Off again, nothing playing, the preferences left open.
    screens.tap_settled(robot, app, screen, ["cruiseswitch"], "switching the mode off")
    robot.call("Stop All Decks")


def check_gear_after_mode_bar(robot, app, screen, idiom, failures):
    """The preferences as the gear opens them, then left by PL: the gear's
    next tap must open them again, the screen as before."""
    region = PAGES_LIST[idiom]
    # The first screen at rest first, for a tap on it before can be lost;
    # the tablet's button toggles its browser, so it is tapped once.
    screen.settle("the first screen")
    taps.tap_each(robot, app, ["browsebtn", "modelibrary"], "opening the browser")
    screen.settle("opening the browser")
    screens.tap_settled(robot, app, screen, ["settingsbtn"], "opening the preferences")
    opened = screen.read(region, "preferences")
    screens.tap_settled(robot, app, screen, ["modeplaylists"], "leaving the preferences by PL")
    left = screen.read(region, "preferences-left-by-PL")
    if screens.differing(opened, left) <= SAME_MOST:
        raise Failure("PL looks like the preferences; the check cannot tell")
    screens.tap_settled(robot, app, screen, ["settingsbtn"], "the gear after PL")
    again = screen.read(region, "preferences-after-PL")
    share = screens.differing(opened, again)
    log("the gear's first tap after PL: %.1f %% of the pages' list differs from the preferences" % (100 * share))
    if share > SAME_MOST:
        failures.append("the gear's first tap after PL did not open the preferences (%.1f %% of the pages' list "
                        "differs from them)" % (100 * share))


def make_recording(path):
    """A short steady tone with its (empty) track list beside it: what the
    application leaves of a recording, which it registers at its start."""
    with open(os.path.splitext(path)[0] + ".xml", "w") as tracklist:
        tracklist.write('<?xml version="1.0"?>\n<document><tracklist/></document>\n')
    import array
    import math
    import wave
    n = RECORDING_SECONDS * taps.RATE
    samples = array.array("h", [0] * (2 * n))
    for i in range(n):
        samples[2 * i] = samples[2 * i + 1] = int(0.1 * 32767 * math.sin(2 * math.pi * 660.0 * i / taps.RATE))
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(taps.RATE)
        out.writeframes(samples.tobytes())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--app", required=True)
    parser.add_argument("--tools", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--idiom", choices=sorted(screens.SCREENS), default="phone")
    options = parser.parse_args()
    screens.SCREEN = screens.SCREENS[options.idiom]
    soak = taps.load_soak()
    for program in ("Xvfb", "dbus-daemon", "ffmpeg"):
        if shutil.which(program) is None:
            print("%s is not installed (scripts/install-deps installs it)" % program)
            return 1
    work = os.path.abspath(options.work)
    shutil.rmtree(work, ignore_errors=True)
    music = os.path.join(work, "music")
    home = os.path.join(work, "home")
    os.makedirs(music)
    for number, tone in enumerate(taps.TONES[:TRACKS], start=1):
        taps.make_track(os.path.join(music, "Track %d.wav" % number), tone)
    robot_address = "127.%d.%d.%d" % (os.getpid() % 250 + 1, (os.getpid() >> 8) % 256, 79)
    soak.make_home(options.tools, home, music, robot_address)
    for name in RECORDINGS:
        make_recording(os.path.join(home, "Documents", name))
    xvfb, display = screens.start_xvfb(work)
    bus, bus_address = soak.start_session_bus()
    sanitizer_prefix = os.path.join(work, "sanitizer")
    environment = dict(os.environ)
    for name in ("TURNOVADJ_HEADLESS", "SDL_VIDEODRIVER", "TURNOVADJ_IDIOM", "TURNOVADJ_FRAME_CAPTURE"):
        environment.pop(name, None)
    environment.update({
        "TURNOVADJ_IDIOM": options.idiom,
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
        robot = taps.Robot(app)
        screen = screens.Screen(display, work)
        # The gear's check first, on a browser whose preferences were never
        # open; it leaves them open, and LIB leaves them for the next.
        for check in (lambda: check_gear_after_mode_bar(robot, app, screen, options.idiom, failures),
                      lambda: check_plus_files_the_shown_track(robot, app, home, screen, failures)):
            try:
                check()
            except Failure as failure:
                failures.append(str(failure))
            if not app.alive():
                raise Failure("the application ended during the checks")
        log("checks done after %.0f s" % (time.monotonic() - started))
        status = app.end()
        if status is None:
            failures.append("the application did not end within %.0f s of SIGTERM" % soak.END_LIMIT)
        elif status != 0:
            failures.append("the application ended with %s" % soak.describe_status(status))
    except Failure as failure:
        failures.append(str(failure))
    except (OSError, screens.subprocess.SubprocessError, soak.xmlrpc.client.Error) as error:
        failures.append("a keyword or a screen reading got no answer: %s" % error)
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
        print("logs and screen readings in %s" % work)
    return 1 if failures else 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
