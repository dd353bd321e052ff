#pragma once

#include <vector>

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIButton;
class UIImage;
} // namespace zo::vekit

namespace zo::kesk {

class UIHotCueButton;

// A track deck's row of hot-cue pads with the trash button at its right
// end, which puts the row into delete mode: set pads show a clear mark and
// a red number. The row sends nothing itself; the deck handles the pads'
// and the trash button's messages.
class UIHotCueDrawer : public zo::vekit::UIItem {
public:
    static constexpr int kCueButtonId = 861;
    static constexpr int kTrashId = 860;

    UIHotCueDrawer();
    ~UIHotCueDrawer() override = default;

    // Shows a cue on the pad whose tag is the hot-cue index.
    void setHotCue(int hotCueIndex, int cueType);
    void clearHotCues();
    void setEditMode(bool editMode);
    bool isEditMode() const { return m_editMode; }
    // Takes effect at the next update of the pads.
    void setGridLocked(bool locked) { m_gridLocked = locked; }
    bool isGridLocked() const { return m_gridLocked; }
    bool isAnyButtonPressed() const;
    // Clamped to 0..pads; 0 leaves the row as it is.
    void setVisibleCount(const int& count);
    int visibleCount() const { return m_visibleCount; }
    void updateEditAppearance(const bool& animate);
    void layoutContents() override;

    const std::vector<UIHotCueButton*>& cueButtons() const { return m_cueButtons; }
    const std::vector<zo::vekit::UIImage*>& clearImages() const { return m_clearImages; }
    zo::vekit::UIButton* trash() const { return m_trash; }
    float spacing() const { return m_spacing; }
    float firstButtonSurplus() const { return m_surplus; }

private:
    std::vector<UIHotCueButton*> m_cueButtons; // children, not owned
    std::vector<zo::vekit::UIImage*> m_clearImages; // children, not owned
    zo::vekit::UIButton* m_trash = nullptr;
    bool m_editMode = false;
    bool m_gridLocked = false;
    int m_visibleCount = 0;
    float m_spacing = 8.0f; // points
    float m_surplus = 0.0f; // points
    bool m_firstLayout = true;
};

} // namespace zo::kesk
