#include "platform/interapp/JackFailedActivation.h"

#include <jack/jack.h>
#include <jack/thread.h>

namespace zo::platform::interapp {

void closeAfterFailedActivation(jack_client_t* client)
{
    // Stops an active client's thread (the library then forgets it); an
    // inactive client is left as it is.
    jack_deactivate(client);
    // A thread still known is one the activation gave up. The library's own
    // stop cancels where the thread stands; one that has not started yet is
    // cancelled as it starts, before it touches the client.
    const jack_native_thread_t givenUp = jack_client_thread_id(client);
    if (givenUp != jack_native_thread_t {})
        jack_client_kill_thread(client, givenUp);
    jack_client_close(client);
}

} // namespace zo::platform::interapp
