/*
 * Splits the seconds into clock parts and picks one of three formats by size: 3725 gives
 * "01:02:05", 599 gives "9:59" and 600 gives "10:00".
 */
#include "TrackDurationText.h"

namespace zo::kesk {

zo::vekit::String trackDurationText(int seconds)
{
    const long total = seconds > 0 ? seconds : 0;
    const long hours = total / 3600;
    const long minutes = (total / 60) % 60;
    const long rest = total % 60;
    if (hours > 0) {
        return zo::vekit::String::format("%02ld:%02ld:%02ld", hours, minutes, rest);
    }
    if (total < 600) {
        return zo::vekit::String::format("%ld:%02ld", minutes, rest);
    }
    return zo::vekit::String::format("%02ld:%02ld", minutes, rest);
}

} // namespace zo::kesk
