/*
 * Answers message boxes without a user: present() prints and records each one, then takes its
 * answer from the queue that scriptAnswer() fills. One mutex guards both queue and record.
 */
#include "platform/ui/HeadlessMessageBox.h"

#include <cstdio>

namespace zo::platform::ui {

int HeadlessMessageBox::present(const std::string& title, const std::string& message, const std::vector<std::string>&)
{
    std::fprintf(stderr, "%s\n%s\n", title.c_str(), message.c_str());
    std::fflush(stderr);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shown.push_back(title + "|" + message);
    // With 1 and 2 queued, three boxes return 1, 2 and 0.
    if (m_answers.empty()) {
        return 0;
    }
    const int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

void HeadlessMessageBox::scriptAnswer(int buttonIndex)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.push_back(buttonIndex);
}

std::vector<std::string> HeadlessMessageBox::shown() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shown;
}

} // namespace zo::platform::ui
