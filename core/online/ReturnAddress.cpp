/*
 * Walks the query part of an address pair by pair and copies out the value of the first pair whose
 * whole name matches.
 */
#include "core/online/ReturnAddress.h"

#include <algorithm>

namespace zo::kesk {

std::optional<std::string> queryParameter(const std::string& address, const std::string& name)
{
    if (address.size() > kMaxReturnAddressBytes) {
        return std::nullopt;
    }
    const std::size_t question = address.find('?');
    if (question == std::string::npos) {
        return std::nullopt;
    }
    // Without a '#', find gives npos, which min turns into the address length.
    const std::size_t end = std::min(address.find('#', question), address.size());
    for (std::size_t at = question + 1; at < end;) {
        std::size_t next = address.find('&', at);
        if (next == std::string::npos || next > end) {
            next = end;
        }
        const std::size_t equals = address.find('=', at);
        // Comparing lengths first keeps "state" from matching "state2"; equals < next rejects an
        // '=' that belongs to a later pair.
        if (equals != std::string::npos && equals < next && equals - at == name.size()
            && address.compare(at, name.size(), name) == 0) {
            return address.substr(equals + 1, next - equals - 1);
        }
        at = next + 1;
    }
    return std::nullopt;
}

} // namespace zo::kesk
