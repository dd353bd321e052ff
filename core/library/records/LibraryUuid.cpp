/*
 * Makes, compares and converts the ids of library records: UUIDs to and from text, and 64-bit ids
 * to and from hexadecimal. Two separate generators sit behind the same locked wrapper, one for
 * each UUID function. Conversions report bad input through their result instead of letting a
 * standard exception out.
 */
#include "core/library/records/LibraryUuid.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <boost/uuid/nil_generator.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "vekit/base/Logger.h"

namespace zo::kesk {

namespace {

// A generator created on first use, its draws serialised.
class LockedUuidGenerator {
public:
    boost::uuids::uuid next()
    {
        // Each draw advances the Mersenne Twister's state, so two threads drawing at once without
        // the lock would race on it.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_generator();
    }

private:
    std::mutex m_mutex;
    boost::uuids::random_generator_mt19937 m_generator;
};

} // namespace

boost::uuids::uuid sharedUUIDGenerator()
{
    static LockedUuidGenerator generator;
    return generator.next();
}

boost::uuids::uuid playlistUUIDGenerator()
{
    static LockedUuidGenerator generator;
    return generator.next();
}

bool uuidIsNil(const boost::uuids::uuid& uuid)
{
    return uuid.is_nil();
}

bool uuidsNotEqual(const boost::uuids::uuid& a, uint32_t stateA, const boost::uuids::uuid& b, uint32_t stateB)
{
    return a != b || stateA != stateB;
}

std::string uuidToString(const boost::uuids::uuid& uuid)
{
    if (uuid.is_nil()) {
        return std::string();
    }
    try {
        return boost::uuids::to_string(uuid);
    } catch (const std::exception&) {
        zo::logger::Logger::instance().logf("uuid_to_string failed!");
        return std::string();
    }
}

bool parseUuid(const std::string& text, boost::uuids::uuid& out)
{
    // The parser throws before the assignment happens, so out keeps its old value when the text is
    // invalid.
    try {
        out = boost::uuids::string_generator()(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

boost::uuids::uuid uuidFromString(const std::string& text)
{
    boost::uuids::uuid uuid = boost::uuids::nil_uuid();
    if (!parseUuid(text, uuid)) {
        zo::logger::Logger::instance().logf("string_to_uuid failed!");
        return boost::uuids::nil_uuid();
    }
    return uuid;
}

std::string idToText(uint64_t id)
{
    char text[24];
    // Two 32-bit halves fit unsigned long even where it has only 32 bits. Id 1111111111 has a high
    // half of 0 and gives 00000000423A35C7.
    std::snprintf(text, sizeof text, "%08lX%08lX", static_cast<unsigned long>(id >> 32),
        static_cast<unsigned long>(id & 0xFFFFFFFFu));
    return text;
}

uint64_t idFromText(const char* text)
{
    return text != nullptr ? std::strtoull(text, nullptr, 16) : 0;
}

} // namespace zo::kesk
