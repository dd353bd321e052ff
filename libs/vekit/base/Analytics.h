#pragma once

#include <map>

#include "vekit/base/IAnalyticsClient.h"
#include "vekit/base/String.h"
#include "vekit/base/StringOrder.h"

// The one place that talks to the usage-analytics client. Called on the main
// thread; results are never reported back. Without a client every call does
// nothing.
namespace Analytics {

// The client that receives the events; not owned. The shell installs it
// before startSession.
void setClient(IAnalyticsClient* client);
IAnalyticsClient* getClient();

// Starts the client's session and installs the terminate handler that
// reports uncaught exceptions ("Uncaught", "Crash!") before the process ends.
void startSession();

void logEvent(const zo::vekit::String& name, bool timed);
void logEvent(const zo::vekit::String& name, const zo::vekit::String& key, const zo::vekit::String& value, bool timed);
void logEvent(
    const zo::vekit::String& name, const std::map<zo::vekit::String, zo::vekit::String>& parameters, bool timed);
// Closes the timed event of that name.
void endTimedEvent(const zo::vekit::String& name);

} // namespace Analytics
