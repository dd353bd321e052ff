#pragma once

#include "core/session/NotificationFile.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"
#include "vekit/ui/IUITableDataSource.h"
#include "vekit/ui/IUITableDelegate.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIButton;
class UITable;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

class UINotificationPage2;

// The notification panel: a table of topics in four sections (features not
// yet tried, discovered features, active warnings, news) read from
// "NotificationFile.xml", and the detail page a tapped topic opens in. At
// run time only which items show and which section they sit in changes.
// Its owner runs update every frame while it shows and forwards the
// engine's feature, warning and link messages to it.
class UINotificationCenter : public zo::vekit::UIItem,
                             public zo::vekit::IUITableDataSource,
                             public zo::vekit::IUITableDelegate {
public:
    // Section types of the notification file.
    static constexpr const char* kUndiscovered = "Undiscovered Features";
    static constexpr const char* kFeatures = "Features";
    static constexpr const char* kWarnings = "Warnings";
    static constexpr const char* kNewsfeed = "Newsfeed";

    UINotificationCenter();
    ~UINotificationCenter() override;

    // Reads the notification file; throws when it is missing or unreadable.
    void configure(
        const zo::vekit::UIResourceItem& item, std::shared_ptr<zo::vekit::FileDirectoryMap> folders) override;
    void layoutContents() override;
    bool handleMessage(const zo::vekit::UIMessage& message) override;

    int numberOfRows(zo::vekit::UITable* table) override;
    zo::vekit::UITableRowInfo* rowInfo(zo::vekit::UITable* table, int row) override;
    void fillRow(zo::vekit::UITable* table, int row, zo::vekit::UITableRowInfo* info) override;
    void rowTapped(zo::vekit::UITable* table, const zo::vekit::UIPoint& point, int rowId, int touchId) override;
    zo::vekit::UITableCell* createCell(zo::vekit::UITable* table) override;

    void reloadNotifications();
    // Per frame while shown.
    void update();
    void discoverFeature(const zo::vekit::String& id);
    void setWarningActive(const zo::vekit::String& id, const bool& active);
    // The text a warning shows this time (the track it names), in place of
    // the file's; an empty text leaves it as it is.
    void setWarningText(const zo::vekit::String& id, const zo::vekit::String& text);
    int warningCount() const;
    int newsfeedCount() const;
    int badgeCount() const;
    void clearActiveLink();

    const zo::vekit::SimplePtrArray<UINotifySection*>& sections() const { return m_sections; }
    UINotifySection* findSection(const char* type) const;
    zo::vekit::UITable* table() const { return m_table; }
    UINotificationPage2* page() const { return m_page; }
    const zo::vekit::String& currentItemId() const { return m_currentItemId; }

private:
    void backToList(float duration);
    void sendText(uint32_t type, const zo::vekit::String& text);

    zo::vekit::UITable* m_table = nullptr;
    zo::vekit::UIButton* m_backButton = nullptr;
    zo::vekit::UITextLabel* m_title = nullptr;
    UINotificationPage2* m_page = nullptr;
    zo::vekit::SimplePtrArray<UINotifySection*> m_sections;
    zo::vekit::String m_filePath;
    zo::vekit::String m_currentItemId;
    bool m_dirty = false;
};

} // namespace zo::kesk
