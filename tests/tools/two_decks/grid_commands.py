#!/usr/bin/env python3
"""The beat-grid commands from a session script, on one deck holding an
analysed 124 BPM click track: 53 and 54 set the track's tempo (its track
information comes again with it), 56 returns it to the analysis (UI 15),
57 taps at the playing deck's position (UI 154 counts the taps) and 58
fixes the grid from four taps (the track information comes again).

Arguments: turnova-session [work folder]. Exits 1 with the reasons."""

import os
import re
import sys
import tempfile

import two_decks

BEAT_FRAMES = 29  # frames between the taps: about one beat at 124 BPM


def script():
    lines = [
        "frames 3", two_decks.SETTLE, "frames 5",
        "command 183 2=0 103=u:1 104=u:1",
        "frames 5", two_decks.SETTLE, "frames 5",
        "mark tempo", "command 53 2=0 10=130.0", "frames 2",
        "mark bpm", "command 54 2=0 10=128.0", "frames 2",
        "mark reset", "command 56 2=0", "frames 2",
        "command 23 2=0", "frames 10",
        "mark taps",
    ]
    for _ in range(4):
        lines += ["command 57 2=0", "frames %d" % BEAT_FRAMES]
    lines += ["mark fix", "command 58 2=0", "frames 2", "mark end"]
    return "\n".join(lines) + "\n"


def between(output, first, last):
    start = output.index("MARK %s " % first)
    return output[start:output.index("MARK %s " % last, start)]


def main():
    tool = sys.argv[1]
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="grid-commands-")
    music = os.path.join(work, "music")
    os.makedirs(music, exist_ok=True)
    two_decks.click_track(os.path.join(music, "a.wav"), 124.0, 0, seconds=30)
    try:
        output = two_decks.run_script(tool, work, music, script(), os.path.join(work, "mix.wav"))
    except RuntimeError as error:
        print("FAIL: %s" % error)
        return 1
    failures = []

    def expect(first, last, pattern, what):
        if not re.search(pattern, between(output, first, last), re.M):
            failures.append("%s (no line matching %s between %s and %s)" % (what, pattern, first, last))

    track_info = r"^UI 48 resid=1 .*bpm=%s"
    expect("tempo", "bpm", track_info % r"130\b", "command 53 sets the tempo 130")
    expect("bpm", "reset", track_info % r"128\b", "command 54 sets the tempo 128")
    expect("reset", "taps", r"^UI 15\b", "command 56 tells the decks changed")
    expect("reset", "taps", track_info % r"12[34]\b", "command 56 returns to the analysed tempo")
    for count in range(1, 5):
        expect("taps", "fix", r"^UI 154 .*ivalue=%d\b" % count, "command 57 counts tap %d" % count)
    expect("fix", "end", track_info % r"\d", "command 58 fixes the grid from the taps")
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        print("session output kept in %s" % os.path.join(work, "session.out"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
