#pragma once

#include <cstdint>
#include <string>

#include <boost/uuid/uuid.hpp>

namespace zo::kesk {

// Random version-4 UUIDs (RFC 4122 variant) of the asset records: one
// process-wide Mersenne Twister seeded once from the system's random source.
// Safe to call from several threads.
boost::uuids::uuid sharedUUIDGenerator();
// The same kind of generator, a separate instance, for the playlist model.
boost::uuids::uuid playlistUUIDGenerator();

// True when all 16 bytes are zero.
bool uuidIsNil(const boost::uuids::uuid& uuid);
// True when the bytes or the states differ.
bool uuidsNotEqual(const boost::uuids::uuid& a, uint32_t stateA, const boost::uuids::uuid& b, uint32_t stateB);

// The 36-character lower-case RFC 4122 text; empty for the nil UUID.
std::string uuidToString(const boost::uuids::uuid& uuid);
// 32 hexadecimal digits of either case, the four dashes all present or all
// absent, optional braces. Invalid text gives the nil UUID and the log line
// "string_to_uuid failed!".
boost::uuids::uuid uuidFromString(const std::string& text);
// The same parse without logging; false for invalid text.
bool parseUuid(const std::string& text, boost::uuids::uuid& out);

// A 64-bit id as 16 upper-case hexadecimal digits, high half first.
std::string idToText(uint64_t id);
// The leading hexadecimal digits of the text (strtoull in base 16); 0 when
// there are none, the largest value when they overflow.
uint64_t idFromText(const char* text);

} // namespace zo::kesk
