// Touch routing of the root frame: any touch cuts the hardware value popup
// short, and while the touch display is on every open touch carries a
// marker (for screen recordings and demonstrations).

#include <algorithm>

#include "app/ui/frames/UIHostFrame.h"
#include "app/ui/panels/UIPopupBox.h"
#include "vekit/ui/UIAnimation.h"
#include "vekit/ui/UIImage.h"

namespace zo::kesk {

namespace {

constexpr const char* kMarkerImage = "touchpoint.png";
constexpr float kMarkerSize = 40.0f; // points
constexpr float kPopupFadeSeconds = 0.2f;

} // namespace

int UIHostFrame::routeTouchBegan(const zo::vekit::UIPoint& p)
{
    if (m_hardwarePopup != nullptr && !m_hardwarePopup->isHidden()) {
        if (m_hardwarePopup->isAlphaAnimating()) {
            m_hardwarePopup->animateAlpha(0.0f, kPopupFadeSeconds, zo::vekit::UIAnimation::kEaseInOut, false, 0.0f);
        } else {
            m_hardwarePopup->setAlpha(0.0f);
            m_hardwarePopup->setHidden(true);
        }
    }
    int touchId = zo::vekit::UIBaseFrame::routeTouchBegan(p);
    if (!m_touchDisplay) {
        return touchId;
    }
    if (touchId == 0) {
        // A touch on nothing still gets an id, so its marker can follow it.
        touchId = addTouch(p);
    }
    auto* marker = new zo::vekit::UIImage();
    marker->setImage(zo::vekit::String(kMarkerImage), true);
    marker->setCenterAndSize(p, zo::vekit::Size<float>(kMarkerSize, kMarkerSize));
    marker->setId(touchId);
    addChild(marker);
    m_touchMarkers.push_back(marker);
    return touchId;
}

int UIHostFrame::routeTouchMoved(const zo::vekit::UIPoint& p, const zo::vekit::UIPoint& previous)
{
    const int touchId = zo::vekit::UIBaseFrame::routeTouchMoved(p, previous);
    if (!m_touchDisplay || touchId == 0) {
        return touchId;
    }
    for (zo::vekit::UIImage* marker : m_touchMarkers) {
        if (marker->getId() == touchId) {
            marker->setCenter(p);
            break;
        }
    }
    return touchId;
}

int UIHostFrame::routeTouchEnded(const zo::vekit::UIPoint& p, const zo::vekit::UIPoint& previous)
{
    const int touchId = zo::vekit::UIBaseFrame::routeTouchEnded(p, previous);
    if (touchId == 0) {
        return touchId;
    }
    const auto found = std::find_if(m_touchMarkers.begin(), m_touchMarkers.end(),
        [touchId](const zo::vekit::UIImage* marker) { return marker->getId() == touchId; });
    if (found != m_touchMarkers.end()) {
        zo::vekit::UIImage* marker = *found;
        m_touchMarkers.erase(found);
        removeChild(marker);
    }
    return touchId;
}

void UIHostFrame::deactivate()
{
    zo::vekit::UIBaseFrame::deactivate();
    while (!m_touchMarkers.empty()) {
        zo::vekit::UIImage* marker = m_touchMarkers.back();
        m_touchMarkers.pop_back();
        removeChild(marker);
    }
}

} // namespace zo::kesk
