#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "zolibs/gp/MessageBoxPresenter.h"

namespace zo::platform::ui {

// The message box without a display: writes the title and the text to
// standard error and answers at once, with the next scripted button index or
// else button 0.
class HeadlessMessageBox : public ZO::GP::MessageBoxPresenter {
public:
    int present(const std::string& title, const std::string& message, const std::vector<std::string>& buttons) override;

    // Queues the button index the next box answers.
    void scriptAnswer(int buttonIndex);
    // Every box shown so far, as "title|message".
    std::vector<std::string> shown() const;

private:
    mutable std::mutex m_mutex;
    std::deque<int> m_answers;
    std::vector<std::string> m_shown;
};

} // namespace zo::platform::ui
