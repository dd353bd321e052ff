#pragma once

#include "vekit/base/UIColor.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIImage;
class UIStretchImage;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

// The tap pad of a deck's tempo popup: four beat lamps that light one after
// another as the session manager counts the taps (`kUIMsgTapCount`), and a flash
// on every tap. The tap button inside it is the deck view's.
class UIBpmTapper : public zo::vekit::UIItem {
public:
    UIBpmTapper();
    ~UIBpmTapper() override = default;

    // Off colour from the item's "textcolor", on colour from "activetextcolor".
    void configure(
        const zo::vekit::UIResourceItem& item, std::shared_ptr<zo::vekit::FileDirectoryMap> folders) override;
    // `kUIMsgTapCount`: lights the lamp of the count ("ivalue") and flashes.
    void showTap(const zo::vekit::UIMessage& message);
    void resetLamps();

    zo::vekit::UITextLabel* lamp(int index) const { return index >= 0 && index < 4 ? m_lamps[index] : nullptr; }
    const zo::vekit::UIColor& offColour() const { return m_offColour; }
    const zo::vekit::UIColor& onColour() const { return m_onColour; }

private:
    zo::vekit::UIStretchImage* m_background = nullptr;
    zo::vekit::UIImage* m_tapActive = nullptr;
    zo::vekit::UIImage* m_tapFlash = nullptr;
    zo::vekit::UITextLabel* m_lamps[4] = {}; // "one" to "four"
    zo::vekit::UIColor m_offColour { 0, 0, 0, 1 };
    zo::vekit::UIColor m_onColour { 0, 0, 0, 1 };
};

} // namespace zo::kesk
