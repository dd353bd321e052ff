/*
 * Registers the item type "uirelativelayout" with the item factory and reports it as a layout
 * container.
 */
#include "vekit/ui/UIRelativeLayout.h"

#include "vekit/ui/UIItemFactory.h"

namespace zo::vekit {

namespace {

UIItemRegistrar<UIRelativeLayout> s_registrar("uirelativelayout");

} // namespace

extern const bool kUIRelativeLayoutRegistered = true;

bool UIRelativeLayout::isLayoutContainer() const
{
    return true;
}

} // namespace zo::vekit
