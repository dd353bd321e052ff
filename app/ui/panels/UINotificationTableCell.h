#pragma once

#include "vekit/ui/UITableCell.h"

namespace zo::vekit {
class UIImage;
class UIStretchImage;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

// A row of the notification table: a topic with title, text and arrow, or a
// section header in its section's colour.
class UINotificationTableCell : public zo::vekit::UITableCell {
public:
    UINotificationTableCell();
    ~UINotificationTableCell() override = default;

    void layoutContents() override;
    void setRowInfo(const zo::vekit::UITableRowInfo& info) override;

    zo::vekit::UITextLabel* titleLabel() const { return m_titleLabel; }
    zo::vekit::UITextLabel* sectionLabel() const { return m_section; }
    zo::vekit::UITextLabel* bodyText() const { return m_body; }
    zo::vekit::UIStretchImage* highlight(int kind) const;
    zo::vekit::UIImage* arrow() const { return m_arrow; }
    zo::vekit::UIStretchImage* normalBackground() const { return m_normalBackground; }
    zo::vekit::UIImage* sectionBackground() const { return m_sectionBackground; }

private:
    void setTextAreas();

    zo::vekit::UITextLabel* m_titleLabel = nullptr;
    zo::vekit::UITextLabel* m_section = nullptr;
    zo::vekit::UITextLabel* m_body = nullptr;
    zo::vekit::UIStretchImage* m_normalBackground = nullptr;
    zo::vekit::UIImage* m_sectionBackground = nullptr;
    // Indexed by row kind 1..4: orange, blue, red, green.
    zo::vekit::UIStretchImage* m_highlights[5] = {};
    zo::vekit::UIImage* m_arrow = nullptr;
};

} // namespace zo::kesk
