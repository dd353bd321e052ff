#!/usr/bin/env python3
"""Generates the evaluation set's quick share with turnova-analysis-run
(argument 1), scores it in both tempo ranges and exits 1 unless every
track's tempo, first downbeat on the first bar and grid on the beats are
right. The General-MIDI tracks are rendered with TimGM6mb, and with
FluidR3_GM too when it is installed."""

import re
import subprocess
import sys
import tempfile

TOTAL = re.compile(r"total (\d+) tracks, range [0-9.]+: tempo (\d+), first downbeat on the first bar (\d+) "
                   r"\(on any bar line (\d+)\), grid on the beats (\d+)")


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="turnova-evaluation.") as folder:
        generated = subprocess.run([tool, "--generate", folder, "--quick"], capture_output=True, text=True,
                                   timeout=400, check=False)
        if generated.returncode != 0 or "skipping" in generated.stderr:
            print("generating failed:", generated.stdout, generated.stderr)
            return 1
        failed = False
        # Both ranges at once: each evaluation runs on one core.
        runs = {}
        for low, high in (("68", "135"), ("88", "175")):
            runs[(low, high)] = subprocess.Popen([tool, "--evaluate", folder, "--range", low, high],
                                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        for (low, high), run in runs.items():
            try:
                stdout, stderr = run.communicate(timeout=400)
            except subprocess.TimeoutExpired:
                run.kill()
                stdout, stderr = run.communicate()
                print(f"range {low}..{high}: no result within 400 s")
                failed = True
                continue
            print(stdout)
            total = TOTAL.search(stdout)
            if run.returncode != 0 or total is None:
                print(f"range {low}..{high}: no total line;", stderr)
                failed = True
                continue
            tracks, tempo, first_bar, _, grid = (int(v) for v in total.groups())
            if tracks < 16 or tempo != tracks or first_bar != tracks or grid != tracks:
                print(f"range {low}..{high}: {tracks} tracks, tempo {tempo}, first bar {first_bar}, grid {grid}")
                failed = True
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
