/*
 * Holds one process-wide opener pointer in an atomic, so installing and reading it take no lock.
 */
#include "vekit/base/UrlOpener.h"

#include <atomic>

namespace zo::vekit {

namespace {
std::atomic<UrlOpener*> s_installed { nullptr };
}

UrlOpener* UrlOpener::install(UrlOpener* opener)
{
    return s_installed.exchange(opener);
}

UrlOpener* UrlOpener::installed()
{
    return s_installed.load();
}

} // namespace zo::vekit
