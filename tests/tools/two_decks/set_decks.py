#!/usr/bin/env python3
"""A DJ set from the command line: generated music tracks (chords, a pedal
note and drums) change every 40 s. At each change the idle deck, loaded
with the next track, plays, is synced to the playing one, the crossfader
moves over to it in 8 s, the other deck is paused and loaded with the track
after. The rendered mix must have no run of more than 1 ms of digital
silence (both channels 0) after the first note.

Arguments: turnova-session [work folder]. SET_DECKS_CHANGES sets the number
of track changes (default 7: five minutes). Exits 1 with the reasons."""

import os
import re
import sys
import tempfile

import music_decks
import two_decks

CHANGE_SECONDS = 40
FADE_SECONDS = 8
FADE_STEPS = 16
BPMS = [124.0, 128.0, 120.0, 126.0]
CHANGES = int(os.environ.get("SET_DECKS_CHANGES", "7"))


def script():
    lines = ["frames 3", two_decks.SETTLE, "frames 5",
             "command 183 2=0 103=u:1 104=u:1", "command 183 2=1 103=u:2 104=u:1",
             "frames 5", two_decks.SETTLE, "frames 30",
             "command 26 8=-1.0 17=true",
             "command 15 2=0 7=0.5 17=true", "command 15 2=1 7=0.5 17=true",
             "command 34 2=1 11=false", "frames 2",
             "mark play", "command 23 2=0"]
    playing = 0
    for change in range(CHANGES):
        incoming = 1 - playing
        lines.append("frames %d" % ((CHANGE_SECONDS - FADE_SECONDS) * 60))
        lines += ["mark change%d" % change, "command 23 2=%d" % incoming, "frames 30",
                  "command 34 2=%d 11=true" % incoming, "frames 60"]
        target = 1.0 if incoming == 1 else -1.0
        start = -target
        per_step = FADE_SECONDS * 60 // FADE_STEPS - 5
        for step in range(1, FADE_STEPS + 1):
            lines.append("command 26 8=%.5f 17=true" % (start + (target - start) * step / FADE_STEPS))
            lines.append("frames %d" % per_step)
        # The outgoing deck stops and takes the track after next.
        lines += ["mark pause%d" % change, "command 23 2=%d" % playing, "frames 30",
                  "command 34 2=%d 11=false" % playing,
                  "command 183 2=%d 103=u:%d 104=u:1" % (playing, (change + 2) % len(BPMS) + 1)]
        playing = incoming
    lines += ["frames %d" % (10 * 60), "mark end"]
    return "\n".join(lines) + "\n"


def main():
    tool = sys.argv[1]
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="set-decks-")
    music = os.path.join(work, "music")
    os.makedirs(music, exist_ok=True)
    for number, bpm in enumerate(BPMS):
        path = os.path.join(music, "t%d.wav" % (number + 1))
        if not os.path.exists(path):
            music_decks.music_track(path, bpm, number % 2, 2 * CHANGE_SECONDS + 20, number + 1)
    mix = os.path.join(work, "mix.wav")
    try:
        output = two_decks.run_script(tool, work, music, script(), mix, timeout=3600)
    except RuntimeError as error:
        print("FAIL: %s" % error)
        return 1
    marks = {m.group(1): int(m.group(2)) for m in re.finditer(r"^MARK (\S+) sample=(\d+)$", output, re.M)}
    left, right = music_decks.read_mix(mix)
    play = marks["play"]
    first = next((i for i in range(play, len(left)) if left[i] != 0 or right[i] != 0), None)
    failures = []
    if first is None:
        failures.append("nothing is heard")
    else:
        changes = sorted((v, k) for k, v in marks.items() if k.startswith("change") or k.startswith("pause"))
        for at, count in music_decks.silences(left, right, first):
            before = [k for v, k in changes if v <= at]
            failures.append("%.1f ms of digital silence at %.3f s (after %s)"
                            % (count * 1000.0 / music_decks.RATE, at / music_decks.RATE,
                               before[-1] if before else "the first note"))
    print("%.1f s rendered, %d track changes" % (len(left) / music_decks.RATE, CHANGES))
    for failure in failures[:20]:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
