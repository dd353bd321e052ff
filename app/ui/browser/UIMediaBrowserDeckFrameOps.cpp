#include <vector>

#include "UIMediaBrowser.h"
#include "UIMediaPane.h"
#include "app/ui/browser/AssetDataSource.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

// What the deck screens ask of the browser: the selection for the list
// operations, the group a new list goes into, cover art that arrived, the
// recommendations and the load sliders' beat flashes.

namespace zo::kesk {

namespace {

constexpr int kKindHistoryTracks = 3;
constexpr int kKindGroup = 4;

} // namespace

void UIMediaBrowser::getSelectedItems(std::vector<int>& ids, int& listId, AssetResID* detailAsset) const
{
    for (std::size_t i = 0; i < m_panes.size(); ++i) {
        const UIMediaPane* current = m_panes[i];
        if (current == nullptr || !current->hasContent()) {
            continue;
        }
        if (current->kind() == kKindTrackDetail) {
            // The detail pane shows the row selected in the pane left of it.
            if (i > 0 && m_panes[i - 1] != nullptr) {
                const int row = m_panes[i - 1]->firstSelectedRowId();
                if (row != -1) {
                    ids.push_back(row);
                }
                listId = listIdOf(m_panes[i - 1]);
            }
            // The track the pane shows, which a mode coming back restores
            // with its panes; the last track tapped may be another mode's.
            if (detailAsset != nullptr) {
                *detailAsset = current->focusAsset();
            }
            return;
        }
        if (current->isEditing()) {
            current->getCheckedRowIds(ids);
            listId = listIdOf(current);
            return;
        }
        if (current->kind() == kKindHistoryTracks) {
            current->getUncheckedRowIds(ids);
            listId = listIdOf(current);
            return;
        }
    }
}

bool UIMediaBrowser::getParentGroup(int paneIndex, int& groupRow, int& listId) const
{
    if (paneIndex < 1 || paneIndex > paneCount()) {
        return false;
    }
    const UIMediaPane* group = m_panes[static_cast<std::size_t>(paneIndex - 1)];
    if (group == nullptr || group->kind() != kKindGroup) {
        return false;
    }
    const int row = group->firstSelectedRowId();
    if (row == -1) {
        return false;
    }
    groupRow = row;
    listId = listIdOf(group);
    return true;
}

void UIMediaBrowser::coverArtLoaded(const AssetResID& asset, const CoverArt& art)
{
    if (m_dataSource == nullptr) {
        return;
    }
    for (UIMediaPane* each : m_panes) {
        std::vector<int32_t> rows;
        if (m_dataSource->findRowsOfAsset(listIdOf(each), asset, rows)) {
            for (const int32_t row : rows) {
                each->refreshRow(row);
            }
        }
        if (each->focusAsset() == asset) {
            each->showCoverArt(art);
        }
    }
}

void UIMediaBrowser::reloadRecommendations()
{
    for (UIMediaPane* each : m_panes) {
        if (each->kind() != kKindRecordingDetail) {
            continue;
        }
        zo::vekit::UIMessage info(kUIMsgShowTrackInfo);
        info.set(UIKey::kDataSetId, listIdOf(each));
        info.set(UIKey::kSelectedRowId, each->firstSelectedRowId());
        sendMessage(info);
        return;
    }
}

void UIMediaBrowser::flashLoadSliders()
{
    for (UIMediaPane* each : m_panes) {
        if (each->level() >= 0 && each->level() < kParked) {
            each->flashLoadTargets();
        }
    }
}

void UIMediaBrowser::resetLoadSliders()
{
    for (UIMediaPane* each : m_panes) {
        each->resetLoadSlider();
    }
}

void UIMediaBrowser::leaveEditMode()
{
    for (UIMediaPane* each : m_panes) {
        each->setEditMode(false);
    }
}

} // namespace zo::kesk
