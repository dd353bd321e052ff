#pragma once

#include <string>
#include <vector>

#include "core/analysis/ArchiveError.h"
#include "core/analysis/Transient.h"

namespace daz::dsp {

// Reads a track's stored transient list (the ".tnst" file in the profiles
// folder, a text archive written at the end of the track's analysis) back
// in file order; callers that need it ordered run sortTransients on it.
//
// Throws error::ArchiveError, and returns nothing at all, when the file
// cannot be opened or is not a transient archive of a supported version:
// a wrong signature, an archive library version above 15, a missing,
// malformed or non-finite number, a cut-off file, a legacy flag of 2 or
// more, or an element count the rest of the file cannot hold.
std::vector<Transient> loadTransients(const std::string& path);

} // namespace daz::dsp
