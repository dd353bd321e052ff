#pragma once

#include "vekit/ui/IUITableDataSource.h"

namespace zo::vekit {
class UIItem;
class UIMessage;
class UITable;
} // namespace zo::vekit

// Plays the owner of the widgets in a layout, as a screen would: gives
// them values to show, fills a table named "table" with demo rows, and
// echoes what the widgets report back into them (sliders, switches and XY
// pads are controlled views). Widgets are found by the names the
// widget gallery layout gives them; other layouts are left alone.
class WidgetGallery : public zo::vekit::IUITableDataSource {
public:
    static constexpr int kDemoRows = 24;

    // Finds the widgets under frame and gives them their first values.
    void attach(zo::vekit::UIItem& frame);
    // A message the frame's widgets sent: shown back where it came from.
    void echo(const zo::vekit::UIMessage& message);

    int numberOfRows(zo::vekit::UITable*) override { return kDemoRows; }
    zo::vekit::UITableRowInfo* rowInfo(zo::vekit::UITable*, int row) override;
    void fillRow(zo::vekit::UITable*, int row, zo::vekit::UITableRowInfo* info) override;

private:
    zo::vekit::UIItem* m_frame = nullptr;
};
