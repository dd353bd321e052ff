#pragma once

#include "core/session/ControlState.h"
#include "vekit/base/SeqlockRecord.h"

// The published copy of the controller state: the main thread publishes a
// whole record once per frame, the controllers' input threads copy it at
// any time. A reader always gets one whole record and the writer never
// waits for a reader.
using ControlStatePublication = SeqlockRecord<ControlState>;
