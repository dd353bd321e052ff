#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "vekit/base/String.h"

namespace zo::vekit {

// Replaces the file at path as one step: write is handed a temporary file
// beside it (same folder, created 0600 and given 0666 less the umask), which is flushed to disk and renamed
// over the old file only when write answered true and every byte reached the
// disk. Otherwise the temporary file is removed and the old file stays
// byte-identical. A crash mid-write therefore never leaves half a file.
// Logs nothing: callers name their own file in their failure line.
bool writeFileAtomically(const String& path, const std::function<bool(std::FILE*)>& write);
// The same, with the temporary file (and so the new file) given exactly
// createMode, never widened by the umask: for secrets (0600), which must not
// be readable by others even between the write and the rename.
bool writeFileAtomically(const String& path, const std::function<bool(std::FILE*)>& write, unsigned createMode);

// Writes text as writeFileAtomically does, unless the regular file at path
// already holds exactly these bytes: then it is left as it is (it is what the
// write would leave on disk) and the answer is true. A save of something
// unchanged, such as a large library at exit, costs a read instead of a
// write and its flush to disk.
bool writeTextFileAtomically(const String& path, const std::string& text);

// True when name is that of a temporary file writeFileAtomically makes for a
// file named fileName: fileName, ".partial-" and six letters or digits, as
// mkstemp fills them in. A write killed midway leaves such a file; a user's
// own files beside it ("settings.xml.backup") never match.
bool isAtomicWriteTemporary(const std::string& name, const std::string& fileName);

// Removes, in folder, the temporaries writeFileAtomically left behind for the
// files ownsFile accepts (by file name): regular files only, never links.
// Answers how many were removed; logs nothing, so each owner names itself.
int removeAtomicWriteLeftovers(const String& folder, const std::function<bool(const std::string& fileName)>& ownsFile);

} // namespace zo::vekit
