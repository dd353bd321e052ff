#pragma once

#include <cstdint>
#include <vector>

#include "SlicerSelection.h"
#include "vekit/ui/UIItem.h"

namespace zo::kesk {

// The slicer's grid over the scrolling waveform: eight columns over the
// slicer loop, rows stacked from the bottom (the upper ones flattened by the
// row scale), bar lines emphasised and the playing cells highlighted.
// Touches become `kUIMsgSlicerTouchDown` to `kUIMsgSlicerTouchCancelled` with the cell's "xpos"
// (column), "ypos" (row) and "touchID". Main thread only.
class UIChopGridGridOverlay : public zo::vekit::UIItem {
public:
    UIChopGridGridOverlay();
    ~UIChopGridGridOverlay() override = default;

    void setRowCount(int rows);
    // 0..1: how tall the upper rows are against equal rows.
    void setScale(float scale);
    void setSelection(const SlicerSelection* selection);
    // The grid's first column in musical ticks (4096 per beat) from the
    // beat-grid anchor, and the loop's end.
    void setTickRange(const int64_t& startTick, const int64_t& endTick);

    struct Cell {
        int column;
        int row;
    };
    Cell cellAt(const zo::vekit::UIPoint& p) const;

    void layoutContents() override;
    void draw(const zo::vekit::UIRect& clip) override;
    void touchBegan(const zo::vekit::UIPoint& p, int touchId, UIItem** handler) override;
    void touchMoved(const zo::vekit::UIPoint& p, int touchId) override;
    void touchEnded(const zo::vekit::UIPoint& p, int touchId) override;
    void touchCancelled(const zo::vekit::UIPoint& p, int touchId) override;

    const std::vector<double>& columnLines() const { return m_columnLines; }
    const std::vector<double>& rowLines() const { return m_rowLines; }
    int middleRowLine() const { return m_middleRowLine; }
    int64_t ticksPerColumn() const { return m_ticksPerColumn; }

private:
    void rebuildLines();
    void sendTouch(uint32_t type, const zo::vekit::UIPoint& p, int touchId);
    // 2 points for the outer lines and bar lines, 1 otherwise.
    float columnLineWidth(int index) const;
    bool isBarColumn(int index) const;

    int m_rows = 1;
    int m_columns = 8;
    std::vector<double> m_columnLines;
    std::vector<double> m_rowLines;
    double m_requestedScale = 1.0;
    double m_appliedScale = 1.0;
    int m_middleRowLine = -1;
    bool m_dirty = true;
    zo::vekit::Size<float> m_lastSize;
    zo::vekit::UIPoint m_lastOrigin;
    SlicerSelection m_selection;
    int64_t m_startTick = 0;
    int64_t m_ticksPerColumn = 0;
};

} // namespace zo::kesk
