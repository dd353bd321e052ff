#pragma once

#include "core/audio/plot/PlotStream.h"
#include "vekit/base/RefPtr.h"

namespace zo::kesk {

// One counted reference to a plot stream: a copy holds another, the last one
// to go releases the stream. Main thread, like the views that hold it.
using PlotStreamRef = zo::vekit::RefPtr<PlotStream>;

} // namespace zo::kesk
