/*
 * Shows one of the dialogs of the dialog text file in a box built from a layout. The constructor
 * builds the child items and configure loads the dialog list; setDialog then picks a dialog by
 * name, fills in its texts, image and buttons and reports the size the box needs. layoutContents
 * places everything once the box has that size. It relies on what setDialog left behind: the
 * dialog's name, the image flag and the buttons' hidden states and tags. The same buttons serve
 * one dialog after another.
 */
#include "UIDialogBox.h"

#include <algorithm>

#include "FindLayoutChild.h"
#include "PanelViewTypes.h"
#include "vekit/base/Device.h"
#include "vekit/base/FileDirectoryMap.h"
#include "vekit/base/UIColor.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

// Runs during static initialisation and registers the box under this type name. The extern
// declaration in PanelViewTypes.h gives the constant external linkage; a plain namespace-scope
// const would be private to this file, and panelViewTypesRegistered could not link to it.
const bool kUIDialogBoxRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIDialogBox> registrar("uidialogbox");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "DialogBox.xml";
constexpr const char* kDialogTextFile = "DialogText.xml";
// Box geometry, in points.
constexpr float kButtonGap = 12;
constexpr float kSideMargins = 84; // both sides together
constexpr float kMinimumWidth = 400;
constexpr float kThreeButtonExtra = 126;
constexpr float kDropboxWidth = 700;
constexpr float kDropboxExtraHeight = 40;
constexpr float kSoundCloudHistoryWidth = 480; // tablets
constexpr float kMeasureHeight = 256;
constexpr float kShortTextHeight = 54; // texts lower than this keep the plain height
constexpr float kPlainHeight = 224;
constexpr float kTextFrame = 170; // height around a taller text
constexpr float kLeftMargin = 42;
constexpr float kTitleTop = 20; // below the box's top edge
constexpr float kMessageTop = 60;
// Dark text on the box's light fill, as the alert box has it.
const zo::vekit::UIColor kTextColor(0.11f, 0.12f, 0.14f, 1.0f);

// Places the label so that its text's top edge lies at top and its text
// starts at left: the label draws its text from the top of its texture,
// which hangs from the label's bottom edge less the baseline.
void placeTextAt(zo::vekit::UITextLabel& label, float left, float top)
{
    const zo::vekit::Size<float> size = label.pointSize();
    // With top 204, a baseline of 6 and a label 32 high the bottom edge goes to 178; the texture
    // then reaches from 172 up to 204.
    label.setOriginAndSize(zo::vekit::UIPoint(left, top + label.baseline() - size.height), size);
}

bool startsWithGeneric(const zo::vekit::String& name)
{
    // Searching from position 0 only makes this a prefix test: "generic1" passes, "mygeneric" does
    // not.
    return name.toStdString().rfind("generic", 0) == 0;
}

} // namespace

UIDialogBox::UIDialogBox()
{
    {
        Resource layout(kLayoutFile);
        layout.instantiate(this);
    }
    // Either label is null when the layout lacks it; findLayoutChild has then logged it, and later
    // uses test for null.
    m_message = findLayoutChild<zo::vekit::UITextLabel>(this, "message", kLayoutFile);
    m_title = findLayoutChild<zo::vekit::UITextLabel>(this, "title", kLayoutFile);
    // The order of the children matters: the first button gives the width used for all spacing,
    // and spare buttons are handed out in this order.
    for (zo::vekit::UIItem* child : getChildren()) {
        if (auto* button = dynamic_cast<zo::vekit::UIButton*>(child)) {
            m_buttons.push_back(button);
        }
    }
    m_image = new zo::vekit::UIImage();
    m_image->setHidden(true);
    addChild(m_image);
    for (zo::vekit::UIButton* button : m_buttons) {
        button->setHidden(true);
        button->setFont(zo::vekit::String("Helvetica-Bold"), 15);
        button->setTextColor(1, 1, 1, 0.75f);
    }
    const bool pad = zo::vekit::Device::instance().isPad();
    if (m_message != nullptr) {
        m_message->setTextAreaSize(pad ? 320 : 128, 128);
        m_message->setTextColor(kTextColor);
    }
    if (m_title != nullptr) {
        m_title->setTextAreaSize(512, 32);
        m_title->setTextColor(kTextColor);
    }
}

void UIDialogBox::configure(const zo::vekit::UIResourceItem& item, std::shared_ptr<zo::vekit::FileDirectoryMap> folders)
{
    UIItem::configure(item, folders);
    // The dialog texts are looked up through the folder map, so the box cannot be configured
    // without one.
    if (!folders) {
        throw std::runtime_error("could not find requested resource");
    }
    // A missing file throws from the lookup and fails the host's layout; a
    // broken one leaves the list empty and every dialog unknown.
    readDialogTextFile(folders->findResource(zo::vekit::String(kDialogTextFile)), m_dialogs);
}

bool UIDialogBox::isDropboxDialog() const
{
    return m_dialogName == "dropboxdeprecated" || m_dialogName == "dropboxdeprecatedicloudoff"
        || m_dialogName == "dropboxdeprecatedios9";
}

float UIDialogBox::firstButtonWidth() const
{
    // Stands for the width of every button, both when setDialog sizes the box and when
    // layoutButtons spaces the row, so the two agree. Zero when the layout has no buttons.
    return m_buttons.empty() ? 0.0f : m_buttons.front()->getWidth();
}

// Returns false for a name not in the list, with size, texts and buttons untouched. Of two dialogs
// with the same name the first is taken. The box is not resized here: size only tells the caller
// what it needs.
bool UIDialogBox::setDialog(
    const zo::vekit::String& name, zo::vekit::Size<float>& size, const zo::vekit::String& detail)
{
    m_dialogName = name;
    const UIDialogItem* dialog = nullptr;
    for (const UIDialogItem* candidate : m_dialogs) {
        if (candidate->name == name) {
            dialog = candidate;
            break;
        }
    }
    if (dialog == nullptr) {
        return false;
    }
    const int count = static_cast<int>(dialog->buttons.count());
    // One slot per button plus the margins. With buttons 150 wide, two need 2 * 162 + 84 = 408,
    // while one needs 246 and is raised to kMinimumWidth below; three get 570 + 126 = 696.
    float width = count * (firstButtonWidth() + kButtonGap) + kSideMargins;
    float extraHeight = 0;
    if (isDropboxDialog()) {
        width = kDropboxWidth;
        extraHeight = kDropboxExtraHeight;
    } else if (name == "soundcloudhistory") {
        if (zo::vekit::Device::instance().isPad()) {
            width = kSoundCloudHistoryWidth;
        }
    } else if (count == 3) {
        width += kThreeButtonExtra;
    }
    width = std::max(width, kMinimumWidth);

    m_hasImage = !dialog->image.isEmpty();
    m_image->setHidden(!m_hasImage);
    if (m_hasImage) {
        // Must come before messageWidth is worked out, which subtracts this image's width.
        m_image->setImage(dialog->image, false);
    }
    float messageWidth = width - kSideMargins - (m_hasImage ? m_image->getImageSize().width : 0.0f);
    // An image wider than the box would leave no room at all.
    messageWidth = std::max(messageWidth, 1.0f);
    float textHeight = 0;
    if (m_message != nullptr) {
        // The width decides how the text wraps, so it is set before measuring; the height is
        // provisional and replaced by the measured one.
        m_message->setTextAreaSize(messageWidth, kMeasureHeight);
        m_message->setText(detail.isEmpty() ? dialog->text : dialog->text + zo::vekit::String("\n") + detail);
        zo::vekit::Size<float> measured;
        if (m_message->getTextSize(measured)) {
            textHeight = measured.height;
        }
        m_message->setTextAreaSize(messageWidth, textHeight);
    }
    // The two cases meet at the threshold: a text 54 high gives 54 + 170 = 224, the plain height,
    // so the box does not jump. A text 100 high gives 270.
    size = zo::vekit::Size<float>(
        width, extraHeight + (textHeight < kShortTextHeight ? kPlainHeight : textHeight + kTextFrame));
    if (m_title != nullptr) {
        m_title->setText(dialog->title);
    }

    for (zo::vekit::UIButton* button : m_buttons) {
        // Hidden also means free to the search below, so all buttons are hidden before the first
        // is handed out.
        button->setHidden(true);
    }
    for (size_t j = 0; j < dialog->buttons.count(); ++j) {
        const UIDialogButton* spec = dialog->buttons[j];
        zo::vekit::UIButton* chosen = nullptr;
        // An exact name wins whether or not the button is already shown, so two entries of the
        // same name share one button and the later one's settings stay.
        for (zo::vekit::UIButton* button : m_buttons) {
            if (button->name() == spec->name) {
                chosen = button;
                break;
            }
        }
        if (chosen == nullptr) {
            for (zo::vekit::UIButton* button : m_buttons) {
                // A spare button stands in for a name the layout does not have; one already shown
                // is passed over.
                if (button->isHidden() && startsWithGeneric(button->name())) {
                    chosen = button;
                    break;
                }
            }
        }
        if (chosen == nullptr) {
            continue; // more buttons than the layout has
        }
        chosen->setHidden(false);
        // The place in the dialog's list, from which layoutButtons works out the horizontal
        // position.
        chosen->setTag(static_cast<int>(j));
        chosen->setId(spec->id);
        chosen->setText(spec->label);
        chosen->setTextColor(1, 1, 1, spec->labelalpha);
    }
    return true;
}

void UIDialogBox::layoutContents()
{
    // The base layout comes first so that the positions set below override it.
    UIItem::layoutContents();
    const zo::vekit::UIPoint centre = getCenter();
    zo::vekit::Size<float> text(0, 0);
    if (m_message != nullptr && m_message->getTextSize(text)) {
        // Fits the label to its text, so the centring below works with the text's real width.
        m_message->setSize(text);
    }
    float shift = 0;
    if (m_dialogName == "dropboxdeprecatedicloudoff" || m_dialogName == "dropboxdeprecatedios9") {
        shift = 35;
    } else if (m_dialogName == "dropboxdeprecated") {
        shift = -10;
    }
    if (!m_hasImage) {
        if (m_message != nullptr) {
            m_message->setCenter(zo::vekit::UIPoint(centre.x, centre.y + 15));
        }
    } else {
        const zo::vekit::Size<float> imageSize = m_image->getImageSize();
        m_image->setCenterAndSize(
            zo::vekit::UIPoint(getOrigin().x + kLeftMargin + imageSize.width / 2, centre.y + 6), imageSize);
        if (m_message != nullptr) {
            const zo::vekit::Size<float> messageSize = m_message->getSize();
            m_message->setCenter(
                zo::vekit::UIPoint(m_image->getOrigin().x + imageSize.width + 15 + messageSize.width / 2,
                    centre.y + 15 - messageSize.height / 4 + shift));
        }
    }
    // The title on the first line inside the frame, the message below it:
    // neither runs over the frame or the other.
    const float boxTop = getOrigin().y + getHeight();
    if (m_title != nullptr) {
        // Only the width follows the box. The lower bound matters while the box is narrower than
        // its margins: at 60 wide the area is 1, not -24.
        m_title->setTextAreaSize(std::max(1.0f, getWidth() - 2 * kLeftMargin), m_title->getTextAreaSize().height);
        placeTextAt(*m_title, getOrigin().x + kLeftMargin, boxTop - kTitleTop);
    }
    if (m_message != nullptr) {
        // Keeps the horizontal position found above and sets the vertical one anew from the top
        // edge: in a box 224 high the text starts 164 above the bottom.
        placeTextAt(*m_message, m_message->getOrigin().x, boxTop - kMessageTop);
    }
    layoutButtons();
}

void UIDialogBox::layoutButtons()
{
    const zo::vekit::UIPoint centre = getCenter();
    // These dialogs place "ok" and "learnmore" by their own rules; other buttons stay where they
    // are.
    if (isDropboxDialog()) {
        const float learnMoreShift = m_dialogName == "dropboxdeprecated" ? 0.0f : -16.0f;
        zo::vekit::UIButton* ok = nullptr;
        for (zo::vekit::UIButton* button : m_buttons) {
            if (button->name() == "ok") {
                ok = button;
            } else if (button->name() == "learnmore") {
                button->setCenter(zo::vekit::UIPoint(centre.x - 206, centre.y - 47 + learnMoreShift));
            }
        }
        if (ok != nullptr) {
            // Tag 0 puts the button in the middle; tag 1 with a width of 150 puts it 162 to the
            // right. Its height in the box is kept.
            ok->setCenter(
                zo::vekit::UIPoint(centre.x + (ok->getWidth() + kButtonGap) * ok->getTag(), ok->getCenter().y));
        }
        return;
    }
    int visible = 0;
    for (const zo::vekit::UIButton* button : m_buttons) {
        visible += button->isHidden() ? 0 : 1;
    }
    const float step = firstButtonWidth() + kButtonGap;
    for (zo::vekit::UIButton* button : m_buttons) {
        if (!button->isHidden()) {
            // Centres the row: three buttons with tags 0, 1 and 2 lie at -1, 0 and 1 steps, two at
            // -0.5 and 0.5. The divisor must be a float, as integer division would give 0 for two
            // buttons and push the row to the right.
            const float offset = static_cast<float>(button->getTag()) - (visible - 1) / 2.0f;
            button->setCenter(zo::vekit::UIPoint(centre.x + step * offset, button->getCenter().y));
        }
    }
}

} // namespace zo::kesk
