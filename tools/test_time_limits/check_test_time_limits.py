#!/usr/bin/env python3
"""Checks that every CTest entry of a build tree has a time limit.

A test without one waits for ever when it hangs, and the run with it; with
one, the run fails within minutes and names the test. The limit must be a
few minutes at most (MAX_SECONDS), but for an entry labelled "soak", whose
length is its point.

Usage: check_test_time_limits.py <build tree> [--json <file>] [--ctest <program>]
Lists the tree's entries with `ctest --show-only=json-v1` (the given ctest),
or reads that list from the file. Prints one line per fault ("name: ...") and a count,
and exits 1 when there is any.
"""

import argparse
import json
import subprocess
import sys

MAX_SECONDS = 900


def entries(build, listing, ctest):
    if listing:
        with open(listing, encoding="utf-8") as f:
            return json.load(f).get("tests", [])
    out = subprocess.run(
        [ctest, "--test-dir", build, "--show-only=json-v1"],
        check=True, capture_output=True, text=True, timeout=120).stdout
    return json.loads(out).get("tests", [])


def properties(test):
    return {p.get("name"): p.get("value") for p in test.get("properties", [])}


def faults(tests):
    found = []
    for test in tests:
        name = test.get("name", "?")
        if name.endswith("_NOT_BUILT"):
            # CMake's stand-in for the cases of a test binary not built yet:
            # it fails at once.
            continue
        props = properties(test)
        limit = props.get("TIMEOUT")
        if limit is None:
            found.append(f"{name}: no TIMEOUT: a hang would wait for ever")
            continue
        labels = props.get("LABELS") or []
        if float(limit) <= 0:
            found.append(f"{name}: TIMEOUT {limit} is no limit")
        elif float(limit) > MAX_SECONDS and "soak" not in labels:
            found.append(f"{name}: TIMEOUT {limit} s is over the {MAX_SECONDS} s a test may take")
    return found


def main(argv):
    parser = argparse.ArgumentParser(description="Checks that every CTest entry has a time limit.")
    parser.add_argument("build")
    parser.add_argument("--json")
    parser.add_argument("--ctest", default="ctest")
    args = parser.parse_args(argv[1:])
    tests = entries(args.build, args.json, args.ctest)
    found = faults(tests)
    for line in found:
        print(line)
    print(f"check_test_time_limits: {len(tests)} test(s), {len(found)} fault(s)")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
