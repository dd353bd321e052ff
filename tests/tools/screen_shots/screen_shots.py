#!/usr/bin/env python3
"""turnova-toolkit-host --screens DIR end to end: it writes one PNG for each
screen state the comparison with the application covers, names each by
idiom, screen and state, prints each path, and every
file is a whole PNG (signature, chunk checksums, image data that inflates
to the rows of its header) of its screen's size, not one flat colour. A
folder that cannot be made fails with one line.

Arguments: turnova-toolkit-host. Exits 1 with the reasons when a check
fails."""

import os
import struct
import subprocess
import sys
import tempfile
import zlib

# The files it writes: the states the comparison with the running
# application covers (screens_match_app.py), no more and no fewer.
STATES = ["decks-empty", "decks-loaded", "decks-deck-a-effects-pane", "browser-open", "browser-search-found",
          "browser-playlist-picker", "dialog-new-playlist"]
EXPECTED = sorted("%s-%s.png" % (idiom, state) for idiom in ("phone", "tablet") for state in STATES)
# States that must look different from each other.
DIFFERENT = [
    ("phone-decks-empty.png", "phone-decks-loaded.png"),
    ("phone-decks-loaded.png", "phone-decks-deck-a-effects-pane.png"),
    ("phone-browser-open.png", "phone-browser-search-found.png"),
    ("tablet-decks-loaded.png", "tablet-decks-deck-a-effects-pane.png"),
    ("tablet-browser-playlist-picker.png", "tablet-dialog-new-playlist.png"),
]
SIZES = [
    ("phone-", (1136, 640)),
    ("tablet-", (1024, 768)),
]
CHANNELS = {0: 1, 2: 3, 4: 2, 6: 4}  # by PNG colour type, 8 bits each


def png_faults(path, size):
    """What is wrong with the PNG at path for a screen of size (width, height)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return ["no PNG signature"]
    at, chunks = 8, []
    while at + 12 <= len(data):
        (length,) = struct.unpack(">I", data[at : at + 4])
        kind = data[at + 4 : at + 8]
        body = data[at + 8 : at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length : at + 12 + length])
        if len(body) != length or zlib.crc32(kind + body) != crc:
            return ["chunk %r damaged" % kind]
        chunks.append((kind, body))
        at += 12 + length
    if not chunks or chunks[0][0] != b"IHDR" or chunks[-1][0] != b"IEND" or at != len(data):
        return ["chunks not IHDR first, IEND last and nothing after"]
    width, height, depth, colour = struct.unpack(">IIBB", chunks[0][1][:10])
    faults = []
    if (width, height) != size:
        faults.append("%dx%d, not %dx%d" % (width, height, size[0], size[1]))
    if depth != 8 or colour not in CHANNELS:
        return faults + ["depth %d colour type %d" % (depth, colour)]
    try:
        rows = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    except zlib.error as error:
        return faults + ["image data does not inflate: %s" % error]
    if len(rows) != height * (1 + width * CHANNELS[colour]):
        faults.append("%d bytes of rows for %dx%d" % (len(rows), width, height))
    if len(set(rows)) < 8:
        faults.append("one flat colour")
    return faults


def main():
    host = sys.argv[1]
    faults = []
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, TURNOVADJ_HOME=os.path.join(work, "home"))
        folder = os.path.join(work, "screens")
        run = subprocess.run([host, "--screens", folder], env=env, capture_output=True, text=True, timeout=500)
        if run.returncode != 0:
            faults.append("exit %d: %s" % (run.returncode, run.stderr.strip()[-2000:]))
        printed = [line for line in run.stdout.splitlines() if line]
        written = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
        if sorted(os.path.basename(line) for line in printed) != written:
            faults.append("printed %s, wrote %s" % (printed, written))
        if written != EXPECTED:
            faults.append("wrote %s, not %s" % (written, EXPECTED))
        for first, second in DIFFERENT:
            if first in written and second in written:
                with open(os.path.join(folder, first), "rb") as a, open(os.path.join(folder, second), "rb") as b:
                    if a.read() == b.read():
                        faults.append("%s and %s are the same picture" % (first, second))
        for name in written:
            size = next((size for prefix, size in SIZES if name.startswith(prefix)), None)
            if size is None or not name.endswith(".png") or name.lower() != name:
                faults.append("%s: not named idiom-screen-state.png" % name)
                continue
            faults += ["%s: %s" % (name, fault) for fault in png_faults(os.path.join(folder, name), size)]

        # A file where the folder should be.
        blocked = os.path.join(work, "taken")
        open(blocked, "w").close()
        run = subprocess.run([host, "--screens", blocked], env=env, capture_output=True, text=True, timeout=60)
        if run.returncode == 0 or "cannot make the folder" not in run.stderr:
            faults.append("a file as the folder: exit %d, %r" % (run.returncode, run.stderr))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
