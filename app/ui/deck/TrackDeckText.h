#pragma once

#include <cstdint>

#include "vekit/base/String.h"

namespace zo::kesk {

// The texts of a track deck's header and time labels.
namespace TrackDeckText {

// "m:ss" of whole seconds played, and "-m:ss" of the whole seconds left;
// both count from 0, so a play time past the end or a duration of 0 never
// shows a negative time.
zo::vekit::String elapsed(int64_t playTime);
zo::vekit::String remaining(int64_t playTime, int64_t duration);
// The artist as it fits in room for n characters: whole when it fits, else
// the first n - 3 characters and "...", or nothing when n < 4. Characters
// are counted as String counts and cuts them.
zo::vekit::String fitArtist(const zo::vekit::String& artist, int64_t n);
// "%.1f" of a tempo; shown as it is, whatever its value.
zo::vekit::String tempo(float bpm);
// A tempo that may feed zoom arithmetic: 0 unless finite and above 0.
float usableTempo(float bpm);

} // namespace TrackDeckText

} // namespace zo::kesk
