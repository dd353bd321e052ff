/*
 * Runs libxml2's version check and parser initialisation once, even when several threads call at
 * the same time.
 */
#include "core/sync/LibXmlSetup.h"

#include <mutex>

#include <libxml/parser.h>

namespace zo::kesk {

void ensureLibXmlInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] {
        LIBXML_TEST_VERSION
        xmlInitParser();
    });
}

} // namespace zo::kesk
