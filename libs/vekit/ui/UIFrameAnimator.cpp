/*
 * Shows one cell of a sprite sheet by drawing the whole sheet, shifted so that the wanted cell
 * lies over the item, and clipping it to the item's rectangle. Progress, grid and frame changes
 * end in layoutContents, which works out where the sheet's centre goes; draw only reads that
 * result.
 */
#include "vekit/ui/UIFrameAnimator.h"

#include <algorithm>

#include "vekit/ui/GLTexture.h"
#include "vekit/ui/UIFrameCounter.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIResourceItem.h"

namespace zo::vekit {

namespace {

UIItemRegistrar<UIFrameAnimator> s_registrar("uiframeanimator");

} // namespace

void UIFrameAnimator::configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap> folders)
{
    UIImage::configure(item, folders);
    m_rows = std::max(item.animatorRows, 1);
    m_columns = std::max(item.animatorColumns, 1);
    m_frame = 1;
    layoutContents();
}

void UIFrameAnimator::setGrid(int rows, int columns)
{
    m_rows = std::max(rows, 1);
    m_columns = std::max(columns, 1);
    // The frame number is kept if the new grid still holds it; otherwise it drops to the last
    // cell.
    m_frame = std::clamp(m_frame, 1, m_rows * m_columns);
    layoutContents();
}

void UIFrameAnimator::setProgress(float fraction)
{
    // The product is truncated, so with 2 rows and 4 columns 0.5 gives frame 4, 0.99 gives 7, and
    // the last frame, 8, is reached only at 1. A fraction of 0 gives 0, which the next line lifts
    // to 1.
    const int frame = static_cast<int>(static_cast<float>(m_rows) * fraction * static_cast<float>(m_columns));
    m_frame = std::max(std::min(frame, m_rows * m_columns), 1);
    layoutContents();
}

void UIFrameAnimator::cellOf(int frame, int columns, int& column, int& row)
{
    // With 4 columns, frame 5 gives column 1 and row 2; frame 4 has remainder 0, which stands for
    // the last column, so it becomes column 4 of row 1.
    column = frame % columns;
    if (column == 0) {
        column = columns;
    }
    row = (frame - column) / columns + 1;
}

void UIFrameAnimator::layoutContents()
{
    m_previousFrameCenter = m_frameCenter;
    int column = 1;
    int row = 1;
    cellOf(m_frame, m_columns, column, row);
    const UIPoint centre = getCenter();
    const float spanX = static_cast<float>(m_columns) * getWidth();
    const float spanY = static_cast<float>(m_rows) * getHeight();
    const float left = centre.x - spanX / 2;
    const float bottom = centre.y - spanY / 2;
    const float columns = static_cast<float>(m_columns);
    const float rows = static_cast<float>(m_rows);
    // For a 10 x 10 item centred at 0,0 with 4 columns and 2 rows, frame 1 gives 15,-5: the 40 x
    // 20 sheet then spans -5 to 35 across and -15 to 5 upwards, which puts its top left cell over
    // the item.
    m_frameCenter = UIPoint(left + spanX * (columns - static_cast<float>(column) + 1) / columns - spanX / (2 * columns),
        bottom + spanY * static_cast<float>(row) / rows - spanY / (2 * rows));
}

void UIFrameAnimator::draw(const UIRect& clip)
{
    setLastDrawnFrame(UIFrameCounter::value());
    // Must come before the texture test, since a named image is fetched at its first draw.
    reloadTexture();
    const UIRect visible = intersectRects(clip, UIRect(getOrigin(), getSize()));
    if (!m_texture) {
        return;
    }
    if (m_frameCenter != m_previousFrameCenter) {
        invalidate();
    }
    // The fixed true stands where UIImage passes m_linearFilter, so the filter picked by
    // chooseFilter has no effect here.
    m_texture->draw(m_frameCenter,
        Size<float>(static_cast<float>(m_columns) * getWidth(), static_cast<float>(m_rows) * getHeight()), visible,
        true, matrixEntry(0), getAlpha(), 0, 0, 0, 0, 0, 0);
}

} // namespace zo::vekit
