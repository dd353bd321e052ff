#!/usr/bin/env python3
"""Checks every project include against the declared link graph.

The build writes one line per target to include-graph.txt:

    name|kind|folder|published path|link,link,...

kind is library, executable, test or benchmark; folder is relative to the
source root; the published path is how other targets include the folder's
headers ("vekit/base", "core/audio"); links name project targets only.

A file of a target may include, by a path with a folder in it, the headers
of its own folder and of every library it links, directly or through their
links. Besides, the graph must be acyclic and keep its layers: nothing in
libs/ links core/, platform/ or app/, nothing in core/ links platform/ or
app/, nothing in platform/ links app/. No library of core/ links the UI
toolkit (vekit_ui), directly or through its links: views and the texts they
show live in app/. And the folders spell the graph: a
library of libs/, core/, platform/ or app/ lives in the folder its name
spells (core_playback_players in core/playback_players, vekit_base in
libs/vekit/base, app_ui_deck in app/ui/deck), and no library's folder lies
inside another library's folder. Subfolders of a library's folder are parts
of it.

Usage: check_include_graph.py <source root> <include-graph.txt>
Prints one line per fault ("file:line: ...") and exits 1 when there is any.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")

# Lower layers first; a target may link only its own layer or lower ones.
LAYERS = [("libs/", 0), ("core/", 1), ("platform/", 2), ("app/", 3)]


def layer_of(folder):
    for prefix, rank in LAYERS:
        if folder.startswith(prefix):
            return rank
    return len(LAYERS)  # tools/, tests/, bench/, fuzz/

# Libraries a layer may not reach, directly or through its links: the core
# runs headless (tools, tests, the robot server), so the UI toolkit stays out.
FORBIDDEN_LINKS = [("core/", "vekit_ui", "the UI toolkit")]


def read_graph(path):
    targets = {}
    with open(path, encoding="utf-8") as graph:
        for raw in graph:
            line = raw.strip()
            if not line:
                continue
            name, kind, folder, published, links = line.split("|")
            targets[name] = {
                "kind": kind,
                "folder": folder,
                "published": published,
                "links": [link for link in links.split(",") if link],
            }
    return targets


def find_cycles(targets):
    faults = []
    state = {}

    def visit(name, trail):
        state[name] = "open"
        for link in targets[name]["links"]:
            if link not in targets:
                continue
            if state.get(link) == "open":
                cycle = trail[trail.index(link):] + [link] if link in trail else [name, link]
                faults.append("link cycle: " + " -> ".join(cycle))
            elif link not in state:
                visit(link, trail + [link])
        state[name] = "done"

    for name in sorted(targets):
        if name not in state:
            visit(name, [name])
    return faults


def reachable(targets, name):
    seen = set()
    stack = [name]
    while stack:
        current = stack.pop()
        if current in seen or current not in targets:
            continue
        seen.add(current)
        stack.extend(targets[current]["links"])
    return seen


def link_path(targets, name, goal):
    """The chain of links from name to goal (both included), or None."""
    trails = {name: [name]}
    queue = [name]
    while queue:
        current = queue.pop(0)
        if current == goal:
            return trails[current]
        for link in targets.get(current, {}).get("links", []):
            if link in targets and link not in trails:
                trails[link] = trails[current] + [link]
                queue.append(link)
    return None


def forbidden_link_faults(targets):
    faults = []
    for name, target in sorted(targets.items()):
        for prefix, forbidden, what in FORBIDDEN_LINKS:
            if not target["folder"].startswith(prefix) or name == forbidden:
                continue
            trail = link_path(targets, name, forbidden)
            if trail:
                faults.append(f"{target['folder']}: {name} links {forbidden} ({what}) through "
                              f"{' -> '.join(trail)}; nothing in {prefix} may")
    return faults


def spelled_name(folder):
    """The library name a folder of libs/, core/, platform/ or app/ spells."""
    if folder.startswith("libs/"):
        folder = folder[len("libs/"):]
    return folder.replace("/", "_")


def folder_faults(targets):
    faults = []
    libraries = {name: target["folder"] for name, target in targets.items()
                 if target["kind"] == "library" and layer_of(target["folder"]) < len(LAYERS)}
    for name, folder in sorted(libraries.items()):
        if spelled_name(folder) != name:
            faults.append(f"{folder}: library {name} lives in a folder that spells {spelled_name(folder)}")
        for outer, outer_folder in sorted(libraries.items()):
            if outer != name and folder.startswith(outer_folder + "/"):
                faults.append(f"{folder}: library {name} lies inside {outer_folder}, the folder of library "
                              f"{outer}; give it a sibling folder")
    return faults


def owner_of(by_path, included):
    """The library whose published path is the longest one holding the header."""
    folder = os.path.dirname(included)
    while folder:
        if folder in by_path:
            return by_path[folder]
        folder = os.path.dirname(folder)
    return None


def target_files(root, targets, name):
    """The sources of a target's folder and its subfolders, less other targets' folders."""
    own = targets[name]["folder"]
    others = {target["folder"] for other, target in targets.items() if other != name}
    for current, subfolders, files in os.walk(os.path.join(root, own)):
        relative_dir = os.path.relpath(current, root)
        subfolders[:] = sorted(entry for entry in subfolders
                               if os.path.join(relative_dir, entry) not in others)
        for entry in sorted(files):
            if entry.endswith(SOURCE_SUFFIXES):
                yield os.path.join(relative_dir, entry)


def check(root, targets):
    faults = find_cycles(targets) + folder_faults(targets) + forbidden_link_faults(targets)

    for name, target in sorted(targets.items()):
        for link in target["links"]:
            if link not in targets:
                faults.append(f"{target['folder']}: {name} links unknown target {link}")
            elif layer_of(targets[link]["folder"]) > layer_of(target["folder"]):
                faults.append(
                    f"{target['folder']}: {name} links {link} ({targets[link]['folder']}), a higher layer")

    by_path = {}
    for name, target in targets.items():
        if target["kind"] == "library":
            by_path[target["published"]] = name
    # The first folder names under which project headers are included.
    project_roots = {path.split("/")[0] for path in by_path}

    for name, target in sorted(targets.items()):
        visible = reachable(targets, name)
        for relative in target_files(root, targets, name):
            with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as source:
                for number, text in enumerate(source, 1):
                    match = INCLUDE.match(text)
                    if not match:
                        continue
                    included = match.group(1)
                    if "/" not in included:
                        continue  # a header of the same folder
                    if included.startswith("../") or included.startswith("./"):
                        faults.append(f"{relative}:{number}: relative include \"{included}\" reaches into "
                                      "another folder; share the header through a library")
                        continue
                    owner = owner_of(by_path, included)
                    if owner is None:
                        if included.split("/")[0] in project_roots:
                            faults.append(f"{relative}:{number}: \"{included}\" belongs to no library")
                        continue  # a system or third-party header
                    if owner not in visible:
                        faults.append(f"{relative}:{number}: \"{included}\" is in {owner}, "
                                      f"which {name} does not link")
    return faults


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    root, graph = argv[1], argv[2]
    faults = check(root, read_graph(graph))
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include-graph fault(s)")
        return 1
    print(f"include graph clean: {len(read_graph(graph))} targets")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
