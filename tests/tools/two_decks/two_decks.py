#!/usr/bin/env python3
"""Two decks from the command line, end to end: two click tracks of the
library (A at 120 BPM, clicks on the left channel; B at 126 BPM, clicks on
the right) are scanned and analysed, A plays, B starts synced with key lock
on (off with TWO_DECKS_KEYLOCK=0), and the crossfader moves from A to B over 8 bars. The rendered mix must
show B's beats on A's within 1 ms, levels that follow the crossfade curve and
A heard at most 150 ms after its play command.

Arguments: turnova-session [work folder]. Exits 1 with the reasons when a
check fails."""

import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 44100
FRAME = 735  # samples per frame of the session tool
BPM_A = 120.0
BPM_B = float(os.environ.get("TWO_DECKS_BPM_B", "126"))  # B's own tempo
BAR_FRAMES = int(round(4 * 60.0 / BPM_A * 60))  # frames of one bar at the master's 120 BPM
FADE_STEPS = 64
FADE_FRAMES = 8 * BAR_FRAMES
VERBOSE = os.environ.get("TWO_DECKS_VERBOSE") == "1"  # print every measured click
KEYLOCK = os.environ.get("TWO_DECKS_KEYLOCK", "1") == "1"  # B key-locked (else resampled)


def click_track(path, bpm, channel, seconds=60):
    """Decaying 1 kHz clicks on one channel, one per beat from 0 s."""
    n = int(seconds * RATE)
    samples = [0] * (2 * n)
    length = int(0.03 * RATE)
    shape = [int(0.08 * 32767 * math.exp(-i / (0.006 * RATE)) * math.sin(2 * math.pi * 1000.0 * i / RATE + math.pi / 2))
             for i in range(length)]
    beat = 0
    while True:
        start = int(round(beat * 60.0 / bpm * RATE))
        if start >= n:
            break
        for i, value in enumerate(shape[: n - start]):
            samples[2 * (start + i) + channel] = value
        beat += 1
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(struct.pack("<%dh" % len(samples), *samples))


# How long a script lets the library's scan and analysis and the decks'
# loads take before it gives up: far more than they take under the
# sanitizers on a loaded machine.
SETTLE = "settle 600"


def script(settle_loads=True):
    """The session script and the crossfader value for every frame of the fade.

    The tracks are analysed before they are loaded (sync needs their tempo);
    with settle_loads they are also decoded before the next frame, else the
    frames wait for the decoding as they go."""
    lines = [
        "frames 3", SETTLE, "frames 5",
        # The scanned library's tracks are 1 (a.wav) and 2 (b.wav).
        "command 183 2=0 103=u:1 104=u:1",
        "command 183 2=1 103=u:2 104=u:1",
        "frames 5"] + ([SETTLE] if settle_loads else []) + ["frames 30",
        "command 26 8=-1.0 17=true",
        # The tracks are brought up to a common loudness: sparse clicks get
        # much gain. The deck faders keep their peaks below full scale.
        "command 15 2=0 7=0.5 17=true",
        "command 15 2=1 7=0.5 17=true",
        # Key lock starts on: toggled twice it stays on, once it is off (the
        # checks below read it from the deck's last UI 225).
    ] + ["command 132 2=1", "frames 2"] * (2 if KEYLOCK else 1) + [
        "wait 2", "frames 2",
        # B waits unsynced; A plays and gives the master its tempo.
        "command 34 2=1 11=false",
        "frames 2",
        "mark play",
        "command 23 2=0",
        "frames %d" % (2 * BAR_FRAMES),
        # B starts (not heard yet at crossfader -1) and is synced to A.
        "mark playB",
        "command 23 2=1",
        "frames 30",
        "command 34 2=1 11=true",
        "frames %d" % BAR_FRAMES,
        # The fader steps fall between the clicks (about a quarter beat after a
        # beat), so that no gain ramp runs inside a click being measured.
        "frames %d" % (BAR_FRAMES // 16),
        "mark fade",
    ]
    per_step = FADE_FRAMES // FADE_STEPS
    for step in range(1, FADE_STEPS + 1):
        lines.append("command 26 8=%.5f 17=true" % (-1.0 + 2.0 * step / FADE_STEPS))
        lines.append("frames %d" % per_step)
    lines.append("frames %d" % BAR_FRAMES)
    return "\n".join(lines) + "\n", per_step


def run_script(tool, work, music, text, mix, timeout=900):
    """Runs a session script on a fresh home in work (a home left by an
    earlier run holds that run's decoded tracks) and returns its output,
    also kept in work/session.out for a failed check. Raises RuntimeError
    when the run fails or a track was loaded before its analysis came."""
    home = os.path.join(work, "home")
    shutil.rmtree(home, ignore_errors=True)
    script_path = os.path.join(work, "session.script")
    with open(script_path, "w") as out:
        out.write(text)
    run = subprocess.run([tool, "--home", home, "--music", music, "--script", script_path, "--out", mix],
                         capture_output=True, text=True, timeout=timeout)
    with open(os.path.join(work, "session.out"), "w") as out:
        out.write(run.stdout)
    if run.returncode != 0:
        raise RuntimeError("turnova-session failed: " + run.stderr.strip())
    if re.search(r"^UI 48 resid=\d+ .* bpm=0 ", run.stdout, re.M):
        raise RuntimeError("a track was loaded before its analysis came")
    return run.stdout


def read_mix(path):
    with wave.open(path, "rb") as source:
        assert source.getnchannels() == 2 and source.getframerate() == RATE
        data = source.readframes(source.getnframes())
    values = struct.unpack("<%dh" % (len(data) // 2), data)
    return values[0::2], values[1::2]


CLICK = int(0.03 * RATE)  # a click's length, samples
HALF_MS = RATE // 2000  # half the energy window (1 ms), samples


def energy_sums(channel):
    """Running sums of the squared samples: sums[i] = energy of [0, i)."""
    sums = [0.0] * (len(channel) + 1)
    total = 0.0
    for i, v in enumerate(channel):
        total += float(v) * v
        sums[i + 1] = total
    return sums


def onsets(channel, floor=300):
    """(sample, level) of each click, clicks at least 100 ms apart.

    A click is placed where it is heard: where its energy rises, i.e. the
    first sample at which the energy of the 1 ms around it reaches half the
    click's largest 1 ms energy. A key-locked deck's stretcher spreads some of
    a click's energy over the 10-15 ms before it (pre-echo, 10-30 % of the
    peak amplitude, more on some beats than others); a threshold on the
    amplitude relative to a nearby peak lands in that spread, 1-8 ms early,
    while half the energy lands on the click itself.

    The level is the RMS over the click's 30 ms from that sample. The peaks of
    a stretched click vary by 10-15 % from beat to beat as the phase vocoder
    places the click's partials differently against its hop grid; the energy
    it puts out does not (within 1.5 % at full level)."""
    sums = energy_sums(channel)
    n = len(channel)
    threshold = float(floor) * floor * 2 * HALF_MS

    def energy(i):
        return sums[min(n, i + HALF_MS)] - sums[max(0, i - HALF_MS)]

    found = []
    i = HALF_MS
    while i < n:
        if energy(i) < threshold:
            i += 1
            continue
        # The click's loudest ms comes within 30 ms of the first energy above
        # the floor (pre-echo starts at most 15 ms before it).
        if i + 2 * CLICK > n:
            break  # a click cut off by the end of the mix has no full level
        top = max(energy(k) for k in range(i, i + CLICK))
        j = i
        while energy(j) < top / 2:
            j += 1
        level = math.sqrt((sums[j + CLICK] - sums[j]) / CLICK)
        found.append((j, level))
        i = j + int(0.1 * RATE)
    return found


def fader_at(sample, fade_start, per_step):
    """The crossfader value in force at a sample of the fade."""
    step = (sample - fade_start) // (per_step * FRAME) + 1
    return -1.0 + 2.0 * min(max(step, 0), FADE_STEPS) / FADE_STEPS


def main():
    tool = sys.argv[1]
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="two-decks-")
    music = os.path.join(work, "music")
    os.makedirs(music, exist_ok=True)
    click_track(os.path.join(music, "a.wav"), BPM_A, 0)
    click_track(os.path.join(music, "b.wav"), BPM_B, 1)
    mix = os.path.join(work, "mix.wav")
    text, per_step = script()
    try:
        output = run_script(tool, work, music, text, mix)
    except RuntimeError as error:
        print("FAIL: %s" % error)
        return 1
    marks = {m.group(1): int(m.group(2)) for m in re.finditer(r"^MARK (\S+) sample=(\d+)$", output, re.M)}
    failures = []
    if VERBOSE:
        print("marks: %s" % marks)

    # B's deck id is the one loaded at position 1 (the last load's UI 15
    # order is not reliable); key lock is read from the deck's last UI 225.
    keylock = {}
    for m in re.finditer(r"^UI 225 deckid=(\d+) enable=(\d)", output, re.M):
        keylock[int(m.group(1))] = m.group(2) == "1"
    decks = sorted(keylock)
    if not decks or keylock[decks[-1]] != KEYLOCK:
        failures.append("deck B's key lock is not %s: %s" % ("on" if KEYLOCK else "off", keylock))

    left, right = read_mix(mix)
    play = marks["play"]
    play_b = marks["playB"]
    fade = marks["fade"]
    a = [o for o in onsets(left) if o[0] >= play]
    b = [o for o in onsets(right) if o[0] >= play_b]
    if not a:
        failures.append("deck A is never heard")
    else:
        delay_ms = (a[0][0] - play) * 1000.0 / RATE
        print("A heard %.1f ms after its play command" % delay_ms)
        if delay_ms > 150.0:
            failures.append("A is first heard %.1f ms after its play command" % delay_ms)

    # B's beats on A's: every click of B while A is still clearly heard.
    fade_end = fade + FADE_FRAMES * FRAME
    a_times = [t for t, _ in a]
    checked = 0
    worst = 0.0
    for t, _ in b:
        if fader_at(t, fade, per_step) > 0.6 or t > fade_end:
            continue
        nearest = min(a_times, key=lambda s: abs(s - t))
        offset_ms = (t - nearest) * 1000.0 / RATE
        worst = max(worst, abs(offset_ms))
        checked += 1
        if VERBOSE:
            print("  B %.3f s is %+.3f ms from A's beat" % (t / RATE, offset_ms))
        if abs(offset_ms) > 1.0:
            failures.append("B's beat at %.3f s is %.2f ms from A's" % (t / RATE, offset_ms))
    print("%d beats of B checked, worst %.3f ms from A's" % (checked, worst))
    if checked < 16:
        failures.append("only %d beats of B could be checked" % checked)

    # Levels: each click's RMS against the deck's at full level (A before the
    # fade, B after it) follows 1 - x for A and 1 + x for B. A click whose
    # window takes in a fader step's gain ramp (the engine buffer after the
    # command, one frame here) is left out: its level lies between two steps.
    # A's clicks are read on the left channel, B's on the right. The
    # stretcher takes B's channels together and carries about 7 % of B's RMS
    # over to the left (-23 dB, measured after the fade, where A is silent);
    # at the same pitch and time as A's click it adds to or takes from A's
    # level by up to that much, with a phase that changes from beat to beat.
    # A's bound is therefore 8 % plus that leak at B's level; B's is 8 %,
    # or 16 % key-locked above rate 1, where the stretched clicks' energy
    # varies more from beat to beat, pre-echo included.
    full_a = [p for t, p in a if t < fade]
    full_b = [p for t, p in b if t > fade_end + FRAME * 60]
    ramps = [fade + k * per_step * FRAME for k in range(FADE_STEPS)]
    if not full_a or not full_b:
        failures.append("no click at full level to compare with")
    else:
        ref_a = sum(full_a) / len(full_a)
        ref_b = sum(full_b) / len(full_b)
        sums_left = energy_sums(left)
        leaks = [math.sqrt((sums_left[t + CLICK] - sums_left[t]) / CLICK) / p
                 for t, p in b if t > fade_end + FRAME * 60]
        leak = sum(leaks) / len(leaks) * ref_b / ref_a
        print("B reaches the left channel at %.3f of its level" % (leak * ref_a / ref_b))
        # 6-7 % at rates 0.95 and 1.05; more than 10 % would mean the decks'
        # channels are no longer kept apart as they are now.
        if leak * ref_a / ref_b > 0.1:
            failures.append("B reaches the left channel at %.3f of its level" % (leak * ref_a / ref_b))
        worst_level = 0.0
        measured = 0
        for deck, clicks, ref, curve in (("A", a, ref_a, lambda x: min(1.0, 1.0 - x)),
                                         ("B", b, ref_b, lambda x: min(1.0, 1.0 + x))):
            for t, p in clicks:
                if t < fade + per_step * FRAME or t > fade_end:
                    continue
                if any(s < t + CLICK and t < s + FRAME for s in ramps):
                    continue
                expected = curve(fader_at(t, fade, per_step))
                if expected < 0.1:
                    continue
                measured += 1
                error = abs(p / ref - expected)
                if deck == "A":
                    error = max(0.0, error - leak * min(1.0, 1.0 + fader_at(t, fade, per_step)))
                if VERBOSE:
                    print("  %s %.3f s level %.3f, crossfade %.3f" % (deck, t / RATE, p / ref, expected))
                worst_level = max(worst_level, error)
                if error > (0.16 if deck == "B" and KEYLOCK and BPM_B < BPM_A else 0.08):
                    failures.append("level %.3f at %.2f s where the crossfade gives %.3f" % (p / ref, t / RATE, expected))
        print("%d click levels within %.3f of the crossfade curve" % (measured, worst_level))
        if measured < 32:
            failures.append("only %d click levels could be checked" % measured)

    for failure in failures[:20]:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
