#!/usr/bin/env python3
"""scripts/register-url-scheme on binaries whose paths hold the characters a
desktop entry's Exec line must quote: each registration succeeds, and its Exec
line, read back as the Desktop Entry Specification reads it (the value's
escapes first, then the double-quoted argument's), names the binary exactly.
A path that cannot be named is refused in one line, never registered wrong.

Arguments: the script, a work folder."""
import os
import shutil
import subprocess
import sys

NAMES = ["a&b", "a|b", 'a"b', "a\\b", "a$b`c", "a%b", "a\nb", "two words", "a'b;c", "tab\there"]


def value_unescaped(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out.append({"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(text[i + 1], "\\" + text[i + 1]))
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def first_argument(command):
    """The first argument of an Exec value and what follows it."""
    if not command.startswith('"'):
        return None, command
    out, i = [], 1
    while i < len(command):
        c = command[i]
        if c == "\\" and i + 1 < len(command) and command[i + 1] in '"`$\\':
            out.append(command[i + 1])
            i += 2
        elif c == '"':
            return "".join(out).replace("%%", "%"), command[i + 1:]
        else:
            out.append(c)
            i += 1
    return None, command


def main():
    script, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    failures = []
    for number, name in enumerate(NAMES):
        folder = os.path.join(work, str(number), name)
        os.makedirs(folder)
        app = os.path.join(folder, "turnovadj")
        with open(app, "w") as f:
            f.write("#!/bin/sh\n")
        os.chmod(app, 0o755)
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, str(number), "data"),
                   XDG_CONFIG_HOME=os.path.join(work, str(number), "config"))
        run = subprocess.run([script, app], env=env, capture_output=True, text=True, timeout=60)
        if run.returncode != 0:
            failures.append("%r: status %d: %s" % (name, run.returncode, run.stderr))
            continue
        entry = os.path.join(env["XDG_DATA_HOME"], "applications", "turnovadj.desktop")
        with open(entry) as f:
            lines = [line[len("Exec="):] for line in f.read().split("\n") if line.startswith("Exec=")]
        if len(lines) != 1:
            failures.append("%r: Exec lines %r" % (name, lines))
            continue
        argument, rest = first_argument(value_unescaped(lines[0]))
        if argument != app or rest != " %u":
            failures.append("%r: Exec=%s names %r, then %r" % (name, lines[0], argument, rest))
    for failure in failures:
        print(failure)
    shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
