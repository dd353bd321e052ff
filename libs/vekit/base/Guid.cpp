/*
 * Makes an id from a Boost random UUID, raising its lower-case hexadecimal letters to upper case.
 * A std::exception on the way is logged and becomes an empty Guid, so callers test isEmpty()
 * instead of catching.
 */
#include "vekit/base/Guid.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cctype>
#include <exception>

#include "vekit/base/Logger.h"

namespace zo::vekit {

Guid Guid::create()
{
    try {
        boost::uuids::random_generator generator;
        std::string text = boost::uuids::to_string(generator());
        for (char& c : text) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return Guid(String(text));
    } catch (const std::exception& error) {
        zo::logger::Logger::instance().logf("ERROR: Guid::create failed: %s\n", error.what());
        return Guid();
    }
}

} // namespace zo::vekit
