/*
 * Draws up to two horizontal bars of equal height with a text on them, dimmed or at full strength.
 * Three labels carry the same text because they differ in colour or place, and draw picks among
 * them by the flags its owner sets. A changed bar height needs a new layoutContents, which places
 * the labels by it.
 */
#include "UIPlotSegment.h"

#include "vekit/ui/GLRenderer.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

UIPlotSegment::UIPlotSegment()
{
    // Takes the members' addresses so that the loop can store the new labels in them.
    for (zo::vekit::UITextLabel** label : { &m_topLabel, &m_bottomLabel, &m_activeLabel }) {
        *label = new zo::vekit::UITextLabel();
        (*label)->setFont("Helvetica-Bold", 10);
        (*label)->setAlignLeft(false);
        (*label)->setAlignRight(false);
        (*label)->setTouchable(false);
        addChild(*label);
    }
    m_activeLabel->setColorFloats(0, 0, 0, 1);
}

void UIPlotSegment::setSegmentColor(float red, float green, float blue, float alpha)
{
    r = red;
    g = green;
    b = blue;
    a = alpha;
    m_topLabel->setColorFloats(red, green, blue, 1);
    m_bottomLabel->setColorFloats(red, green, blue, 1);
}

void UIPlotSegment::setLabel(const zo::vekit::String& text)
{
    for (zo::vekit::UITextLabel* label : { m_topLabel, m_bottomLabel, m_activeLabel }) {
        label->setText(text);
    }
}

const zo::vekit::String& UIPlotSegment::label() const
{
    // Any of the three labels would do, as setLabel gives them one text.
    return m_bottomLabel->getText();
}

void UIPlotSegment::setBars(bool top, bool bottom)
{
    topBar = top;
    bottomBar = bottom;
}

void UIPlotSegment::layoutContents()
{
    const zo::vekit::UIPoint center = getCenter();
    // Centres the labels in their bars: at height 100 and bar height 20 the offset is 40, so the
    // centres lie 10 and 90 points above the bottom.
    const float offset = (getHeight() - barHeight) / 2;
    m_topLabel->setCenter(zo::vekit::UIPoint(center.x, center.y + offset));
    m_bottomLabel->setCenter(zo::vekit::UIPoint(center.x, center.y - offset));
    m_activeLabel->setCenter(zo::vekit::UIPoint(center.x, center.y - offset));
}

void UIPlotSegment::draw(const zo::vekit::UIRect& clip)
{
    if (!enabled) {
        return;
    }
    // Scales colour and alpha together, so a factor of 0.2 makes the bar both darker and more
    // transparent.
    const float k = active ? 1.0f : dimFactor;
    const zo::vekit::UIPoint origin = getOrigin();
    const float width = getWidth();
    if (topBar) {
        zo::vekit::g_glRenderer.fillRectColor(
            zo::vekit::UIRect(origin.x, origin.y + getHeight() - barHeight, width, barHeight), k * r, k * g, k * b, k,
            0, 0, 0, 0, 0);
    }
    if (bottomBar) {
        zo::vekit::g_glRenderer.fillRectColor(
            zo::vekit::UIRect(origin.x, origin.y, width, barHeight), k * r, k * g, k * b, k, 0, 0, 0, 0, 0);
    }
    if (!labelsShown) {
        return;
    }
    if (topBar) {
        m_topLabel->draw(clip);
    }
    if (bottomBar) {
        (active ? m_activeLabel : m_bottomLabel)->draw(clip);
    }
}

} // namespace zo::kesk
