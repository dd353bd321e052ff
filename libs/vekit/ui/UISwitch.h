#pragma once

#include "vekit/base/Size.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {

class UIImage;

// An on/off switch with a sliding knob. A tap or a drag reports the state
// the user asks for as `kUIMsgSwitchChanged` {"enable", "id", "serial"}; the switch
// changes only when its owner calls setOn.
class UISwitch : public UIItem {
public:
    // Seconds the knob takes to slide after an animated setOn.
    static constexpr float kSlideDuration = 0.1f;

    UISwitch();
    ~UISwitch() override = default;

    // "image" off, "imagehighlight" on, "imagehandle" knob,
    // "imagehandlehighlight" knob while on, "markerwidth"/"markerheight" knob size.
    void configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap> folders) override;
    void touchBegan(const UIPoint& p, int touchId, UIItem** handler) override;
    void touchMoved(const UIPoint& p, int touchId) override;
    void touchEnded(const UIPoint& p, int touchId) override;
    void touchCancelled(const UIPoint& p, int touchId) override;
    void layoutContents() override;
    // Clips the "on" picture to the knob's current place first, so that it
    // follows the knob while it slides.
    void draw(const UIRect& clip) override;

    void setOn(bool on, bool animated);
    bool isOn() const { return m_on; }
    void setKnobSize(const Size<float>& size)
    {
        m_knobSize = size;
        layoutContents();
    }

    UIImage* knob() const { return m_knob; }
    UIImage* knobOn() const { return m_knobOn; }
    UIImage* onImage() const { return m_onImage; }

private:
    float travel() const { return m_trackSize.width - m_knobSize.width; }
    void moveKnob(const UIPoint& center);
    void clipOnImage();

    UIImage* m_offImage;
    UIImage* m_onImage;
    UIImage* m_knob;
    UIImage* m_knobOn;
    bool m_on = false;
    Size<float> m_trackSize;
    Size<float> m_knobSize;
    // 0 while no finger is down.
    int32_t m_touchId = 0;
    bool m_dragged = false;
};

} // namespace zo::vekit
