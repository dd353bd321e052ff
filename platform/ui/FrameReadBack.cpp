/*
 * Counts drawn frames and writes a single one through FrameCapture once the count is reached and
 * no text is waiting.
 */
#include "platform/ui/FrameReadBack.h"

#include "platform/ui/FrameCapture.h"
#include "vekit/base/Logger.h"
#include "vekit/ui/TextRenderBudget.h"

namespace zo::platform::ui {

FrameReadBack::FrameReadBack(std::string path, int frame)
    : m_path(std::move(path))
    , m_frame(frame)
{
}

void FrameReadBack::frameDrawn(int widthPixels, int heightPixels)
{
    // The count goes on while texts wait, so the logged number may exceed m_frame.
    if (m_path.empty() || m_written || ++m_drawn < m_frame) {
        return;
    }
    // A picture with texts still waiting their turn would miss them.
    if (zo::vekit::TextRenderBudget::waiting() > 0) {
        return;
    }
    // Set before writing, so a failed write is not tried again.
    m_written = true;
    if (FrameCapture::writePng(m_path, widthPixels, heightPixels)) {
        zo::logger::Logger::instance().logf(
            "frame %d (%d x %d pixels) written to %s\n", m_drawn, widthPixels, heightPixels, m_path.c_str());
    }
}

} // namespace zo::platform::ui
