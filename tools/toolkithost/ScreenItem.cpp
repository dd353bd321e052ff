/*
 * Builds a screen from its type name through the item factory, stretches it over the parent and,
 * for the preferences screen, opens a page by replaying a row tap.
 */
#include "ScreenItem.h"

#include <cstdio>
#include <exception>

#include "app/ui/deck/DeckViewTypes.h"
#include "app/ui/prefs/PrefsViewTypes.h"
#include "app/ui/prefs/UIPreferences.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UILayoutParams.h"

zo::vekit::UIItem* createScreenItem(zo::vekit::UIItem& parent, const std::string& type, int page)
{
    zo::vekit::UIItem* item = nullptr;
    // The factory reports failure by throwing; catching it here, before addChild, leaves the
    // parent unchanged.
    try {
        item = zo::vekit::UIItemFactory::create(type);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "--item %s: %s\n", type.c_str(), e.what());
        return nullptr;
    }
    zo::vekit::UILayoutParams fill;
    fill.leftMargin = 0;
    fill.topMargin = 0;
    fill.widthFraction = 1;
    fill.heightFraction = 1;
    item->setLayoutParams(fill);
    parent.addChild(item);
    // Selected once in the tree, so that what the page sends up reaches the host.
    if (auto* preferences = dynamic_cast<zo::kesk::UIPreferences*>(item); preferences != nullptr && page != 0) {
        preferences->rowTapped(preferences->table(), zo::vekit::UIPoint(), page, 0);
    }
    return item;
}

bool screenTypesRegistered()
{
    // Both groups of view types must be registered, since createScreenItem can only make types the
    // factory knows.
    return zo::kesk::prefsViewTypesRegistered() && zo::kesk::deckViewTypesRegistered();
}
