#pragma once

#include <vector>

#include "vekit/base/String.h"
#include "vekit/base/UIColor.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIButton;
class UIImage;
class UIStretchImage;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

// A single-choice list of the preference pages: a grouped column of rows,
// one per "pickitem" of the layout item that creates it, with a check mark
// on the chosen row. A tap on a shown row sends `kUIMsgPrefsPicked` {"id" = the
// picker's id, "ivalue" = the row's item id}; the picker never marks a row
// itself: its page calls setSelected when the engine reports the value.
class UIPrefsPicker : public zo::vekit::UIItem {
public:
    // Points: 48 on tablets, 40 on phones.
    static float rowHeight();

    UIPrefsPicker();
    ~UIPrefsPicker() override = default;

    void configure(
        const zo::vekit::UIResourceItem& item, std::shared_ptr<zo::vekit::FileDirectoryMap> folders) override;
    void layoutContents() override;
    bool handleMessage(const zo::vekit::UIMessage& message) override;

    void addItem(const zo::vekit::String& text, int itemId);
    void setSelected(int itemId);
    // min(n, number of rows), not below 0.
    void setVisibleCount(int n);
    void setItemText(const zo::vekit::String& text, int itemId);
    zo::vekit::String getItemText(int itemId) const;

    int visibleCount() const { return m_visibleCount; }
    const std::vector<zo::vekit::UIButton*>& rowButtons() const { return m_buttons; }
    const std::vector<zo::vekit::UITextLabel*>& rowLabels() const { return m_labels; }
    zo::vekit::UIImage* checkmark() const { return m_checkmark; }
    zo::vekit::UIStretchImage* bottomLite() const { return m_bottomLite; }
    zo::vekit::UIStretchImage* bottomDark() const { return m_bottomDark; }
    zo::vekit::UIStretchImage* background() const { return m_background; }

private:
    void placeCheckmark();

    zo::vekit::UIStretchImage* m_background = nullptr;
    zo::vekit::UIStretchImage* m_bottomLite = nullptr;
    zo::vekit::UIStretchImage* m_bottomDark = nullptr;
    zo::vekit::UIImage* m_checkmark = nullptr;
    std::vector<zo::vekit::UIButton*> m_buttons;
    std::vector<zo::vekit::UITextLabel*> m_labels;
    int m_visibleCount = 0;
    zo::vekit::String m_fontName { "Helvetica-Bold" };
    float m_fontSize = 16.0f;
    zo::vekit::UIColor m_textColor { 171.0f / 255.0f, 171.0f / 255.0f, 171.0f / 255.0f, 1.0f };
    zo::vekit::UIColor m_activeTextColor { 155.0f / 255.0f, 231.0f / 255.0f, 239.0f / 255.0f, 1.0f };
};

// The closing frame of a group of rows: "background" drawn down to the last
// of rowCount rows and the end cap in the shade of that row. Steps 1-3 of
// the picker's layout, shared by the picker and its frame-only sibling.
void layoutPickerFrame(zo::vekit::UIStretchImage* background, zo::vekit::UIStretchImage* bottomLite,
    zo::vekit::UIStretchImage* bottomDark, int rowCount);

} // namespace zo::kesk
