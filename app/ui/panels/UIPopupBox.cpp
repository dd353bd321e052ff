/*
 * Builds a box with a title, a text and a row of step images from the layout file named in its own
 * item. Once configure has run init, the setters change the labels and the active step, and
 * applyAlpha turns each step's flag into brightness.
 */
#include "UIPopupBox.h"

#include <memory>

#include "PanelViewTypes.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/Logger.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIResourceItem.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

const bool kUIPopupBoxRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIPopupBox> registrar("uipopupbox");
    return true;
}();

namespace {

constexpr float kActiveStepAlpha = 0.9f;
constexpr float kInactiveStepAlpha = 0.4f;

// Gives null both when the name is missing and when the child has another type.
template <typename T> T* childNamed(zo::vekit::UIItem* parent, const char* name)
{
    zo::vekit::UIItem* found = nullptr;
    return parent->findChildByName(name, found) ? dynamic_cast<T*>(found) : nullptr;
}

} // namespace

void UIPopupBox::configure(const zo::vekit::UIResourceItem& item, std::shared_ptr<zo::vekit::FileDirectoryMap> folders)
{
    UIItem::configure(item, folders);
    if (!init(item.configFile)) {
        zo::logger::Logger::instance().logf("\nERROR: Failed to init uiquantizepopup");
    }
}

bool UIPopupBox::init(const zo::vekit::String& layoutFile)
{
    {
        // The Resource lives only for this block; the lookups below work on the children it
        // created.
        Resource layout(layoutFile);
        layout.instantiate(this);
    }
    m_title = childNamed<zo::vekit::UITextLabel>(this, "title");
    m_text = childNamed<zo::vekit::UITextLabel>(this, "text");
    m_steps.clear();
    for (zo::vekit::UIItem* child : getChildren()) {
        auto* image = dynamic_cast<zo::vekit::UIImage*>(child);
        // Matches names that begin with "step", so "step2" counts and "laststep" does not. The
        // order of the children sets the index that setActiveStep uses.
        if (image != nullptr && image->name().toStdString().rfind("step", 0) == 0) {
            auto* step = zo::vekit::addOwned(m_steps, std::make_unique<UIPopupStep>());
            step->image = image;
        }
    }
    return m_title != nullptr && m_text != nullptr;
}

void UIPopupBox::setTitle(const zo::vekit::String& text)
{
    if (m_title != nullptr) {
        m_title->setText(text);
    }
}

void UIPopupBox::setText(const zo::vekit::String& text)
{
    if (m_text != nullptr) {
        m_text->setText(text);
    }
}

void UIPopupBox::setActiveStep(int index)
{
    for (size_t i = 0; i < m_steps.count(); ++i) {
        // Comparing as int lets a negative index such as -1 match no step.
        m_steps[i]->active = static_cast<int>(i) == index;
    }
}

void UIPopupBox::applyAlpha(const float& alpha)
{
    UIItem::applyAlpha(alpha);
    for (UIPopupStep* step : m_steps) {
        // Follows the base call so that these values stand last. At a box alpha of 0.5 the active
        // step gets 0.45 and the others 0.2.
        step->image->setAlpha(alpha * (step->active ? kActiveStepAlpha : kInactiveStepAlpha));
    }
}

} // namespace zo::kesk
