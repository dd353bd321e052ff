#pragma once

#include "vekit/ui/UIImage.h"

namespace zo::vekit {

// One cell of a sprite sheet of columns x rows cells, each the size of the
// item, chosen by a progress fraction. Frames count from 1, left to right,
// then top row to bottom row.
class UIFrameAnimator : public UIImage {
public:
    UIFrameAnimator() = default;
    ~UIFrameAnimator() override = default;

    void draw(const UIRect& clip) override;
    // "image", "animatorrow", "animatorcol" (each at least 1); frame 1.
    void configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap> folders) override;
    void layoutContents() override;

    // frame = int(rows x fraction x columns), kept within 1 .. rows x columns.
    void setProgress(float fraction);
    void setGrid(int rows, int columns);
    int frame() const { return m_frame; }
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    // Where the sheet's centre goes so that the current frame covers the item.
    const UIPoint& frameCenter() const { return m_frameCenter; }
    // Column and row (from 1) of a frame.
    static void cellOf(int frame, int columns, int& column, int& row);

private:
    int32_t m_rows = 1;
    int32_t m_columns = 1;
    int32_t m_frame = 1;
    UIPoint m_frameCenter;
    UIPoint m_previousFrameCenter;
};

} // namespace zo::vekit
