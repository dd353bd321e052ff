/*
 * Shows one row of the page table from a layout that all cells share. The constructor builds the
 * children, setRowInfo sets title and background for a row, and setSelectionState then shows or
 * hides the selection image.
 */
#include "UIPrefsTableCell.h"

#include "PrefsChildren.h"
#include "vekit/ui/LoadOnce.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

namespace {

constexpr const char* kLayoutFile = "PrefsTableCell.xml";

// Loaded with the first cell and shared by all.
LoadOnce<Resource>& cellLayout()
{
    static LoadOnce<Resource> layout;
    return layout;
}

} // namespace

UIPrefsTableCell::UIPrefsTableCell()
{
    cellLayout().get(kLayoutFile).instantiate(this);
    m_bkgNormal1 = findPrefsChild<zo::vekit::UIImage>(this, "bkgnormal1", kLayoutFile, true);
    m_bkgNormal2 = findPrefsChild<zo::vekit::UIImage>(this, "bkgnormal2", kLayoutFile, true);
    m_selectedImage = findPrefsChild<zo::vekit::UIImage>(this, "selected", kLayoutFile, true);
    m_titleLabel = findPrefsChild<zo::vekit::UITextLabel>(this, "title", kLayoutFile, true);
    showItem(title(), false);
}

void UIPrefsTableCell::setRowInfo(const zo::vekit::UITableRowInfo& info)
{
    UITableCell::setRowInfo(info);
    // The base cell's own title stays hidden: the layout's title shows.
    showItem(title(), false);
    // Row info of another type casts to null and is treated as an even row, with the first
    // background.
    const auto* row = dynamic_cast<const UIPrefsRowInfo*>(&info);
    const int odd = row != nullptr ? row->oddRow : 0;
    if (m_titleLabel != nullptr) {
        m_titleLabel->setText(info.title);
    }
    showItem(m_bkgNormal1, odd == 0);
    showItem(m_bkgNormal2, odd == 1);
    // Hidden until the next setSelectionState, which sets the image's visibility even if the state
    // hasn't changed.
    showItem(m_selectedImage, false);
}

void UIPrefsTableCell::setSelectionState(bool selected, bool highlighted)
{
    // Compared before the fields are overwritten, so that the cache is dropped only on a real
    // change.
    if (selected != m_selected || highlighted != m_highlighted) {
        invalidateCache();
    }
    m_selected = selected;
    m_highlighted = highlighted;
    showItem(m_selectedImage, selected);
}

} // namespace zo::kesk
