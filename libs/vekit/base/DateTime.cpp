/*
 * Turns one stored count of seconds into calendar fields, on which the comparisons and the
 * user-visible texts are built. The object caches nothing: each method that needs fields breaks
 * the time down afresh through localFields. The long date takes two stages, a strftime pattern
 * that leaves a slot and then the ordinal suffix put into it.
 */
#include "vekit/base/DateTime.h"

#include <cstdlib>
#include <string>

namespace {

struct tm localFields(time_t time)
{
    // localtime_r fills the caller's struct instead of the shared buffer of localtime, so calls
    // from several threads do not overwrite each other's fields.
    struct tm fields { };
    localtime_r(&time, &fields);
    return fields;
}

} // namespace

DateTime::DateTime()
    : m_time(std::time(nullptr))
{
}

int DateTime::getYear() const
{
    return localFields(m_time).tm_year + 1900;
}

bool DateTime::isWithinDays(unsigned days) const
{
    // Signed 64-bit arithmetic lets a future time give a negative age, which passes for every day
    // count. With days 1, an age of 86400 seconds is still within and 86401 is not.
    const long long age = static_cast<long long>(std::time(nullptr)) - static_cast<long long>(m_time);
    return static_cast<long long>(days) * 86400LL >= age;
}

bool DateTime::isSameYear(time_t other) const
{
    return localFields(m_time).tm_year == localFields(other).tm_year;
}

bool DateTime::isSameMonth(time_t other) const
{
    const struct tm a = localFields(m_time);
    const struct tm b = localFields(other);
    // The year takes part as well, so March 2014 and March 2015 count as different months.
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon;
}

bool DateTime::isSameDay(time_t other) const
{
    const struct tm a = localFields(m_time);
    const struct tm b = localFields(other);
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

zo::vekit::String DateTime::getMonthName(unsigned month)
{
    static constexpr const char* kNames[12] = { "January", "February", "March", "April", "May", "June", "July",
        "August", "September", "October", "November", "December" };
    if (month < 1 || month > 12) {
        return zo::vekit::String("ERROR - DateTime::getMonthName(iMonth) - Invalid iMonth");
    }
    return zo::vekit::String(kNames[month - 1]);
}

zo::vekit::String DateTime::getTimeText() const
{
    const struct tm fields = localFields(m_time);
    return zo::vekit::String::format("%02d:%02d", fields.tm_hour, fields.tm_min);
}

zo::vekit::String DateTime::getMonthYearText() const
{
    const struct tm fields = localFields(m_time);
    // tm_mon counts from 0 and tm_year from 1900, so the fields 2 and 115 give "March 2015".
    return zo::vekit::String::format(
        "%s %d", getMonthName(static_cast<unsigned>(fields.tm_mon + 1)).c_str(), fields.tm_year + 1900);
}

const char* DateTime::ordinalSuffix(int day)
{
    // 11, 12 and 13 have no case of their own and so get "th", unlike 21, 22 and 23.
    switch (day) {
    case 1:
    case 21:
    case 31:
        return "st";
    case 2:
    case 22:
        return "nd";
    case 3:
    case 23:
        return "rd";
    default:
        return "th";
    }
}

zo::vekit::String DateTime::getLongDateText() const
{
    const struct tm fields = localFields(m_time);
    char dayText[8] = {};
    std::strftime(dayText, sizeof dayText, "%e", &fields);
    // atoi skips the space that %e puts before a single digit, so " 5" reads as 5.
    int day = std::atoi(dayText);
    if (day < 1 || day > 31) {
        day = 1;
    }
    // %e pads single digits with a space, so both patterns put one space
    // between the weekday and the day; "%%s" leaves a slot for the suffix.
    const char* pattern = day < 10 ? "%A%e%%s %B %Y, %k:%M" : "%A %e%%s %B %Y, %k:%M";
    char work[128] = {};
    // strftime returns 0 when the text does not fit, and the buffer's contents are then
    // unspecified, so they must not be used.
    if (std::strftime(work, sizeof work, pattern, &fields) == 0) {
        return zo::vekit::String("");
    }
    // Put the suffix in place of the "%s" slot without formatting again, so
    // no other byte of the text is read as a directive.
    std::string text(work);
    const std::string::size_type slot = text.find("%s");
    if (slot != std::string::npos) {
        text.replace(slot, 2, ordinalSuffix(day));
    }
    return zo::vekit::String(text);
}

zo::vekit::String DateTime::getTimestampText(bool utc) const
{
    const struct tm date = localFields(m_time);
    struct tm clock = date;
    if (utc) {
        gmtime_r(&m_time, &clock);
    }
    return zo::vekit::String::format("%d-%d-%d %02d:%02d:%02d", date.tm_year + 1900, date.tm_mon + 1, date.tm_mday,
        clock.tm_hour, clock.tm_min, clock.tm_sec);
}

zo::vekit::String DateTime::getCurrentTimestampText(bool utc)
{
    return DateTime().getTimestampText(utc);
}
