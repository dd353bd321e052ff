#!/usr/bin/env python3
"""The automatic mode's queue and the screens around it, by taps alone, on the
phone layout: turnovadj under its own Xvfb (and session bus), driven through
the robot's gestures, with three short generated tracks (those of
automatic_mode_by_taps.py) queued in "Now Playing" by taps.

- The browser's focus panel shows the focused track again when the browser
  comes back to LIB from PL and from the preferences: the panel's part of
  the screen is read before and after, and must not have changed.
- In TRK's edit mode the queue is reordered by a drag of a row's handle and
  pruned by a row's delete confirmation; reopening TRK and switching the
  mode on play the queue in its new order, without the removed track.
- Switching the mode off empties the queue; switched on again with nothing
  queued, the mode's page says so under its switch.
- The slicer's waveform holds still while the deck plays its loop: two
  readings of the deck's waveform half a loop apart differ only by the
  playhead.
- With the hot-cue drawer and the EQ pane open on deck A, the four pads and
  the trash take their taps (the robot's hot cues say so), and the tempo
  popup shows its value in the middle of its field and the words of LOCK
  and /2 in the middles of their buttons.

After each tap the screen is read until two readings in a row agree (a
slide or a list's reload has ended), never for a fixed time.

With --idiom tablet, the tablet layout instead: TRK opened from LIB shows
the queue's first track in its detail pane at once (its title and tempo
beside the cover), as a tap on that row shows it; and the browser's right
column shows no header row of a list that is not there when PL and HIS are
opened after LIB; and TRK's sort buttons come back after the preferences.

Arguments: --app turnovadj --tools DIR (turnova-config) --work DIR
[--idiom phone|tablet].
Exits 1 with the reasons when a check fails."""

import argparse
import importlib.machinery
import importlib.util
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def load_module(name, path):
    loader = importlib.machinery.SourceFileLoader(name, path)
    spec = importlib.util.spec_from_loader(name, loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


# The three tracks, their queueing by taps and the robot's helpers.
taps = load_module("automatic_mode_by_taps", os.path.join(HERE, "automatic_mode_by_taps.py"))
Failure = taps.Failure
log = taps.log

SCREENS = {"phone": (1136, 640), "tablet": (1024, 768)}  # the window, at the X screen's top left
SCREEN = SCREENS["phone"]  # of the idiom the run is for (main)
# The focus panel of the phone's track detail, under the browser's header:
# cover, texts, "+" and the load slider (x, y, width, height in pixels).
FOCUS_PANEL = (48, 44, 470, 196)
# The preferences' page right of their list, and the queue's first row.
PREFERENCES_PAGE = (280, 44, 856, 300)
FIRST_ROW = (48, 82, 560, 46)
HINT_LEAST = 30  # amber pixels of the line about an empty queue
# Deck A's waveform in the A B layout, left of its snowflake and pin.
DECK_A_WAVEFORM = (60, 130, 950, 140)
# The middle of the tempo popup's field on deck A (A layout), where its value
# reads; and the light pixels of those digits.
TEMPO_FIELD_MIDDLE = (712, 30, 54, 22)
TEMPO_DIGITS_LEAST = 30
# The middles of the popup's LOCK and /2 buttons beside it, where their
# words read (not on the buttons' bottom edges), and the least light pixels of a word there.
POPUP_WORD_MIDDLES = {"LOCK": (780, 31, 50, 20), "/2": (838, 31, 38, 20)}
POPUP_WORD_LEAST = 5  # "/2" is about 11
# The tablet browser's right column, the row under its top edge where a list
# pane shows its sort and edit buttons.
RIGHT_COLUMN_HEADER = (560, 232, 450, 32)
# The tablet's TRK pane, its row of sort buttons and EDIT.
QUEUE_SORT_ROW = (60, 232, 360, 32)
# The phone's transport rows at the window's foot, still while a deck plays.
TRANSPORT_ROW = (0, 584, 1136, 56)
CUE_PAD_ID = 861  # the hot-cue pads' id; their tag is the hot cue's index
CHANNEL_TOLERANCE = 40  # per channel, out of 255
SAME_MOST = 0.03  # of a region's pixels may differ between two readings of the same picture
# Of the slicer's waveform, the playhead's column alone may move: held still
# it moves 0.3 to 0.6 %, scrolling with the loop about 3 % (the tracks are
# steady tones, whose band looks alike wherever it stands).
SLICER_MOST = 0.015
BLANK_LEAST = 0.05  # of the focus panel's pixels differ from its background when it shows a track
# The texts of the tablet's detail pane right of TRK's list, beside the
# cover: the track's title, tempo, key and length. Its texts fill about
# 2.5 % of it; two readings of the same texts do not differ at all.
TABLET_DETAIL_TEXTS = (680, 236, 270, 92)
TEXTS_LEAST = 0.01
TEXTS_SAME_MOST = 0.005
# After a tap the screen is read again and again until two readings in a
# row agree (a slide or a list's reload has ended): at most this long, and
# at most this share of the pixels of a screen at rest may differ between two
# readings (a blinking caret, a level meter).
SETTLE_LIMIT = 60.0  # s
REST_MOST = 0.005
REST_SCALE = 4  # the readings compared are a quarter of the window's width and height
MODE_LIMIT = 60.0  # s for the mode's first two loads
LOOP_LIMIT = 30.0  # s for the deck to load and play in the slicer
STEP_LIMIT = 10.0  # s for a pad's hot cue to reach the robot


def read_png(path):
    """(width, height, rows of RGB bytes) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    at, idat, width, height, channels = 8, b"", 0, 0, 0
    while at + 8 <= len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                raise Failure("%s: depth %d colour type %d" % (path, depth, colour))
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
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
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
        rgb = row if channels == 3 else bytearray(v for i, v in enumerate(row) if i % 4 != 3)
        rows.append(bytes(rgb))
    return width, height, rows


class Screen:
    """Readings of the X screen (ffmpeg's x11grab), cut to a region."""

    def __init__(self, display, work):
        self.display = display
        self.path = os.path.join(work, "screen.png")
        self.count = 0

    def grab(self, region):
        """Rows of RGB bytes of region, shrunk REST_SCALE times each way
        (raw, no picture file: many are taken while the screen settles)."""
        x, y, w, h = region
        w, h = w // REST_SCALE * REST_SCALE, h // REST_SCALE * REST_SCALE
        raw = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0",
                              "-video_size", "%dx%d" % SCREEN, "-i", self.display + "+0,0", "-frames:v", "1",
                              "-vf", "crop=%d:%d:%d:%d,scale=%d:%d:flags=area" % (
                                  w, h, x, y, w // REST_SCALE, h // REST_SCALE),
                              "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                             check=True, timeout=60, stdout=subprocess.PIPE).stdout
        stride = 3 * (w // REST_SCALE)
        return [raw[at:at + stride] for at in range(0, len(raw), stride)]

    def settle(self, what, region=None):
        """Waits until two readings in a row of region (the whole window by
        default) agree; a screen that never comes to rest fails the test."""
        region = region or (0, 0) + SCREEN
        end = time.monotonic() + SETTLE_LIMIT
        last = self.grab(region)
        while True:
            reading = self.grab(region)
            if reading == last or differing(reading, last) <= REST_MOST:
                return
            if time.monotonic() > end:
                raise Failure("%s: the screen did not come to rest within %.0f s" % (what, SETTLE_LIMIT))
            last = reading
            time.sleep(0.1)

    def read(self, region, label):
        self.count += 1
        path = os.path.join(os.path.dirname(self.path), "screen-%02d-%s.png" % (self.count, label))
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0",
                        "-video_size", "%dx%d" % SCREEN, "-i", self.display + "+0,0", "-frames:v", "1",
                        "-pix_fmt", "rgb24", path], check=True, timeout=60)
        _, _, rows = read_png(path)
        x, y, w, h = region
        return [row[3 * x:3 * (x + w)] for row in rows[y:y + h]]


def differing(a, b):
    """The fraction of pixels that differ by more than the tolerance in a channel."""
    count = total = 0
    for row_a, row_b in zip(a, b):
        for i in range(0, len(row_a), 3):
            total += 1
            if any(abs(row_a[i + c] - row_b[i + c]) > CHANNEL_TOLERANCE for c in range(3)):
                count += 1
    return count / total if total else 1.0


def amber_pixels(rows):
    """Pixels of the amber of the mode page's line about an empty queue."""
    count = 0
    for row in rows:
        for i in range(0, len(row), 3):
            r, g, b = row[i], row[i + 1], row[i + 2]
            if r > 200 and 120 < g < 200 and b < 90:
                count += 1
    return count


def uniform(rows):
    """The region filled with its first pixel's colour, as rows."""
    first = rows[0][0:3]
    return [first * (len(row) // 3) for row in rows]


def check_focus_panel(robot, app, screen, failures):
    """The track's panel, then PL and back to LIB, then the preferences and
    back to LIB: the panel must read the same each time."""
    taps.tap_until(robot, app, "track_pane.cell0", "addtoplist", "focusing a track")
    screen.settle("focusing a track")
    before = screen.read(FOCUS_PANEL, "focus-panel")
    if differing(before, uniform(before)) < BLANK_LEAST:
        raise Failure("the focus panel is blank before any mode change; the check cannot tell")
    # PL, then LIB; the gear, then the gear again, which closes the
    # preferences on the mode they were opened from.
    for away, back, label in (("modeplaylists", "modelibrary", "PL"), ("settingsbtn", "settingsbtn", "the preferences")):
        tap_settled(robot, app, screen, [away, back], "leaving for %s and coming back" % label)
        after = screen.read(FOCUS_PANEL, "focus-panel-after-%s" % away)
        share = differing(before, after)
        log("focus panel after %s and back to LIB: %.1f %% of it differs" % (label, 100 * share))
        if share > SAME_MOST:
            failures.append("the focus panel changed when LIB came back from %s (%.1f %% of it differs)" % (
                label, 100 * share))


def light_pixels(rows):
    """Pixels near white: the digits of a value."""
    return sum(1 for row in rows for i in range(0, len(row), 3) if min(row[i], row[i + 1], row[i + 2]) > 200)


def check_deck_panes(robot, app, home, screen, failures):
    """Deck A alone with a track of its own, its hot-cue drawer and its EQ
    pane open: a tap on each of the four pads sets its hot cue, and the
    trash then a tap on pad 4 clears that one (an EQ pane over the drawer,
    or one that takes every touch of the deck, loses them). Then the tempo
    popup, whose value must read in its field's middle."""
    # The slicer's check left deck A playing on the deck screen.
    robot.call("Stop All Decks")
    robot.call("Load Song To Deck", track_ids(home)["Track 1"], 0)
    end = time.monotonic() + LOOP_LIMIT
    while robot.call("Has Deck Finished Loading", 0) is not True:
        if time.monotonic() > end:
            raise Failure("deck A did not load within %.0f s" % LOOP_LIMIT)
        time.sleep(0.5)
    tap_settled(robot, app, screen, ["slidetoAbtn", "decka.setcue", "btngrouptop.eq"], "opening the hot cues and the EQ")
    screen.read((0, 0, 1, 1), "hot-cues-and-eq")
    for pad in range(4):
        robot.call("Tap Button With Id", "decka.hotcues.cuebutton", CUE_PAD_ID, pad)
    set_cues = settled_cues(robot, "0123")
    if set_cues != "0123":
        failures.append("with the EQ pane open, taps on the four pads set the hot cues %r, not 0123" % set_cues)
    else:
        # A brief tap on the trash keeps the delete mode until the next
        # release; a machine slow enough to stretch the tap past its bound
        # ends it at once (and pad 4 then only plays its cue): again.
        end = time.monotonic() + STEP_LIMIT
        left = set_cues
        while left != "012" and time.monotonic() < end:
            robot.call("Tap Button Short", "decka.hotcues.trash")
            robot.call("Tap Button With Id", "decka.hotcues.cuebutton", CUE_PAD_ID, 3)
            left = settled_cues(robot, "012", 1.0)
        if left != "012":
            failures.append("with the EQ pane open, the trash and pad 4 left the hot cues %r, not 012" % left)
    tap_settled(robot, app, screen, ["btngrouptop.eq", "decka.setcue", "decka.showbpmprop"], "opening the tempo popup")
    digits = light_pixels(screen.read(TEMPO_FIELD_MIDDLE, "tempo-popup"))
    log("tempo popup: %d light pixels in the middle of its field" % digits)
    if digits < TEMPO_DIGITS_LEAST:
        failures.append("the tempo popup's value does not read in its field (%d light pixels there)" % digits)
    for word, region in sorted(POPUP_WORD_MIDDLES.items()):
        lit = light_pixels(screen.read(region, "tempo-popup-button"))
        log("tempo popup: %d light pixels in the middle of %s" % (lit, word))
        if lit < POPUP_WORD_LEAST:
            failures.append("the tempo popup's %s does not read in its button's middle (%d light pixels there)" % (
                word, lit))
    tap_settled(robot, app, screen, ["decka.showbpmprop"], "closing the tempo popup")


def settled_cues(robot, wanted, limit=STEP_LIMIT):
    """The deck's hot cues once they are as wanted, or as they are after
    limit seconds (the pads' commands go through the engine)."""
    end = time.monotonic() + limit
    cues = robot.call("Get Hotcue Indexes", 0)
    while cues != wanted and time.monotonic() < end:
        time.sleep(0.25)
        cues = robot.call("Get Hotcue Indexes", 0)
    return cues


def check_tablet_queue_header(robot, app, screen, failures):
    """TRK, then the preferences opened and closed over it: TRK's row of
    sort buttons must read the same as before."""
    tap_settled(robot, app, screen, ["modetracks"], "opening TRK")
    before = screen.read(QUEUE_SORT_ROW, "trk-sort-row")
    if differing(before, uniform(before)) < TEXTS_LEAST:
        raise Failure("TRK shows no sort buttons to begin with; the check cannot tell")
    tap_settled(robot, app, screen, ["settingsbtn", "settingsbtn"], "opening and closing the preferences")
    after = screen.read(QUEUE_SORT_ROW, "trk-sort-row-after-preferences")
    share = differing(before, after)
    log("TRK's sort buttons after the preferences: %.1f %% of their row differs" % (100 * share))
    if share > SAME_MOST:
        failures.append("TRK's sort buttons changed when the preferences closed (%.1f %% of their row differs)" % (
            100 * share))


def check_tablet_headers(robot, app, screen, failures):
    """The tablet browser on LIB, then PL and HIS: with no playlist and no
    set chosen, the right column must show no header row (that of the songs
    before, or buttons for a list not there)."""
    # A tap before the first screen has settled can be lost: again until
    # the browser's modes come.
    taps.tap_until(robot, app, "browsebtn", "modelibrary", "opening the browser")
    screen.settle("opening the browser")
    for mode, label in (("modeplaylists", "PL"), ("modehistory", "HIS")):
        tap_settled(robot, app, screen, [mode], "opening %s" % label)
        row = screen.read(RIGHT_COLUMN_HEADER, "right-column-%s" % label)
        share = differing(row, uniform(row))
        log("right column's header row in %s: %.1f %% of it drawn" % (label, 100 * share))
        if share > SAME_MOST:
            failures.append("the right column shows a header row in %s with no list there (%.1f %% of it drawn)" % (
                label, 100 * share))


def start_xvfb(work):
    """(process, display) of an X server whose screen is the window's size,
    so that the window fills it from its top left."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten",
                             "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(work, "xvfb.log"), "w"))
    os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe:
        number = pipe.readline().strip()
    if not number:
        xvfb.kill()
        raise RuntimeError("Xvfb did not start (see xvfb.log)")
    return xvfb, ":" + number.decode()


def tap_settled(robot, app, screen, names, what, region=None):
    """Taps each in turn, each once the screen (or region of it) has come to
    rest after the one before: a tap on a pane still sliding lands beside its
    target, and a reading taken during a slide shows neither state."""
    for name in names:
        taps.tap_each(robot, app, [name], what)
        screen.settle("%s (%s)" % (what, name), region)


def track_ids(home):
    """{name: resource id} of the library's tracks: the catalog lists them
    in the order of their ids, which start at 1."""
    with open(os.path.join(home, "Documents", ".Private", "catalog.xml"), errors="replace") as catalog:
        names = re.findall(r'<asset [^>]*?\bname="([^"]*)"', catalog.read())
    return {name: number for number, name in enumerate(names, start=1)}


def deck_song(robot, deck):
    return robot.call("Get Song From Deck", deck)


def edit_queue(robot, app, screen):
    """TRK, its edit mode, the first row's handle dragged two rows down, then
    the first row deleted through its confirmation: [1, 2, 3] becomes [2, 3, 1]
    and then [3, 1]. TRK is left and opened again."""
    tap_settled(robot, app, screen, ["modetracks", "edit"], "the queue's edit mode")
    robot.call("Swipe Item Name And Id", "track_pane.cell0.reorder", "down", "medium", 0, 0)
    screen.settle("dragging a queued track")
    tap_settled(robot, app, screen, ["track_pane.cell0.deleteenb", "track_pane.cell0.delete"], "deleting a queued track")
    tap_settled(robot, app, screen, ["edit", "modelibrary", "modetracks"], "opening the queue again")


def switch_mode(robot, app, screen, what):
    """The preferences' "Automatic Mode" page and its switch."""
    tap_settled(robot, app, screen, ["settingsbtn", "prefs.cell2", "cruiseswitch"], what)


def check_queue(robot, app, home, screen, failures):
    ids = track_ids(home)
    wanted = [ids.get("Track 3"), ids.get("Track 1")]
    if None in wanted:
        raise Failure("the catalog does not name the three tracks: %s" % sorted(ids))
    names = {number: name for name, number in ids.items()}
    edit_queue(robot, app, screen)
    switch_mode(robot, app, screen, "switching the mode on")
    if amber_pixels(screen.read(PREFERENCES_PAGE, "mode-on")) >= HINT_LEAST:
        failures.append("the mode's page says the queue is empty while it holds two tracks")
    end = time.monotonic() + MODE_LIMIT
    loaded = [-1, -1]
    while time.monotonic() < end and -1 in loaded:
        loaded = [deck_song(robot, 0), deck_song(robot, 1)]
        time.sleep(0.5)
    log("the mode loaded %s" % [names.get(number, number) for number in loaded])
    if loaded != wanted:
        failures.append("the mode loaded %s, not the edited queue's %s" % (
            [names.get(number, number) for number in loaded], [names[number] for number in wanted]))
    # Off empties the queue; on again, the page says that nothing is queued.
    # The gear closes the preferences (back on TRK, where they were opened).
    tap_settled(robot, app, screen, ["cruiseswitch", "settingsbtn", "modetracks"], "opening the emptied queue")
    first_row = screen.read(FIRST_ROW, "queue-emptied")
    if differing(first_row, uniform(first_row)) > SAME_MOST:
        failures.append("the queue still shows a track after the mode was switched off")
    # With no deck playing, for a playing deck would carry the mix on.
    robot.call("Stop All Decks")
    switch_mode(robot, app, screen, "switching the mode on with nothing queued")
    if amber_pixels(screen.read(PREFERENCES_PAGE, "mode-on-empty")) < HINT_LEAST:
        failures.append("switched on with nothing queued, the mode's page does not say so")
    tap_settled(robot, app, screen, ["cruiseswitch"], "switching the mode off again")


def check_slicer(robot, app, home, screen, failures):
    """The slicer on in the preferences' "Features" page, a track on deck A
    playing, its loop and then its snowflake tapped: while the deck plays the
    loop in the slicer, its waveform must hold still."""
    # The preferences are still open on the automatic mode's page.
    tap_settled(robot, app, screen, ["prefs.cell6", "chopgridmode", "decksbtn"], "switching the slicer on")
    robot.call("Stop All Decks")
    robot.call("Load Song To Deck", track_ids(home)["Track 2"], 0)
    end = time.monotonic() + LOOP_LIMIT
    while robot.call("Has Deck Finished Loading", 0) is not True:
        if time.monotonic() > end:
            raise Failure("deck A did not load within %.0f s" % LOOP_LIMIT)
        time.sleep(0.5)
    robot.call("Toggle Playback Of Deck", 0)
    # Deck A's transport row is the left one; its snowflake is right of its
    # overview.
    # The deck plays: its waveform and overview move, its transport row
    # (the loop button lit) comes to rest.
    tap_settled(robot, app, screen, ["btngrouptop.loophw", "decka.freeze"], "opening the slicer", TRANSPORT_ROW)
    if robot.call("Is Deck Playing", 0) is not True:
        raise Failure("deck A does not play in the slicer")
    # A loop of 4 beats at 120 BPM lasts 2 s: half of it apart.
    first = screen.read(DECK_A_WAVEFORM, "slicer")
    time.sleep(1.0)
    second = screen.read(DECK_A_WAVEFORM, "slicer-later")
    share = differing(first, second)
    log("slicer waveform: %.1f %% of it moved in 1 s" % (100 * share))
    if differing(first, uniform(first)) < BLANK_LEAST:
        failures.append("deck A shows no waveform in the slicer; the check cannot tell")
    elif share > SLICER_MOST:
        failures.append("the slicer's waveform does not hold still (%.1f %% of it moved in 1 s)" % (100 * share))


def check_tablet_detail(robot, app, screen, failures):
    """TRK opened from LIB, whose detail pane showed another track: its
    detail pane must show the queue's first track, the same as after a tap
    on that row, not a blank panel."""
    # The last track queued is the one LIB's detail pane shows; the queue
    # starts with the first.
    tap_settled(robot, app, screen, ["modetracks"], "opening TRK")
    opened = screen.read(TABLET_DETAIL_TEXTS, "trk-detail-opened")
    tap_settled(robot, app, screen, ["track_pane.cell0"], "tapping TRK's first row")
    tapped = screen.read(TABLET_DETAIL_TEXTS, "trk-detail-tapped")
    share = differing(opened, tapped)
    log("TRK's detail texts as opened and after a tap on its row: %.1f %% of them differ" % (100 * share))
    if differing(tapped, uniform(tapped)) < TEXTS_LEAST:
        raise Failure("TRK's detail pane shows no texts even after a tap on its row; the check cannot tell")
    if differing(opened, uniform(opened)) < TEXTS_LEAST:
        failures.append("TRK's detail pane shows no title or tempo for its first track when TRK opens")
    elif share > TEXTS_SAME_MOST:
        failures.append("TRK's detail pane as opened differs from its first track's (%.1f %% of its texts)" % (
            100 * share))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--app", required=True)
    parser.add_argument("--tools", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--idiom", choices=sorted(SCREENS), default="phone")
    options = parser.parse_args()
    global SCREEN
    SCREEN = SCREENS[options.idiom]
    soak = taps.load_soak()
    for program in ("Xvfb", "dbus-daemon", "ffmpeg"):
        if shutil.which(program) is None:
            print("%s is not installed (scripts/install-deps installs it)" % program)
            return 1
    work = os.path.abspath(options.work)
    shutil.rmtree(work, ignore_errors=True)
    music = os.path.join(work, "music")
    home = os.path.join(work, "home")
    os.makedirs(music)
    for number, tone in enumerate(taps.TONES, start=1):
        taps.make_track(os.path.join(music, "Track %d.wav" % number), tone)
    robot_address = "127.%d.%d.%d" % (os.getpid() % 250 + 1, (os.getpid() >> 8) % 256, 78)
    soak.make_home(options.tools, home, music, robot_address)
    xvfb, display = start_xvfb(work)
    bus, bus_address = soak.start_session_bus()
    sanitizer_prefix = os.path.join(work, "sanitizer")
    environment = dict(os.environ)
    for name in ("TURNOVADJ_HEADLESS", "SDL_VIDEODRIVER", "TURNOVADJ_IDIOM", "TURNOVADJ_FRAME_CAPTURE"):
        environment.pop(name, None)
    environment.update({
        "TURNOVADJ_IDIOM": options.idiom,
        "DISPLAY": display,
        "DBUS_SESSION_BUS_ADDRESS": bus_address,
        "TURNOVADJ_HOME": home,
        "XDG_RUNTIME_DIR": work,
        "SDL_AUDIODRIVER": "dummy",
        "LP_NUM_THREADS": "0",
        "ASAN_OPTIONS": "detect_leaks=1:strict_string_checks=1:log_path=" + sanitizer_prefix,
        "UBSAN_OPTIONS": "print_stacktrace=1:log_path=" + sanitizer_prefix,
    })
    failures = []
    app = None
    started = time.monotonic()
    try:
        app = soak.Application(os.path.abspath(options.app), home, work, environment, "run")
        if app.wait_for_robot() is None:
            raise Failure("the robot did not answer (%s)" % (
                "running" if app.alive() else soak.describe_status(app.process.returncode)))
        robot = taps.Robot(app)
        screen = Screen(display, work)
        taps.queue_tracks(robot, app, home)
        log("three tracks queued after %.0f s" % (time.monotonic() - started))
        if options.idiom == "tablet":
            checks = (lambda: check_tablet_detail(robot, app, screen, failures),
                      lambda: check_tablet_queue_header(robot, app, screen, failures),
                      lambda: check_tablet_headers(robot, app, screen, failures))
        else:
            # The decks' check comes last: a track it leaves on a deck would
            # change where the automatic mode puts the queue's.
            checks = (lambda: check_focus_panel(robot, app, screen, failures),
                      lambda: check_queue(robot, app, home, screen, failures),
                      lambda: check_slicer(robot, app, home, screen, failures),
                      lambda: check_deck_panes(robot, app, home, screen, failures))
        # Each check is told apart: one that cannot go on leaves the next
        # its chance.
        for check in checks:
            try:
                check()
            except Failure as failure:
                failures.append(str(failure))
            if not app.alive():
                raise Failure("the application ended during the checks")
        log("checks done after %.0f s" % (time.monotonic() - started))
        status = app.end()
        if status is None:
            failures.append("the application did not end within %.0f s of SIGTERM" % soak.END_LIMIT)
        elif status != 0:
            failures.append("the application ended with %s" % soak.describe_status(status))
    except Failure as failure:
        failures.append(str(failure))
    except (OSError, subprocess.SubprocessError, soak.xmlrpc.client.Error) as error:
        failures.append("a keyword or a screen reading got no answer: %s" % error)
    finally:
        if app is not None:
            app.kill()
        for server in (xvfb, bus):
            server.terminate()
            server.wait()
    for path, text in soak.sanitizer_reports(sanitizer_prefix, [os.path.join(work, "run.stderr")]):
        failures.append("sanitizer report in %s:\n%s" % (path, "\n".join(text.splitlines()[:40])))
    log("%.0f s in all" % (time.monotonic() - started))
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        print("logs and screen readings in %s" % work)
    return 1 if failures else 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
