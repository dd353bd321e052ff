#!/usr/bin/env python3
"""Kill and restore, end to end: turnova-session runs a scripted set (two
decks loaded with other tracks each time, deck A playing, deck B playing a
four-beat loop, a playlist made, frames running) and is killed with SIGKILL at a random moment, a few times
over; each start must restore what the last one saved: the decks it had
loaded at least one save period (15 s) plus a little before the kill,
otherwise those or the decks that run started with (the state on disk when
it began), each deck paused at a play position it held within that period
before the kill (deck B looping the same loop, anywhere in it), every playlist made, every XML file of the home readable
and no temporary file of an unfinished save left. One run ends with SIGTERM
and the last one with the end of its script: both save the decks and their
positions as they stood. The first run also writes --out: killed, its
header claims all but the last 10 s.

Arguments: turnova-session work-folder [kills]. KILL_RESTORE_SEED picks the
kill moments (printed, for a rerun). Exits 1 with the reasons when a check
fails."""

import math
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time
import wave
import xml.etree.ElementTree as ElementTree

RATE = 44100
TRACKS = 4
SAVE_PERIOD = 15.0  # seconds between the session's periodic saves
SLACK = 4.0  # a frame of the tool runs at least this often, with margin
RUN_SECONDS = SAVE_PERIOD + 12  # the set goes on this long after its loads


def tone(path, frequency, seconds=64):
    """A whole number of hertz repeats every second: one second, repeated.
    Longer than a run plays (about two seconds of audio per second)."""
    samples = []
    for i in range(RATE):
        value = int(0.2 * 32767 * math.sin(2 * math.pi * frequency * i / RATE))
        samples += (value, value)
    second = struct.pack("<%dh" % len(samples), *samples)
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(second * seconds)


def script(deck_a, deck_b, name, end_seconds):
    # The decks are read once the library is scanned and the saved decks
    # restored; then the set runs at about real time, since the saves it is
    # killed between come every SAVE_PERIOD seconds of the clock.
    lines = ["frames 3", "settle 600", "frames 10", "call decks", "mark start",
             "command 183 2=0 103=u:%d 104=u:1" % deck_a,
             "command 183 2=1 103=u:%d 104=u:1" % deck_b,
             # Deck B loops from the frame of its load on: no save holds its
             # new track without the loop. A deck B that kept its track (and
             # the loop it restored) leaves that loop instead.
             "command 43 2=1",
             "call create-playlist %s" % name, "frames 30", "command 23 2=0", "command 23 2=1", "frames 5",
             # What the loads left, its loop above all, is read before the
             # set may be stopped.
             "call decks", "mark loaded"]
    for _ in range(int(end_seconds * 2)):
        lines += ["wait 0.5", "frames 60", "call decks"]
    return "\n".join(lines) + "\n"


class Run:
    """One run of the tool: its output lines with the time each arrived."""

    def __init__(self, tool, home, music, text, work, out=None):
        path = os.path.join(work, "script.txt")
        with open(path, "w") as script_file:
            script_file.write(text)
        self.lines = []
        self.marks = {}
        self.positions = []  # (arrival, deck position, track id, seconds, loop)
        arguments = [tool, "--home", home, "--music", music, "--script", path]
        if out:
            arguments += ["--out", out]
        self.process = subprocess.Popen(arguments,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.reader = threading.Thread(target=self.read)
        self.reader.start()

    def read(self):
        for line in self.process.stdout:
            line = line.rstrip("\n")
            now = time.monotonic()
            self.lines.append(line)
            if line.startswith("MARK "):
                self.marks[line.split()[1]] = now
            elif line.startswith("CALL deck ") and "start" in self.marks:
                position, track, seconds, loop = parse_deck(line)
                self.positions.append((now, position, track, seconds, loop))

    def wait_mark(self, name, limit=120):
        end = time.monotonic() + limit
        while name not in self.marks and self.process.poll() is None and time.monotonic() < end:
            time.sleep(0.05)
        return self.marks.get(name)

    def stop(self, sig):
        if self.process.poll() is None:
            self.process.send_signal(sig)
        self.process.wait(timeout=120)
        self.reader.join()

    def decks(self):
        """The decks the run restored: position -> (track id, 0 when empty;
        play position in seconds; loop in and out in beats or None)."""
        found = {}
        for line in self.lines:
            if line.startswith("CALL deck "):
                position, track, seconds, loop = parse_deck(line)
                found[position] = (track, seconds, loop)
            if line.startswith("MARK start"):
                break
        return found

    def saved_range(self, loaded, stopped, window):
        """What a save between stopped - window and stopped may hold: for each
        deck, its track and the lowest and highest play position it can
        have had then, and its loop. The decks are printed right after the
        loads, then often. A position printed at a time was held from then
        on (deck A only moves forward); after the last print at most one
        batch of frames (1 s of audio) ran. A looping deck may stand
        anywhere between the loop's start and the furthest it was seen.
        Loading the track a deck already holds keeps the deck and its
        position, so a deck that restored the track it was given starts
        where it stood."""
        restored = self.decks()
        ranges = {}
        for position, track in loaded.items():
            kept, seconds, _ = restored.get(position, (0, 0.0, None))
            start = seconds if kept == track else 0.0
            # The print after the loads gives the loop.
            ranges[position] = (track, start, start + 1.0, None)
        furthest = {}
        for arrival, position, track, seconds, loop in self.positions:
            if arrival > stopped:
                break
            furthest[position] = max(furthest.get(position, 0.0), seconds)
            low = ranges.get(position, (track, 0.0, 0.0, None))[1]
            if arrival <= stopped - window:
                low = seconds
            if loop is not None:
                low = 0.0
            ranges[position] = (track, low, (furthest[position] if loop else seconds) + 1.0, loop)
        return ranges


def parse_deck(line):
    """"CALL deck P track TYPE:ID at SECONDS [loop IN OUT]" -> (P, ID,
    SECONDS, (IN, OUT) or None)."""
    words = line.split()
    loop = (words[8], words[9]) if len(words) >= 10 and words[7] == "loop" else None
    return int(words[2]), int(words[4].split(":")[1]), float(words[6]), loop


def matches(restored, expected):
    """Whether the restored decks are the expected tracks, each within its
    range of play positions (a hundredth of a second either side for the
    file's rounding) and looping the expected loop."""
    if set(restored) != set(expected):
        return False
    for position, (track, seconds, loop) in restored.items():
        want, low, high, want_loop = expected[position]
        if track != want or loop != want_loop or not low - 0.01 <= seconds <= high + 0.01:
            return False
    return True


def exactly(restored):
    """The state a run restored, as a save that did not change it holds it."""
    return {position: (track, seconds, seconds, loop) for position, (track, seconds, loop) in restored.items()}


def check_output(path, failures, when):
    """A killed run's --out file opens, its header claiming all but at most
    the last 10 s (and a frame) of the audio it holds."""
    held = (os.path.getsize(path) - 76) // 4
    try:
        with wave.open(path) as source:
            claimed = source.getnframes()
    except (wave.Error, EOFError) as error:
        failures.append("%s: the output does not open (%s)" % (when, error))
        return
    if claimed > held or claimed < held - 10 * RATE - 735:
        failures.append("%s: the output's header claims %d frames of the %d it holds" % (when, claimed, held))
    print("%s: the output's header claims %d of %d frames" % (when, claimed, held))


def files_under(folder, wanted):
    """Every file below folder (hidden folders too) whose name is wanted."""
    for root, _, names in os.walk(folder):
        for name in names:
            if wanted(name):
                yield os.path.join(root, name)


def check_home(home, playlists_made, failures, when):
    for path in files_under(home, lambda name: name.endswith(".xml") or name == "UserHistory"):
        try:
            ElementTree.parse(path)
        except ElementTree.ParseError as error:
            failures.append("%s: %s is not valid XML (%s)" % (when, os.path.relpath(path, home), error))
    names = set()
    for path in files_under(os.path.join(home, "Documents", ".Private", "Media", "MyPlaylists"),
                            lambda name: name.endswith(".xml")):
        try:
            root = ElementTree.parse(path).getroot()
        except ElementTree.ParseError:
            continue
        for element in root.iter("playlist"):
            names.add(element.get("name"))
    for name in playlists_made:
        if name not in names:
            failures.append("%s: the playlist %s is lost" % (when, name))


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    tool, work = sys.argv[1], sys.argv[2]
    kills = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    seed = int(os.environ.get("KILL_RESTORE_SEED", str(int(time.time()))))
    print("KILL_RESTORE_SEED=%d" % seed)
    rng = random.Random(seed)
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    music = os.path.join(work, "music")
    os.makedirs(music)
    for i in range(TRACKS):
        tone(os.path.join(music, "t%d.wav" % (i + 1)), 220.0 * (i + 1))

    failures = []
    accepted = [{}]  # the deck states a start may restore (none at first)
    window = SAVE_PERIOD + SLACK
    playlists = []
    loops_restored = 0
    endings = ["kill"] * kills + ["term", "end", "check"]
    for number, ending in enumerate(endings):
        deck_a = number % TRACKS + 1
        deck_b = (number + 1) % TRACKS + 1
        name = "Set%d" % number
        # The last run only reads what it restored.
        seconds = {"end": SAVE_PERIOD / 3, "check": 0}.get(ending, RUN_SECONDS)
        out = os.path.join(work, "out%d.wav" % number) if number == 0 else None
        run = Run(tool, home, music, script(deck_a, deck_b, name, seconds), work, out)
        loaded = run.wait_mark("loaded")
        if loaded is None:
            run.stop(signal.SIGKILL)
            failures.append("run %d: the set never got its decks loaded" % number)
            break
        delay = 0.0
        if ending == "kill":
            delay = rng.uniform(0.0, SAVE_PERIOD + 2 * SLACK)
            time.sleep(max(0.0, loaded + delay - time.monotonic()))
            stopped = time.monotonic()
            run.stop(signal.SIGKILL)
        elif ending == "term":
            delay = rng.uniform(0.0, 5.0)
            time.sleep(max(0.0, loaded + delay - time.monotonic()))
            stopped = time.monotonic()
            run.stop(signal.SIGTERM)
        else:
            run.process.wait(timeout=300)
            run.reader.join()
            stopped = time.monotonic()
            if ending == "end" and run.process.returncode != 0:
                failures.append("run %d: the script ended with status %d" % (number, run.process.returncode))
        if out:
            check_output(out, failures, "run %d" % number)
        restored = run.decks()
        first = accepted == [{}] and all(track == 0 for track, _, _ in restored.values())
        if not first and not any(matches(restored, expected) for expected in accepted):
            failures.append("run %d restored decks %s, expected one of %s (track, lowest and highest position)"
                            % (number, restored, accepted))
        loops_restored += sum(1 for _, _, loop in restored.values() if loop)
        print("run %d (%s after %.1f s): restored %s" % (number, ending, delay, restored))
        if ending == "check":
            break
        playlists.append(name)
        # An orderly end saves the decks as they stand; a kill leaves the last
        # periodic save.
        new = run.saved_range({0: deck_a, 1: deck_b}, stopped, window if ending == "kill" else 0.0)
        if ending != "kill" or delay >= window:
            accepted = [new]
        else:
            # A save may or may not have come between the loads and the kill:
            # the file holds the decks this run started with (what it
            # restored, which was on disk) or the ones it loaded.
            accepted = [exactly(restored) or {0: (0, 0.0, 0.0, None), 1: (0, 0.0, 0.0, None)}, new]
        check_home(home, playlists, failures, "after run %d" % number)

    if loops_restored == 0:
        failures.append("no run restored deck B's loop")
    leftovers = list(files_under(home, lambda name: ".partial-" in name))
    if leftovers:
        failures.append("temporary files of unfinished saves left: %s" % leftovers)
    if failures:
        print("\n".join(failures))
        return 1
    print("all restores held")
    return 0


if __name__ == "__main__":
    sys.exit(main())
