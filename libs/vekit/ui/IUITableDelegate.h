#pragma once

#include "vekit/base/UIPoint.h"

namespace zo::vekit {

class UITable;
class UITableCell;

// What a table reports and asks of its owner. Not owned by the table.
class IUITableDelegate {
public:
    virtual ~IUITableDelegate() = default;

    // A tap on a cell that accepted it.
    virtual void rowTapped(UITable* table, const UIPoint& point, int rowId, int touchId) = 0;
    virtual int spareDelegateValueA() { return 0; }
    virtual int spareDelegateValueB() { return 0; }
    // The fade of removeRowAnimated ended.
    virtual void rowRemovalFinished(UITable*, int) { }
    // A row drag ended; row indexes.
    virtual void rowMoved(UITable*, int, int) { }
    // A new cell; the table adopts it as a child and owns it.
    virtual UITableCell* createCell(UITable* table) = 0;
    virtual void rowNeedsContent(UITable*, int) { }
};

} // namespace zo::vekit
