#pragma once

#include <cstdint>

#include "vekit/base/String.h"
#include "vekit/base/UIColor.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {

class UIImage;
class UITableRowInfo;
class UITextLabel;

// The view of one table row: background, title, icon, detail and an overlay
// for the row's alternate controls. Screens derive their own cells from it.
// The table calls prepareForReuse (reused cells only), setCellStyle, then
// setRowInfo when the row has one, then setSelectionState.
class UITableCell : public UIItem {
public:
    UITableCell();
    ~UITableCell() override;

    void layoutContents() override;

    virtual void setRowInfo(const UITableRowInfo& info);
    virtual void spareCellHook() { }
    virtual void setSelectionState(bool selected, bool highlighted);
    virtual void setFont(const String& name, float size);
    virtual void setTextColor(float r, float g, float b, float a);
    virtual void setDetailTextColor(float r, float g, float b, float a, float dr, float dg, float db, float da);
    // A subclass may act on the tap here and refuse it when one of its own
    // controls was hit.
    virtual bool isTapAccepted(const UIPoint& start, const UIPoint& end);
    virtual void setAlternateState(bool on);
    virtual void setCellMode(int mode) { m_cellMode = mode; }
    virtual void setCheckState(int state) { m_checkState = state; }
    // True starts a row drag.
    virtual bool isAccessoryHit(const UIPoint&) { return false; }
    virtual void invalidateCellCaches() { }

    // 0 plain, 1 with an icon; other styles place nothing.
    virtual void setCellStyle(int style);
    // Called when the table takes the cell from its free list.
    virtual void prepareForReuse() { }

    int rowId() const { return m_rowId; }
    int key() const { return m_key; }
    int rowIndex() const { return m_rowIndex; }
    int previousRowIndex() const { return m_previousRowIndex; }
    void setKey(int key) { m_key = key; }
    void setRowIndex(int index) { m_rowIndex = index; }
    void setPreviousRowIndex(int index) { m_previousRowIndex = index; }
    bool isSelected() const { return m_selected; }
    bool isHighlighted() const { return m_highlighted; }
    int cellMode() const { return m_cellMode; }
    int checkState() const { return m_checkState; }
    bool alternateState() const { return m_alternate; }
    int cellStyle() const { return m_cellStyle; }
    UITextLabel* title() const { return m_title; }
    UITextLabel* detail() const { return m_detail; }
    UIImage* icon() const { return m_icon; }
    UIImage* overlay() const { return m_overlay; }
    void setFixedIconAlpha(bool fixed) { m_fixedIconAlpha = fixed; }

protected:
    int32_t m_rowId = 0;
    int32_t m_key = 0;
    int32_t m_rowIndex = -1;
    int32_t m_previousRowIndex = -1;
    String m_backgroundName;
    String m_selectedBackgroundName;
    UIImage* m_background;
    UITextLabel* m_title;
    UIImage* m_icon;
    UITextLabel* m_detail;
    UIImage* m_overlay;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_fixedIconAlpha = true;
    float m_fontSize = 16;
    String m_fontName { "Helvetica" };
    // RGB 74, 87, 94 of 255.
    UIColor m_textColor { 0.2902f, 0.3412f, 0.3686f, 1.0f };
    int32_t m_cellMode = 0;
    int32_t m_checkState = 0;
    bool m_alternate = false;
    int32_t m_cellStyle = 0;
};

} // namespace zo::vekit
