#!/usr/bin/env python3
"""Keywords the application refuses, clamps or would not carry out, called
from Python's xmlrpc.client exactly as a test host's Remote library calls
them, on the application (under its own Xvfb and session bus) and on the
stand-alone robot server alike: each answers FAIL with the same reason on
both, and changes nothing (the playing deck keeps its song and plays on, the
crossfader stays). Numbers that are not finite and text with control
characters (sent as binary) crash neither server.

Arguments: --app turnovadj --tools DIR (turnova-config) --server
turnova-robot-server --work DIR. Exits 1 with the reasons when a check fails."""

import argparse
import array
import importlib.machinery
import importlib.util
import math
import os
import re
import shutil
import subprocess
import sys
import time
import wave
import xmlrpc.client

HERE = os.path.dirname(os.path.abspath(__file__))
SOAK = os.path.join(HERE, "..", "..", "..", "scripts", "soak")
RATE = 44100
TRACKS = 2
SCAN_LIMIT = 120.0  # s until the library holds the tracks (ASan, loaded: about 30)
LOAD_LIMIT = 60.0  # s for a deck to load and start
SERVER_LIMIT = 30.0  # s for the stand-in to print its address
# An item of the application's first screen, which the stand-in is given too.
ITEM = "browsebtn"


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


class Failure(Exception):
    pass


def make_track(path, tone):
    """Two minutes of a steady tone (whole cycles a second), longer than the
    test: a deck that stops playing was stopped."""
    second = array.array("h", (int(0.2 * 32767 * math.sin(2 * math.pi * tone * i / RATE)) for i in range(RATE)))
    samples = second * 120
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(samples.tobytes())


def wait_for(what, condition, limit):
    end = time.monotonic() + limit
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("%s: not within %.0f s" % (what, limit))
        time.sleep(0.5)


class Robot:
    """One server's keywords, called as the Remote library calls them: the
    name, the arguments and, only when there are any, the named ones."""

    def __init__(self, label, proxy):
        self.label = label
        self.proxy = proxy

    def run(self, name, args, kwargs=None):
        result = self.proxy.run_keyword(*([name, args, kwargs] if kwargs else [name, args]))
        error = result.get("error", "")
        # Text XML cannot hold comes back as binary, as the host sent it.
        if isinstance(error, xmlrpc.client.Binary):
            error = error.data.decode("utf-8")
        return result["status"], error, result.get("return")

    def value(self, name, *args):
        status, error, answer = self.run(name, list(args))
        if status != "PASS":
            raise Failure("%s: %s %s: %s" % (self.label, name, list(args), error))
        return answer


def start_stand_in(server, work):
    """(process, proxy) of the stand-alone server on a free port."""
    out_path = os.path.join(work, "stand-in.out")
    process = subprocess.Popen([server, "--port", "0", "--item", ITEM], stdout=open(out_path, "w"),
                               stderr=subprocess.STDOUT)

    def address():
        with open(out_path, errors="replace") as out:
            found = re.search(r"^serving on (\S+)$", out.read(), re.M)
        return found.group(1) if found else None

    return process, xmlrpc.client.ServerProxy(wait_for("the stand-in's address", address, SERVER_LIMIT))


# Each refused the same way by both: (keyword, positional, named, reason's start).
REFUSED = [
    ("Load Song To Deck", [123456, 0], None, "No song 123456 in the library: deck 0 keeps its track"),
    ("Load Song To Deck", ["999", "0"], None, "No song 999 in the library"),
    ("Load Song To Deck", [], {"song": "-5", "deck": "0"}, "No song -5 in the library"),
    ("Load Effect", [0, 999, 0], None, "Effect type 999 refused"),
    ("Load Effect", [0, 3, 9], None, "Effect slot 9 refused"),
    ("EQ Fader", [0, 7, 0.5], None, "Equaliser band 7 refused"),
    ("EQ Fader", [], {"deck": "0", "band": "1", "value": "3"}, "Equaliser value 3 refused"),
    ("Set Fader", [5], None, "Crossfader value 5 refused: the range is -1 to 1"),
    ("Set Fader", ["1e39"], None, "Crossfader value 1e+39 refused"),
    ("Set Fader", ["inf"], None, "Parameter conversion error"),
    ("Toggle Playback Of Deck", [1], None, "Deck 1 holds no track: nothing to play"),
    ("Tap Button", ["no such item"], None, 'No item "no such item" on the screen'),
    ("Tap Button", [xmlrpc.client.Binary(b"no\x01item")], None, 'No item "no\x01item" on the screen'),
    ("Double Tap", [], {"name": "nothing here"}, 'No item "nothing here" on the screen'),
]


def check_robot(robot, findings):
    """The refusals on one server whose deck 0 plays song 1 with the
    crossfader at -0.5; the answers, for comparing."""
    answers = []
    for name, args, kwargs, reason in REFUSED:
        status, error, _ = robot.run(name, args, kwargs)
        answers.append((status, error))
        if status != "FAIL" or not error.startswith(reason):
            findings.append("%s: %s %s %s answered %s %r, expected FAIL %r..." % (
                robot.label, name, args, kwargs or "", status, error, reason))
    # The same from a Robot Framework test: a non-finite number inside the
    # request itself (the library reads "inf"), then the fader read back.
    status, error, _ = robot.run("Set Fader", [float("inf")])
    answers.append((status, error))
    if status != "FAIL":
        findings.append("%s: Set Fader inf answered %s" % (robot.label, status))
    # Text with control characters reaches a keyword as text.
    status, error, _ = robot.run("Enter Text", [xmlrpc.client.Binary(b"a\x01b"), 12])
    if status != "PASS":
        findings.append("%s: Enter Text with a control character answered %s %r" % (robot.label, status, error))
    # Nothing changed.
    for name, args, expected in [("Get Song From Deck", [0], 1), ("Is Deck Playing", [0], True),
                                 ("Get Song From Deck", [1], -1), ("Get Fader", [], -0.5)]:
        got = robot.value(name, *args)
        if got != expected:
            findings.append("%s: after the refusals %s %s answered %r, not %r" % (robot.label, name, args, got,
                                                                                   expected))
    # What is taken passes on both (an empty deck's channel takes effects too).
    for name, args, expected in [("Load Effect", [0, 3, 1], ""), ("Load Effect", [1, 2, 0], ""), ("EQ Fader", [0, 2, 0.25], ""),
                                 ("Set Fader", [1], ""), ("Get Fader", [], 1.0), ("Tap Button", [ITEM], "")]:
        status, error, answer = robot.run(name, args)
        answers.append((status, error))
        if (status, answer) != ("PASS", expected):
            findings.append("%s: %s %s answered %s %r %r" % (robot.label, name, args, status, error, answer))
    return answers


def prepare(robot, wait_loaded):
    """Song 1 playing on deck 0, deck 1 empty, the crossfader at -0.5."""
    robot.value("Load Song To Deck", 1, 0)
    wait_loaded()
    robot.value("Toggle Playback Of Deck", 0)
    wait_for("%s: deck 0 playing" % robot.label, lambda: robot.value("Is Deck Playing", 0), LOAD_LIMIT)
    robot.value("Set Fader", -0.5)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--app", required=True)
    parser.add_argument("--tools", required=True)
    parser.add_argument("--server", required=True)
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
    for number in range(1, TRACKS + 1):
        make_track(os.path.join(music, "Track %d.wav" % number), 220 * number)
    # The robot's port is fixed; an address of its own in 127/8 lets this
    # run beside a soak or another test.
    robot_address = "127.%d.%d.%d" % (os.getpid() % 250 + 1, (os.getpid() >> 8) % 256, 118)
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
    findings = []
    app = None
    stand_in = None
    started = time.monotonic()
    try:
        stand_in, stand_in_proxy = start_stand_in(options.server, work)
        stand_in_robot = Robot("stand-in", stand_in_proxy)
        prepare(stand_in_robot, lambda: None)
        stand_in_answers = check_robot(stand_in_robot, findings)
        if stand_in.poll() is not None:
            findings.append("the stand-in ended with status %d" % stand_in.returncode)

        app = soak.Application(os.path.abspath(options.app), home, work, environment, "run")
        if app.wait_for_robot() is None:
            raise Failure("the robot did not answer (%s)" % (
                "running" if app.alive() else soak.describe_status(app.process.returncode)))
        app_robot = Robot("application", app.proxy)
        log("robot answers after %.0f s" % (time.monotonic() - started))
        # A song can be loaded once the scan has found it.
        wait_for("the library's tracks", lambda: app_robot.run("Load Song To Deck", [1, 0])[0] == "PASS",
                 SCAN_LIMIT)
        prepare(app_robot, lambda: wait_for("deck 0 loaded", lambda: app_robot.value(
            "Has Deck Finished Loading", 0), LOAD_LIMIT))
        app_answers = check_robot(app_robot, findings)
        for (name, args, kwargs, _), ours, theirs in zip(REFUSED, app_answers, stand_in_answers):
            if ours != theirs:
                findings.append("%s %s %s: the application answered %r, the stand-in %r" % (
                    name, args, kwargs or "", ours, theirs))
        # Nothing refused reached the application.
        for line in ("Effects: type 999", "Effects: type 3 in slot 9"):
            if line in app.log_text():
                findings.append("the application's log says %r: a refused keyword reached it" % line)
        status = app.end()
        if status is None:
            findings.append("the application did not end within %.0f s of SIGTERM" % soak.END_LIMIT)
        elif status != 0:
            findings.append("the application ended with %s" % soak.describe_status(status))
    except Failure as failure:
        findings.append(str(failure))
    except (OSError, xmlrpc.client.Error) as error:
        findings.append("a keyword got no answer: %s" % error)
    finally:
        if app is not None:
            app.kill()
        if stand_in is not None:
            stand_in.terminate()
            stand_in.wait()
        for server in (xvfb, bus):
            server.terminate()
            server.wait()
    for path, text in soak.sanitizer_reports(sanitizer_prefix, [os.path.join(work, "run.stderr")]):
        findings.append("sanitizer report in %s:\n%s" % (path, "\n".join(text.splitlines()[:40])))
    log("%.0f s in all" % (time.monotonic() - started))
    for finding in findings:
        print("FAILED: " + finding)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
