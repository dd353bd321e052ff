#!/usr/bin/env python3
"""An offline render does not depend on the machine's load: the two-deck
script of two_decks.py (B synced with key lock) is rendered twice from the
same analysed home, once on an idle machine and once with all its threads on
one core that a busy process shares, and the two mixes must be equal sample
for sample. Both renders decode the tracks into the
song-data cache while they play (the cache is emptied), as a first load
does, so the decoding's pace is tried too.

Arguments: turnova-session work-folder. Exits 1 with the reason when the
mixes differ or a run fails."""

import os
import re
import shutil
import subprocess
import sys

import two_decks


def render(tool, home, music, script_path, mix, cpus=None):
    """cpus: the CPUs the session's threads may run on (all when None)."""
    pin = (lambda: os.sched_setaffinity(0, cpus)) if cpus else None
    run = subprocess.run([tool, "--home", home, "--music", music, "--script", script_path, "--out", mix],
                         capture_output=True, text=True, timeout=1200, preexec_fn=pin)
    if run.returncode != 0:
        raise RuntimeError("turnova-session failed: " + run.stderr.strip())
    return run.stdout


def spinner(cpu):
    """A busy process on that CPU. Busy processes on the other cores would
    take nothing more from the session, whose threads run on that one, only
    CPU time from the rest of a test run."""
    return subprocess.Popen([sys.executable, "-c", "while True: pass"],
                            preexec_fn=lambda: os.sched_setaffinity(0, {cpu}))


def main():
    tool, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    music = os.path.join(work, "music")
    os.makedirs(music)
    two_decks.click_track(os.path.join(music, "a.wav"), two_decks.BPM_A, 0, seconds=30)
    two_decks.click_track(os.path.join(music, "b.wav"), two_decks.BPM_B, 1, seconds=30)
    # The library is scanned and analysed once; both renders start from a
    # copy of that home, so neither waits on the analysis.
    prepared = os.path.join(work, "prepared")
    text, _ = two_decks.script(settle_loads=False)
    script_path = os.path.join(work, "two-decks.script")
    with open(script_path, "w") as out:
        out.write(text)
    shutil.rmtree(prepared, ignore_errors=True)
    with open(os.path.join(work, "prepare.script"), "w") as out:
        out.write("frames 3\n%s\nframes 5\n"
                  "command 183 2=0 103=u:1 104=u:1\ncommand 183 2=1 103=u:2 104=u:1\n"
                  "frames 5\n%s\nframes 30\n" % (two_decks.SETTLE, two_decks.SETTLE))
    loads = render(tool, prepared, music, os.path.join(work, "prepare.script"), os.path.join(work, "prepare.wav"))
    if not (re.search(r"^UI 48 resid=1 .* bpm=[1-9]", loads, re.M)
            and re.search(r"^UI 48 resid=2 .* bpm=[1-9]", loads, re.M)):
        print("FAIL: the prepared tracks show no tempo")
        return 1
    mixes = []
    for name, loaded in (("idle", False), ("loaded", True)):
        home = os.path.join(work, "home-" + name)
        shutil.copytree(prepared, home)
        cache = os.path.join(home, "Library", "Caches", "SongData")
        for name in os.listdir(cache):
            os.remove(os.path.join(cache, name))
        mix = os.path.join(work, name + ".wav")
        core = min(os.sched_getaffinity(0))
        busy = [spinner(core)] if loaded else []
        try:
            # Loaded, the session shares one busy core among its threads: the
            # streamers' workers then lag far behind the frame loop.
            render(tool, home, music, script_path, mix, {core} if loaded else None)
        finally:
            for process in busy:
                process.kill()
                process.wait()
        mixes.append(two_decks.read_mix(mix))
    (left_idle, right_idle), (left_loaded, right_loaded) = mixes
    if len(left_idle) != len(left_loaded):
        print("FAIL: the mixes differ in length: %d and %d frames" % (len(left_idle), len(left_loaded)))
        return 1
    for i in range(len(left_idle)):
        if left_idle[i] != left_loaded[i] or right_idle[i] != right_loaded[i]:
            print("FAIL: the mixes differ from frame %d (%.3f s) on" % (i, i / two_decks.RATE))
            return 1
    heard = sum(1 for v in right_idle if v != 0)
    print("%d frames equal under load; B heard in %d of them" % (len(left_idle), heard))
    if heard == 0:
        print("FAIL: B is never heard")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
