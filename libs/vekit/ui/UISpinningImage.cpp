/*
 * Advances the angle on each draw by the time since the last one, so the speed does not depend on
 * the frame rate.
 */
#include "vekit/ui/UISpinningImage.h"

#include <cmath>

#include "vekit/base/CurrentTime.h"
#include "vekit/ui/UIDisplayDemand.h"
#include "vekit/ui/UIItemFactory.h"

namespace zo::vekit {

namespace {

UIItemRegistrar<UISpinningImage> s_registrar("uispinningimage");

} // namespace

UISpinningImage::UISpinningImage()
    : m_lastTime(currentTime())
{
}

void UISpinningImage::draw(const UIRect& clip)
{
    if (m_spinning) {
        // Turning is drawing: the next frame turns it further.
        UIDisplayDemand::requestFor(*this);
        invalidate();
        const double now = currentTime();
        // At speed 1, 0.25 seconds add a quarter turn, about 1.571 radians.
        const double turn = (now - m_lastTime) * 2.0 * M_PI * m_speed;
        m_lastTime = now;
        m_angle += m_direction == 0 ? turn : -turn;
        setRotation(static_cast<float>(m_angle));
    }
    UIImage::draw(clip);
}

} // namespace zo::vekit
