#!/usr/bin/env python3
"""The automatic mode when queued tracks' files are gone: five short tracks
of the library (120 BPM, a steady tone of its own each) are queued in "Now
Playing" with their mix points as hot cues; then the files of tracks 2 and 4
are deleted and the mode is switched on. Track 2 goes to the empty deck and
cannot be decoded; track 4 is refused on the deck holding the finished track
1. The rendered mix must play tracks 1, 3 and 5 in that order, each heard in
one stretch (no replay), never tracks 2 and 4, hold no digital silence from
the first note to the end of track 5, and end with the mode off; the log
names the two tracks skipped.

Arguments: turnova-session [work folder]. Exits 1 with the reasons when a
check fails."""

import math
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

from cruise_mode import RATE, TRACK_SECONDS, make_track, read_mix

BPM = 120.0
TONES = [60.0, 80.0, 105.0, 140.0, 185.0]  # Hz, one per track
GONE = [2, 4]
PLAYED = [1, 3, 5]
MIX_IN_SECONDS = 4.0
MIX_OUT_SECONDS = 12.0
MIX_SECONDS = 4
DOWN = 16  # the tone levels are read at 44100 / 16 Hz
WINDOW = 0.3  # s, one level reading
HOP = 0.1  # s, between readings


def script(render_frames):
    lines = ["frames 3", "settle 600", "frames 5"]
    for index in range(1, len(TONES) + 1):
        lines.append("call hotcue %d 0 %.6f" % (index, MIX_IN_SECONDS))
        lines.append("call hotcue %d 7 %.6f" % (index, MIX_OUT_SECONDS))
    for index in range(1, len(TONES) + 1):
        lines.append("call queue %d" % index)
    lines += [
        "command 15 2=0 7=0.3 17=true", "command 15 2=1 7=0.3 17=true",
        "command 104 18=%d" % MIX_SECONDS,
        "frames 2",
        # The script is read whole before it runs: the files go while the
        # session waits here, on this mark; the test's signal ends the wait.
        "mark queued",
        "wait 120",
        "mark on",
        "command 104 11=true",
        "frames %d" % render_frames,
        "call cruise",
    ]
    return "\n".join(lines) + "\n"


def tone_levels(left, right):
    """Per track, its tone's level every HOP seconds (Hann-windowed DFT bin
    of the two channels' sum), as a fraction of track 1's level at full
    volume (the 95th percentile of its readings)."""
    rate = RATE / DOWN
    mono = [sum(left[i:i + DOWN]) + sum(right[i:i + DOWN]) for i in range(0, len(left) - DOWN, DOWN)]
    size = int(WINDOW * rate)
    hop = int(HOP * rate)
    hann = [0.5 - 0.5 * math.cos(2 * math.pi * k / size) for k in range(size)]
    series = []
    for tone in TONES:
        w = 2 * math.pi * tone / rate
        cos_w = [hann[k] * math.cos(w * k) for k in range(size)]
        sin_w = [hann[k] * math.sin(w * k) for k in range(size)]
        levels = []
        for start in range(0, len(mono) - size, hop):
            block = mono[start:start + size]
            levels.append(math.hypot(sum(v * c for v, c in zip(block, cos_w)),
                                     sum(v * s for v, s in zip(block, sin_w))))
        series.append(levels)
    top = sorted(series[0])[int(len(series[0]) * 0.95)] or 1.0
    return [[v / top for v in levels] for levels in series]


def stretches(levels):
    """The readings where a track is heard, as (first, last) runs; gaps of
    up to half a second are bridged."""
    runs = []
    for k, v in enumerate(levels):
        if v <= 0.2:
            continue
        if runs and k - runs[-1][1] <= 0.5 / HOP:
            runs[-1][1] = k
        else:
            runs.append([k, k])
    return runs


def main():
    tool = sys.argv[1]
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="cruise-gone-")
    music = os.path.join(work, "music")
    home = os.path.join(work, "home")
    shutil.rmtree(music, ignore_errors=True)
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(music, exist_ok=True)
    for index, tone in enumerate(TONES):
        make_track(os.path.join(music, "track%d.wav" % (index + 1)), BPM, tone, index % 2)
    mix = os.path.join(work, "mix.wav")

    # Track 1 to its mix-out, track 3 from its mix-in to its mix-out, track 5
    # from its mix-in to its end, then a tail.
    render_seconds = MIX_OUT_SECONDS + (MIX_OUT_SECONDS - MIX_IN_SECONDS) + (TRACK_SECONDS - MIX_IN_SECONDS) + 6
    session = subprocess.Popen([tool, "--home", home, "--music", music, "--script", "-", "--out", mix, "--log"],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    session.stdin.write(script(int(render_seconds * 60)))
    session.stdin.close()
    output = []
    for line in session.stdout:
        output.append(line)
        if line.startswith("MARK queued"):
            for number in GONE:
                os.remove(os.path.join(music, "track%d.wav" % number))
            session.send_signal(signal.SIGUSR1)
    log = session.stderr.read()
    session.wait(timeout=600)
    stdout = "".join(output)
    with open(os.path.join(work, "session.out"), "w") as out:
        out.write(stdout)
    with open(os.path.join(work, "session.log"), "w") as out:
        out.write(log)
    if session.returncode != 0:
        print("turnova-session failed: " + log.strip()[-2000:])
        return 1

    failures = []
    on = re.search(r"^MARK on sample=(\d+)$", stdout, re.M)
    if not on:
        print("FAIL: the session never switched the mode on")
        return 1
    after_on = stdout[on.start():]
    if re.search(r"^CALL (?:queue|hotcue):.*$", stdout, re.M):
        failures.append("a track was not in the library")
    if not re.search(r"^UI 141 enable=0 seconds=%d ivalue=0$" % MIX_SECONDS, after_on, re.M) \
            or not re.search(r"^CALL cruise off ", after_on, re.M):
        failures.append("the mode did not switch itself off after the last track")
    for number in GONE:
        if not re.search(r"Automatic player: track \d+ \(track%d\) could not be loaded onto deck \d; skipped" % number,
                         log):
            failures.append("no log line names track %d as skipped" % number)

    left, right = read_mix(mix)
    levels = tone_levels(left, right)
    spans = {}
    for number, series in enumerate(levels, start=1):
        runs = stretches(series)
        heard = ", ".join("%.1f-%.1f s" % (a * HOP, b * HOP) for a, b in runs)
        print("track %d heard: %s" % (number, heard or "never"))
        if number in GONE:
            if runs:
                failures.append("track %d, whose file is gone, is heard" % number)
        elif len(runs) != 1:
            failures.append("track %d is heard in %d stretches, not one" % (number, len(runs)))
        else:
            spans[number] = runs[0]
    if len(spans) == len(PLAYED):
        for before, after in zip(PLAYED, PLAYED[1:]):
            if not (spans[before][0] < spans[after][0] <= spans[before][1] < spans[after][1]):
                failures.append("track %d does not take over from track %d in a crossfade" % (after, before))

    first_note = next((i for i in range(len(left)) if left[i] or right[i]), None)
    last_note = next((i for i in range(len(left) - 1, -1, -1) if left[i] or right[i]), None)
    if first_note is None:
        failures.append("the mix is silent")
    else:
        longest = (0, 0)
        run_start = None
        for i in range(first_note, last_note + 1):
            if left[i] == 0 and right[i] == 0:
                if run_start is None:
                    run_start = i
            elif run_start is not None:
                longest = max(longest, (i - run_start, run_start))
                run_start = None
        print("longest silence inside the mix: %.2f ms at %.3f s" % (longest[0] * 1000.0 / RATE, longest[1] / RATE))
        if longest[0] > RATE // 1000:
            failures.append("%.2f ms of digital silence at %.3f s" % (longest[0] * 1000.0 / RATE, longest[1] / RATE))
        if (len(left) - 1 - last_note) / RATE < 1.0:
            failures.append("the output is not silent after the last track")

    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
