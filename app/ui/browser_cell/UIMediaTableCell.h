#pragma once

#include <memory>
#include <vector>

#include "vekit/base/AssetResID.h"
#include "vekit/base/String.h"
#include "vekit/base/UIColor.h"
#include "vekit/ui/UITableCell.h"

namespace zo::vekit {
class UIButton;
class UIImage;
class UIMessage;
class UIStretchImage;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

class UIMediaTableRowInfo;

// The row view of the media tables (browser lists, the folder and playlist
// picker, the effect lists). Its style picks one of the cell layouts; the
// cell binds the layout's children by name, fills them from the row record,
// cuts long titles with "...", greys unavailable rows and turns presses on
// its buttons and taps on the row into UI messages for the table's owner.
// It draws through its render cache, which every visible change invalidates.
class UIMediaTableCell : public zo::vekit::UITableCell {
public:
    // Styles given by creators (the cell-type table of the row record has all).
    static constexpr int kTrackRow = 1;
    static constexpr int kGroupRow = 2;
    static constexpr int kPlaylistRow = 3;
    // Ids of the layouts' buttons.
    static constexpr int kDeleteEnableId = 900;
    static constexpr int kDeleteId = 902;
    static constexpr int kCheckBoxId = 903;
    static constexpr int kRetryId = 904;
    // Title and artist texts keep at most this many characters.
    static constexpr std::size_t kFullTitleCharacters = 46;
    static constexpr float kIndentStep = 20.0f; // points per folder level

    // The rendered width of text in label's font, in points. Tests install
    // a fake; null restores the label's own measurement.
    using TextMeasurer = float (*)(zo::vekit::UITextLabel& label, const zo::vekit::String& text);
    static void setTextMeasurer(TextMeasurer measurer);

    explicit UIMediaTableCell(const int& style);
    ~UIMediaTableCell() override;

    void layoutContents() override;
    void layoutChildren(const zo::vekit::UIPoint& origin, const zo::vekit::Size<float>& size) override;
    void animationFinished(int childSerial) override;
    bool handleMessage(const zo::vekit::UIMessage& message) override;
    void setRowInfo(const zo::vekit::UITableRowInfo& info) override;
    void setSelectionState(bool selected, bool highlighted) override;
    // The layouts fix fonts and colours.
    void setFont(const zo::vekit::String&, float) override { }
    void setTextColor(float, float, float, float) override { }
    void setDetailTextColor(float, float, float, float, float, float, float, float) override { }
    bool isTapAccepted(const zo::vekit::UIPoint& start, const zo::vekit::UIPoint& end) override;
    void setAlternateState(bool on) override;
    void setCellMode(int mode) override;
    void setCheckState(int state) override;
    bool isAccessoryHit(const zo::vekit::UIPoint& p) override;
    void invalidateCellCaches() override;

    int style() const { return m_style; }
    // The style as the effect lists ask for it.
    unsigned configuration() const { return static_cast<unsigned>(m_style); }
    bool isAlternate() const { return m_alternate; }
    const AssetResID& assetId() const { return m_assetId; }
    const zo::vekit::String& fullTitle() const { return m_fullTitle; }
    int indentLevel() const { return m_indentLevel; }

private:
    // The tempo and key while a drag handle or check box stands over them.
    void hideTextsUnderHandle();
    struct Children;

    void loadStyle(int style);
    void removeStyleChildren();
    void bindChildren();
    // The layout of the style for the current cell mode and row state.
    const char* variantFile() const;
    void applyVariant(bool animated);
    void fillFromRow(const UIMediaTableRowInfo& row);
    void fillCoverArt(const UIMediaTableRowInfo& row);
    float titleTargetAlpha() const;
    float iconAlphaFor(float titleAlpha) const;
    void bringAlphasToTarget();
    void applyIndent();
    void rememberIndentBase();
    void truncateTexts();
    void truncateForTablet();
    void truncateForPhone();
    // Cuts the title before the artist and the artist before the tempo
    // where they share a row, and either before an edit control shown on
    // its height, as far as the rendered texts reach.
    void keepTextsApart();
    // The drag handle and the delete confirmation, those of them shown.
    std::vector<const zo::vekit::UIItem*> shownEditControls() const;
    void fitBefore(zo::vekit::UITextLabel& label, const zo::vekit::String& full, float limitX);
    void truncateToRoom(zo::vekit::UITextLabel* label, const zo::vekit::String& full, float room, float glyphWidth);
    float measure(zo::vekit::UITextLabel& label, const zo::vekit::String& text) const;
    float glyphWidthOf(zo::vekit::UITextLabel* label, const zo::vekit::String& text) const;
    void sendRowTap();

    std::unique_ptr<Children> m_children;
    zo::vekit::UIColor m_titleColor { 0, 0, 0, 1 };
    zo::vekit::UIColor m_artistColor { 0, 0, 0, 1 };
    zo::vekit::Size<float> m_laidOutSize;
    int m_style = 0;
    float m_titleAlpha = 1.0f;
    float m_artistAlpha = 0.0f;
    float m_playlistIconAlpha = 0.0f;
    AssetResID m_assetId;
    zo::vekit::String m_fullTitle;
    bool m_titleShortened = false; // the row's title runs on past the full title
    zo::vekit::String m_fullArtist;
    float m_titleGlyphWidth = 0.0f;
    float m_artistGlyphWidth = 0.0f;
    int m_indentLevel = 0;
    // The x of title and folder icon where the layout puts them.
    float m_titleBaseX = 0.0f;
    float m_folderBaseX = 0.0f;
    bool m_indentBaseKnown = false;
    bool m_checkBoxAllowed = true;
    bool m_unavailable = false;
    zo::vekit::String m_cellType;
    const char* m_appliedVariant = nullptr; // the layout file whose positions the children have
};

} // namespace zo::kesk
