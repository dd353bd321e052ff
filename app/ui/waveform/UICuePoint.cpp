/*
 * Shows a cue as a stretched image with a number near its top, and keeps a list of such markers in
 * step with a set of cues. The owner hides its markers, calls showMarkerFor for each cue and then
 * removeHiddenMarkers, so that markers still wanted are reused and the others go. Sizes depend on
 * whether the device is a pad.
 */
#include "UICuePoint.h"

#include "vekit/base/Device.h"
#include "vekit/ui/UIStretchImage.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

namespace {

bool isPad()
{
    return zo::vekit::Device::instance().isPad();
}

} // namespace

UICuePoint::UICuePoint()
{
    const bool pad = isPad();
    m_image = new zo::vekit::UIStretchImage();
    // The caps follow the marker's size: half its width, 24 / 2 = 12 or 17 / 2 = 8.5, and its full
    // height.
    m_image->setEndCaps(pad ? 12.0f : 8.5f, pad ? 20.0f : 15.0f);
    m_label = new zo::vekit::UITextLabel();
    m_label->setFont("Helvetica-Bold", pad ? 12.0f : 9.0f);
    m_label->setColorFloats(0, 0, 0, 0.9f);
    m_label->setAlignLeft(false);
    m_label->setAlignRight(false);
    m_label->setTextAreaSize(128, 32);
    m_label->setTouchable(false);
    addChild(m_image);
    addChild(m_label);
    setTouchable(false);
}

// Delegates first because setType and setLabel use the children created there.
UICuePoint::UICuePoint(int type, const zo::vekit::String& label)
    : UICuePoint()
{
    setType(type);
    setLabel(label);
}

const char* UICuePoint::imageFor(int type)
{
    switch (type) {
    case 0:
        return "trackdeck/cuepoint-std.png";
    case 1:
        return "trackdeck/cuepoint-loop.png";
    case 2:
    case 3:
        return "trackdeck/cuepoint-fade.png";
    case 4:
        return "trackdeck/cuepoint-load.png";
    case 5:
        return "trackdeck/cuepoint-grid.png";
    case kFloatingType:
        return "trackdeck/cuepoint-floating.png";
    default:
        return "";
    }
}

void UICuePoint::setType(const int& type)
{
    m_type = type;
    m_image->setImage(imageFor(type), true);
}

void UICuePoint::setLabel(const zo::vekit::String& text)
{
    m_label->setText(text);
}

void UICuePoint::layoutContents()
{
    const zo::vekit::UIPoint origin = getOrigin();
    const zo::vekit::Size<float> size = getSize();
    m_image->setOriginAndSize(origin, size);
    const zo::vekit::UIPoint center = getCenter();
    const float belowTop = isPad() ? 10.0f : 7.5f;
    // Measured from the top edge, so a tall marker keeps its number up there: at height 60 on a
    // pad the label's centre lies 30 + 30 - 10 = 50 points above the bottom.
    m_label->setCenterAndSize(
        zo::vekit::UIPoint(center.x, center.y + size.height / 2 - belowTop), zo::vekit::Size<float>(128, 32));
}

// Two cues with the same index and type share one marker. Hot-cue index 0 is labelled 1.
UICuePoint* UICuePoint::showMarkerFor(const CuePoint& cue, std::vector<UICuePoint*>& markers, zo::vekit::UIItem* parent)
{
    for (UICuePoint* marker : markers) {
        if (marker->getId() == cue.m_hotCueIndex && marker->getType() == static_cast<int>(cue.m_type)) {
            marker->setHidden(false);
            return marker;
        }
    }
    auto* marker = new UICuePoint(static_cast<int>(cue.m_type), zo::vekit::String::format("%d", cue.m_hotCueIndex + 1));
    marker->setId(cue.m_hotCueIndex);
    parent->addChild(marker);
    markers.push_back(marker);
    return marker;
}

void UICuePoint::removeHiddenMarkers(std::vector<UICuePoint*>& markers, zo::vekit::UIItem* parent)
{
    // Going backwards, an erase moves only entries already visited. The pointer leaves the list
    // before the parent lets the marker go.
    for (size_t i = markers.size(); i-- > 0;) {
        if (markers[i]->isHidden()) {
            UICuePoint* marker = markers[i];
            markers.erase(markers.begin() + static_cast<std::ptrdiff_t>(i));
            parent->removeChild(marker);
        }
    }
}

float UICuePoint::markerWidth()
{
    return isPad() ? 24.0f : 17.0f;
}

float UICuePoint::markerHeight()
{
    return isPad() ? 20.0f : 15.0f;
}

float UICuePoint::markerOffset()
{
    return isPad() ? 2.0f : 1.0f;
}

} // namespace zo::kesk
