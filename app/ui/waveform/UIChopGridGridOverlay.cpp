/*
 * Draws a grid of column and row lines over a view and turns touches into cell messages.
 * rebuildLines computes two sorted lists of line positions from the item's bounds, row count and
 * scale; drawing and hit testing both read them, so the picture and the reported cells agree. The
 * row and scale setters mark the lists stale, and the next layoutContents rebuilds them.
 * setTickRange needs the column list too, as it divides the range by the number of columns. Before
 * the first layout the lists are empty and nothing is drawn.
 */
#include "UIChopGridGridOverlay.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

#include "PlotTicks.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/GLRenderer.h"

namespace zo::kesk {

namespace {

constexpr float kGreen[3] = { 25 / 255.0f, 206 / 255.0f, 18 / 255.0f };

void fill(float x, float y, float w, float h, float r, float g, float b, float a)
{
    zo::vekit::g_glRenderer.fillRectColor(zo::vekit::UIRect(x, y, w, h), r, g, b, a, 0, 0, 0, 0, 0);
}

void normalBlending()
{
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}
void additiveBlending()
{
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
}

} // namespace

UIChopGridGridOverlay::UIChopGridGridOverlay() = default;

// One row is the least. rebuildLines then leaves the row list empty, so no dividers are drawn and
// cellAt answers row 0.
void UIChopGridGridOverlay::setRowCount(int rows)
{
    m_rows = std::max(rows, 1);
    m_dirty = true;
}

void UIChopGridGridOverlay::setScale(float scale)
{
    m_requestedScale = scale;
    m_dirty = true;
}

// Copies the selection, so the caller's object may go afterwards. Null keeps the last one; mode 2
// clears the highlight.
void UIChopGridGridOverlay::setSelection(const SlicerSelection* selection)
{
    if (selection != nullptr) {
        m_selection = *selection;
    }
}

void UIChopGridGridOverlay::setTickRange(const int64_t& startTick, const int64_t& endTick)
{
    m_startTick = startTick;
    if (m_columnLines.size() >= 2) {
        // With eight columns, a range of 32768 ticks is 8 beats, so a column gets 4096 ticks.
        // Until columns are laid out the previous length stays.
        m_ticksPerColumn = static_cast<int64_t>(
            static_cast<float>(endTick - startTick) / 4096.0f / static_cast<float>(m_columnLines.size() - 1) * 4096.0f);
    }
}

void UIChopGridGridOverlay::layoutContents()
{
    const zo::vekit::Size<float> size = getSize();
    const zo::vekit::UIPoint origin = getOrigin();
    if (m_dirty || size != m_lastSize || origin != m_lastOrigin) {
        rebuildLines();
    }
    m_dirty = false;
    m_lastSize = size;
    m_lastOrigin = origin;
}

void UIChopGridGridOverlay::rebuildLines()
{
    const zo::vekit::UIPoint origin = getOrigin();
    const double x0 = origin.x;
    const double y0 = origin.y;
    const double width = getWidth();
    const double height = getHeight();
    m_columnLines.clear();
    // Nine lines bound eight columns. At width 801 the step is 800 / 8 = 100, and the last line
    // starts at x0 + 800.
    for (int i = 0; i <= m_columns; ++i) {
        m_columnLines.push_back(x0 + (width - 1) / m_columns * i);
    }
    m_rowLines.clear();
    m_middleRowLine = -1;
    if (m_rows > 1) {
        const double r = std::clamp(m_requestedScale, 0.0, 1.0);
        m_requestedScale = r;
        // The rows above the bottom one shrink with r and the bottom one takes the rest. Four rows
        // in 400 points at r = 0.5 give upper rows of 50 and a bottom row of 250, with lines at 0,
        // 250, 300, 350 and 400.
        const double rowHeight = height / m_rows * r;
        const double bottomHeight = height - rowHeight * (m_rows - 1);
        m_rowLines.push_back(y0);
        m_rowLines.push_back(y0 + bottomHeight - (r > 0.9 ? 1 : 0));
        for (int k = 1; k <= m_rows - 2; ++k) {
            m_rowLines.push_back(y0 + bottomHeight + rowHeight * k);
        }
        m_rowLines.push_back(y0 + height);
        m_appliedScale = r;
    }
    if (m_rowLines.size() % 2 == 1) {
        m_middleRowLine = static_cast<int>(m_rowLines.size() / 2);
    }
}

UIChopGridGridOverlay::Cell UIChopGridGridOverlay::cellAt(const zo::vekit::UIPoint& p) const
{
    auto find = [](const std::vector<double>& lines, double v) {
        if (lines.size() < 2) {
            return 0;
        }
        // Cells are half open: a point on a line belongs to the cell after it, and rows of zero
        // height match nothing. Points before the first line get cell 0, points past the last line
        // the last cell.
        for (size_t i = 0; i + 1 < lines.size(); ++i) {
            if (lines[i] <= v && v < lines[i + 1]) {
                return static_cast<int>(i);
            }
        }
        return v >= lines.back() ? static_cast<int>(lines.size() - 2) : 0;
    };
    Cell cell { find(m_columnLines, p.x), find(m_rowLines, p.y) };
    // A flattened grid (bottom row over four times the next) is all row 0.
    if (m_rowLines.size() > 2 && m_rowLines[1] - m_rowLines[0] > 4 * (m_rowLines[2] - m_rowLines[1])) {
        // Four rows over 400 points at scale 0.5 already count as flattened: the bottom row's 250
        // exceeds 4 * 50.
        cell.row = 0;
    }
    return cell;
}

// With 4096 ticks per column and a start of 0, columns 0, 4 and 8 fall on multiples of 16384. A
// negative start works too, since an exact multiple leaves no remainder whatever its sign.
bool UIChopGridGridOverlay::isBarColumn(int index) const
{
    const int64_t tick = static_cast<int64_t>(static_cast<int>(
                             static_cast<float>(index) * static_cast<float>(m_ticksPerColumn) / 4096.0f * 4096.0f))
        + m_startTick;
    return tick % kTicksPerBar == 0;
}

float UIChopGridGridOverlay::columnLineWidth(int index) const
{
    if (isBarColumn(index)) {
        // With a column length of zero, all columns share the start tick and would pass the bar
        // test together, so none is thickened.
        return m_ticksPerColumn != 0 ? 2.0f : 1.0f;
    }
    return (index == 0 || index == m_columns) ? 2.0f : 1.0f;
}

void UIChopGridGridOverlay::draw(const zo::vekit::UIRect& clip)
{
    (void)clip;
    const zo::vekit::UIRect area = getClipRect();
    const bool clipped = area.size.width > 0 || area.size.height > 0;
    const float clipLeft = clipped ? area.origin.x : getOrigin().x;
    const float clipRight = clipped ? area.origin.x + area.size.width : getOrigin().x + getWidth();
    const float alpha = getAlpha();
    const float y0 = getOrigin().y;
    const float height = getHeight();
    const int lines = static_cast<int>(m_columnLines.size());

    for (int i = 0; i < lines; ++i) {
        const auto x = static_cast<float>(m_columnLines[i]);
        if (x < clipLeft || x > clipRight) {
            continue;
        }
        const float width = columnLineWidth(i);
        normalBlending();
        if (i > 0) {
            fill(x - 1, y0, 1, height, 0, 0, 0, 70 / 255.0f * alpha);
        }
        if (i < m_columns) {
            fill(x + width, y0, 1, height, 0, 0, 0, 70 / 255.0f * alpha);
        }
        const bool outer = i == 0 || i == lines - 1;
        if (outer) {
            fill(x, y0, width, height, kGreen[0], kGreen[1], kGreen[2], alpha);
        } else {
            additiveBlending();
            fill(x, y0, width, height, kGreen[0], kGreen[1], kGreen[2], 78 / 255.0f * alpha);
        }
    }

    const float x0 = getOrigin().x;
    // Starts two points in, past the left outer line. The inner max keeps the upper limit from
    // falling below the lower one, as std::clamp requires.
    const float xs = std::clamp(x0 + 2, clipLeft, std::max(clipLeft, clipRight));
    const float length = std::clamp(getWidth() - 1 - (xs - x0), 0.0f, std::max(0.0f, clipRight - xs));
    const auto r = static_cast<float>(m_appliedScale);
    // The first and last entries are the grid's edges and get no divider. The dividers fade with r
    // as the upper rows flatten.
    for (size_t k = 1; k + 1 < m_rowLines.size(); ++k) {
        const auto y = static_cast<float>(m_rowLines[k]);
        if (static_cast<int>(k) == m_middleRowLine) {
            normalBlending();
            fill(xs, y, length, 1, 49 / 255.0f * r, 130 / 255.0f * r, 57 / 255.0f * r, r * alpha);
        } else {
            normalBlending();
            for (int twice = 0; twice < 2; ++twice) {
                fill(xs, y, length, 1, 0, 0, 0, 70 / 255.0f * r * alpha);
            }
            additiveBlending();
            fill(xs, y, length, 1, kGreen[0] * r * alpha, kGreen[1] * r * alpha, kGreen[2] * r * alpha,
                0.6f * r * alpha);
        }
    }

    // The last column must stay below lines - 1 because the loop below also reads the line after
    // it.
    if (m_selection.mode != 2 && m_selection.lastColumn < lines - 1 && m_selection.firstColumn < lines
        && m_selection.firstColumn >= 0) {
        additiveBlending();
        float bottom = y0;
        float top = y0 + height;
        float rgba[4] = { 202 / 255.0f, 217 / 255.0f, 176 / 255.0f, 64 / 255.0f };
        const int row = m_selection.row;
        if (row >= 0 && row < static_cast<int>(m_rowLines.size()) - 1) {
            bottom = static_cast<float>(m_rowLines[row]);
            top = static_cast<float>(m_rowLines[row + 1]);
            // The insets keep the highlight clear of the dividers; row 0 starts at the grid's edge
            // and needs no lower one.
            if (row == 2) {
                bottom += 2;
            } else if (row == 1) {
                bottom += 2;
                top -= 1;
            } else if (row == 0 && m_requestedScale > 0.04) {
                top -= 1;
            }
            rgba[0] = 0.799f;
            rgba[1] = 0.851f;
            rgba[2] = 0.691f;
            rgba[3] = 0.25f;
        }
        for (int j = m_selection.firstColumn; j <= m_selection.lastColumn; ++j) {
            const float w = (j == 0 || j == lines - 1 || isBarColumn(j)) ? 2.0f : 1.0f;
            const auto x = static_cast<float>(m_columnLines[j]);
            const float span = std::fabs(x - static_cast<float>(m_columnLines[j + 1])) - (w + 2);
            fill(x + 1 + w, bottom, span, top - bottom, rgba[0], rgba[1], rgba[2], rgba[3]);
        }
    }
    // The passes above can leave additive blending on, which would add later drawing to the
    // picture instead of covering it.
    normalBlending();
}

void UIChopGridGridOverlay::sendTouch(uint32_t type, const zo::vekit::UIPoint& p, int touchId)
{
    const Cell cell = cellAt(p);
    zo::vekit::UIMessage message(type);
    message.set(UIKey::kCellColumn, cell.column);
    message.set(UIKey::kCellRow, cell.row);
    message.set(UIKey::kTouchId, touchId);
    sendMessage(message);
}

void UIChopGridGridOverlay::touchBegan(const zo::vekit::UIPoint& p, int touchId, UIItem** handler)
{
    claimTouch(handler);
    sendTouch(kUIMsgSlicerTouchDown, p, touchId);
}

void UIChopGridGridOverlay::touchMoved(const zo::vekit::UIPoint& p, int touchId)
{
    sendTouch(kUIMsgSlicerTouchMoved, p, touchId);
}

void UIChopGridGridOverlay::touchEnded(const zo::vekit::UIPoint& p, int touchId)
{
    sendTouch(kUIMsgSlicerTouchUp, p, touchId);
}

void UIChopGridGridOverlay::touchCancelled(const zo::vekit::UIPoint& p, int touchId)
{
    sendTouch(kUIMsgSlicerTouchCancelled, p, touchId);
}

} // namespace zo::kesk
