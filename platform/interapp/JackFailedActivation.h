#pragma once

typedef struct _jack_client jack_client_t;

namespace zo::platform::interapp {

// Closes a client whose activation failed (or may have: an active client
// is deactivated first). The JACK library starts a client's process thread
// in its activation and gives one up that has not started within a second,
// as on a loaded machine, without stopping it: the activation fails, the
// client is not active, and a plain close frees what that thread runs on
// once it starts. That thread is stopped and joined first, as the library
// stops an active client's at deactivation. Any thread but the main one:
// it waits on the server, as jack_client_close does.
void closeAfterFailedActivation(jack_client_t* client);

} // namespace zo::platform::interapp
