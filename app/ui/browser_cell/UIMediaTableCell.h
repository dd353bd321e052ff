#pragma once

#include "vekit/ui/UITableCell.h"

namespace zo::kesk {

// A cell of the media tables. It shows the row's display text and, on odd
// rows (the row record's shade), the alternate background. Configuration 2
// is the group-row layout of the effect lists.
class UIMediaTableCell : public zo::vekit::UITableCell {
public:
    static constexpr unsigned kGroupRow = 2;

    explicit UIMediaTableCell(const unsigned& configuration);
    ~UIMediaTableCell() override = default;

    void setRowInfo(const zo::vekit::UITableRowInfo& info) override;

    unsigned configuration() const { return m_configuration; }
    bool isAlternate() const { return m_alternate; }

private:
    unsigned m_configuration;
    bool m_alternate = false;
};

} // namespace zo::kesk
