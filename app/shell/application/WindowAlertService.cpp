#include "app/shell/application/WindowAlertService.h"

#include "app/ui/frames/UIHostFrame.h"
#include "vekit/base/UserLine.h"

namespace zo::kesk {

namespace {

void logAlert(const zo::vekit::Alert& alert)
{
    // For the user, on standard output, since no box shows it; whole, not
    // through the formatted line's limit: an alert's message (a folder and
    // the command that changes it) may run past it.
    zo::vekit::userText("Alert (no display): " + alert.title + ": " + alert.message + "\n");
}

} // namespace

WindowAlertService::WindowAlertService(UIHostFrame* host, MainLoopPoster postToMainLoop)
    : m_host(host)
    , m_post(std::move(postToMainLoop))
{
}

WindowAlertService::~WindowAlertService()
{
    if (m_host != nullptr && !m_queue.empty()) {
        m_host->closeAlert();
    }
}

void WindowAlertService::raise(const zo::vekit::Alert& alert, Answer answer)
{
    if (m_host == nullptr) {
        logAlert(alert);
        if (answer) {
            m_post([answer = std::move(answer)] { answer(kClosed); });
        }
        return;
    }
    m_queue.emplace_back(alert, std::move(answer));
    if (m_queue.size() == 1) {
        showFront();
    }
}

void WindowAlertService::showFront()
{
    if (m_queue.empty()) {
        return;
    }
    const zo::vekit::Alert& alert = m_queue.front().first;
    if (!m_host->showAlert(alert, [this](int buttonId) { answered(buttonId); })) {
        // No alert box: the log, and closed as without a display.
        logAlert(alert);
        answered(kClosed);
    }
}

void WindowAlertService::answered(int buttonId)
{
    if (m_queue.empty()) {
        return;
    }
    Answer answer = std::move(m_queue.front().second);
    m_queue.pop_front();
    if (answer) {
        m_post([answer = std::move(answer), buttonId] { answer(buttonId); });
    }
    showFront();
}

} // namespace zo::kesk
