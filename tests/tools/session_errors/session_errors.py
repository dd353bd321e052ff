#!/usr/bin/env python3
"""turnova-session fails loudly: each case below must end with a non-zero
exit status and exactly one line on standard error that says why.

Arguments: turnova-session work-folder."""

import os
import shutil
import subprocess
import sys

# (what is wrong, extra arguments, script text or None for no --script,
#  what the one line must contain). "{work}" is the work folder.
CASES = [
    ("a music folder that is missing", ["--music", "{work}/no/such/music"], "frames 1\n",
     "no music folder {work}/no/such/music"),
    ("a music folder that is a file", ["--music", "{work}/file"], "frames 1\n", "no music folder"),
    ("a home inside a folder that is missing", ["--home", "{work}/no/such/home"], "frames 1\n",
     "no home folder {work}/no/such/home"),
    ("a home that is a file", ["--home", "{work}/file"], "frames 1\n", "no home folder"),
    ("a script that is missing", ["--script", "{work}/no-such.script"], None, "cannot read the script"),
    ("a script that is a folder", ["--script", "{work}"], None, "cannot read the script"),
    ("a line it cannot parse", [], "frames 1\nframes many\n", "line 2: not a frame count: many"),
    ("an unknown line", [], "play deck A\n", "line 1: unknown line \"play\""),
    ("a settle without a bound", [], "settle\n", "line 1: \"settle\" needs an argument"),
    ("a settle whose bound passes", [], "settle 0\n", "settle: after 0 s still waiting for the session's start"),
    ("a command parameter without a value", [], "command 23 2\n", "line 1: expected name=value"),
    ("an unknown command id", [], "frames 1\ncommand 999 2=0\n", "line 2: unknown command id 999"),
    ("command id 0", [], "command 0\n", "line 1: unknown command id 0"),
    ("an unknown call", [], "call dance\n", "line 1: unknown call \"dance\""),
    ("a call with the wrong arguments", [], "call queue first\n", "argument 1 does not fit"),
    ("a call for a track the library does not have", [], "frames 3\ncall queue 4711\n",
     "queue: no library track 4711"),
    ("a call for a deck position that has no deck", [], "frames 3\ncall fx-type 7 0 1\n", "no deck at position 7"),
    ("a call for an effect slot the deck does not have", [], "frames 3\ncall fx-type 0 9 1\n",
     "fx-type: no effect slot 9"),
]


def main():
    tool, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(os.path.join(work, "file"), "w") as out:
        out.write("not a folder\n")
    failures = []
    for number, (what, arguments, script, expected) in enumerate(CASES):
        arguments = [a.replace("{work}", work) for a in arguments]
        expected = expected.replace("{work}", work)
        if "--home" not in arguments:
            arguments += ["--home", os.path.join(work, "home-%d" % number)]
        if script is not None:
            path = os.path.join(work, "case-%d.script" % number)
            with open(path, "w") as out:
                out.write(script)
            arguments += ["--script", path]
        run = subprocess.run([tool] + arguments, capture_output=True, text=True, timeout=600,
                             stdin=subprocess.DEVNULL)
        lines = run.stderr.splitlines()
        if run.returncode == 0:
            failures.append("%s: exit status 0" % what)
        elif len(lines) != 1 or not lines[0].startswith("turnova-session: ") or expected not in lines[0]:
            failures.append("%s: expected one line with %r, got %r" % (what, expected, run.stderr))
        else:
            print("%s: %s" % (what, lines[0]))
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
