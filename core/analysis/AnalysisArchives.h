#pragma once

#include <string>
#include <vector>

#include "core/analysis/ArchiveError.h"
#include "core/analysis/TimbreFeatures.h"
#include "core/analysis/Transient.h"

namespace daz::dsp {

// The per-track analysis archives in the profiles folder: "<id>.tnst" (the
// transient list) and "<id>.tmbr" (the timbre model). Each is one line of
// text tokens, "22 serialization::archive 15" then the body, ended by a
// newline; f32 values as %.9e and f64 as %.17e in the C locale, enough to
// read every value back bit for bit.

// Writes (truncating) the archive; false when the file cannot be written.
bool writeTransientArchive(const std::vector<Transient>& transients, const std::string& path);
bool writeTimbreArchive(const TimbreFeatures& features, const std::string& path);
// The archive's text, as the writers store it.
std::string transientArchiveText(const std::vector<Transient>& transients);
std::string timbreArchiveText(const TimbreFeatures& features);

// Reads a timbre archive. Throws error::ArchiveError when the file cannot be
// opened, has a wrong signature or a newer version, an array count above
// the array's size, or a malformed, non-finite or missing number. A smaller
// count fills only that many leading values.
TimbreFeatures loadTimbreFeatures(const std::string& path);

} // namespace daz::dsp
