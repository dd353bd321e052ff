#pragma once

#include "tests/support/ui/AppViewTest.h"

namespace deck_test {

using testing_support::floatOf;
// The deck's name for the shared screen fixture.
class DeckViewTest : public testing_support::AppViewTest { };

} // namespace deck_test
