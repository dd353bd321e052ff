#!/usr/bin/env python3
"""Checks that every UI message parameter key is named once, in the one table.

The table is libs/vekit/base/UIParamKeys.h: one line per key,
    inline constexpr UIParamKey<Kind> kName { "wire" };
with no name twice and no wire name twice for the same kind. Everywhere else
in libs/, core/, platform/, app/ and tools/ a UI message's parameters are set
and read only through those keys:

  - no key made from a string outside the table (UIParamKey<int> { "x" });
  - no setter or getter by name on a UI message (message.setInt("x", 1),
    message.getFloat(name, out), message.getParam(name)): message.set(key, v),
    readParam, intParam(message, key, ...) and the other typed readers apply
    the reading rule and let the compiler check the kind;
  - the key given to intParam, boolParam, floatParam, stringParam, int64Param,
    readParam or hasParam is a table key (UIKey::kName) or a name the same
    file declares as a UIParamKey (a helper's typed parameter, a list of
    table keys), never a string or a name of a string.

A UI message is a name the file declares as a UIMessage (a variable, a
reference, a pointer or a smart pointer to one, or an auto made from one),
any name that says message or msg, and (*it) in a file that keeps a list
of messages. The files of WIRE read and write parameters whose names come
from outside (the message itself, script lines): they may use the setters and
getters by name. Tests may spell keys: they pin the names on the wire.

Usage: check_ui_param_keys.py <source root>
Prints one line per fault ("file:line: ...") and exits 1 when there is any.
"""

import os
import re
import sys

TABLE = "libs/vekit/base/UIParamKeys.h"
ROOTS = ("libs", "core", "platform", "app", "tools")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
# The message itself and its readers, and the script lines that name
# parameters at run time.
WIRE = {
    "libs/vekit/base/UIMessage.h",
    "libs/vekit/base/UIMessage.cpp",
    "libs/vekit/base/UIMessageParams.h",
    "libs/vekit/base/UIMessageParams.cpp",
    "tools/session_run/ScriptLine.cpp",
}

IDENT = r"[A-Za-z_]\w*"
TABLE_ENTRY = re.compile(
    r"\bUIParamKey\s*<\s*(" + IDENT + r")\s*>\s*(" + IDENT + r")\s*(?:\{|=\s*\{|\()\s*\"([^\"]*)\"\s*[})]\s*;")
# A key made from a string: UIParamKey<int> { "x" }, UIParamKey<int> kX = { "x" },
# UIParamKey<float> keys[] = { { "x" } }.
KEY_FROM_STRING = re.compile(
    r"\bUIParamKey\s*<[^<>;]*>\s*(?:" + IDENT + r"\s*)?(?:\[\s*\]\s*)?(?:=\s*)?[{(]\s*\{?\s*\"")
TYPED_DECLARATION = r"\bUIParamKey\s*<[^<>;]*>\s*(?:const\s*)?&?\s*(" + IDENT + r")\b"
# A loop over a list of table keys: for (const auto key : { UIKey::kA, UIKey::kB }).
TYPED_LOOP = r"\bauto\s*&?\s*(" + IDENT + r")\s*:\s*\{\s*UIKey::"
MESSAGE_DECLARATION = re.compile(
    r"\bUIMessage\b\s*(?:const\s*)?(?:>\s*)?[&*]*\s*(?:const\s*)?(" + IDENT + r")\s*[(){};,=\[:]")
# auto finished = std::make_unique<UIMessage>(...), auto* copy = new UIMessage(...)
MESSAGE_MADE = re.compile(r"\bauto\b\s*[&*]?\s*(" + IDENT + r")\s*=[^;]*\bUIMessage\b")
MESSAGE_LIKE = re.compile(r"message|msg", re.IGNORECASE)
OBJECT = r"(\(\s*\*\s*" + IDENT + r"\s*\)|" + IDENT + r")(?:\s*\[[^\]]*\])?"
BY_NAME = re.compile(
    OBJECT + r"\s*(?:\.|->)\s*((?:set|get)(?:Int64|IntRef|IntValue|Int|Float2|Float|Bool|String)|getParam)\s*\(")
HAS_PARAM = re.compile(OBJECT + r"\s*(?:\.|->)\s*hasParam\s*\(")
READER = re.compile(r"\b(intParam|boolParam|floatParam|stringParam|int64Param|readParam)\s*\(")


def blank_comments(text):
    """The text with comments blanked out, keeping every newline and string."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def matching(text, start):
    """The offset just after the parenthesis that closes the one at start."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


def split_arguments(text):
    parts, depth, current = [], 0, []
    for c in text:
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        if c == "," and depth == 0:
            parts.append("".join(current))
            current = []
        else:
            current.append(c)
    parts.append("".join(current))
    return [part.strip() for part in parts]


def read_table(root):
    path = os.path.join(root, TABLE)
    try:
        text = blank_comments(open(path, encoding="utf-8").read())
    except OSError as error:
        return [f"{TABLE}: cannot read the table: {error.strerror}"]
    faults = []
    names, wires = {}, {}
    for match in TABLE_ENTRY.finditer(text):
        kind, name, wire = match.groups()
        line = text.count("\n", 0, match.start()) + 1
        if name in names:
            faults.append(f"{TABLE}:{line}: {name} is named twice")
        names[name] = wire
        if (wire, kind) in wires:
            faults.append(f"{TABLE}:{line}: {name} repeats \"{wire}\" as {kind} of {wires[(wire, kind)]}")
        wires[(wire, kind)] = name
    if not names:
        faults.append(f"{TABLE}: no keys")
    return faults


def source_files(root):
    for top in ROOTS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    path = os.path.join(folder, name)
                    yield os.path.relpath(path, root).replace(os.sep, "/"), path


def is_key(argument, typed_names):
    plain = re.sub(r"\[[^\]]*\]$", "", argument.strip())  # an element of a list of keys
    member = re.split(r"\.|->", plain)[-1]  # a typed key held in a record: rule.key
    return plain.startswith("UIKey::") or plain in typed_names or member in typed_names


def check_file(relative, text):
    faults = []

    def fault(offset, message):
        faults.append((text.count("\n", 0, offset) + 1, message))

    for match in KEY_FROM_STRING.finditer(text):
        fault(match.start(), f"a key made from a string outside {TABLE}: name it in the table")
    messages = set(MESSAGE_DECLARATION.findall(text)) | set(MESSAGE_MADE.findall(text))
    typed = set(re.findall(TYPED_DECLARATION, text)) | set(re.findall(TYPED_LOOP, text))

    # An iterator over a list of messages: (*it)->setInt(...).
    holds_messages = re.search(r"<\s*(?:std::unique_ptr\s*<\s*)?(?:zo::vekit::)?UIMessage\s*[*>]", text) is not None

    def is_message(name):
        plain = name.strip("(*) \t")
        if name.startswith("(") and holds_messages:
            return True
        return plain in messages or MESSAGE_LIKE.search(plain) is not None

    if relative not in WIRE:
        for match in BY_NAME.finditer(text):
            if is_message(match.group(1)):
                fault(match.start(), f"{match.group(2)} by name on a UI message: set or read it with a key of {TABLE}")
        for match in HAS_PARAM.finditer(text):
            if not is_message(match.group(1)):
                continue
            arguments = split_arguments(text[match.end():matching(text, match.end() - 1) - 1])
            if not is_key(arguments[0], typed):
                fault(match.start(), f"hasParam({arguments[0]}) is not a key of {TABLE}")
        for match in READER.finditer(text):
            before = text[max(0, match.start() - 40):match.start()]
            if re.search(r"(?:\w|[>&*])\s+$", before) and not re.search(r"\breturn\s+$", before):
                continue  # a declaration or a definition
            arguments = split_arguments(text[match.end():matching(text, match.end() - 1) - 1])
            if len(arguments) >= 2 and not is_key(arguments[1], typed):
                fault(match.start(), f"{match.group(1)}(..., {arguments[1]}) is not a key of {TABLE}")
    return [f"{relative}:{line}: {message}" for line, message in sorted(set(faults))]


def check(root):
    faults = read_table(root)
    if faults:
        return faults
    for relative, path in source_files(root):
        if relative == TABLE:
            continue
        with open(path, encoding="utf-8", errors="replace") as source:
            text = source.read()
        if "UIMessage" not in text and "Param" not in text and "UIParamKey" not in text:
            continue
        faults.extend(check_file(relative, blank_comments(text)))
    return faults


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    faults = check(argv[1])
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} UI parameter key fault(s)")
        return 1
    print("UI parameter keys named once, in the table")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
