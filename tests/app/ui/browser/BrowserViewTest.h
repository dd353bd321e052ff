#pragma once

#include "tests/support/ui/AppViewTest.h"

namespace browser_test {

using testing_support::floatOf;
// The browser's name for the shared screen fixture.
class BrowserViewTest : public testing_support::AppViewTest { };

} // namespace browser_test
