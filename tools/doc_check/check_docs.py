#!/usr/bin/env python3
"""Runs what the documentation shows, so that it cannot drift from the tree.

    check_docs.py ROOT --bin BIN_DIR [--bench BENCH_DIR] [--timeout SECONDS]

Reads ROOT/README.md and every ROOT/docs/*.md and checks:

- every fenced block whose info string is "sh check": its lines run as one
  bash script (set -euo pipefail) in a fresh folder, with BIN_DIR first on
  PATH and the application's home, display and sound kept inside that folder;
  the block must end with status 0 within the time limit;
- every fenced block whose info string is "sh make": each line is
  "make TARGET [VAR=VALUE ...]" and TARGET is a target of ROOT/Makefile;
- every other fenced "sh" block is a fault: a shown command is either run
  or named as a make target;
- every tool name the text mentions (turnova-NAME) is a program in BIN_DIR;
- with --bench, every inline "bench_NAME --benchmark_filter=REGEX" names a
  benchmark binary under BENCH_DIR whose list of cases REGEX matches.

Each fault is one line "FILE:LINE: what is wrong"; the status is 1 when there
is any, 2 on a usage error.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

FENCE = re.compile(r"^```(.*)$")
TOOL = re.compile(r"(?<![\w.-])(turnova-[a-z][a-z-]*[a-z])(?![\w.-])")
BENCH = re.compile(r"`(bench_\w+)(?: --benchmark_filter=([^`\s]+))?`")
MAKE_TARGET = re.compile(r"^([a-zA-Z][\w-]*)\s*:(?!=)", re.MULTILINE)


class Block:
    def __init__(self, path, line, info, text):
        self.path = path
        self.line = line
        self.info = info
        self.text = text


def fenced_blocks(path, text):
    blocks = []
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        opening = FENCE.match(lines[i])
        if opening is None:
            i += 1
            continue
        start = i + 1
        body = []
        i += 1
        while i < len(lines) and not lines[i].startswith("```"):
            body.append(lines[i])
            i += 1
        blocks.append(Block(path, start, opening.group(1).strip(), "\n".join(body) + "\n"))
        i += 1
    return blocks


def prose_lines(text):
    """(line number, line) of the text outside fenced blocks."""
    inside = False
    for number, line in enumerate(text.splitlines(), 1):
        if line.startswith("```"):
            inside = not inside
            continue
        if not inside:
            yield number, line


def run_block(block, bin_dir, timeout):
    with tempfile.TemporaryDirectory(prefix="doc-check-") as work:
        env = dict(os.environ)
        env["PATH"] = str(bin_dir) + os.pathsep + env.get("PATH", "")
        env["TURNOVADJ_HOME"] = os.path.join(work, "home")
        env["TURNOVADJ_HEADLESS"] = "1"
        env["SDL_VIDEODRIVER"] = "offscreen"
        env["SDL_AUDIODRIVER"] = "dummy"
        env["XDG_RUNTIME_DIR"] = work
        script = "set -euo pipefail\n" + block.text
        try:
            done = subprocess.run(["bash", "-c", script], cwd=work, env=env, stdin=subprocess.DEVNULL,
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
        except subprocess.TimeoutExpired:
            return "did not end within %d s" % timeout
        if done.returncode != 0:
            tail = done.stdout.decode("utf-8", "replace").strip().splitlines()[-3:]
            return "ended with status %d: %s" % (done.returncode, " | ".join(tail))
    return None


def check_make_block(block, targets):
    faults = []
    for offset, line in enumerate(block.text.splitlines()):
        command = line.split("#", 1)[0].split()
        if not command:
            continue
        where = "%s:%d" % (block.path, block.line + offset + 1)
        if command[0] != "make" or len(command) < 2:
            faults.append("%s: a make block holds only make commands: %s" % (where, line.strip()))
        elif command[1] not in targets:
            faults.append("%s: the Makefile has no target %s" % (where, command[1]))
    return faults


def find_bench(bench_dir, name):
    for candidate in Path(bench_dir).rglob(name):
        if candidate.is_file() and os.access(candidate, os.X_OK):
            return candidate
    return None


def check_bench(where, bench_dir, name, regex):
    binary = find_bench(bench_dir, name)
    if binary is None:
        return "%s: no benchmark binary %s" % (where, name)
    if regex is None:
        return None
    # A table cell escapes the alternation bar.
    regex = regex.strip("'\"").replace("\\|", "|")
    listed = subprocess.run([str(binary), "--benchmark_list_tests", "--benchmark_filter=" + regex],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
    if listed.returncode != 0 or not listed.stdout.strip():
        return "%s: %s has no benchmark matching %s" % (where, name, regex)
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root", type=Path)
    parser.add_argument("--bin", type=Path, required=True)
    parser.add_argument("--bench", type=Path)
    parser.add_argument("--timeout", type=int, default=300)
    args = parser.parse_args()
    args.bin = args.bin.resolve()

    docs = [args.root / "README.md"] + sorted((args.root / "docs").glob("*.md"))
    docs = [d for d in docs if d.is_file()]
    if not docs:
        print("check_docs: no README.md or docs/*.md in %s" % args.root)
        return 2
    makefile = args.root / "Makefile"
    targets = set(MAKE_TARGET.findall(makefile.read_text())) if makefile.is_file() else set()

    faults = []
    runs = 0
    for doc in docs:
        text = doc.read_text(encoding="utf-8")
        shown = os.path.relpath(doc, args.root)
        for block in fenced_blocks(shown, text):
            words = block.info.split()
            if not words or words[0] not in ("sh", "bash", "shell", "console"):
                continue
            kind = words[1] if len(words) > 1 else ""
            if kind == "check":
                runs += 1
                fault = run_block(block, args.bin, args.timeout)
                if fault:
                    faults.append("%s:%d: the commands %s" % (block.path, block.line, fault))
            elif kind == "make":
                faults.extend(check_make_block(block, targets))
            else:
                faults.append("%s:%d: a command block is marked neither \"sh check\" nor \"sh make\""
                    % (block.path, block.line))
        for number, line in enumerate(text.splitlines(), 1):
            for tool in TOOL.findall(line):
                if not (args.bin / tool).is_file():
                    faults.append("%s:%d: no tool %s in %s" % (shown, number, tool, args.bin))
        if args.bench is not None:
            for number, line in prose_lines(text):
                for name, regex in BENCH.findall(line):
                    fault = check_bench("%s:%d" % (shown, number), args.bench, name, regex or None)
                    if fault:
                        faults.append(fault)

    for fault in faults:
        print(fault)
    print("check_docs: %d document(s), %d command block(s) run, %d fault(s)" % (len(docs), runs, len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
