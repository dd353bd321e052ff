#pragma once

#include <string>
#include <vector>

namespace ZO::GP {

// What shows a modal message box: the platform layer installs one with
// MessageBox::setPresenter. present blocks until the user answers and returns
// the index of the pressed button (index 0 is the cancel button).
class MessageBoxPresenter {
public:
    virtual ~MessageBoxPresenter() = default;
    virtual int present(const std::string& title, const std::string& message, const std::vector<std::string>& buttons)
        = 0;
};

} // namespace ZO::GP
