/*
 * Keeps one program-wide account pointer, null until set; it is not owned, and setting another
 * replaces it.
 */
#include "IStreamingAccount.h"

namespace zo::kesk {

namespace {

IStreamingAccount*& installed()
{
    static IStreamingAccount* account = nullptr;
    return account;
}

} // namespace

void setStreamingAccount(IStreamingAccount* account)
{
    installed() = account;
}

IStreamingAccount* streamingAccount()
{
    return installed();
}

} // namespace zo::kesk
