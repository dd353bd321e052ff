#pragma once

namespace zo::platform::ui {

// Whether the X server that DISPLAY names takes a new connection now: a
// server killed under the start takes none. True when it cannot be told
// (no XCB library on the machine), so that nothing is refused on a guess.
bool xDisplayAnswers();

} // namespace zo::platform::ui
