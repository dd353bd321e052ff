#!/usr/bin/env python3
"""Generates the evaluation set's quick share with turnova-analysis-run
(argument 1), scores it in both tempo ranges and exits 1 unless every
track's tempo, first downbeat on the first bar and grid on the beats are
right. The General-MIDI tracks are rendered with TimGM6mb, and with
FluidR3_GM too when it is installed.

The same tracks are rendered with their drums alone as well: every track
whose drums alone give the right grid must keep that grid with the harmony
added (the harmony may pick which beat starts the bar, never move the beats).

With --full (by hand: about 8 minutes of a Release build's CPU) the whole set
is generated and scored instead, and the run lists every track that misses.
The whole set's first bars may miss only on the arrangements of KNOWN_MISSES,
as many times as listed in each range (the README lists the same); a listed
arrangement that no longer misses fails the run too, so the list stays true.
A grid off the beats or a wrong tempo is never allowed.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

TOTAL = re.compile(r"total (\d+) tracks, range [0-9.]+: tempo (\d+), first downbeat on the first bar (\d+) "
                   r"\(on any bar line (\d+)\), grid on the beats (\d+)")
TRACK = re.compile(r"^(\S+\.wav)\s+tempo\s+\S+ truth\s+\S+ (\S+)\s+downbeat\s+\S+ first bar\s+\S+ off\s+\S+ ms (\S+)"
                   r"\s+bar line \S+\s+grid\s+\S+ % (\S+)\s+phase\s+(\S+) beats")
RANGES = (("68", "135"), ("88", "175"))
# CPU seconds each generation and each evaluation of the quick set may use
# (each is about a tenth of it under ASan: see the CMake entry's note).
GENERATE_CPU_LIMIT = 400
EVALUATE_CPU_LIMIT = 400

# The whole set's first bars still missed: (arrangement, part of the track's
# name, the most misses in one range). The grid is right on all of them.
KNOWN_MISSES = (
    ("house, chords changing on beat 3: bar 1 on beat 3", "_house_124.0_intro0_chordslate4_", 2),
    ("trance's 8-bar fade-in under a slow pad (TimGM6mb, 68..135): a beat late",
     "_trance_142.0_intro0_fade8_slowpad_gm_timgm6mb", 1),
    ("slow break with chords pushed an eighth ahead of the drums, read at twice its tempo (FluidR3_GM, 88..175): "
     "bar 1 a beat early, on the chords' change", "_break_078.5_intro0_leadpickup1_stabs_chordsearly1_gm_fluidr3", 1),
)


def cpu_seconds(pid):
    """The CPU time a running process and its children it has waited for
    (fluidsynth's renders) have used, in seconds; 0 once it is gone."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    # utime, stime, cutime and cstime: fields 14 to 17, the 12th to 15th after the name.
    return sum(int(v) for v in fields[11:15]) / os.sysconf("SC_CLK_TCK")


def run_all(commands, folder, cpu_limit):
    """Runs the commands at once (each on one core), their output in files of
    folder, and returns [(returncode, stdout, stderr)], None for one that used
    more than cpu_limit seconds of CPU. The limit is CPU time, not wall time:
    on a loaded machine the runs take longer but need no more of the CPU,
    while one that loops is still stopped."""
    runs = []
    for k, command in enumerate(commands):
        out = open(os.path.join(folder, f"run{k}.out"), "w+", encoding="utf-8")
        err = open(os.path.join(folder, f"run{k}.err"), "w+", encoding="utf-8")
        runs.append((subprocess.Popen(command, stdout=out, stderr=err, text=True), out, err))
    over = set()
    while any(run.poll() is None for run, _, _ in runs):
        for k, (run, _, _) in enumerate(runs):
            if run.poll() is None and cpu_seconds(run.pid) > cpu_limit:
                run.kill()
                over.add(k)
        time.sleep(0.2)
    results = []
    for k, (run, out, err) in enumerate(runs):
        out.seek(0)
        err.seek(0)
        results.append(None if k in over else (run.returncode, out.read(), err.read()))
        out.close()
        err.close()
    return results


def generate(tool, folders, full, scratch):
    """Renders the set into folders[0] and with the drums alone into
    folders[1], both at once (each on one core)."""
    commands = [[tool, "--generate", folder] + ([] if full else ["--quick"]) + (["--drums-only"] if drums_only else [])
                for folder, drums_only in zip(folders, (False, True))]
    limit = 3600 if full else GENERATE_CPU_LIMIT
    ok = True
    for command, result in zip(commands, run_all(commands, scratch, limit)):
        if result is None:
            print("generating failed:", " ".join(command), f"(more than {limit} s of CPU)")
            ok = False
        elif result[0] != 0 or "skipping" in result[2]:
            print("generating failed:", " ".join(command), result[1], result[2])
            ok = False
    return ok


def evaluate_all(tool, folders, cpu_limit, scratch):
    """Evaluates each folder in both ranges, all at once (each on one core).
    Returns {(folder, range): stdout}, None for a run that failed."""
    keys = [(folder, (low, high)) for folder in folders for low, high in RANGES]
    commands = [[tool, "--evaluate", folder, "--range", low, high] for folder, (low, high) in keys]
    results = {}
    for key, result in zip(keys, run_all(commands, scratch, cpu_limit)):
        if result is None:
            print(f"{key[0]} range {key[1][0]}..{key[1][1]}: no result within {cpu_limit} s of CPU")
            results[key] = None
        elif result[0] != 0 or TOTAL.search(result[1]) is None:
            print(f"{key[0]} range {key[1][0]}..{key[1][1]}: no total line;", result[2])
            results[key] = None
        else:
            results[key] = result[1]
    return results


def first_bar_misses(stdout):
    """Tracks of an evaluation whose first downbeat is off the first bar."""
    return [m.group(1) for m in map(TRACK.match, stdout.splitlines()) if m and m.group(3) != "ok"]


def unexpected_misses(misses, seen):
    """The misses that KNOWN_MISSES does not allow; counts each known
    arrangement's misses into seen."""
    counts = {}
    unexpected = []
    for name in misses:
        known = next((k for k in KNOWN_MISSES if k[1] in name), None)
        if known is None:
            unexpected.append(name)
            continue
        counts[known] = counts.get(known, 0) + 1
        seen.add(known)
        if counts[known] > known[2]:
            unexpected.append(name)
    return unexpected


def disagreement(stdout):
    """Why the track lines of an evaluation disagree with its total line, or
    None: a track line the pattern no longer reads would hide its miss."""
    tracks, _, first_bar, _, _ = (int(v) for v in TOTAL.search(stdout).groups())
    read = sum(1 for line in stdout.splitlines() if TRACK.match(line))
    if read != tracks:
        return f"{read} track lines read of the total's {tracks}"
    missed = len(first_bar_misses(stdout))
    if missed != tracks - first_bar:
        return f"{missed} first bars missed in the track lines, {tracks - first_bar} in the total"
    return None


def grids(stdout):
    """{track: right grid (tempo and grid on the beats)} of an evaluation."""
    out = {}
    for line in stdout.splitlines():
        match = TRACK.match(line)
        if match:
            out[match.group(1)] = match.group(2) == "ok" and match.group(4) == "ok"
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tool")
    parser.add_argument("--full", action="store_true")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="turnova-evaluation.") as root:
        music, drums = os.path.join(root, "music"), os.path.join(root, "drums")
        if not generate(args.tool, (music, drums), args.full, root):
            return 1
        results = evaluate_all(args.tool, (music, drums), 3600 if args.full else EVALUATE_CPU_LIMIT, root)
        failed = any(v is None for v in results.values())
        seen = set()
        for low, high in RANGES:
            stdout = results.get((music, (low, high)))
            if stdout is None:
                continue
            print(stdout)
            tracks, tempo, first_bar, _, grid = (int(v) for v in TOTAL.search(stdout).groups())
            misses = first_bar_misses(stdout)
            unexpected = unexpected_misses(misses, seen) if args.full else misses
            if tracks < 16 or tempo != tracks or grid != tracks or unexpected:
                print(f"range {low}..{high}: {tracks} tracks, tempo {tempo}, first bar {first_bar}, grid {grid}")
                failed = True
            for name in unexpected:
                print(f"  first bar missed: {name}")
            why = disagreement(stdout)
            if why:
                print(f"range {low}..{high}: {why}")
                failed = True
            alone = results.get((drums, (low, high)))
            if alone is None:
                continue
            with_harmony = grids(stdout)
            right_alone = grids(alone)
            moved = [name for name, right in right_alone.items() if right and not with_harmony.get(name, False)]
            print(f"range {low}..{high}: drums alone right on {sum(right_alone.values())} of {len(right_alone)}; "
                  f"of these, {len(moved)} lose the grid with the harmony added")
            for name in moved:
                print(f"  harmony moves the grid: {name}")
            if len(right_alone) != tracks or moved:
                failed = True
        if args.full and not failed:
            for known in KNOWN_MISSES:
                if known not in seen:
                    print(f"listed as missed but right in both ranges (take it off the list): {known[0]}")
                    failed = True
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
