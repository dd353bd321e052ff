#include "UIMediaTableCell.h"

#include "core/library_manager/UIMediaTableRowInfo.h"

namespace zo::kesk {

UIMediaTableCell::UIMediaTableCell(const unsigned& configuration)
    : m_configuration(configuration)
{
}

void UIMediaTableCell::setRowInfo(const zo::vekit::UITableRowInfo& info)
{
    UITableCell::setRowInfo(info);
    const auto* media = dynamic_cast<const UIMediaTableRowInfo*>(&info);
    m_alternate = media != nullptr ? media->shade != 0 : info.alternate;
    setAlternateState(m_alternate);
}

} // namespace zo::kesk
