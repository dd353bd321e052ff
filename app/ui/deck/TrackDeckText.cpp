#include "TrackDeckText.h"

#include <cmath>

#include "DeckTiming.h"

namespace zo::kesk::TrackDeckText {

namespace {

int64_t wholeSeconds(int64_t ticks)
{
    return ticks > 0 ? ticks / static_cast<int64_t>(kTicksPerSecond) : 0;
}

} // namespace

zo::vekit::String elapsed(int64_t playTime)
{
    const int64_t s = wholeSeconds(playTime);
    return zo::vekit::String::format("%d:%02d", static_cast<int>(s / 60), static_cast<int>(s % 60));
}

zo::vekit::String remaining(int64_t playTime, int64_t duration)
{
    int64_t r = wholeSeconds(duration) - wholeSeconds(playTime);
    r = r > 0 ? r : 0;
    return zo::vekit::String::format("-%d:%02d", static_cast<int>(r / 60), static_cast<int>(r % 60));
}

zo::vekit::String fitArtist(const zo::vekit::String& artist, int64_t n)
{
    if (n >= artist.characterCount()) {
        return artist;
    }
    if (n < 4) {
        return zo::vekit::String();
    }
    // A byte that is not UTF-8 counts as one character, so damaged text is
    // cut too, never inside a well-formed character.
    return artist.left(static_cast<long>(n - 3)) + zo::vekit::String("...");
}

zo::vekit::String tempo(float bpm)
{
    return zo::vekit::String::format("%.1f", static_cast<double>(bpm));
}

float usableTempo(float bpm)
{
    return std::isfinite(bpm) && bpm > 0 ? bpm : 0.0f;
}

} // namespace zo::kesk::TrackDeckText
