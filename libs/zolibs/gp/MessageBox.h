#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ZO::GP {

class MessageBoxPresenter;

// The modal message box of the library, shown through the installed
// presenter. Runs on the main thread.
class MessageBox {
public:
    enum Kind { kOk = 0, kCancelOk = 1, kNoYes = 2, kCancelYesNo = 3, kCancelRetry = 4, kAbortRetryIgnore = 5 };
    enum Result {
        kResultOk = 0,
        kResultCancel = 1,
        kResultYes = 2,
        kResultNo = 3,
        kResultAbort = 4,
        kResultRetry = 5,
        kResultIgnore = 6,
        kResultNone = 7
    };

    // Shows message with the kind's buttons under title (the application
    // name when null) and returns the result of the pressed button; an index
    // beyond the kind's buttons gives kResultNone. A kind outside 0-5 is shown
    // as kind 0, so it can always be answered. Without a presenter the title
    // and message go to standard error and button 0 counts as pressed.
    static int show(std::string_view message, int kind, const char* title = nullptr);

    // The kind's button labels, index 0 first (kind 0 for an unknown kind).
    static std::vector<std::string> buttons(int kind);
    // The result of button index of the kind; kResultNone beyond its buttons.
    static int resultFor(int kind, int index);

    // Installs the presenter (borrowed; null removes it); returns the previous one.
    static MessageBoxPresenter* setPresenter(MessageBoxPresenter* presenter);
};

} // namespace ZO::GP
