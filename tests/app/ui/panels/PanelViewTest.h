#pragma once

#include "tests/support/ui/AppViewTest.h"

namespace panel_test {

using testing_support::floatOf;
// The panels' name for the shared screen fixture.
class PanelViewTest : public testing_support::AppViewTest { };

} // namespace panel_test
