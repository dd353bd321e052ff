#pragma once

#include "vekit/ui/UITableCell.h"
#include "vekit/ui/UITableRowInfo.h"

namespace zo::vekit {
class UIImage;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

// A row of the preferences page table: the page title and whether the row
// has an odd visible index (its background alternates).
class UIPrefsRowInfo : public zo::vekit::UITableRowInfo {
public:
    int oddRow = 0;
};

// The cell of the preferences page table: alternating backgrounds, the
// selection, and its layout's own title in place of the base cell's.
class UIPrefsTableCell : public zo::vekit::UITableCell {
public:
    UIPrefsTableCell();
    ~UIPrefsTableCell() override = default;

    void setRowInfo(const zo::vekit::UITableRowInfo& info) override;
    void setSelectionState(bool selected, bool highlighted) override;

    zo::vekit::UIImage* normalBackground1() const { return m_bkgNormal1; }
    zo::vekit::UIImage* normalBackground2() const { return m_bkgNormal2; }
    zo::vekit::UIImage* selectedBackground() const { return m_selectedImage; }
    zo::vekit::UITextLabel* titleLabel() const { return m_titleLabel; }

private:
    zo::vekit::UIImage* m_bkgNormal1 = nullptr;
    zo::vekit::UIImage* m_bkgNormal2 = nullptr;
    zo::vekit::UIImage* m_selectedImage = nullptr;
    zo::vekit::UITextLabel* m_titleLabel = nullptr;
};

} // namespace zo::kesk
