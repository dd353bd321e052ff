/*
 * Looks up widgets in a frame by name, gives them starting values, and writes the values carried
 * by their messages back into them. attach comes first, since it stores the frame that echo
 * searches; the host then hands echo each message it pops. The table draws its rows from the same
 * object, which attach makes its data source.
 */
#include "WidgetGallery.h"

#include <string>

#include "app/ui/panels/UIDialogBox.h"
#include "app/ui/panels/UIUploadProgressPanel.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UIItem.h"
#include "vekit/ui/UIProgressBar.h"
#include "vekit/ui/UISlider.h"
#include "vekit/ui/UISwitch.h"
#include "vekit/ui/UITable.h"
#include "vekit/ui/UITableRowInfo.h"
#include "vekit/ui/UIXYPad.h"

namespace {

// Gives null both when no child has the name and when the child is of another type, so attach
// skips whatever a layout lacks.
template <typename T> T* find(zo::vekit::UIItem& frame, const char* name)
{
    zo::vekit::UIItem* item = nullptr;
    return frame.findChildByName(name, item) ? dynamic_cast<T*>(item) : nullptr;
}

// A null frame also gives null, which is what m_frame holds until attach runs.
template <typename T> T* findBySerial(zo::vekit::UIItem* frame, int serial)
{
    zo::vekit::UIItem* item = nullptr;
    return frame && frame->findBySerial(serial, item) ? dynamic_cast<T*>(item) : nullptr;
}

} // namespace

void WidgetGallery::attach(zo::vekit::UIItem& frame)
{
    // Only the frame is kept, not the widgets: echo looks them up again for each message.
    m_frame = &frame;
    if (auto* fader = find<zo::vekit::UISlider>(frame, "fader")) {
        fader->setValue(0.7f);
    }
    if (auto* crossfader = find<zo::vekit::UISlider>(frame, "crossfader")) {
        crossfader->setValue(0.5f);
    }
    if (auto* keylock = find<zo::vekit::UISwitch>(frame, "keylock")) {
        keylock->setOn(true, false);
    }
    if (auto* progress = find<zo::vekit::UIProgressBar>(frame, "progress")) {
        progress->setValue(0.6f);
    }
    if (auto* pad = find<zo::vekit::UIXYPad>(frame, "pad")) {
        pad->setLabels("FILTER", "RESONANCE");
        pad->setPosition(true, true, 0.3f, 0.6f);
    }
    if (auto* table = find<zo::vekit::UITable>(frame, "table")) {
        table->setDataSource(this);
    }
    // The upload panel shows one state at a time, as an upload moves it.
    if (auto* upload = find<zo::kesk::UIUploadProgressPanel>(frame, "uploadprogpanel")) {
        upload->setState(zo::kesk::UIUploadProgressPanel::kEncoding);
        upload->setProgress(0.4f);
    }
    // The dialog box waits hidden for --dialog.
    if (auto* dialog = find<zo::kesk::UIDialogBox>(frame, "popover")) {
        dialog->setHidden(true);
    }
}

void WidgetGallery::echo(const zo::vekit::UIMessage& message)
{
    int serial = 0;
    readParam(message, UIKey::kSerial, serial);
    switch (message.getType()) {
    case kUIMsgSliderChanged:
        if (auto* slider = findBySerial<zo::vekit::UISlider>(m_frame, serial)) {
            float value = 0;
            readParam(message, UIKey::kFloatValue, value);
            slider->setValue(value);
        }
        break;
    case kUIMsgSwitchChanged:
        if (auto* sw = findBySerial<zo::vekit::UISwitch>(m_frame, serial)) {
            bool on = false;
            readParam(message, UIKey::kEnable, on);
            sw->setOn(on, true);
        }
        break;
    case kUIMsgXYPadChanged:
        // Found by name, so the serial read above plays no part here.
        if (auto* pad = find<zo::vekit::UIXYPad>(*m_frame, "pad")) {
            float x = 0;
            float y = 0;
            readParam(message, UIKey::kXPos, x);
            readParam(message, UIKey::kYPos, y);
            pad->setPosition(true, false, x, y);
        }
        break;
    default:
        break;
    }
}

// Allocates an unfilled object on each call and keeps no pointer to it, so releasing it falls to
// the caller.
zo::vekit::UITableRowInfo* WidgetGallery::rowInfo(zo::vekit::UITable*, int)
{
    return new zo::vekit::UITableRowInfo();
}

void WidgetGallery::fillRow(zo::vekit::UITable*, int row, zo::vekit::UITableRowInfo* info)
{
    // Ids and titles count from 1, rows from 0: row 0 becomes id 1 and "Track 1", row 23 id 24 and
    // "Track 24".
    info->rowId = row + 1;
    info->title = zo::vekit::String(("Track " + std::to_string(row + 1)).c_str());
}
