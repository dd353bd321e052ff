// A sign-in return address as any program may open it: its query parameters
// are read as the clients read them. A found value is a piece of the
// address that contains no '&' or '#', and nothing is found in an address
// over the length limit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/online/ReturnAddress.h"
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"

using turnova_fuzz::check;
using namespace zo::kesk;

std::vector<std::string> turnova_fuzz::seeds()
{
    return { "zo://mixcloud-oauth-step?code=ab12CD&state=0f6f7d3c-1111-4222-8333-444455556666",
        "zo://x?state=&code=", "zo://x?xstate=1&state=2#state=3", "zo://x", "?=&=&state", "zo://x?&&&state=a&b" };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string address(reinterpret_cast<const char*>(data), size);
    for (const char* name : { "state", "code", "" }) {
        const std::optional<std::string> value = queryParameter(address, name);
        if (!value) {
            continue;
        }
        check(address.size() <= kMaxReturnAddressBytes, "no value from an over-long address");
        check(value->find_first_of("&#") == std::string::npos, "a value ends at '&' or '#'");
        check(address.find(std::string(name) + "=" + *value) != std::string::npos, "a value comes from the address");
    }
    return 0;
}
