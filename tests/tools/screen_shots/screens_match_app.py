#!/usr/bin/env python3
"""The screen walk draws what the application draws, in every picture it
writes (turnova-toolkit-host --screens writes exactly those COMPARED names):
the walk's empty decks against the running application's first frames in
the same state (a fresh home, an empty music folder), on the phone and the
tablet, each under a private Xvfb; its loaded deck B (title, times,
overview, waveform, beat grid, the key lock and sync buttons, the loop
button's length) against the application's deck B holding a file of the
walk's own sound and tags, loaded by the robot and read off the X screen
once it has settled; and, with deck A loaded too, the states STATES names,
reached by the robot's taps and letters typed with xdotool, each in the
areas that tell it. Pixels may differ by a little (rounding, text drawn the
same but blended apart), but not more; and the measure must tell a
different state apart, or it proves nothing.

Arguments: turnova-toolkit-host turnovadj turnova-config [FOLDER], where the
application's screens are written as PNGs when FOLDER is given (to look
at). Exits 1 with the reasons when a check fails."""

import importlib.machinery
import importlib.util
import os
import re
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SIZES = {"phone": (1136, 640), "tablet": (1024, 768)}
CHANNEL_TOLERANCE = 40  # per channel, out of 255
# Of the pixels, for the same state (measured: empty decks 0.16 % phone, 0.37 %
# tablet; deck B 0.00 %).
MOST_DIFFERING = 0.01
LEAST_DIFFERING = 0.05  # of the pixels, for another state
START_LIMIT = 240.0  # s until the application's first frames (ASan, a loaded machine)
LOAD_LIMIT = 150.0  # s for the scan, the analysis, the load and a settled deck B (the whole check: 213 s, ASan, load 33)
SOAK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts", "soak")
# Deck B of the walk's loaded decks (tools/screen_tour: StillDeckFrameSession,
# TourPlotStream, describeTracks): its tags, tempo and length.
DECK_B = {
    "title": "Über den Wolken und noch viel weiter hinaus bis ans Ende der Nacht",
    "artist": "Marlowe & The Kettle Drummers featuring Ivy",
    "album": "The Collected Recordings Of A Lifetime, Volume Two",
    "bpm": 98.5,
    "seconds": 150,
}
# Where deck B lies in the A B layout, in pixels from the top left: x, y, width, height.
DECK_B_AREA = {"phone": (48, 292, 1088, 284), "tablet": (0, 408, 708, 358)}
# Deck B's parts a live session sets once a track is loaded, each in an area
# narrow enough that a missing part counts, told apart from the walk's empty
# decks: the key lock and sync buttons of its header, and its loop button's
# length in the control bar.
DECK_B_PARTS = {
    "phone": [(1030, 292, 100, 32), (778, 584, 72, 52)],
    "tablet": [(600, 406, 104, 32), (806, 494, 72, 56)],
}
# Further states of the walk, reached in the application by the robot's taps
# and typed letters (deck A loaded like deck B) and read once settled: the
# walk's picture, the steps that lead there from the one before (an item to
# tap, or ("type", text) typed on the keyboard), and the areas of the screen
# that tell the state (x, y, width, height), each with the walk's picture of
# another state it must differ from there (so that the measure can tell the
# states apart). Narrow enough that a missing word counts: deck A's effect
# tabs and its lit effects button; the browser's mode bar (PL LIB HIS TRK)
# and the collection's first rows; the search box with the typed text and
# the track it found; the focused track's panel (cover, title, artist,
# album, tempo, key, length and its "+"), the picker's first row, "Now
# Playing"; the name the naming dialog offers in its text field. Drawn by
# the same code from the same state, these areas hardly differ, so
# STATE_MOST holds them closer than whole screens (a missing word differs by
# 3 to 6 % of its area). Lists that hold the stand-in library's generated
# rows (the picker's playlists, the suggestions, further search results)
# differ from the application's one-track library and are not compared.
LOADED = "%s-decks-loaded.png"
OPEN = "%s-browser-open.png"
STATES = {
    "phone": [
        ("phone-decks-deck-a-effects-pane.png", ["slidetoAbtn", "fx"],
         [((50, 172, 452, 58), LOADED), ((178, 584, 64, 52), LOADED)]),
        ("phone-browser-open.png", ["fx", "slidetomidbtn", "browsebtn"],
         [((0, 0, 44, 165), LOADED), ((44, 40, 400, 250), LOADED)]),
        ("phone-browser-search-found.png", ["search", ("type", "Wolken")],
         [((860, 4, 180, 36), OPEN), ((44, 40, 560, 50), OPEN)]),
        ("phone-browser-playlist-picker.png",
         ["backbtn", "resource_root_pane.cell0", "track_pane.cell0", "addtoplist"],
         [((596, 130, 392, 44), LOADED), ((50, 44, 410, 190), OPEN), ((0, 0, 44, 165), LOADED)]),
        ("phone-dialog-new-playlist.png", ["browserpopup.addbtn"], [((328, 238, 368, 36), LOADED)]),
    ],
    "tablet": [
        ("tablet-decks-deck-a-effects-pane.png", ["top.fx"],
         [((4, 158, 460, 58), LOADED), ((886, 260, 66, 56), LOADED)]),
        ("tablet-browser-open.png", ["top.fx", "browsebtn"],
         [((0, 184, 56, 190), LOADED), ((56, 228, 484, 250), LOADED)]),
        ("tablet-browser-search-found.png", ["search", ("type", "Wolken")],
         [((748, 4, 180, 36), OPEN), ((56, 44, 540, 50), OPEN)]),
        ("tablet-browser-playlist-picker.png",
         ["backbtn", "resource_root_pane.cell0", "track_pane.cell0", "addtoplist"],
         [((140, 302, 392, 44), LOADED), ((545, 228, 410, 195), OPEN), ((0, 184, 56, 190), LOADED)]),
        ("tablet-dialog-new-playlist.png", ["browserpopup.addbtn"], [((328, 238, 368, 36), LOADED)]),
    ],
}
# Every picture the walk writes, each compared above.
COMPARED = sorted(["%s-decks-empty.png" % idiom for idiom in SIZES] + ["%s-decks-loaded.png" % idiom for idiom in SIZES]
                  + [picture for idiom in SIZES for picture, _, _ in STATES[idiom]])
STATE_MOST = 0.01  # of a state's area
STATE_LEAST = 0.02  # of a state's area, for another state
TAP_LIMIT = 60.0  # s for an item to come on the screen (a pane still sliding in)


def read_png(path):
    """(width, height, rows of RGB triples as bytes) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    at, idat, width, height, channels = 8, b"", 0, 0, 0
    while at + 8 <= len(data):
        (length,) = struct.unpack(">I", data[at : at + 4])
        kind, body = data[at + 4 : at + 8], data[at + 8 : at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                raise ValueError("%s: depth %d colour type %d" % (path, depth, colour))
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    previous = bytearray(stride)
    rows = []
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        if kind == 1:
            for i in range(channels, stride):
                row[i] = (row[i] + row[i - channels]) & 255
        elif kind == 2:
            row = bytearray((a + b) & 255 for a, b in zip(row, previous))
        elif kind == 3:
            for i in range(stride):
                left = row[i - channels] if i >= channels else 0
                row[i] = (row[i] + (left + previous[i]) // 2) & 255
        elif kind == 4:
            for i in range(stride):
                a = row[i - channels] if i >= channels else 0
                b = previous[i]
                c = previous[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        previous = row
        rgb = bytearray()
        for i in range(0, stride, channels):
            rgb += row[i : i + 3]
        rows.append(bytes(rgb))
    return width, height, rows


def differing(a, b):
    """The share of pixels of two pictures of one size that differ by more
    than the tolerance in some channel."""
    count = total = 0
    for row_a, row_b in zip(a[2], b[2]):
        for i in range(0, len(row_a), 3):
            total += 1
            if (
                abs(row_a[i] - row_b[i]) > CHANNEL_TOLERANCE
                or abs(row_a[i + 1] - row_b[i + 1]) > CHANNEL_TOLERANCE
                or abs(row_a[i + 2] - row_b[i + 2]) > CHANNEL_TOLERANCE
            ):
                count += 1
    return count / max(total, 1)


def written_whole(path):
    """Whether the PNG at path is there and ends with its IEND chunk."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return False
    return data.startswith(b"\x89PNG") and data[-8:-4] == b"IEND"


def free_display():
    for number in range(200 + os.getpid() % 500, 900):
        if not os.path.exists("/tmp/.X%d-lock" % number) and not os.path.exists("/tmp/.X11-unix/X%d" % number):
            return number
    return None


def application_frame(app, config, work, idiom):
    """The application's first settled frame on a fresh home, or a reason."""
    home = os.path.join(work, idiom + "-home")
    music = os.path.join(work, "music")
    os.makedirs(music, exist_ok=True)
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ, TURNOVADJ_HOME=home)
    subprocess.run([config, "settings", home, "Music Folder=" + music], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    number = free_display()
    if number is None:
        return None, "no free X display number"
    width, height = SIZES[idiom]
    xvfb = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    picture = os.path.join(work, idiom + "-app.png")
    application = None
    try:
        end = time.monotonic() + 30
        while not os.path.exists("/tmp/.X11-unix/X%d" % number) and time.monotonic() < end:
            if xvfb.poll() is not None:
                return None, "Xvfb ended at once"
            time.sleep(0.05)
        env.update(DISPLAY=":%d" % number, TURNOVADJ_IDIOM=idiom, TURNOVADJ_FRAME_CAPTURE=picture)
        env.pop("TURNOVADJ_HEADLESS", None)
        env.pop("SDL_VIDEODRIVER", None)
        with open(os.path.join(work, idiom + ".log"), "w") as log:
            application = subprocess.Popen([app], env=env, stdout=log, stderr=subprocess.STDOUT)
            end = time.monotonic() + START_LIMIT
            while time.monotonic() < end and application.poll() is None:
                if written_whole(picture):
                    break
                time.sleep(0.1)
        if not written_whole(picture):
            return None, "the application wrote no frame within %d s (exit %s)" % (START_LIMIT, application.poll())
        return read_png(picture), None
    finally:
        if application is not None and application.poll() is None:
            application.send_signal(signal.SIGTERM)
            try:
                application.wait(timeout=60)
            except subprocess.TimeoutExpired:
                application.kill()
                application.wait()
        xvfb.kill()
        xvfb.wait()
        for leftover in ("/tmp/.X11-unix/X%d" % number, "/tmp/.X%d-lock" % number):
            try:
                os.unlink(leftover)
            except OSError:
                pass


def load_soak():
    """The soak script's helpers: its home, private X server and session bus."""
    loader = importlib.machinery.SourceFileLoader("soak", SOAK)
    spec = importlib.util.spec_from_loader("soak", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def crop(picture, area):
    x, y, width, height = area
    return width, height, [row[3 * x : 3 * (x + width)] for row in picture[2][y : y + height]]


def walk_sound(path, track):
    """The walk's sound of a track (TourPlotStream: a kick on each beat, a
    hat between, a swelling A major chord) in a FLAC file with its tags."""
    beat = "(60/%s)" % track["bpm"]
    value = ("9000/32768*(exp(-14*mod(t\\,{b}))*sin(2*PI*55*t)"
             "+0.3*exp(-40*mod(t+{b}/2\\,{b}))*sin(2*PI*7000*t)"
             "+0.25*(0.6+0.4*sin(2*PI*t/(16*{b})))*(sin(2*PI*220*t)+sin(2*PI*277.2*t)+sin(2*PI*329.6*t)))").format(b=beat)
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "aevalsrc=exprs=%s|%s:s=44100:d=%d" % (value, value, track["seconds"]),
                    "-metadata", "title=" + track["title"], "-metadata", "artist=" + track["artist"],
                    "-metadata", "album=" + track["album"], path], check=True, timeout=120)


def analysed_tracks(home):
    """Tracks the home's catalog holds with a tempo (read from the home)."""
    try:
        with open(os.path.join(home, "Documents", ".Private", "catalog.xml"), errors="replace") as catalog:
            return len(re.findall(r'bpm="(?!0")[0-9.]+"', catalog.read()))
    except OSError:
        return 0


def grab(display, size, path):
    """The X screen (the window alone: the screen is its size) as a PNG."""
    if os.path.exists(path):
        os.remove(path)
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                    "%dx%d" % size, "-i", display + "+0,0", "-frames:v", "1", "-pix_fmt", "rgb24", path],
                   check=True, timeout=60)
    return read_png(path)


def settled(display, size, path, area, end, alive):
    """The X screen once area has settled (two grabs a second apart alike),
    or None when it did not before end."""
    shown, count = None, 0
    while True:
        count += 1
        now = grab(display, size, path % (count % 2))
        if shown is not None and differing(crop(shown, area), crop(now, area)) == 0:
            return now
        if time.monotonic() > end or not alive():
            return None
        shown = now
        time.sleep(1.0)


def tap(application, name, end):
    """Taps the item once it is on the screen; False when it did not come
    before end. The robot logs a tap that found no item."""
    while application.alive() and time.monotonic() < end:
        before = application.log_text().count("UITestGestureDriver: no item")
        if application.call("Tap Button", name).get("status") == "PASS" and \
                application.log_text().count("UITestGestureDriver: no item") == before:
            return True
        time.sleep(0.5)
    return False


def type_text(display, text):
    """Types text on the X keyboard into the application's window, as a
    person would; a reason when it could not."""
    env = dict(os.environ, DISPLAY=display)
    try:
        run = subprocess.run(["xdotool", "search", "--name", ".", "windowfocus", "--sync", "type", "--delay", "80",
                              text], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=60)
    except FileNotFoundError:
        return "xdotool is not installed (scripts/install-deps installs it)"
    except subprocess.TimeoutExpired:
        return "xdotool did not type %r within 60 s" % text
    return None if run.returncode == 0 else "xdotool: exit %d: %s" % (run.returncode, run.stderr.strip())


def shows_state_before(shown, areas, walk, idiom):
    """Whether one of a state's areas of the application's screen still looks
    like the walk's picture of the state it must differ from."""
    for area, other in areas:
        path = os.path.join(walk, other % idiom)
        if os.path.exists(path) and differing(crop(shown, area), crop(read_png(path), area)) < STATE_LEAST:
            return True
    return False


def further_states(application, display, idiom, base, walk):
    """{walk picture: the application's screen} for the idiom's STATES, or a
    reason."""
    size = SIZES[idiom]
    end = time.monotonic() + LOAD_LIMIT
    application.call("Load Song To Deck", 1, 0)
    while application.call("Has Deck Finished Loading", 0).get("return") is not True:
        if time.monotonic() > end or not application.alive():
            return None, "deck A did not load within %d s" % LOAD_LIMIT
        time.sleep(0.5)
    screens = {}
    previous = None
    for picture, steps, areas in STATES[idiom]:
        for step in steps:
            if isinstance(step, tuple):
                reason = type_text(display, step[1])
                if reason is not None:
                    return None, "%s, on the way to %s" % (reason, picture)
                previous = None
            elif not tap(application, step, time.monotonic() + TAP_LIMIT / 3):
                # A tap that landed while the screen still moved may have
                # missed what it should open: once more, then this one again.
                print("%s: no %s on the screen within %d s, on the way to %s; %s tapped again"
                      % (idiom, step, TAP_LIMIT / 3, picture, previous))
                if previous is None or not tap(application, previous, time.monotonic() + TAP_LIMIT) or \
                        not tap(application, step, time.monotonic() + TAP_LIMIT):
                    return None, "no %s on the screen within %d s, on the way to %s" % (step, TAP_LIMIT, picture)
                previous = step
            else:
                previous = step
            time.sleep(0.5)
        # Settled where every area of the state is still.
        top = min(area[1] for area, _ in areas)
        bottom = max(area[1] + area[3] for area, _ in areas)
        settle_area = (0, top, size[0], bottom - top)
        shown = settled(display, size, os.path.join(base, "state-%d.png"), settle_area, time.monotonic() + LOAD_LIMIT,
                        application.alive)
        # A tap that landed while the screen still slid may have done nothing
        # though its item was there: while an area still shows the state
        # before, the last tap is made again (a typed text is not typed twice).
        for _ in range(2):
            if shown is None or isinstance(steps[-1], tuple) or not shows_state_before(shown, areas, walk, idiom):
                break
            print("%s: %s not reached; %s tapped again" % (idiom, picture, steps[-1]))
            if not tap(application, steps[-1], time.monotonic() + TAP_LIMIT):
                return None, "no %s on the screen within %d s, on the way to %s" % (steps[-1], TAP_LIMIT, picture)
            time.sleep(0.5)
            shown = settled(display, size, os.path.join(base, "state-%d.png"), settle_area,
                            time.monotonic() + LOAD_LIMIT, application.alive)
        if shown is None:
            return None, "%s did not settle within %d s" % (picture, LOAD_LIMIT)
        screens[picture] = shown
    return screens, None


def loaded_application_frame(app, config, work, idiom):
    """The application's screen with the walk's deck B track loaded on deck
    B, once the deck has settled (two grabs a second apart alike), and its
    further STATES, or a reason."""
    soak = load_soak()
    base = os.path.join(work, idiom + "-loaded")
    music, home = os.path.join(base, "music"), os.path.join(base, "home")
    os.makedirs(music)
    walk_sound(os.path.join(music, "deck b.flac"), DECK_B)
    robot = "127.%d.%d.%d" % (os.getpid() % 250 + 1, (os.getpid() >> 8) % 256, 93 if idiom == "phone" else 94)
    soak.make_home(os.path.dirname(config), home, music, robot)
    width, height = SIZES[idiom]
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
                             "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe:
        display = ":" + pipe.readline().strip().decode()
    bus, bus_address = soak.start_session_bus()
    env = dict(os.environ, DISPLAY=display, DBUS_SESSION_BUS_ADDRESS=bus_address, TURNOVADJ_HOME=home,
               TURNOVADJ_IDIOM=idiom, XDG_RUNTIME_DIR=base, SDL_AUDIODRIVER="dummy")
    for name in ("TURNOVADJ_HEADLESS", "SDL_VIDEODRIVER", "TURNOVADJ_FRAME_CAPTURE"):
        env.pop(name, None)
    application = None
    try:
        if display == ":":
            return None, "Xvfb did not start"
        application = soak.Application(os.path.abspath(app), home, base, env, "run")
        if application.wait_for_robot() is None:
            return None, "the robot did not answer"
        end = time.monotonic() + LOAD_LIMIT
        while analysed_tracks(home) < 1:
            if time.monotonic() > end or not application.alive():
                return None, "the track was not analysed within %d s" % LOAD_LIMIT
            time.sleep(0.5)
        application.call("Load Song To Deck", 1, 1)
        while application.call("Has Deck Finished Loading", 1).get("return") is not True:
            if time.monotonic() > end or not application.alive():
                return None, "deck B did not load within %d s" % LOAD_LIMIT
            time.sleep(0.5)
        shown = settled(display, (width, height), os.path.join(base, "screen-%d.png"), DECK_B_AREA[idiom], end,
                        application.alive)
        if shown is None:
            return None, "deck B did not settle within %d s" % LOAD_LIMIT
        screens, reason = further_states(application, display, idiom, base, os.path.join(work, "walk"))
        if screens is None:
            return None, reason
        screens["deck B"] = shown
        return screens, None
    finally:
        if application is not None:
            application.end()
            application.kill()
        for server in (xvfb, bus):
            server.terminate()
            server.wait()


def area_faults(idiom, picture, shown, drawn, area, other_name, other):
    """One area of the application's screen against the walk's picture of the
    same state, and against the walk's picture of another state."""
    faults = []
    apart = differing(crop(shown, area), crop(drawn, area))
    print("%s: %.2f%% of %s's area %s differ from the application's" % (idiom, 100 * apart, picture, area))
    if apart > STATE_MOST:
        faults.append("%s: %.1f%% of %s's area %s differ from the application's, more than %.0f%%"
                      % (idiom, 100 * apart, picture, area, 100 * STATE_MOST))
    told = differing(crop(shown, area), crop(other, area))
    if told < STATE_LEAST:
        faults.append("%s: the measure does not tell %s from %s in the area %s (%.1f%%)"
                      % (idiom, picture, other_name, area, 100 * told))
    return faults


def further_faults(walk, idiom, screens):
    """The walk's STATES against the application's, each in its areas."""
    faults = []
    for picture, _, areas in STATES[idiom]:
        path = os.path.join(walk, picture)
        if not os.path.exists(path):
            faults.append("%s: the walk drew no %s" % (idiom, picture))
            continue
        drawn = read_png(path)
        for area, other in areas:
            faults += area_faults(idiom, picture, screens[picture], drawn, area, other % idiom,
                                  read_png(os.path.join(walk, other % idiom)))
    return faults


def keep(folder, idiom, screens):
    """The application's screens as PNGs in folder, to look at."""
    if folder is None:
        return
    os.makedirs(folder, exist_ok=True)
    for name, picture in screens.items():
        width, height, rows = picture
        raw = b"".join(b"\0" + row for row in rows)
        chunks = [(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)), (b"IDAT", zlib.compress(raw)),
                  (b"IEND", b"")]
        path = os.path.join(folder, "app-" + (name if name.endswith(".png") else "%s-%s.png" % (idiom, name.replace(" ", "-"))))
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n")
            for kind, body in chunks:
                out.write(struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body)))


def main():
    host, app, config = sys.argv[1:4]
    kept = sys.argv[4] if len(sys.argv) > 4 else None
    faults = []
    with tempfile.TemporaryDirectory() as work:
        walk = os.path.join(work, "walk")
        env = dict(os.environ, TURNOVADJ_HOME=os.path.join(work, "walk-home"))
        run = subprocess.run([host, "--screens", walk], env=env, capture_output=True, text=True, timeout=600)
        if run.returncode != 0:
            faults.append("the walk: exit %d: %s" % (run.returncode, run.stderr.strip()[-1000:]))
        written = sorted(os.listdir(walk)) if os.path.isdir(walk) else []
        if written != COMPARED:
            faults.append("the walk wrote %s; compared are %s" % (written, COMPARED))
        for idiom in ("phone", "tablet"):
            shown, reason = application_frame(app, config, work, idiom)
            if shown is None:
                faults.append("%s: %s" % (idiom, reason))
                continue
            same = os.path.join(walk, idiom + "-decks-empty.png")
            other = os.path.join(walk, idiom + "-decks-loaded.png")
            if not os.path.exists(same) or not os.path.exists(other):
                faults.append("%s: the walk drew no empty or loaded decks" % idiom)
                continue
            drawn, loaded = read_png(same), read_png(other)
            if (shown[0], shown[1]) != SIZES[idiom] or (drawn[0], drawn[1]) != SIZES[idiom]:
                faults.append("%s: sizes %dx%d and %dx%d" % (idiom, shown[0], shown[1], drawn[0], drawn[1]))
                continue
            apart = differing(shown, drawn)
            print("%s: %.2f%% of the pixels differ from the walk's empty decks" % (idiom, 100 * apart))
            if apart > MOST_DIFFERING:
                faults.append("%s: %.1f%% of the pixels differ from the walk's, more than %.0f%%"
                              % (idiom, 100 * apart, 100 * MOST_DIFFERING))
            told = differing(shown, loaded)
            if told < LEAST_DIFFERING:
                faults.append("%s: the measure does not tell the loaded decks apart (%.1f%%)" % (idiom, 100 * told))
            if kept is not None:
                keep(kept, idiom, {"%s-decks-empty.png" % idiom: shown})
            screens, reason = loaded_application_frame(app, config, work, idiom)
            if screens is not None:
                keep(kept, idiom, screens)
            if screens is None:
                faults.append("%s, deck B loaded: %s" % (idiom, reason))
                continue
            deck_b = screens["deck B"]
            area = DECK_B_AREA[idiom]
            apart = differing(crop(deck_b, area), crop(loaded, area))
            print("%s: %.2f%% of deck B's pixels differ from the walk's loaded deck B" % (idiom, 100 * apart))
            if apart > MOST_DIFFERING:
                faults.append("%s: %.1f%% of deck B's pixels differ from the walk's loaded deck B, more than %.0f%%"
                              % (idiom, 100 * apart, 100 * MOST_DIFFERING))
            told = differing(crop(deck_b, area), crop(drawn, area))
            if told < LEAST_DIFFERING:
                faults.append("%s: the measure does not tell deck B loaded from empty (%.1f%%)" % (idiom, 100 * told))
            for area in DECK_B_PARTS[idiom]:
                faults += area_faults(idiom, "%s-decks-loaded.png" % idiom, deck_b, loaded, area,
                                      "%s-decks-empty.png" % idiom, drawn)
            faults += further_faults(walk, idiom, screens)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
