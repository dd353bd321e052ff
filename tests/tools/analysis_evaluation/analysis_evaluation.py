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
                                   timeout=240, check=False)
        if generated.returncode != 0 or "skipping" in generated.stderr:
            print("generating failed:", generated.stdout, generated.stderr)
            return 1
        failed = False
        for low, high in (("68", "135"), ("88", "175")):
            scored = subprocess.run([tool, "--evaluate", folder, "--range", low, high], capture_output=True,
                                    text=True, timeout=240, check=False)
            print(scored.stdout)
            total = TOTAL.search(scored.stdout)
            if scored.returncode != 0 or total is None:
                print(f"range {low}..{high}: no total line;", scored.stderr)
                failed = True
                continue
            tracks, tempo, first_bar, _, grid = (int(v) for v in total.groups())
            if tracks < 13 or tempo != tracks or first_bar != tracks or grid != tracks:
                print(f"range {low}..{high}: {tracks} tracks, tempo {tempo}, first bar {first_bar}, grid {grid}")
                failed = True
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
