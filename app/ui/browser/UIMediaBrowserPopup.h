#pragma once

#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"
#include "vekit/ui/IUITableDataSource.h"
#include "vekit/ui/IUITableDelegate.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIButton;
class UIImage;
class UITable;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

class AssetDataSource;

// One level of the picker's path: the list shown there, the row chosen to
// go deeper (-1 none) and its title.
struct UIPopupSelectMap {
    int datasetId = 0;
    int selectedId = -1;
    zo::vekit::String title;
};

// The picker of a target list: a playlist to add tracks to (navigable into
// folders) or a folder to move a list into. One level shows at a time in
// one of two tables, which slide across a clip window between levels. The
// host frame owns it (child "browserpopup") and gets its choices as
// messages. Registered as "uimediabrowserpopup".
class UIMediaBrowserPopup : public zo::vekit::UIItem,
                            public zo::vekit::IUITableDataSource,
                            public zo::vekit::IUITableDelegate {
public:
    static constexpr int kTablePlaylists = 9;
    static constexpr int kTableFolders = 10;
    static constexpr int kBackButtonId = 1012;
    static constexpr int kAddButtonId = 1013;
    // The row "Now Playing", first at the playlists' root: the automatic
    // mode's queue, which is no playlist of the tree. No list row has a
    // negative id, and -1 asks for a new playlist.
    static constexpr int kNowPlayingRowId = -2;

    UIMediaBrowserPopup();
    ~UIMediaBrowserPopup() override;

    void setDataSource(const zo::vekit::IUITableDataSource* source);
    void open(bool folders);
    void update();

    // The list of the table behind the front one: after a forward slide, the parent level.
    int currentDatasetId() const;
    // The row chosen one level below the top; -1 at the root.
    int parentFolderId() const;
    // The front table has the row loaded and it is not locked.
    bool canChoose(const int& rowId) const;

    // --- Item ---
    void layoutContents() override;
    void animationFinished(int childSerial) override;
    bool handleMessage(const zo::vekit::UIMessage& message) override;

    // --- Table data source (tables 9 and 10 only) ---
    int numberOfRows(zo::vekit::UITable* table) override;
    zo::vekit::UITableRowInfo* rowInfo(zo::vekit::UITable* table, int row) override;
    void fillRow(zo::vekit::UITable* table, int row, zo::vekit::UITableRowInfo* info) override;
    int createList(int type) override;
    int createChildList(int listId, int rowId) override;

    // --- Table delegate ---
    void rowTapped(zo::vekit::UITable* table, const zo::vekit::UIPoint& point, int rowId, int touchId) override;
    zo::vekit::UITableCell* createCell(zo::vekit::UITable* table) override;

    zo::vekit::UITable* frontTableItem() const;
    zo::vekit::UITable* backTableItem() const;
    zo::vekit::UITextLabel* folderName() const { return m_folderName; }
    zo::vekit::UIButton* backButton() const { return m_backButton; }
    zo::vekit::UIButton* addButton() const { return m_addButton; }
    zo::vekit::UITextLabel* titleLabel() const { return m_titleLabel; }
    zo::vekit::UITextLabel* folderModeTitle() const { return m_folderModeTitle; }
    std::size_t levelCount() const { return m_stack.size(); }

private:
    void slide(bool forward);
    void showFolderName(const zo::vekit::String& text);
    void releaseLevel(const UIPopupSelectMap& level);
    static bool isPickerTable(const zo::vekit::UITable* table);
    // The table shows the root of the playlists, which starts with "Now Playing".
    bool showsQueueRow(const zo::vekit::UITable* table) const;

    zo::vekit::UITable* m_firstTable = nullptr;
    zo::vekit::UITable* m_secondTable = nullptr;
    AssetDataSource* m_dataSource = nullptr;
    zo::vekit::UIButton* m_backButton = nullptr;
    int m_frontTable = 1;
    zo::vekit::UIImage* m_clipRect = nullptr;
    zo::vekit::SimplePtrArray<UIPopupSelectMap*> m_stack;
    zo::vekit::UITextLabel* m_folderName = nullptr;
    zo::vekit::UIButton* m_addButton = nullptr;
    zo::vekit::UITextLabel* m_titleLabel = nullptr;
    zo::vekit::UITextLabel* m_folderModeTitle = nullptr;
    // The list the data source made for the playlists' root; 0 before.
    int m_rootPlaylistsList = 0;
};

} // namespace zo::kesk
