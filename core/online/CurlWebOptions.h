#pragma once

#include <string>

namespace zo::kesk {

// Sets what every transfer of the Mixcloud request and the REST helper
// shares on a libcurl easy handle (passed as void* so callers' headers need
// no libcurl types): the address, no signals, http and https only (also
// for redirects, which are followed up to five times), verified
// certificates (against caFile when given) and the connect time-out.
void applyWebOptions(void* curl, const std::string& url, const std::string& caFile, long connectSeconds);

} // namespace zo::kesk
