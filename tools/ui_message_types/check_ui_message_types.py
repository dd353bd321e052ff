#!/usr/bin/env python3
"""Checks that every UI message type is named once, in the one table.

The table is the enum UIMessageType in libs/vekit/base/UIMessageType.h: one
name per number, and no number twice. Everywhere else in libs/, core/,
platform/, app/ and tools/ a message type is written by its table name:

  - no enum or constant of a message number besides the table: an enum
    named ...Message or ...Msg, a name spelt like a message type (kUIMsg...,
    kMsg...) given a number, or a local name given where a message type goes;
  - where a message type goes, only table names: the type of a UIMessage
    when it is built (UIMessage m(kUIMsgX), UIMessage(kUIMsgX)), setType,
    postUIMessageId, a comparison with a UI message's getType(), the case
    labels of a switch over a UI message type (a switch on a message's
    getType(), on a uint32_t taken from it, or with a table name among its
    labels), a list of numbers that holds a table name, and the argument of
    a helper of the same file that is given a table name in another call
    (postFlag(kUIMsgX, true) elsewhere: no postFlag(21, false)).

Tests may spell numbers: they pin the numbers on the wire.

Usage: check_ui_message_types.py <source root>
Prints one line per fault ("file:line: ...") and exits 1 when there is any.
"""

import os
import re
import sys

TABLE = "libs/vekit/base/UIMessageType.h"
ROOTS = ("libs", "core", "platform", "app", "tools")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")

IDENT = r"[A-Za-z_]\w*"
NUMBER = re.compile(r"^(0[xX][0-9a-fA-F]+|\d+)[uUlL]*$")
# Names spelt like a message type: kUIMsgStart, kMsgBrowseEnd, kLibraryUIMsg...
MESSAGE_LIKE_NAME = re.compile(r"^k(\w*UIMsg|Msg|\w*UIMessage)\w*$")
# An enum of message types: HostMessage, NativeMessage, SessionUIMessage.
MESSAGE_ENUM = re.compile(r"\benum\s+(?:class\s+)?(" + IDENT + r"(?:Message|Msg))\b[^{;]*\{")
# A name given a number: an enumerator or a constant.
ENUMERATOR = re.compile(r"\b(" + IDENT + r")\s*=\s*(0[xX][0-9a-fA-F]+|\d+)[uUlL]*\s*[,}]")
CONSTANT = re.compile(r"\b(?:constexpr|const)\b[^;=(){}]*?\b(" + IDENT + r")\s*=\s*(0[xX][0-9a-fA-F]+|\d+)[uUlL]*\s*;")
# Where one message type goes.
BUILT = re.compile(r"\bUIMessage(?:\s+" + IDENT + r")?\s*[({]")
TYPE_CALL = re.compile(r"(?:(" + IDENT + r")\s*(?:\.|->)\s*setType|\bpostUIMessageId)\s*\(")
GET_TYPE = re.compile(r"(" + IDENT + r"(?:\[[^\]]*\])?)\s*(?:\.|->)\s*getType\s*\(\s*\)")
COMPARED_AFTER = re.compile(r"^\s*(?:==|!=)\s*(" + IDENT + r"(?:::" + IDENT + r")*|\d+)")
COMPARED_BEFORE = re.compile(r"(" + IDENT + r"(?:::" + IDENT + r")*|\b\d+)\s*(?:==|!=)\s*$")
SWITCH = re.compile(r"\bswitch\s*\(")
CASE = re.compile(r"\bcase\s+((?:" + IDENT + r"|::|\d+|\s)+?)\s*:(?!:)")
DECLARED = r"([\w:]+)\s+{}\s*=([^;]*);"
PARAMETER = r"[(,]\s*(?:const\s+)?([\w:]+)\s+{}\s*[,)]"
CALL = re.compile(r"\b(" + IDENT + r")\s*\(")
# A name after a type or a qualifier is declared or defined there, not called
# (but after return, else or throw it is called).
DECLARATION_BEFORE = re.compile(r"(?:(\w+|[>&*])\s+|::)$")
CALLING_WORDS = {"return", "else", "throw", "co_return"}
NOT_HELPERS = {"UIMessage", "switch", "if", "while", "for", "return", "sizeof", "static_cast", "catch"}
BRACE_LIST = re.compile(r"\{([^{}]*)\}")
# Objects whose getType() is a command id, not a message type.
COMMAND_OBJECT = re.compile(r"command|reply|popped|cmd", re.IGNORECASE)


def blank_comments_and_strings(text):
    """The text with comments, string and character literals blanked out,
    keeping every newline so that offsets map to the same lines."""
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
            j = min(j + 1, n)
            out.append(c + re.sub(r"[^\n]", " ", text[i + 1:j - 1]) + (c if j - 1 > i else ""))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def matching(text, start, opening, closing):
    """The offset just after the bracket that closes the one at start."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == opening:
            depth += 1
        elif text[i] == closing:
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
    return parts


def read_table(root):
    """The table's names by number, and its faults."""
    path = os.path.join(root, TABLE)
    faults = []
    names = {}
    try:
        text = blank_comments_and_strings(open(path, encoding="utf-8").read())
    except OSError as error:
        return names, [f"{TABLE}: cannot read the table: {error.strerror}"]
    body = re.search(r"\benum\s+UIMessageType\b[^{]*\{", text)
    if not body:
        return names, [f"{TABLE}: no enum UIMessageType"]
    start = body.end() - 1
    end = matching(text, start, "{", "}")
    numbers = {}
    for match in ENUMERATOR.finditer(text, start, end):
        name, number = match.group(1), int(match.group(2), 0)
        line = text.count("\n", 0, match.start()) + 1
        if number in numbers:
            faults.append(f"{TABLE}:{line}: {name} repeats number {number} of {numbers[number]}")
        numbers[number] = name
        names[name] = number
    return names, faults


def source_files(root):
    for top in ROOTS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    path = os.path.join(folder, name)
                    yield os.path.relpath(path, root).replace(os.sep, "/"), path


class FileCheck:
    def __init__(self, relative, text, table):
        self.relative = relative
        self.text = text
        self.table = table
        self.faults = []
        self.seen = set()

    def line_of(self, offset):
        return self.text.count("\n", 0, offset) + 1

    def fault(self, offset, message):
        key = (self.line_of(offset), message)
        if key not in self.seen:
            self.seen.add(key)
            self.faults.append(f"{self.relative}:{key[0]}: {message}")

    def expect_type(self, offset, expression, where):
        """Every name and number in an expression that gives a message type
        must come from the table."""
        for token in re.finditer(r"(?:" + IDENT + r"::)*" + IDENT + r"|\b\d+\b", expression):
            word = token.group(0)
            plain = word.split("::")[-1]
            if NUMBER.match(word):
                if int(word.rstrip("uUlL"), 0) == 0:
                    continue  # no type: an empty message
                self.fault(offset, f"message type {word} {where} is a bare number: name it in {TABLE}")
            elif plain in self.table or not plain.startswith("k"):
                continue  # a table name, or a variable or call that carries a type
            else:
                self.fault(offset, f"{word} {where} is not a name of {TABLE}: use the table's name")

    def in_message_enum(self, offset):
        for enum in MESSAGE_ENUM.finditer(self.text, 0, offset):
            if offset < matching(self.text, enum.end() - 1, "{", "}"):
                return True
        return False

    def check_declarations(self):
        for enum in MESSAGE_ENUM.finditer(self.text):
            start = enum.end() - 1
            for match in ENUMERATOR.finditer(self.text, start, matching(self.text, start, "{", "}")):
                self.fault(
                    match.start(1),
                    f"{match.group(1)} = {match.group(2)} of enum {enum.group(1)} names a message number "
                    f"outside {TABLE}: use or add the table's name",
                )
        for pattern in (ENUMERATOR, CONSTANT):
            for match in pattern.finditer(self.text):
                name = match.group(1)
                if MESSAGE_LIKE_NAME.match(name) and not self.in_message_enum(match.start()):
                    self.fault(
                        match.start(1),
                        f"{name} = {match.group(2)} names a message number outside {TABLE}: "
                        "use or add the table's name",
                    )

    def check_built(self):
        for match in BUILT.finditer(self.text):
            opening = match.end() - 1
            closing = matching(self.text, opening, self.text[opening], ")" if self.text[opening] == "(" else "}")
            inner = self.text[opening + 1:closing - 1]
            arguments = split_arguments(inner)
            if len(arguments) != 1 or not arguments[0].strip():
                continue
            argument = arguments[0].strip()
            # A copy of another message is not a type.
            if re.match(r"^\*?\s*" + IDENT + r"(?:\[[^\]]*\])?\s*$", argument) and not argument.lstrip("*").strip().startswith("k"):
                continue
            if "getType" in argument:
                continue
            self.expect_type(match.start(), argument, "given to a UIMessage")
        for match in TYPE_CALL.finditer(self.text):
            if match.group(1) and COMMAND_OBJECT.search(match.group(1)):
                continue
            opening = match.end() - 1
            closing = matching(self.text, opening, "(", ")")
            arguments = split_arguments(self.text[opening + 1:closing - 1])
            self.expect_type(match.start(), arguments[0], "given as a message type")

    def check_comparisons(self):
        for match in GET_TYPE.finditer(self.text):
            if COMMAND_OBJECT.search(match.group(1)):
                continue
            after = COMPARED_AFTER.match(self.text[match.end():match.end() + 120])
            before = COMPARED_BEFORE.search(self.text[max(0, match.start() - 120):match.start()])
            for other in (after, before):
                if other is None:
                    continue
                word = other.group(1)
                if word == "0" or word.split("::")[-1].startswith("kCmd"):
                    continue
                self.expect_type(match.start(), word, "compared with a message's type")

    def holds_type(self, variable, before):
        """Whether the variable's last declaration before an offset is a
        uint32_t parameter or a uint32_t taken from a getType()."""
        if not re.match(r"^" + IDENT + r"$", variable):
            return False
        name = re.escape(variable)
        declarations = list(re.finditer(DECLARED.format(name), self.text[:before]))
        declarations += re.finditer(PARAMETER.format(name), self.text[:before])
        if not declarations:
            return False
        last = max(declarations, key=lambda match: match.start())
        if last.group(1) not in ("uint32_t", "std::uint32_t"):
            return False
        # A parameter, or a value read from a message.
        return last.lastindex == 1 or "getType" in last.group(2)

    def check_switches(self):
        spans = []
        for match in SWITCH.finditer(self.text):
            subject_end = matching(self.text, match.end() - 1, "(", ")")
            subject = self.text[match.end():subject_end - 1].strip()
            body = self.text.find("{", subject_end)
            if body < 0:
                continue
            spans.append((body, matching(self.text, body, "{", "}"), subject, match.start()))
        labels = {}
        for case in CASE.finditer(self.text):
            inside = [span for span in spans if span[0] < case.start() < span[1]]
            if inside:
                innermost = max(inside, key=lambda span: span[0])
                labels.setdefault(innermost, []).append(case)
        for span, cases in labels.items():
            subject = span[2]
            getter = GET_TYPE.search(subject)
            on_message = (getter is not None and not COMMAND_OBJECT.search(getter.group(1))) or self.holds_type(
                subject, span[3]
            )
            names_a_type = any(case.group(1).strip().split("::")[-1] in self.table for case in cases)
            if not (on_message or names_a_type):
                continue
            for case in cases:
                self.expect_type(case.start(), case.group(1).strip(), "as a case of a message-type switch")

    def check_helpers(self):
        """A helper of the file that is given a table name somewhere is given
        one at that place in every call: postFlag(kUIMsgX, true) makes the
        first argument of every postFlag call a message type."""
        calls = []
        for match in CALL.finditer(self.text):
            before = self.text[max(0, match.start() - 40):match.start()]
            declared = DECLARATION_BEFORE.search(before)
            if match.group(1) in NOT_HELPERS or (declared and declared.group(1) not in CALLING_WORDS):
                continue
            end = matching(self.text, match.end() - 1, "(", ")")
            arguments = [argument.strip() for argument in split_arguments(self.text[match.end():end - 1])]
            calls.append((match.group(1), arguments, match.start()))
        typed = {(name, index) for name, arguments, _ in calls for index, argument in enumerate(arguments)
                 if argument in self.table}
        for name, arguments, offset in calls:
            for index, argument in enumerate(arguments):
                if (name, index) in typed and argument not in self.table:
                    self.expect_type(offset, argument, f"given to {name}")

    def check_lists(self):
        for match in BRACE_LIST.finditer(self.text):
            members = [member.strip() for member in split_arguments(match.group(1))]
            if not any(member in self.table for member in members):
                continue
            for member in members:
                if member:
                    self.expect_type(match.start(), member, "in a list of message types")


def check(root):
    table, faults = read_table(root)
    if faults:
        return faults
    for relative, path in source_files(root):
        if relative == TABLE:
            continue
        with open(path, encoding="utf-8", errors="replace") as source:
            text = blank_comments_and_strings(source.read())
        if "getType" not in text and "UIMessage" not in text and not re.search(r"\bk\w*Msg", text):
            continue
        file_check = FileCheck(relative, text, table)
        file_check.check_declarations()
        file_check.check_built()
        file_check.check_comparisons()
        file_check.check_switches()
        file_check.check_helpers()
        file_check.check_lists()
        faults.extend(sorted(file_check.faults, key=lambda fault: int(fault.split(":")[1])))
    return faults


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    faults = check(argv[1])
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} UI message type fault(s)")
        return 1
    print("UI message types named once, in the table")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
