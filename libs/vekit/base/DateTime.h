#pragma once

#include <ctime>

#include "vekit/base/String.h"

// A calendar time in whole seconds since the epoch, with the date texts the
// user sees (recording names, list dates) and log/usage time stamps. Every
// text is in local time unless said otherwise.
class DateTime {
public:
    // Now.
    DateTime();
    explicit DateTime(time_t time)
        : m_time(time)
    {
    }

    time_t getTime() const { return m_time; }
    int getYear() const;

    // True when days x 86400 is at least the seconds from this time to now;
    // future times are always within. days up to 49710.
    bool isWithinDays(unsigned days) const;
    bool isSameYear(time_t other) const;
    bool isSameMonth(time_t other) const;
    bool isSameDay(time_t other) const;

    // "January" .. "December" for 1 to 12; otherwise the error text
    // "ERROR - DateTime::getMonthName(iMonth) - Invalid iMonth".
    static zo::vekit::String getMonthName(unsigned month);

    // "HH:MM".
    zo::vekit::String getTimeText() const;
    // "March 2015".
    zo::vekit::String getMonthYearText() const;
    // "Thursday 5th March 2015, 14:05" (the hour space-padded).
    zo::vekit::String getLongDateText() const;
    // "2015-3-5 09:04:03": the date always local, the time of day in UTC when
    // utc is set, else local.
    zo::vekit::String getTimestampText(bool utc) const;
    static zo::vekit::String getCurrentTimestampText(bool utc);

    // The English ordinal suffix of a day of the month: "st", "nd", "rd", "th".
    static const char* ordinalSuffix(int day);

private:
    time_t m_time;
};
