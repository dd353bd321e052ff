#!/usr/bin/env python3
"""The automatic mode end to end: five short tracks of the library (each its
own tempo, a steady tone of its own and a click on every beat, on the left
channel for tracks 1, 3 and 5 and on the right for 2 and 4) carry their
mix-in and mix-out as hot cues 0 and 7; they are queued in "Now Playing",
the mix length is set to 4 s and the mode is switched on. The rendered mix
must play every track in order, each transition a crossfade of about the
mix length with the incoming track's beats on the outgoing track's within
1 ms, hold no digital silence longer than 1 ms from the first note to the
end of the last track, and end with the mode off and the output silent.

Arguments: turnova-session [work folder]. Exits 1 with the reasons when a
check fails."""

import array
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import wave

RATE = 44100
FRAME = 735  # samples per frame of the session tool
TRACK_SECONDS = 24
BPMS = [120.0, 123.0, 121.0, 124.0, 122.0]
TONES = [60.0, 80.0, 105.0, 140.0, 185.0]  # Hz, one per track
MIX_IN_BAR = 2
MIX_OUT_BAR = 6
MIX_SECONDS = 4
TAIL_SECONDS = 3  # rendered after the last track's end
VERBOSE = os.environ.get("CRUISE_MODE_VERBOSE") == "1"
KEYLOCK = os.environ.get("CRUISE_MODE_KEYLOCK") == "1"  # leave the decks' key lock on


def bar_seconds(bpm):
    return 240.0 / bpm


def make_track(path, bpm, tone, click_channel):
    """A steady tone on both channels and a decaying 1 kHz click on each beat
    on one channel. The click starts at 0: a step would spread over the
    low frequencies where the tones are read."""
    n = TRACK_SECONDS * RATE
    tone_level = 0.06 * 32767
    base = [int(tone_level * math.sin(2 * math.pi * tone * i / RATE)) for i in range(n)]
    clicks = [0] * n
    length = int(0.03 * RATE)
    shape = [0.25 * 32767 * math.exp(-i / (0.006 * RATE)) * math.sin(2 * math.pi * 1000.0 * i / RATE)
             for i in range(length)]
    beat = 0
    while True:
        start = int(round(beat * 60.0 / bpm * RATE))
        if start >= n:
            break
        for i, value in enumerate(shape[: n - start]):
            clicks[start + i] = int(value)
        beat += 1
    samples = array.array("h", [0] * (2 * n))
    for i in range(n):
        samples[2 * i] = base[i] + (clicks[i] if click_channel == 0 else 0)
        samples[2 * i + 1] = base[i] + (clicks[i] if click_channel == 1 else 0)
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(samples.tobytes())


def script(render_frames):
    # The tracks are analysed before they are queued (sync needs their
    # tempo); the bound is far more than that takes under the sanitizers on
    # a loaded machine.
    lines = ["frames 3", "settle 600", "frames 5"]
    # The scanned library's tracks are 1 to 5, in the order of their names.
    for index, bpm in enumerate(BPMS, start=1):
        lines.append("call hotcue %d 0 %.6f" % (index, MIX_IN_BAR * bar_seconds(bpm)))
        lines.append("call hotcue %d 7 %.6f" % (index, MIX_OUT_BAR * bar_seconds(bpm)))
    for index in range(1, len(BPMS) + 1):
        lines.append("call queue %d" % index)
    if not KEYLOCK:
        # Key lock off on both (empty) decks: every track loaded later keeps
        # its deck's setting, and the mix is read at each track's own pitch.
        lines += ["command 132 2=0", "command 132 2=1", "frames 2"]
    lines += [
        # The tracks are brought up to a common loudness: sparse clicks get
        # much gain. The deck faders keep two tracks' peaks below full scale.
        "command 15 2=0 7=0.3 17=true", "command 15 2=1 7=0.3 17=true",
        "command 104 18=%d" % MIX_SECONDS,
        "frames 2",
        "mark on",
        "command 104 11=true",
    ]
    # Rendered at offline speed: each frame waits for a track being decoded
    # and each buffer for the decks' streams.
    lines.append("frames %d" % render_frames)
    lines.append("call cruise")
    return "\n".join(lines) + "\n"


def read_mix(path):
    with wave.open(path, "rb") as source:
        assert source.getnchannels() == 2 and source.getframerate() == RATE
        data = source.readframes(source.getnframes())
    values = array.array("h")
    values.frombytes(data)
    return values[0::2], values[1::2]


DOWN = 16  # the tone levels are read at 44100 / 16 Hz
WINDOW = 0.3  # s, one level reading
HOP = 0.1  # s, between readings


def tone_levels(left, right):
    """Per track, its tone's level every HOP seconds (Hann-windowed DFT bin
    of the two channels' sum), as a fraction of its level at full volume
    (the 95th percentile of its readings, which a few louder readings where
    its clicks fall on the others' do not move)."""
    rate = RATE / DOWN
    mono = [sum(left[i:i + DOWN]) + sum(right[i:i + DOWN]) for i in range(0, len(left) - DOWN, DOWN)]
    size = int(WINDOW * rate)
    hop = int(HOP * rate)
    hann = [0.5 - 0.5 * math.cos(2 * math.pi * k / size) for k in range(size)]
    levels = []
    for tone, bpm in zip(TONES, BPMS):
        # Every track plays synced to the master tempo, the first track's:
        # without key lock its tone is heard at its rate.
        w = 2 * math.pi * tone * (1.0 if KEYLOCK else BPMS[0] / bpm) / rate
        cos_w = [math.cos(w * k) for k in range(size)]
        sin_w = [math.sin(w * k) for k in range(size)]
        series = []
        for start in range(0, len(mono) - size, hop):
            re_ = 0.0
            im = 0.0
            for k in range(size):
                v = mono[start + k] * hann[k]
                re_ += v * cos_w[k]
                im += v * sin_w[k]
            series.append(math.hypot(re_, im))
        top = sorted(series)[int(len(series) * 0.95)] or 1.0
        levels.append([v / top for v in series])
    return levels


def click_onsets(channel, since, until):
    """Sample of each click between two samples, clicks at least 100 ms apart:
    where the energy of the second difference (the tones are too low to pass
    it) over 1 ms first reaches half the click's loudest millisecond."""
    half = RATE // 2000
    diff = [0.0] * (until - since)
    for i in range(since + 2, until):
        d = float(channel[i] - 2 * channel[i - 1] + channel[i - 2])
        diff[i - since] = d * d
    sums = [0.0] * (len(diff) + 1)
    total = 0.0
    for i, v in enumerate(diff):
        total += v
        sums[i + 1] = total
    n = len(diff)

    def energy(i):
        return sums[min(n, i + half)] - sums[max(0, i - half)]

    peak = max((energy(i) for i in range(0, n, half)), default=0.0)
    threshold = peak * 0.02
    found = []
    i = half
    span = int(0.03 * RATE)
    while i < n - span:
        if energy(i) < threshold:
            i += 1
            continue
        top = max(energy(k) for k in range(i, i + span))
        j = i
        while energy(j) < top / 2:
            j += 1
        found.append(since + j)
        i = j + int(0.1 * RATE)
    return found


def main():
    tool = sys.argv[1]
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="cruise-mode-")
    music = os.path.join(work, "music")
    home = os.path.join(work, "home")
    shutil.rmtree(music, ignore_errors=True)
    os.makedirs(music, exist_ok=True)
    for index, (bpm, tone) in enumerate(zip(BPMS, TONES)):
        make_track(os.path.join(music, "track%d.wav" % (index + 1)), bpm, tone, index % 2)
    mix = os.path.join(work, "mix.wav")

    # Track 1 plays from its start to its mix-out; every later track from its
    # mix-in to its mix-out, the last to its end; a fade of 4 s between them.
    first = MIX_OUT_BAR * bar_seconds(BPMS[0])
    middle = (MIX_OUT_BAR - MIX_IN_BAR) * 2.0
    last = TRACK_SECONDS - MIX_IN_BAR * 2.0
    render_seconds = first + middle * 3 + last + TAIL_SECONDS + 4
    render_frames = int(render_seconds * 60)

    shutil.rmtree(home, ignore_errors=True)
    script_path = os.path.join(work, "cruise.script")
    with open(script_path, "w") as out:
        out.write(script(render_frames))
    run = subprocess.run([tool, "--home", home, "--music", music, "--script", script_path, "--out", mix],
                         capture_output=True, text=True, timeout=900)
    with open(os.path.join(work, "session.out"), "w") as out:
        out.write(run.stdout)
    if run.returncode != 0:
        print("turnova-session failed: " + run.stderr.strip())
        return 1
    if re.search(r"^UI 48 resid=[1-5] .* bpm=0 ", run.stdout, re.M):
        print("FAIL: a track was loaded before its analysis came")
        return 1

    failures = []
    marks = {m.group(1): int(m.group(2)) for m in re.finditer(r"^MARK (\S+) sample=(\d+)$", run.stdout, re.M)}
    on = marks["on"]
    after_on = run.stdout[run.stdout.index("MARK on"):]
    if "CALL queue:" in run.stdout or "CALL hotcue:" in run.stdout:
        failures.append("a track was not in the library: " + ";".join(re.findall(r"^CALL (?:queue|hotcue):.*$",
                                                                                   run.stdout, re.M)))
    if not re.search(r"^UI 141 enable=0 seconds=%d ivalue=0$" % MIX_SECONDS, after_on, re.M):
        failures.append("the mode did not switch itself off at the end of the list")
    if not re.search(r"^CALL cruise off ", after_on, re.M):
        failures.append("the mode is still on after the last track")

    left, right = read_mix(mix)
    levels = tone_levels(left, right)
    hop = int(HOP * RATE)

    def sample_of(reading):
        return reading * hop + int(WINDOW * RATE / 2)

    spans = []
    for number, series in enumerate(levels, start=1):
        heard = [k for k, v in enumerate(series) if v > 0.2]
        if not heard:
            failures.append("track %d is never heard" % number)
            spans.append(None)
            continue
        spans.append((heard[0], heard[-1]))
        print("track %d heard from %.1f s to %.1f s" % (number, sample_of(heard[0]) / RATE,
                                                        sample_of(heard[-1]) / RATE))
    if None in spans:
        for failure in failures:
            print("FAIL: " + failure)
        return 1
    for number in range(1, len(spans)):
        (s0, e0), (s1, e1) = spans[number - 1], spans[number]
        if not (s0 < s1 and e0 < e1):
            failures.append("track %d is not heard after track %d" % (number + 1, number))
    # Read on the samples themselves: a level reading's window is 0.3 s
    # wide, so a track that starts just after the mark already shows in the
    # reading centred before it.
    if any(abs(v) > 32 for v in left[:on]) or any(abs(v) > 32 for v in right[:on]):
        failures.append("track 1 is heard before the mode is on")

    # Each transition: both tones heard for about the mix length, the
    # outgoing falling and the incoming rising.
    for number in range(1, len(spans)):
        out_levels, in_levels = levels[number - 1], levels[number]
        start, end = spans[number][0], spans[number - 1][1]
        seconds = (end - start) * HOP
        print("transition %d -> %d: %.1f s" % (number, number + 1, seconds))
        if not MIX_SECONDS - 1.0 <= seconds <= MIX_SECONDS + 1.0:
            failures.append("the fade from track %d to %d lasts %.1f s, not about %d s" % (number, number + 1, seconds,
                                                                                           MIX_SECONDS))
            continue
        third = max(1, (end - start) // 3)
        first_out = sum(out_levels[start:start + third]) / third
        last_out = sum(out_levels[end - third + 1:end + 1]) / third
        first_in = sum(in_levels[start:start + third]) / third
        last_in = sum(in_levels[end - third + 1:end + 1]) / third
        if not (first_out > last_out and first_in < last_in):
            failures.append("the fade from track %d to %d is no crossfade (out %.2f -> %.2f, in %.2f -> %.2f)" % (
                number, number + 1, first_out, last_out, first_in, last_in))

        # Beats: while both are clearly heard, every click of the incoming
        # track (its own channel) lies within 1 ms of one of the outgoing's.
        both = [k for k in range(start, end + 1) if out_levels[k] > 0.2 and in_levels[k] > 0.2]
        if not both:
            failures.append("tracks %d and %d are never both clearly heard" % (number, number + 1))
            continue
        since, until = sample_of(both[0]) - hop, sample_of(both[-1]) + hop
        channels = (left, right)
        out_clicks = click_onsets(channels[(number - 1) % 2], since - RATE, until + RATE)
        in_clicks = [t for t in click_onsets(channels[number % 2], since, until)]
        worst = 0.0
        for t in in_clicks:
            nearest = min(out_clicks, key=lambda s: abs(s - t)) if out_clicks else t + RATE
            offset_ms = (t - nearest) * 1000.0 / RATE
            worst = max(worst, abs(offset_ms))
            if VERBOSE:
                print("  track %d beat at %.3f s is %+.3f ms from track %d's" % (number + 1, t / RATE, offset_ms,
                                                                                 number))
            if abs(offset_ms) > 1.0:
                failures.append("track %d's beat at %.3f s is %.2f ms from track %d's" % (number + 1, t / RATE,
                                                                                          offset_ms, number))
        print("  %d beats checked, worst %.3f ms" % (len(in_clicks), worst))
        if len(in_clicks) < 3:
            failures.append("only %d beats of track %d could be checked" % (len(in_clicks), number + 1))

    # No digital silence from the first note to the end of the last track,
    # then silence to the end of the render.
    first_note = next((i for i in range(len(left)) if left[i] or right[i]), None)
    last_note = next((i for i in range(len(left) - 1, -1, -1) if left[i] or right[i]), None)
    if first_note is None:
        failures.append("the mix is silent")
    else:
        run_start = None
        longest = (0, 0)
        for i in range(first_note, last_note + 1):
            if left[i] == 0 and right[i] == 0:
                if run_start is None:
                    run_start = i
            elif run_start is not None:
                if i - run_start > longest[0]:
                    longest = (i - run_start, run_start)
                run_start = None
        print("longest silence inside the mix: %.2f ms at %.3f s" % (longest[0] * 1000.0 / RATE, longest[1] / RATE))
        if longest[0] > RATE // 1000:
            failures.append("%.2f ms of digital silence at %.3f s" % (longest[0] * 1000.0 / RATE, longest[1] / RATE))
        tail = (len(left) - 1 - last_note) / RATE
        print("silent for %.2f s after the last track" % tail)
        if tail < 1.0:
            failures.append("the output is not silent after the last track (%.2f s)" % tail)
        heard_last = (spans[-1][1] - spans[-1][0]) * HOP
        if heard_last < (TRACK_SECONDS - MIX_IN_BAR * 2.0) * 0.8:
            failures.append("the last track is heard for only %.1f s" % heard_last)

    for failure in failures[:20]:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
