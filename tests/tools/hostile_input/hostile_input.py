#!/usr/bin/env python3
"""Runs the tools on hostile input, one table row per case; exits 1 when any
row fails. Arguments: turnova-analysis-run, turnova-config,
turnova-resource-images, turnova-audio-engine-run and turnova-library-tool."""

import http.server
import os
import struct
import subprocess
import sys
import tempfile
import threading
import time


def wav(rate, data_bytes_claimed, frames_held, channels=2):
    """A 16-bit PCM WAV that declares rate and a data size."""
    frame = 2 * channels
    fmt = struct.pack("<HHIIHH", 1, channels, rate, (rate * frame) & 0xFFFFFFFF, frame, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt
    body += b"data" + struct.pack("<I", data_bytes_claimed) + b"\0" * (frame * frames_held)
    return b"RIFF" + struct.pack("<I", len(body)) + body


class PictureServer:
    """A loopback HTTP server that answers every GET with a few bytes and
    counts the requests it was sent."""

    def __init__(self):
        requests = self.requests = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                requests.append(self.path)
                self.send_response(200)
                self.send_header("Content-Type", "image/png")
                self.send_header("Content-Length", "4")
                self.end_headers()
                self.wfile.write(b"\x89PNG")

            def log_message(self, *arguments):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.server.server_address[1], path)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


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
    analysis_run, config, images, engine, library_tool = sys.argv[1:6]
    failures = []
    pictures = PictureServer()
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
        home = os.path.join(folder, "home")
        os.mkdir(home)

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
            # A streamed track's artwork address comes from a service's answer.
            ("artwork address on this machine",
             [library_tool, "--home", home, "--cover-art-url", pictures.url("/latest/meta-data"),
              "--out", os.path.join(folder, "art.png")],
             "no cover art", lambda: not pictures.requests and not os.path.exists(os.path.join(folder, "art.png"))),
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

        # A one-second mono file whose header claims 12 hours is streamed as
        # the second it holds (it once wrote 1.31 GB of silence).
        twelve_hours = write("twelve-hours.wav", wav(44100, 12 * 3600 * 44100 * 2, 44100, channels=1))
        streamed = os.path.join(folder, "streamed.wav")
        status, output, seconds = run([engine, "--stream", twelve_hours, "--out", streamed])
        size = os.path.getsize(streamed) if os.path.exists(streamed) else -1
        if status != 0 or "wrote 44100 frames" not in output or not 0 < size <= 44100 * 4 + 4096:
            failures.append("stream of a file claiming 12 hours: exit %s, %d bytes written in %.1f s\n%s"
                            % (status, size, seconds, output))
    pictures.close()
    for failure in failures:
        print("FAILED " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
