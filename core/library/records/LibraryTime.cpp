#include "core/library/records/LibraryTime.h"

#include <algorithm>
#include <ctime>
#include <locale>
#include <sstream>
#include <stdexcept>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

namespace zo::kesk {

namespace pt = boost::posix_time;

namespace {

// One stream per thread and format, with its facet built once: the collection
// import and export convert one time per entry.
class TimeFormat {
public:
    explicit TimeFormat(const char* format)
    {
        std::locale classic = std::locale::classic();
        m_output.imbue(std::locale(classic, new pt::time_facet(format)));
        m_input.imbue(std::locale(classic, new pt::time_input_facet(format)));
    }

    std::string write(const pt::ptime& time)
    {
        m_output.str(std::string());
        m_output.clear();
        m_output << time;
        return m_output.str();
    }

    pt::ptime read(const std::string& text)
    {
        m_input.clear();
        m_input.str(text);
        pt::ptime time(boost::date_time::not_a_date_time);
        try {
            m_input >> time;
        } catch (const std::exception&) {
            return pt::ptime(boost::date_time::not_a_date_time);
        }
        if (m_input.fail()) {
            return pt::ptime(boost::date_time::not_a_date_time);
        }
        return time;
    }

private:
    std::ostringstream m_output;
    std::istringstream m_input;
};

TimeFormat& isoFormat()
{
    thread_local TimeFormat format("%Y-%m-%dT%H:%M:%S");
    return format;
}

TimeFormat& defaultFormat()
{
    thread_local TimeFormat format("%Y-%b-%d %H:%M:%S%F");
    return format;
}

} // namespace

pt::ptime minDateTime()
{
    return pt::ptime(boost::gregorian::date(1400, 1, 1));
}

bool isStoredTime(const pt::ptime& time)
{
    return !time.is_special() && time != minDateTime();
}

pt::ptime storableTime(const pt::ptime& time)
{
    return time.is_not_a_date_time() ? minDateTime() : time;
}

pt::ptime utcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts {};
    if (gmtime_r(&now, &parts) == nullptr) {
        throw std::runtime_error("could not convert calendar time to UTC time");
    }
    return pt::ptime_from_tm(parts);
}

std::string ptimeToString(const pt::ptime& time)
{
    return isoFormat().write(time);
}

pt::ptime ptimeFromString(const std::string& text)
{
    if (boost::algorithm::iequals(text, "not-a-data-time", std::locale::classic())) {
        return minDateTime();
    }
    return isoFormat().read(text);
}

std::string isoExtendedText(const pt::ptime& time)
{
    return pt::to_iso_extended_string(time);
}

namespace {

// The longest run of digits in text[from, to).
std::size_t longestDigitRun(const std::string& text, std::size_t from, std::size_t to)
{
    std::size_t longest = 0;
    std::size_t run = 0;
    for (std::size_t i = from; i < to; ++i) {
        run = (text[i] >= '0' && text[i] <= '9') ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

} // namespace

pt::ptime parseIsoExtended(const std::string& text)
{
    // The date library reads each date and time field into a 16-bit number
    // and overflows on longer digit runs (it then accepts
    // "2017-03-0000000005" as the 5th, and its own arithmetic overflows on a
    // 5-digit minute); fields of more than 4 digits (date), 2 (hours,
    // minutes, seconds) or 9 (the seconds' fraction) are no time this
    // library wrote.
    const std::size_t t = std::min(text.find('T'), text.size());
    const std::size_t fraction = std::min(text.find('.', t), text.size());
    if (longestDigitRun(text, 0, t) > 4 || longestDigitRun(text, t, fraction) > 2
        || longestDigitRun(text, fraction, text.size()) > 9) {
        return pt::ptime(boost::date_time::not_a_date_time);
    }
    try {
        return boost::date_time::parse_delimited_time<pt::ptime>(text, 'T');
    } catch (const std::exception&) {
        return pt::ptime(boost::date_time::not_a_date_time);
    }
}

std::string defaultFormatText(const pt::ptime& time)
{
    return defaultFormat().write(time);
}

pt::ptime parseDefaultFormat(const std::string& text)
{
    return defaultFormat().read(text);
}

} // namespace zo::kesk
