#pragma once

#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"

// Path and file functions of the whole system. Paths are byte strings; "/" is
// the only separator they build. None of them throws: failures show in the
// result (false, 0, an empty String, nothing appended).
namespace zo::vekit {

// a, then "/" unless a ends in "/", then b without a leading "/".
String joinPath(const String& a, const String& b);
// The text after the last "." (empty when there is none).
String getFileExtension(const String& path);
String getFileExtensionLower(const String& path);
// The text after the last "/", else after the last "\", else the whole text.
String getFileName(const String& path);
// The text before the last "." when that "." is not the first character and
// lies more than one position after the last "/"; otherwise unchanged.
String removeFileExtension(const String& path);
String replaceFileExtension(const String& path, const String& extension);
// Appends the names of the regular files, links and sockets of the folder in
// listing order; nothing when the folder cannot be opened.
void listFiles(const String& folder, SimplePtrArray<String*>& names);
// Creates joinPath(parent, name) with mode 0775 (one level, errors ignored).
String makeSubdirectory(const String& parent, const String& name);
void removeFile(const String& path);
// The text without backslashes, "/", ".", "*", double and single quotes.
String sanitizeFileName(const String& name);
bool renameFile(const String& from, const String& to);
// 0 when the file cannot be examined.
long long getFileSize(const String& path);
// True only when the whole non-empty source was copied; otherwise the
// (regular) destination file is removed and the result is false.
bool copyFile(const String& source, const String& destination);
// True when the file can be opened for reading.
bool fileExists(const String& path);
// Writes length bytes (file created or emptied) and answers the bytes
// actually written. When nothing was written (length 0 or less, or a failed
// write) the file is removed and the answer is 0.
long writeFile(const String& path, const char* bytes, long length);

} // namespace zo::vekit
