#!/usr/bin/env python3
"""Runs the tools on hostile input, one table row per case; exits 1 when any
row fails. Arguments: turnova-analysis-run, turnova-config and
turnova-resource-images."""

import os
import struct
import subprocess
import sys
import tempfile
import time


def wav(rate, data_bytes_claimed, frames_held):
    """A 16-bit stereo PCM WAV that declares rate and a data size."""
    fmt = struct.pack("<HHIIHH", 1, 2, rate, (rate * 4) & 0xFFFFFFFF, 4, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt
    body += b"data" + struct.pack("<I", data_bytes_claimed) + b"\0" * (4 * frames_held)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def flac_claiming(samples):
    """The 49-byte FLAC of the report: a stream header claiming samples at
    44100 Hz stereo 16-bit, and the start of one frame."""
    info = struct.pack(">HH", 4096, 4096) + b"\0" * 6
    info += ((44100 << 44) | (1 << 41) | (15 << 36) | samples).to_bytes(8, "big") + b"\0" * 16
    return b"fLaC" + bytes([0x80, 0, 0, 34]) + info + b"\xff\xf8\x69\x08\x00\x0f\xff"


def read(path):
    try:
        with open(path, encoding="utf-8") as source:
            return source.read()
    except OSError:
        return None


def run(arguments, seconds=30):
    """Exit status (None when it ran too long), output and seconds taken."""
    started = time.monotonic()
    try:
        done = subprocess.run(arguments, capture_output=True, text=True, errors="replace", timeout=seconds)
    except subprocess.TimeoutExpired:
        return None, "", time.monotonic() - started
    return done.returncode, done.stdout + done.stderr, time.monotonic() - started


def main():
    analysis_run, config, images = sys.argv[1:4]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        def write(name, data):
            path = os.path.join(folder, name)
            with open(path, "wb") as out:
                out.write(data if isinstance(data, bytes) else data.encode())
            return path

        long_claim = write("long.flac", flac_claiming(14 * 86400 * 44100))  # 14 days
        huge_rate = write("rate.wav", wav(1000000000, 64, 16))
        bad_gzip = write("bad.gz", b"\x1f\x8b\x08\x00not gzip at all")
        existing = write("existing", "the user's file\n")
        outside_list = write("images.list", "../outside.png 4 4 fill 1 2 3 255\n")
        absolute_list = write("absolute.list", os.path.join(folder, "abs.png") + " 4 4 fill 1 2 3 255\n")
        out = os.path.join(folder, "out")
        os.mkdir(out)

        rows = [
            ("claimed length above 1200 s", [analysis_run, "--track", long_claim],
             "more than the 1200 s analysed", lambda: True),
            ("sample rate of 1 GHz", [analysis_run, "--track", huge_rate],
             "claims a sample rate of 1000000000 Hz, outside 8000..384000 Hz", lambda: True),
            ("gunzip of a damaged file over an existing target", [config, "gunzip", bad_gzip, existing],
             "GZip zip_impl: ", lambda: read(existing) == "the user's file\n"
             and sorted(os.listdir(folder)).count("existing") == 1
             and not any(name.startswith("existing.") for name in os.listdir(folder))),
            ("image path with ..", [images, "--list", outside_list, "--out", out],
             "image path ../outside.png leaves the output folder",
             lambda: not os.path.exists(os.path.join(folder, "outside.png"))),
            ("absolute image path", [images, "--list", absolute_list, "--out", out],
             "leaves the output folder", lambda: not os.path.exists(os.path.join(folder, "abs.png"))),
        ]
        for name, arguments, line, untouched in rows:
            status, output, seconds = run(arguments)
            problems = []
            if status is None:
                problems.append("still running after %.0f s" % seconds)
            elif status == 0:
                problems.append("exit 0")
            if line not in output:
                problems.append("no line holding %r" % line)
            if not untouched():
                problems.append("touched what it should not")
            if seconds > 20:
                problems.append("took %.1f s" % seconds)
            if problems:
                failures.append("%s: %s\n%s" % (name, ", ".join(problems), output))
    for failure in failures:
        print("FAILED " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
