#include "vekit/ui/UITestGestureDriver.h"

namespace zo::vekit {

UITestGestureDriver::UITestGestureDriver(UITestGestureDriverDelegate* delegate)
    : m_delegate(delegate)
{
}

UITestGestureDriver::~UITestGestureDriver() = default;

void UITestGestureDriver::step() { }

} // namespace zo::vekit
