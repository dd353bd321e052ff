#pragma once

#include "core/audio/sampler/SampleData.h"
#include "core/audio/sampler/SampleInfo.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// Fills a sample from a file by its extension: ".wav" through the WAV reader
// (its own rate and frames), Ogg files refused, anything else decoded to
// 44100 Hz 16-bit. Without loadData only the length and format are taken.
// Failures answer false; decoding failures log a line with the path.
bool loadSampleData(const zo::vekit::String& path, SampleData& sample, bool loadData);

// Loop points, markers, beat count, rate and length of a sample file.
bool loadSampleInfo(const zo::vekit::String& path, SampleInfo& info);

} // namespace zo::kesk
