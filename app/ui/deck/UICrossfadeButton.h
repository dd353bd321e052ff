#pragma once

#include <array>

#include "vekit/ui/UIButton.h"

namespace zo::kesk {

// A button with a second ("mini") set of five images over its own; a
// crossfade of 0 shows its own images, 1 the alternate set, and values
// between blend the two at the button alpha. Phones morph deck buttons
// between their full and mini artwork with it while a deck changes height.
class UICrossfadeButton : public zo::vekit::UIButton {
public:
    UICrossfadeButton();
    ~UICrossfadeButton() override = default;

    void configure(
        const zo::vekit::UIResourceItem& item, std::shared_ptr<zo::vekit::FileDirectoryMap> folders) override;
    // Stores the button alpha the blend scales; the item's own alpha stays.
    void setAlpha(const float& alpha) override;
    void layoutContents() override;
    void updateAppearance() override;

    void setCrossfade(const float& x);
    float crossfade() const { return m_crossfade; }
    float buttonAlpha() const { return m_buttonAlpha; }
    // 0 normal, 1 highlight, 2 active, 3 active-highlight, 4 disabled.
    zo::vekit::UIImage* alternateImage(int slot) const { return slot >= 0 && slot < 5 ? m_alternates[slot] : nullptr; }
    bool hasAlternate(int slot) const { return slot >= 0 && slot < 5 && m_present[slot]; }

private:
    void applyCrossfade();
    std::array<zo::vekit::UIImage*, 5> ownImages() const;

    std::array<zo::vekit::UIImage*, 5> m_alternates {}; // children
    std::array<bool, 5> m_present {};
    float m_crossfade = 0.0f;
    float m_buttonAlpha = 0.0f;
};

} // namespace zo::kesk
