/*
 * Holds the installed client's pointer in a function-local static, which is null until the setter
 * runs; nothing here deletes it.
 */
#include "IStreamingRequests.h"

namespace zo::kesk {

namespace {

IStreamingRequests*& installedRequests()
{
    static IStreamingRequests* requests = nullptr;
    return requests;
}

} // namespace

void setStreamingRequests(IStreamingRequests* requests)
{
    installedRequests() = requests;
}

IStreamingRequests* streamingRequests()
{
    return installedRequests();
}

} // namespace zo::kesk
