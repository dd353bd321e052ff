#pragma once

#include <string>

namespace zo::platform::ui {

// One drawn frame written to a PNG file, for checks of a run without a
// display: the frame-th frame drawn (counted from 1), or the first after it
// in which no text waited for its turn (TextRenderBudget), read back before
// it is presented, once. An empty path writes nothing.
class FrameReadBack {
public:
    // The file a run writes its frame to when this variable names one.
    static constexpr const char* kEnvironmentVariable = "TURNOVADJ_FRAME_CAPTURE";
    // Half a second of frames: the layouts' textures are loaded by then.
    static constexpr int kDefaultFrame = 30;

    FrameReadBack(std::string path, int frame = kDefaultFrame);

    // After a frame is drawn into the bound target of that size in pixels.
    void frameDrawn(int widthPixels, int heightPixels);
    bool isWritten() const { return m_written; }
    // A frame is still to be written.
    bool isPending() const { return !m_path.empty() && !m_written; }

private:
    std::string m_path;
    int m_frame;
    int m_drawn = 0;
    bool m_written = false;
};

} // namespace zo::platform::ui
