#!/usr/bin/env python3
"""Checks that the screens and the session name widget ids and touch modes.

A widget's id comes from its layout; the screens name it in a header of
their family (DeckWidgetIds.h, PrefsWidgetIds.h, ...). A deck's touch mode
is a DeckTouchMode. In app/, core/session/ and core/session_manager/ no
code spells either as a number:

  - no case label of three or more digits;
  - no comparison (==, !=) with a number of three or more digits, nor an
    ordering (<, <=, >, >=) of an id (id, ...Id, getId()) with one;
  - no number of three or more digits given as the widget of showButton,
    setButtonActive, activateSortButton, setBarMode, selectItem or
    selectMode;
  - no number compared with, or given to, a touch mode (m_touchMode == 9,
    getTouchMode() != 10, setTouchMode(1), kFrozenTouchMode = 6), and no
    number as a case label of a switch over a touch mode.

Usage: check_widget_ids.py <source root>
Prints one line per fault ("file:line: ...") and exits 1 when there is any.
"""

import os
import re
import sys

ROOTS = ("app", "core/session", "core/session_manager")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ui_message_types"))
from check_ui_message_types import blank_comments_and_strings, matching  # noqa: E402

# An integer literal of three or more digits, not part of a float or a name.
WIDE = r"(?<![\w.])(\d{3,})[uUlL]*(?![\w.])"
CASE_LABEL = re.compile(r"\bcase\s+" + WIDE + r"\s*:")
COMPARED_AFTER = re.compile(r"(?:==|!=)\s*" + WIDE)
COMPARED_BEFORE = re.compile(WIDE + r"\s*(?:==|!=)")
ID_WORD = r"(?:\bid|\w*Id|\w*ID|getId\s*\(\s*\))"
ORDERED_AFTER = re.compile(ID_WORD + r"\s*(?:<=|>=|<|>)\s*" + WIDE)
ORDERED_BEFORE = re.compile(WIDE + r"\s*(?:<=|>=|<|>)\s*" + ID_WORD + r"\b")
WIDGET_CALL = re.compile(
    r"\b(showButton|setButtonActive|activateSortButton|setBarMode|selectItem|selectMode)\s*\(\s*" + WIDE
)
TOUCH_MODE = r"\w*[Tt]ouchMode\w*(?:\s*\(\s*\))?"
TOUCH_MODE_NUMBER = re.compile(TOUCH_MODE + r"\s*(?:==|!=|<=|>=|<|>|=(?!=))\s*(\d+)\b(?!\.)")
NUMBER_TOUCH_MODE = re.compile(r"(?<![\w.])(\d+)\s*(?:==|!=)\s*" + TOUCH_MODE)
TOUCH_MODE_CALL = re.compile(r"\bset(?:Previous)?TouchMode\s*\(\s*(\d+)\b")
TOUCH_SWITCH = re.compile(r"\bswitch\s*\(\s*[^(){};]*[Tt]ouchMode[^(){};]*(?:\(\s*\))?\s*\)\s*\{")
SMALL_CASE = re.compile(r"\bcase\s+(\d+)\s*:")
# A variable that holds a touch mode: a local set from one, or the int
# parameter of a function named after touch modes.
TOUCH_LOCAL = re.compile(r"\bint\s+(\w+)\s*=\s*[^;]*[Tt]ouchMode[^;]*;")
TOUCH_PARAMETER = re.compile(r"\b\w*(?:TouchMode|CountingMode)\w*\s*\(\s*(?:const\s+)?int&?\s+(\w+)\s*\)[^;{]*\{")


def source_files(root):
    for top in ROOTS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    path = os.path.join(folder, name)
                    yield os.path.relpath(path, root).replace(os.sep, "/"), path


def check_text(relative, text):
    found = {}

    def fault(offset, message):
        line = text.count("\n", 0, offset) + 1
        found.setdefault((line, message), None)

    for match in CASE_LABEL.finditer(text):
        fault(match.start(), f"case {match.group(1)} is a bare widget id: name it beside its layout")
    for pattern in (COMPARED_AFTER, COMPARED_BEFORE, ORDERED_AFTER, ORDERED_BEFORE):
        for match in pattern.finditer(text):
            fault(match.start(), f"{match.group(1)} compared is a bare widget id: name it beside its layout")
    for match in WIDGET_CALL.finditer(text):
        fault(match.start(), f"{match.group(2)} given to {match.group(1)} is a bare widget id: name it beside its layout")
    for pattern in (TOUCH_MODE_NUMBER, NUMBER_TOUCH_MODE, TOUCH_MODE_CALL):
        for match in pattern.finditer(text):
            fault(match.start(), f"touch mode {match.group(1)} is a bare number: use DeckTouchMode")
    for switch in TOUCH_SWITCH.finditer(text):
        end = matching(text, switch.end() - 1, "{", "}")
        for match in SMALL_CASE.finditer(text, switch.end(), end):
            fault(match.start(), f"touch mode {match.group(1)} as a case is a bare number: use DeckTouchMode")
    for declared in list(TOUCH_LOCAL.finditer(text)) + list(TOUCH_PARAMETER.finditer(text)):
        scope_end = block_end(text, declared.end())
        name = re.escape(declared.group(1))
        compared = re.compile(r"\b" + name + r"\s*(?:==|!=|<=|>=|<|>)\s*(\d+)\b(?!\.)")
        for match in compared.finditer(text, declared.end(), scope_end):
            fault(match.start(), f"touch mode {match.group(1)} is a bare number: use DeckTouchMode")
        switch = re.compile(r"\bswitch\s*\(\s*" + name + r"\s*\)\s*\{")
        for opened in switch.finditer(text, declared.end(), scope_end):
            end = matching(text, opened.end() - 1, "{", "}")
            for match in SMALL_CASE.finditer(text, opened.end(), end):
                fault(match.start(), f"touch mode {match.group(1)} as a case is a bare number: use DeckTouchMode")
    return [f"{relative}:{line}: {message}" for line, message in sorted(found)]


def block_end(text, start):
    """The offset of the brace that closes the block open at start."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth < 0:
                return i
    return len(text)


def check(root):
    faults = []
    for relative, path in source_files(root):
        with open(path, encoding="utf-8", errors="replace") as source:
            faults.extend(check_text(relative, blank_comments_and_strings(source.read())))
    return faults


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    faults = check(argv[1])
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} bare widget id or touch mode number(s)")
        return 1
    print("Widget ids and touch modes named")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
