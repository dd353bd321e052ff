/*
 * Converts single values between library records and the texts and numbers of the collection file,
 * mostly as pairs of a writer and a reader. The functions keep no state between calls, and the
 * date functions build on the number functions. Unusable input does not throw: depending on the
 * function it gives an empty optional, a default such as 0 or -1, or the null date. Some
 * conversions round or truncate, so a value written and read back can differ slightly.
 */
#include "core/sync/CollectionFormat.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/library/records/LibraryTime.h"
#include "vekit/base/BeatTicks.h"

namespace zo::kesk::collection {

namespace {

// The largest magnitude of a double that still converts to int64 safely.
constexpr double kInt64Limit = 9.2233720368547748e18;

} // namespace

// Large values lose digits and switch to exponents: 1234567 becomes "1.23457e+06".
std::string formatReal(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string formatInt(int64_t value)
{
    return std::to_string(value);
}

int64_t parseInt(const std::string& text)
{
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int64_t>(value); // strtoll clamps on overflow, 0 without digits
}

std::optional<double> parseReal(const std::string& text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // An unmoved end means no number was found. strtod also accepts "inf" and "nan" and returns
    // infinity on overflow, hence the finite check. Text after the number is ignored, so "128 x"
    // reads as 128.
    if (end == text.c_str() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

const char* authorTypeToText(uint32_t author)
{
    switch (author) {
    case 1:
        return "importer";
    case 2:
        return "application";
    case 3:
        return "user";
    default:
        return "unknown";
    }
}

// The match is case-sensitive, so "User" gives 0, the same as "unknown".
uint32_t authorTypeFromText(const std::string& text)
{
    if (text == "user") {
        return 3;
    }
    if (text == "application") {
        return 2;
    }
    if (text == "importer") {
        return 1;
    }
    return 0;
}

// Record types 0..5 are cue, loop, fade-in, fade-out, load and grid marker;
// the file numbers them cue 0, fade-in 1, fade-out 2, load 3, grid 4, loop 5.
int fileCueType(uint32_t recordType)
{
    static constexpr int kFileTypes[] = { 0, 5, 1, 2, 3, 4 };
    return recordType < 6 ? kFileTypes[recordType] : -1;
}

uint32_t recordCueType(int64_t fileType)
{
    // Inverse of kFileTypes, so the two tables must change together: a loop is record type 1, file
    // type 5, and entry 5 here is 1 again.
    static constexpr uint32_t kRecordTypes[] = { 0, 2, 3, 4, 5, 1 };
    return fileType >= 0 && fileType < 6 ? kRecordTypes[fileType] : 0;
}

std::string formatModifiedDate(const boost::posix_time::ptime& time)
{
    const boost::posix_time::ptime stored = storableTime(time);
    const boost::gregorian::date day = stored.date();
    return std::to_string(static_cast<int>(day.year())) + "/" + std::to_string(static_cast<int>(day.month())) + "/"
        + std::to_string(static_cast<int>(day.day()));
}

std::string formatModifiedTime(const boost::posix_time::ptime& time)
{
    const boost::posix_time::time_duration of = storableTime(time).time_of_day();
    // Fractions of a second are dropped. 12:34:56 gives 56 + 2040 + 43200 = 45296; the largest
    // value, 86399, has five digits, so the six of formatReal keep it exact.
    return formatReal(static_cast<double>(of.seconds() + 60 * of.minutes() + 3600 * of.hours()));
}

boost::posix_time::ptime parseModifiedDateTime(const std::string& date, const std::string& time)
{
    if (date.empty() || time.empty()) {
        return minDateTime();
    }
    const std::size_t first = date.find('/');
    const std::size_t last = date.rfind('/');
    // Equal positions mean there is only one slash, so no month can be cut out between two.
    if (first == std::string::npos || first == last) {
        return minDateTime();
    }
    const int64_t year = parseInt(date.substr(0, first));
    const int64_t month = parseInt(date.substr(first + 1, last - first - 1));
    const int64_t day = parseInt(date.substr(last + 1));
    errno = 0;
    // strtoull wraps a negative text instead of failing: "-1" becomes the largest value, whose
    // hours exceed INT_MAX, and so ends as the null date.
    const unsigned long long seconds = std::strtoull(time.c_str(), nullptr, 10);
    const unsigned long long hours = seconds / 3600;
    // Every field must fit the calendar structure's int fields.
    if (errno == ERANGE || hours > INT_MAX || year < INT_MIN + 1900 || year > INT_MAX || month < INT_MIN + 1
        || month > INT_MAX || day < INT_MIN || day > INT_MAX) {
        return minDateTime();
    }
    std::tm fields {};
    // The calendar structure counts years from 1900 and months from 0. The lower limits checked
    // above leave room for both subtractions.
    fields.tm_year = static_cast<int>(year - 1900);
    fields.tm_mon = static_cast<int>(month - 1);
    fields.tm_mday = static_cast<int>(day);
    fields.tm_hour = static_cast<int>(hours);
    fields.tm_min = static_cast<int>((seconds % 3600) / 60);
    fields.tm_sec = static_cast<int>(seconds % 60);
    errno = 0;
    // timegm rewrites fields in normalised form, and the code below reads them from there: month
    // 13 of 2016 becomes January 2017, and 90000 seconds become 01:00 on the next day.
    const std::time_t utc = timegm(&fields);
    // -1 is also the valid time one second before 1970, so only errno, cleared just before the
    // call, tells a failure apart.
    if (utc == static_cast<std::time_t>(-1) && errno != 0) {
        return minDateTime();
    }
    // The date library holds years 1400 to 9999 only.
    if (fields.tm_year + 1900 < 1400 || fields.tm_year + 1900 > 9999) {
        return minDateTime();
    }
    try {
        // The year check has to come before these narrowing casts: year 67552 would otherwise turn
        // into 2016.
        return boost::posix_time::ptime(
            boost::gregorian::date(static_cast<unsigned short>(fields.tm_year + 1900),
                static_cast<unsigned short>(fields.tm_mon + 1), static_cast<unsigned short>(fields.tm_mday)),
            boost::posix_time::time_duration(fields.tm_hour, fields.tm_min, fields.tm_sec));
    } catch (const std::exception&) {
        return minDateTime();
    }
}

double ticksToFileMilliseconds(int64_t ticks)
{
    // Single precision limits the result: at ten minutes neighbouring floats lie about 0.06 ms
    // apart, so reading the value back need not give the same ticks.
    const float seconds = static_cast<float>(static_cast<double>(ticks) / kTicksPerSecond);
    return static_cast<double>(seconds * 1000.0f);
}

std::optional<int64_t> fileMillisecondsToTicks(double milliseconds)
{
    const double ticks = milliseconds / 1000.0 * kTicksPerSecond;
    // Checked before the cast, because converting a double outside the int64 range is undefined.
    // In range, 500 ms gives 5000000 ticks.
    if (!std::isfinite(ticks) || std::fabs(ticks) >= kInt64Limit) {
        return std::nullopt;
    }
    return static_cast<int64_t>(ticks);
}

double anchorToFileMilliseconds(int64_t samples)
{
    const float seconds = static_cast<float>(samples) / 44100.0f;
    // Only the division is in single precision here; the scaling is in double, unlike in
    // ticksToFileMilliseconds. 22050 samples give 500 ms.
    return static_cast<double>(seconds) * 1000.0;
}

std::optional<int32_t> ticksToAnchor(int64_t ticks)
{
    const double samples = static_cast<double>(ticks) / kTicksPerSecond * kAnchorSampleRate;
    // The limits lie one beyond the int32 range because the cast truncates toward zero:
    // 2147483647.5 still fits. 5000000 ticks give 22050.
    if (!std::isfinite(samples) || samples <= static_cast<double>(INT32_MIN) - 1.0
        || samples >= static_cast<double>(INT32_MAX) + 1.0) {
        return std::nullopt;
    }
    return static_cast<int32_t>(samples);
}

int64_t musicalLoopLength(float bpm, int64_t loopTicks)
{
    // Seconds times bpm / 60 is the length in beats, and the added 0.5 makes the truncating cast
    // round positive lengths to nearest. At 120 bpm, 20000000 ticks are 2 seconds or 4 beats,
    // which gives 16384.
    const double length = static_cast<double>(bpm)
            * (static_cast<double>(loopTicks) / kTicksPerSecond * static_cast<double>(zo::vekit::kTicksPerBeat)) / 60.0
        + 0.5;
    if (!std::isfinite(length) || std::fabs(length) >= kInt64Limit) {
        return 0;
    }
    return static_cast<int64_t>(length);
}

} // namespace zo::kesk::collection
