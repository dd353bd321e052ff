#pragma once

#include <functional>
#include <string>

#include "vekit/base/String.h"

namespace zo::kesk {

// A save that is killed mid-write leaves the temporary file the atomic
// writer made beside its target ("<name>.partial-XXXXXX", six letters or
// digits),
// which nothing would ever remove. Removes, in folder, the regular files
// (never links) named so whose <name> savedName accepts, i.e. only
// temporaries of files the caller itself saves; one log line naming owner,
// folder and the count when any were. Answers how many were removed.
int removeUnfinishedSaves(
    const zo::vekit::String& folder, const std::function<bool(const std::string& name)>& savedName, const char* owner);

} // namespace zo::kesk
