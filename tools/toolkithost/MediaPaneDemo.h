#pragma once

#include "vekit/ui/IUITableDataSource.h"

namespace zo::vekit {
class UIItem;
} // namespace zo::vekit

// Shows one browser list pane of a kind filling the frame, with generated
// rows: titles and artists of varied length (some cut), tempos and keys with
// their match colours, unavailable tracks, folders and playlists by the
// kind's cell style.
class MediaPaneDemo : public zo::vekit::IUITableDataSource {
public:
    static constexpr int kDemoRows = 40;

    // False (with one line on stderr) for a kind outside 1..16.
    bool attach(zo::vekit::UIItem& frame, int kind);

    int numberOfRows(zo::vekit::UITable*) override { return kDemoRows; }
    zo::vekit::UITableRowInfo* rowInfo(zo::vekit::UITable*, int row) override;
    void fillRow(zo::vekit::UITable*, int row, zo::vekit::UITableRowInfo* info) override;
    int createList(int type) override { return type; }

private:
    int m_kind = 0;
};
