#pragma once

#include "vekit/base/String.h"
#include "vekit/base/TrackAnalysisInfo.h"

namespace zo::kesk {

// The analysis file of one track ("document" > "assetlist" > "asset") and
// the names of a track's analysis results in the profiles folder.

// Writes nothing (an existing file stays) when the analysed BPM is 0. The
// file is replaced at once; true when written.
bool writeAssetAnalysisFile(const zo::vekit::String& path, const TrackAnalysisInfo& info);
// Resets info, then reads every attribute that reads as a number; false
// (info at its defaults) when the file has no "asset" element.
bool readAssetAnalysisFile(const zo::vekit::String& path, TrackAnalysisInfo& info);

// The base with its extension replaced by "xml", "tnst" or "tmbr".
zo::vekit::String assetMetadataFileName(const zo::vekit::String& base);
zo::vekit::String assetTransientsFileName(const zo::vekit::String& base);
zo::vekit::String assetTimbreFileName(const zo::vekit::String& base);

} // namespace zo::kesk
