#pragma once

// The headless GL fixture is shared by every toolkit and screen test.
#include "tests/support/ui/GLTestSupport.h"
