#pragma once

#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// One button of a dialog: which layout button shows it, what it sends and says.
struct UIDialogButton {
    zo::vekit::String name;
    int id = 0;
    zo::vekit::String label;
    float labelalpha = 1.0f;
};

// One named dialog of "DialogText.xml".
struct UIDialogItem {
    zo::vekit::String name;
    zo::vekit::String title;
    zo::vekit::String text;
    zo::vekit::String image; // empty: no image
    zo::vekit::SimplePtrArray<UIDialogButton*> buttons;
};

// Appends the dialogs of the dialog text file at path: root "document",
// then "dialogitemlist"; from its first "dialogitem" child on, every
// element is a dialog and each of its child elements a button. Numbers are
// read the same in every locale; a missing or non-numeric "labelalpha" is
// 1.0 and "id" 0. False, with one log line, when the file cannot be read or
// parsed; true with nothing appended when the elements are missing.
bool readDialogTextFile(const zo::vekit::String& path, zo::vekit::SimplePtrArray<UIDialogItem*>& out);

} // namespace zo::kesk
