#pragma once

#include <string>

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace zo::kesk {

// Times of the asset and playlist model are UTC ptime values whose default
// (and stand-in for not-a-date-time) is 1400-01-01 00:00:00, the first day
// the date library can represent. Every function here may be called from
// several threads at once and reads and writes month names in the classic
// locale, whatever the process locale is.

boost::posix_time::ptime minDateTime();

// False for not-a-date-time and for 1400-01-01 00:00:00: writers leave out
// such a time.
bool isStoredTime(const boost::posix_time::ptime& time);

// Not-a-date-time becomes 1400-01-01 00:00:00.
boost::posix_time::ptime storableTime(const boost::posix_time::ptime& time);

// The current UTC time in whole seconds. Throws std::runtime_error("could
// not convert calendar time to UTC time") when the clock cannot be converted.
boost::posix_time::ptime utcNow();

// "%Y-%m-%dT%H:%M:%S" (no fraction); special values as the library writes
// them ("not-a-date-time", "-infinity", "+infinity").
std::string ptimeToString(const boost::posix_time::ptime& time);

// "not-a-data-time" in any letter case gives 1400-01-01 00:00:00; otherwise
// the text is parsed as "%Y-%m-%dT%H:%M:%S" (special-value words give the
// special value); text that does not parse gives not-a-date-time.
boost::posix_time::ptime ptimeFromString(const std::string& text);

// The ISO extended text (2017-03-05T14:02:09, a fraction only when there is
// one), as the library's to_iso_extended_string writes it.
std::string isoExtendedText(const boost::posix_time::ptime& time);

// The date library's ISO extended parser (date "T" time); not-a-date-time
// where that parser refuses the text (it throws; the exception stays here).
boost::posix_time::ptime parseIsoExtended(const std::string& text);

// The stream form of the date library's default time format
// ("%Y-%b-%d %H:%M:%S%F", English month abbreviations): 2017-Mar-05 14:02:09.
std::string defaultFormatText(const boost::posix_time::ptime& time);
// Reads that form back; not-a-date-time when it does not parse.
boost::posix_time::ptime parseDefaultFormat(const std::string& text);

} // namespace zo::kesk
