#!/usr/bin/env python3
"""Two decks of music (chords, a pedal note and drums, generated) from the
command line: A (124 BPM, on the left channel) plays, B (128 BPM, on the
right) starts and is synced to it, with key lock on or off
(MUSIC_DECKS_KEYLOCK=1 or 0), and both play together for 60 s at the
crossfader's centre. The rendered mix must show:
- no run of more than 1 ms of digital silence (both channels 0) anywhere
  after the first note;
- B's pedal note within 5 cents of its source's (key lock on);
- B's kicks on A's: each within 1 ms, and no drift (the least-squares slope
  of the offsets over the overlap under 0.1 ms per minute).
Where a kick lands is where its body (a falling tone below 150 Hz) lands:
found by matching B's band below 150 Hz against A's kick at the same beat,
the two kicks being the same sound. A stretcher can keep the beater click
(a short 3 kHz burst, which the analysis' tempo needs) in place and still
move the body by several ms, as a key lock that stretched without restarts
at the kicks did (up to 7.6 ms, the click within 0.25 ms). Key-locked
(rate 0.969) B's kicks land within 0.08 ms of A's with no drift (0.009 ms
per minute); the same bounds hold resampled.
(A synced deck running at 124.083 BPM against 124 drifts 40 ms per
minute.)

Arguments: turnova-session [work folder]. Exits 1 with the reasons."""

import array
import math
import os
import random
import re
import sys
import tempfile
import wave

import two_decks

RATE = 44100
FRAME = 735  # samples per frame of the session tool
BPM_A = 124.0
BPM_B = 128.0
PEDAL_HZ = 440.0  # a note that sounds through the whole track
KEYLOCK = os.environ.get("MUSIC_DECKS_KEYLOCK", "1") == "1"
OVERLAP_SECONDS = 60
VERBOSE = os.environ.get("MUSIC_DECKS_VERBOSE") == "1"


def music_track(path, bpm, channel, seconds, seed):
    """Chords (a triad a bar, I-IV-V-I), a pedal note, a kick (a falling
    tone with a beater click) on every beat and a snare on 2 and 4, on one
    channel; the first beat at 0 s."""
    rnd = random.Random(seed)
    n = int(seconds * RATE)
    mono = array.array("d", bytes(8 * n))
    beat = 60.0 / bpm
    chords = [(220.0, 277.18, 329.63), (293.66, 369.99, 440.0), (329.63, 415.30, 493.88), (220.0, 277.18, 329.63)]
    # Chords and pedal, computed a bar at a time.
    bar = 4 * beat
    for b in range(int(seconds / bar) + 1):
        start = int(b * bar * RATE)
        end = min(n, int((b + 1) * bar * RATE))
        notes = chords[b % len(chords)]
        for i in range(start, end):
            t = i / RATE
            v = 0.035 * math.sin(2 * math.pi * PEDAL_HZ * t)
            for f in notes:
                v += 0.03 * math.sin(2 * math.pi * f * t)
            mono[i] = v
    kick_length = int(0.3 * RATE)
    kick = []
    phase = 0.0
    for i in range(kick_length):
        t = i / RATE
        f = 48.0 + 110.0 * math.exp(-t / 0.025)
        phase += 2 * math.pi * f / RATE
        body = 0.45 * math.exp(-t / 0.12) * math.sin(phase)
        click = 0.3 * math.exp(-t / 0.0015) * math.sin(2 * math.pi * 3000.0 * t) if t < 0.01 else 0.0
        kick.append(body + click)
    # The snare's noise is smoothed (a darker sound) so that the kick's
    # beater click stays the sharpest sound on every beat.
    noise = [rnd.uniform(-1, 1) for _ in range(int(0.15 * RATE) + 4)]
    snare = [0.1 * math.exp(-i / (0.04 * RATE)) * (sum(noise[i: i + 4]) / 4 + 0.5 * math.sin(2 * math.pi * 200 * i / RATE))
             for i in range(int(0.15 * RATE))]
    k = 0
    while True:
        start = int(round(k * beat * RATE))
        if start >= n:
            break
        for i, v in enumerate(kick[: n - start]):
            mono[start + i] += v
        if k % 2 == 1:
            for i, v in enumerate(snare[: n - start]):
                mono[start + i] += v
        k += 1
    samples = array.array("h", bytes(4 * n))
    for i in range(n):
        samples[2 * i + channel] = int(max(-1.0, min(1.0, mono[i])) * 32767)
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(samples.tobytes())


def bar_frames():
    return int(round(4 * 60.0 / BPM_A * 60))


def script():
    lines = [
        "frames 3", two_decks.SETTLE, "frames 5",
        "command 183 2=0 103=u:1 104=u:1",
        "command 183 2=1 103=u:2 104=u:1",
        "frames 5", two_decks.SETTLE, "frames 30",
        # Both decks heard at the crossfader's centre, below full scale.
        "command 26 8=0.0 17=true",
        "command 15 2=0 7=0.5 17=true",
        "command 15 2=1 7=0.5 17=true",
    ]
    # Key lock starts on; one toggle turns it off, two leave it on.
    lines += ["command 132 2=1", "frames 2"] * (2 if KEYLOCK else 1)
    lines += [
        "frames 2",
        "command 34 2=1 11=false",
        "frames 2",
        "mark play",
        "command 23 2=0",
        "frames %d" % (2 * bar_frames()),
        "mark playB",
        "command 23 2=1",
        "frames 30",
        "command 34 2=1 11=true",
        "frames %d" % bar_frames(),
        "mark overlap",
        "frames %d" % (OVERLAP_SECONDS * 60),
        "mark end",
    ]
    return "\n".join(lines) + "\n"


def read_mix(path):
    with wave.open(path, "rb") as source:
        assert source.getnchannels() == 2 and source.getframerate() == RATE
        data = array.array("h", source.readframes(source.getnframes()))
    return data[0::2], data[1::2]


def silences(left, right, start, longest=44):
    """(first sample, length) of each run longer than `longest` samples where
    both channels are exactly 0, from `start` on."""
    found = []
    run = 0
    for i in range(start, len(left)):
        if left[i] == 0 and right[i] == 0:
            run += 1
        else:
            if run > longest:
                found.append((i - run, run))
            run = 0
    if run > longest:
        found.append((len(left) - run, run))
    return found


def low_band(channel, start, end):
    """The band below 150 Hz of channel[start:end] (two cascaded
    second-order low-passes), where the kick's body is and the chords are
    not."""
    w0 = 2 * math.pi * 150.0 / RATE
    alpha = math.sin(w0) / math.sqrt(2.0)
    a0 = 1 + alpha
    b0 = (1 - math.cos(w0)) / 2 / a0
    b1 = 2 * b0
    a1 = -2 * math.cos(w0) / a0
    a2 = (1 - alpha) / a0
    x = [float(v) for v in channel[start:end]]
    for _ in range(2):
        s0 = s1 = 0.0
        y = [0.0] * len(x)
        for i, v in enumerate(x):
            out = b0 * v + s0
            s0 = b1 * v - a1 * out + s1
            s1 = b0 * v - a2 * out
            y[i] = out
        x = y
    return x


def match(reference, at, signal, around, reach, step=1):
    """The lag (in samples, within +-reach of around - at, every step) at
    which signal best matches reference's 25 ms from 5 ms before at."""
    span = range(at - 5 * RATE // 1000, at + 20 * RATE // 1000, step)
    best, best_lag = None, 0
    for lag in range(around - at - reach, around - at + reach + 1, step):
        total = 0.0
        for i in span:
            total += reference[i] * signal[i + lag]
        if best is None or total > best:
            best, best_lag = total, lag
    return best_lag, best


def kick_offsets(left, right, first, start, end):
    """Each of B's kicks (right channel) against A's at the same beat (left
    channel), in ms, found by matching B's low band to A's kick; A's kicks
    lie on its exact grid from its first sample on."""
    margin = RATE // 10
    a_low = low_band(left, start - margin, end + margin)
    b_low = low_band(right, start - margin, end + margin)
    beat = 60.0 / BPM_A * RATE
    k = math.ceil((start - first) / beat)
    found = []
    while True:
        at = int(round(first + k * beat)) - (start - margin)
        k += 1
        if at + RATE // 20 >= len(a_low) - margin:
            break
        # Coarse (every 4th lag within 12 ms), then every lag near the best,
        # then between samples.
        coarse, _ = match(a_low, at, b_low, at, 530, 4)
        fine, _ = match(a_low, at, b_low, at + coarse, 4)
        values = [match(a_low, at, b_low, at + fine + d, 0)[1] for d in (-1, 0, 1)]
        curve = values[0] - 2 * values[1] + values[2]
        fraction = 0.5 * (values[0] - values[2]) / curve if curve else 0.0
        found.append(((at + start - margin) / RATE, (fine + fraction) * 1000.0 / RATE))
    return found


def goertzel_power(windowed, frequency):
    coefficient = 2 * math.cos(2 * math.pi * frequency / RATE)
    s1 = s2 = 0.0
    for x in windowed:
        s1, s2 = x + coefficient * s1 - s2, s1
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2


def pitch_cents(samples, nominal):
    """The strongest frequency within 40 cents of nominal, in cents from it
    (golden-section search on a Hann-windowed DFT)."""
    n = len(samples)
    samples = [x * (0.5 - 0.5 * math.cos(2 * math.pi * i / (n - 1))) for i, x in enumerate(samples)]
    lo, hi = -40.0, 40.0
    g = (math.sqrt(5) - 1) / 2
    a = hi - g * (hi - lo)
    b = lo + g * (hi - lo)
    fa = goertzel_power(samples, nominal * 2 ** (a / 1200))
    fb = goertzel_power(samples, nominal * 2 ** (b / 1200))
    while hi - lo > 0.2:
        if fa > fb:
            hi, b, fb = b, a, fa
            a = hi - g * (hi - lo)
            fa = goertzel_power(samples, nominal * 2 ** (a / 1200))
        else:
            lo, a, fa = a, b, fb
            b = lo + g * (hi - lo)
            fb = goertzel_power(samples, nominal * 2 ** (b / 1200))
    return (lo + hi) / 2


def fit_slope(points):
    """Least-squares slope of (x, y) points."""
    n = len(points)
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    sxx = sum((x - mx) ** 2 for x, _ in points)
    return sum((x - mx) * (y - my) for x, y in points) / sxx if sxx else 0.0


def run_session(tool, work, music, mix):
    return two_decks.run_script(tool, work, music, script(), mix, timeout=1800)


def main():
    tool = sys.argv[1]
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="music-decks-")
    music = os.path.join(work, "music")
    os.makedirs(music, exist_ok=True)
    length = 2 * 4 * 60.0 / BPM_A + OVERLAP_SECONDS + 12
    music_track(os.path.join(music, "a.wav"), BPM_A, 0, length, 1)
    music_track(os.path.join(music, "b.wav"), BPM_B, 1, length, 2)
    mix = os.path.join(work, "mix.wav")
    stdout = run_session(tool, work, music, mix)
    marks = {m.group(1): int(m.group(2)) for m in re.finditer(r"^MARK (\S+) sample=(\d+)$", stdout, re.M)}
    failures = []

    keylock = {}
    for m in re.finditer(r"^UI 225 deckid=(\d+) enable=(\d)", stdout, re.M):
        keylock[int(m.group(1))] = m.group(2) == "1"
    decks = sorted(keylock)
    if not decks or keylock[decks[-1]] != KEYLOCK:
        failures.append("deck B's key lock is not %s: %s" % ("on" if KEYLOCK else "off", keylock))

    left, right = read_mix(mix)
    play = marks["play"]
    first = next((i for i in range(play, len(left)) if left[i] != 0 or right[i] != 0), None)
    if first is None:
        failures.append("nothing is heard")
    else:
        print("A's first sample %.1f ms after its play command" % ((first - play) * 1000.0 / RATE))
        for at, count in silences(left, right, first)[:10]:
            failures.append("%.2f ms of digital silence at %.4f s (%.1f ms after the first note)"
                            % (count * 1000.0 / RATE, at / RATE, (at - first) * 1000.0 / RATE))

    overlap, end = marks["overlap"], marks["end"]
    offsets = kick_offsets(left, right, first, overlap, end) if first is not None else []
    if VERBOSE:
        for t, offset in offsets:
            print("  B %.3f s is %+.3f ms from A's kick" % (t, offset))
    expected = OVERLAP_SECONDS * BPM_A / 60.0
    if len(offsets) < 0.9 * expected:
        failures.append("only %d of about %d beats of B found" % (len(offsets), expected))
    else:
        worst = max(abs(o) for _, o in offsets)
        slope = fit_slope(offsets) * 60.0
        print("%d beats of B, worst %.3f ms from A's, drift %.4f ms per minute" % (len(offsets), worst, slope))
        beat_bound, drift_bound = 1.0, 0.1
        mean = sum(o for _, o in offsets) / len(offsets)
        print("mean offset %+.3f ms" % mean)
        for t, o in offsets:
            if abs(o) > beat_bound:
                failures.append("B's beat at %.3f s is %+.2f ms from A's" % (t, o))
        if abs(mean) > 1.0:
            failures.append("B's beats are %+.2f ms from A's on average" % mean)
        if abs(slope) > drift_bound:
            failures.append("B drifts %.3f ms per minute against A" % slope)

    if KEYLOCK:
        # Two seconds in the middle of the overlap.
        middle = (overlap + end) // 2
        cents = pitch_cents(right[middle: middle + 2 * RATE], PEDAL_HZ)
        print("B's pedal note %+.2f cents from its source" % cents)
        if abs(cents) > 5.0:
            failures.append("B's pitch is %+.2f cents from its source's" % cents)

    for failure in failures[:20]:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
