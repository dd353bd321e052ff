#pragma once

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIStretchImage;
} // namespace zo::vekit

namespace zo::kesk {

// The grouped frame of a picker without rows, drawn behind a page's
// switches: its background reaches down to the last of its rows.
class UIPrefsPickerBkg : public zo::vekit::UIItem {
public:
    UIPrefsPickerBkg();
    ~UIPrefsPickerBkg() override = default;

    void layoutContents() override;
    void setRowCount(const int& n);

    int rowCount() const { return m_rowCount; }
    zo::vekit::UIStretchImage* bottomLite() const { return m_bottomLite; }
    zo::vekit::UIStretchImage* bottomDark() const { return m_bottomDark; }

private:
    zo::vekit::UIStretchImage* m_background = nullptr;
    zo::vekit::UIStretchImage* m_bottomLite = nullptr;
    zo::vekit::UIStretchImage* m_bottomDark = nullptr;
    int m_rowCount = 0;
};

} // namespace zo::kesk
