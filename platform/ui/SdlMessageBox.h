#pragma once

#include "zolibs/gp/MessageBoxPresenter.h"

namespace zo::platform::ui {

// The message box on a display: a modal SDL message box with the kind's
// buttons (index 0 is the escape-key button, the last the return-key one).
// When SDL cannot show it (no display), the title and text go to standard
// error and button 0 counts as pressed.
class SdlMessageBox : public ZO::GP::MessageBoxPresenter {
public:
    int present(const std::string& title, const std::string& message, const std::vector<std::string>& buttons) override;
};

} // namespace zo::platform::ui
