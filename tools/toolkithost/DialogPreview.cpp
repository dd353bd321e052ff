/*
 * Finds the first dialog box in the item tree, loads the named dialog into it, and centres it at
 * the requested point in the size the dialog reports.
 */
#include "DialogPreview.h"

#include <cstdio>

#include "app/ui/panels/UIDialogBox.h"
#include "vekit/ui/UIItem.h"

namespace {

// Depth first: the item itself is tested before its children, so root may be the box, and an
// earlier branch wins over a shallower box in a later one.
zo::kesk::UIDialogBox* findDialogBox(zo::vekit::UIItem& item)
{
    if (auto* box = dynamic_cast<zo::kesk::UIDialogBox*>(&item)) {
        return box;
    }
    for (zo::vekit::UIItem* child : item.getChildren()) {
        if (zo::kesk::UIDialogBox* box = findDialogBox(*child)) {
            return box;
        }
    }
    return nullptr;
}

} // namespace

bool showDialog(zo::vekit::UIItem& root, const std::string& name, float centreX, float centreY)
{
    zo::kesk::UIDialogBox* box = findDialogBox(root);
    if (box == nullptr) {
        std::fprintf(stderr, "--dialog: the layout holds no dialog box (type uidialogbox)\n");
        return false;
    }
    // Filled in by setDialog, so it can be used for placement only after that call succeeds.
    zo::vekit::Size<float> size;
    if (!box->setDialog(zo::vekit::String(name.c_str()), size)) {
        std::fprintf(stderr, "--dialog: no dialog named %s in DialogText.xml\n", name.c_str());
        return false;
    }
    box->setCenterAndSize(zo::vekit::UIPoint(centreX, centreY), size);
    // The dialog shows alone, as the application shows it over a darkened screen.
    if (box->getParent() == &root) {
        for (zo::vekit::UIItem* child : root.getChildren()) {
            child->setHidden(child != box);
        }
    }
    root.bringChildToFront(box);
    box->setHidden(false);
    return true;
}
