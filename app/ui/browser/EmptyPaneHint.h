#pragma once

namespace zo::kesk {

// The line a browser pane of this kind shows while its list has no rows,
// so an empty mode or a search without results says so instead of showing
// a blank pane; nullptr for the kinds that stay blank (a category list, a
// detail pane, which has its own no-suggestions lines). Kind 15, the recent
// searches, shows its line before any list is shown.
const char* emptyPaneHint(int kind);

} // namespace zo::kesk
