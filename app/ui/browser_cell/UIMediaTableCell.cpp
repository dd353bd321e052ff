/*
 * Fills and lays out one reusable row of the browser's tables, whose look comes from XML layouts
 * chosen by style, edit mode and lock state. setRowInfo is the main path: it swaps the children if
 * the style changed, stores mode and state, fills texts, icons and cover art, and then cuts the
 * texts to their room. Mode and confirmation changes rework the same children without a new row
 * record. The stored full texts, base positions and base alphas are what later steps start from,
 * so reuse adds up no changes. Button presses and row taps leave the cell as messages carrying the
 * row id.
 */
#include "UIMediaTableCell.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "app/ui/browser_cell/UIMediaTableRowInfo.h"
#include "core/library_manager/MediaCellTypes.h"
#include "vekit/base/Device.h"
#include "vekit/base/Logger.h"
#include "vekit/base/MusicalHelpers.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/LoadOnce.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIStretchImage.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIButton;
using zo::vekit::UIImage;
using zo::vekit::UIItem;
using zo::vekit::UIPoint;
using zo::vekit::UITextLabel;

// The children a layout may supply, bound by name and kind; absent ones stay null.
struct UIMediaTableCell::Children {
    // These pointers do not own anything: the children belong to the item tree. They have to be
    // cleared whenever the children are removed.
    UIImage* bkgNormal1 = nullptr;
    UIImage* bkgNormal2 = nullptr;
    UIImage* bkgHeader = nullptr;
    zo::vekit::UIStretchImage* bkgSection = nullptr;
    UIImage* bkgSelect = nullptr;
    UIImage* coverArt = nullptr;
    UIImage* iconBlank = nullptr;
    UIImage* shadowOverlay = nullptr;
    UITextLabel* title = nullptr;
    UITextLabel* centerTitle = nullptr;
    UITextLabel* artist = nullptr;
    UITextLabel* album = nullptr;
    UITextLabel* genre = nullptr;
    UITextLabel* bpm = nullptr;
    UITextLabel* key = nullptr;
    UITextLabel* trackTime = nullptr;
    UIImage* bpmIcon = nullptr;
    UIImage* keyIcon = nullptr;
    UIImage* folder = nullptr;
    UIImage* playlistIcon = nullptr;
    UIImage* recordingIcon = nullptr;
    UIImage* menuIcon = nullptr;
    UIImage* arrow = nullptr;
    UIImage* soundCloudLogo = nullptr;
    UIImage* cellButtonImage = nullptr;
    UIButton* deleteEnable = nullptr;
    UIButton* deleteButton = nullptr;
    UIButton* checkBox = nullptr;
    UIButton* retry = nullptr;
    UIButton* reorder = nullptr;

    std::array<UIItem*, 30> all() const
    {
        // Style changes remove children through this list. A new member has to be added here and
        // to the array size, or its item would stay in the cell after the style is gone.
        return { bkgNormal1, bkgNormal2, bkgHeader, bkgSection, bkgSelect, coverArt, iconBlank, shadowOverlay, title,
            centerTitle, artist, album, genre, bpm, key, trackTime, bpmIcon, keyIcon, folder, playlistIcon,
            recordingIcon, menuIcon, arrow, soundCloudLogo, cellButtonImage, deleteEnable, deleteButton, checkBox,
            retry, reorder };
    }
};

namespace {

// Cell modes (set by the table).
constexpr int kModeDelete = 0x1;
constexpr int kModeReorder = 0x2;
constexpr int kModeCheck = 0x4;
// The mask covers the delete, reorder and check bits but not kModeStreamed, so that bit alone does
// not dim a locked row.
constexpr int kModeDimsLocked = 0xF; // any of these dims a locked row's title
constexpr int kModeStreamed = 0x10;
// Row-state bits of the row record.
constexpr uint32_t kStateChecked = 0x1;
constexpr uint32_t kStateLocked = 0x4;
constexpr uint32_t kStateKeyGood = 0x100;
constexpr uint32_t kStateKeyFair = 0x200;
constexpr uint32_t kStateTempoGood = 0x1000;
constexpr uint32_t kStateTempoFair = 0x2000;
constexpr uint32_t kStateFolder = 0x10000;

constexpr float kLockedTitleAlpha = 0.3f;
constexpr zo::vekit::UIColor kUnavailableColor { 0.3f, 0.3f, 0.3f, 0.8f };
constexpr float kVariantSeconds = 0.15f;
constexpr float kFadeSeconds = 0.25f;
constexpr int kEaseInOut = 3;
constexpr float kPhoneTextGap = 8.0f; // points kept free after a cut text
// A row whose musicalKey has this value gets an empty key text and no key icon.
constexpr int kNoKey = 1000;

// The values index kLayoutFiles and the parsed resources, so both lists must keep the same order.
enum Layout {
    kTrack,
    kRecommend,
    kAlbum,
    kTrackDel,
    kTrackCheck,
    kGroup,
    kGrpDel,
    kPlaylist,
    kPlistDel,
    kHeaderNotice,
    kLayoutCount
};

constexpr const char* kLayoutFiles[kLayoutCount] = {
    "MediaTableCellTrack.xml",
    "MediaTableCellRecommend.xml",
    "MediaTableCellAlbum.xml",
    "MediaTableCellTrackDel.xml",
    "MediaTableCellTrackCheck.xml",
    "MediaTableCellGroup.xml",
    "MediaTableCellGrpDel.xml",
    "MediaTableCellPlaylist.xml",
    "MediaTableCellPlistDel.xml",
    "MediaTableCellHeaderNotice.xml",
};

// The cell layouts, parsed once for every cell of the process.
Resource& layoutResource(Layout layout)
{
    // A function-local static is shared by the whole process and is filled slot by slot, at the
    // first request for that layout.
    static std::array<LoadOnce<Resource>, kLayoutCount> resources;
    return resources[layout].get(kLayoutFiles[layout]);
}

void loadAllLayouts()
{
    for (int i = 0; i < kLayoutCount; ++i) {
        layoutResource(static_cast<Layout>(i));
    }
}

bool isGroupStyle(int style)
{
    return style == 2 || style == 5;
}
bool isPlaylistStyle(int style)
{
    return style == 3 || style == 7 || style == 10;
}

// The cell types that get the full fill; any other row shows only its title.
bool isMediaCellType(const String& type)
{
    static constexpr const char* kTypes[] = { "MediaTCTrack", "MediaTCAlbum", "MediaTCGroup", "MediaTCRecommend",
        "MediaTCGenre", "MediaTCRecording", "MediaTCPlaylist", "MediaTCFolder", "MediaTCHistory", "MediaTCHeader" };
    for (const char* known : kTypes) {
        if (type == known) {
            return true;
        }
    }
    return false;
}

// A missing name and a child of another kind both give null, so code using a bound child has to
// allow for either.
template <typename T> T* bind(UIItem* cell, const char* name)
{
    UIItem* found = nullptr;
    return cell->findChildByName(name, found) ? dynamic_cast<T*>(found) : nullptr;
}

void hide(UIItem* item, bool hidden = true)
{
    if (item != nullptr) {
        item->setHidden(hidden);
    }
}

void setText(UITextLabel* label, const String& text)
{
    if (label != nullptr) {
        label->setText(text);
    }
}

// Hidden or fully transparent items still count as containing the point; callers that care test
// for that themselves.
bool contains(const UIItem* item, const UIPoint& p)
{
    return item != nullptr && item->containsPoint(p);
}

// The left edge an item has or, in the middle of a move, will have.
float leftEdge(const UIItem& item)
{
    // Using the target of a running move lets texts be cut for the place where they will end up.
    // The target is a centre: at x 100 with a width of 40 the left edge is 80.
    UIPoint centre;
    zo::vekit::Size<float> size;
    if (item.isPositionAnimating() && item.getAnimationTarget(centre, size)) {
        return centre.x - size.width / 2.0f;
    }
    return item.getOrigin().x;
}

// The label is the ruler: it takes the text for a moment and gets its own back. If no size can be
// had the width is 0, which the callers treat as a text that fits.
float labelMeasure(UITextLabel& label, const String& text)
{
    const String kept = label.getText();
    label.setText(text);
    zo::vekit::Size<float> size;
    const float width = label.getTextSize(size) ? size.width : 0.0f;
    label.setText(kept);
    return width;
}

UIMediaTableCell::TextMeasurer& textMeasurer()
{
    static UIMediaTableCell::TextMeasurer measurer = nullptr;
    return measurer;
}

} // namespace

// The measurer is shared by all cells of the process. Null returns to measuring with the labels
// themselves.
void UIMediaTableCell::setTextMeasurer(TextMeasurer measurer)
{
    textMeasurer() = measurer;
}

UIMediaTableCell::UIMediaTableCell(const int& style)
    : m_children(std::make_unique<Children>())
{
    // The base cell's own parts never show: the layouts bring their own.
    for (UIItem* part : { static_cast<UIItem*>(m_background), static_cast<UIItem*>(m_title),
             static_cast<UIItem*>(m_icon), static_cast<UIItem*>(m_detail), static_cast<UIItem*>(m_overlay) }) {
        part->setHidden(true);
    }
    // Parsing happens with the first cell, so a later mode change does not have to load its layout
    // while the children move.
    loadAllLayouts();
    loadStyle(style);
}

UIMediaTableCell::~UIMediaTableCell() = default;

// Returns the very pointer stored in kLayoutFiles, which is why callers can compare it with
// m_appliedVariant by address. It reads m_style, m_cellMode and m_checkState, so these must be up
// to date before the call.
const char* UIMediaTableCell::variantFile() const
{
    const bool deleteMode = (m_cellMode & kModeDelete) != 0;
    const bool locked = (static_cast<uint32_t>(m_checkState) & kStateLocked) != 0;
    switch (m_style) {
    case 1:
        // Delete wins over check: a track with both mode bits set gets the delete layout. Unlike
        // groups and playlists, a locked track changes to its delete layout too.
        return kLayoutFiles[deleteMode ? kTrackDel : ((m_cellMode & kModeCheck) != 0 ? kTrackCheck : kTrack)];
    case 2:
    case 5:
        return kLayoutFiles[deleteMode && !locked ? kGrpDel : kGroup];
    case 3:
    case 7:
    case 8:
    case 10:
        return kLayoutFiles[deleteMode && !locked ? kPlistDel : kPlaylist];
    case 4:
        return kLayoutFiles[kAlbum];
    case 6:
        return kLayoutFiles[kRecommend];
    case 11:
        return kLayoutFiles[kHeaderNotice];
    default:
        return nullptr;
    }
}

namespace {

// Accepts the null that variantFile returns for a style without a layout and passes it on as null.
Resource* resourceOf(const char* file)
{
    if (file == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < kLayoutCount; ++i) {
        if (std::strcmp(kLayoutFiles[i], file) == 0) {
            return &layoutResource(static_cast<Layout>(i));
        }
    }
    return nullptr;
}

} // namespace

// Builds the children for a style and records their look as the baseline for later changes. The
// children of a former style must be gone first, as instantiate adds new ones; the style is stored
// before variantFile reads it.
void UIMediaTableCell::loadStyle(int style)
{
    m_style = style;
    m_appliedVariant = nullptr;
    m_assetId = AssetResID();
    m_indentLevel = 0;
    m_indentBaseKnown = false;
    m_titleGlyphWidth = 0.0f;
    m_artistGlyphWidth = 0.0f;
    m_checkBoxAllowed = true;
    Resource* layout = resourceOf(variantFile());
    if (layout == nullptr) {
        return; // styles without a layout show nothing
    }
    layout->instantiate(this);
    m_appliedVariant = variantFile();
    bindChildren();
    Children& c = *m_children;
    for (UIItem* child : c.all()) {
        // Title and reorder handle keep their notifications because animationFinished depends on
        // them: it turns the cache on again and reports the handle's arrival.
        if (child != nullptr && child != c.title && child != c.reorder) {
            child->setAnimationNotify(false);
        }
    }
    if (c.bpm != nullptr) {
        c.bpm->setTextAreaSize(128, 32);
    }
    if (c.key != nullptr) {
        c.key->setTextAreaSize(64, 32);
    }
    if (c.trackTime != nullptr) {
        c.trackTime->setTextAreaSize(128, 32);
    }
    if (c.title != nullptr) {
        c.title->setTextAreaSize(512, 32);
    }
    if (c.artist != nullptr) {
        c.artist->setTextAreaSize(512, 32);
    }
    // These parts start hidden and appear when a row's data or a mode calls for them.
    for (UIItem* item : { static_cast<UIItem*>(c.deleteButton), static_cast<UIItem*>(c.cellButtonImage),
             static_cast<UIItem*>(c.soundCloudLogo), static_cast<UIItem*>(c.centerTitle), static_cast<UIItem*>(c.arrow),
             static_cast<UIItem*>(c.recordingIcon), static_cast<UIItem*>(c.menuIcon), static_cast<UIItem*>(c.retry),
             static_cast<UIItem*>(c.bkgSection) }) {
        hide(item);
    }
    if (c.coverArt == nullptr) {
        hide(c.iconBlank);
    }
    if (c.coverArt == nullptr || c.iconBlank == nullptr) {
        hide(c.shadowOverlay);
    }
    // Colour and alpha are read while they are still the layout's own. Rows that are locked or
    // unavailable change them later, and reused cells return to these values.
    if (c.title != nullptr) {
        m_titleColor = c.title->getColor();
        m_titleAlpha = c.title->getAlpha();
    }
    m_artistColor = c.artist != nullptr ? c.artist->getColor() : zo::vekit::UIColor(0, 0, 0, 1);
    m_artistAlpha = c.artist != nullptr ? c.artist->getAlpha() : 0.0f;
    m_playlistIconAlpha = c.playlistIcon != nullptr ? c.playlistIcon->getAlpha() : 0.0f;
    // Must run before an indent is applied, or the indent would become part of the base position.
    rememberIndentBase();
    setCacheEnabled(true);
}

// The names are the contract with the layout files. A child that is renamed there binds to null,
// and its part of the row then stays out without an error.
void UIMediaTableCell::bindChildren()
{
    Children& c = *m_children;
    c.bkgNormal1 = bind<UIImage>(this, "bkgnormal1");
    c.bkgNormal2 = bind<UIImage>(this, "bkgnormal2");
    c.bkgHeader = bind<UIImage>(this, "bkgheader");
    c.bkgSection = bind<zo::vekit::UIStretchImage>(this, "bkgsection");
    c.bkgSelect = bind<UIImage>(this, "bkgselect");
    c.coverArt = bind<UIImage>(this, "coverart");
    c.iconBlank = bind<UIImage>(this, "iconblank");
    c.shadowOverlay = bind<UIImage>(this, "shadowoverlay");
    c.title = bind<UITextLabel>(this, "title");
    c.centerTitle = bind<UITextLabel>(this, "centertitle");
    c.artist = bind<UITextLabel>(this, "artist");
    c.album = bind<UITextLabel>(this, "album");
    c.genre = bind<UITextLabel>(this, "genre");
    c.bpm = bind<UITextLabel>(this, "bpm");
    c.key = bind<UITextLabel>(this, "key");
    c.trackTime = bind<UITextLabel>(this, "tracktime");
    c.bpmIcon = bind<UIImage>(this, "bpmicon");
    c.keyIcon = bind<UIImage>(this, "keyicon");
    c.folder = bind<UIImage>(this, "folder");
    c.playlistIcon = bind<UIImage>(this, "plisticon");
    c.recordingIcon = bind<UIImage>(this, "recordingicon");
    c.menuIcon = bind<UIImage>(this, "menuicon");
    c.arrow = bind<UIImage>(this, "arrow");
    c.soundCloudLogo = bind<UIImage>(this, "soundcloudlogo");
    c.cellButtonImage = bind<UIImage>(this, "cellbtnimg");
    c.deleteEnable = bind<UIButton>(this, "deleteenb");
    c.deleteButton = bind<UIButton>(this, "delete");
    c.checkBox = bind<UIButton>(this, "checkbox");
    c.retry = bind<UIButton>(this, "retry");
    c.reorder = bind<UIButton>(this, "reorder");
}

// Takes the children out of the tree and then clears the pointers, so that a following style
// without a layout leaves nulls behind rather than pointers to removed items.
void UIMediaTableCell::removeStyleChildren()
{
    for (UIItem* child : m_children->all()) {
        if (child != nullptr) {
            removeChild(child);
        }
    }
    *m_children = Children();
}

void UIMediaTableCell::applyVariant(bool animated)
{
    Resource* layout = resourceOf(variantFile());
    if (layout == nullptr) {
        return;
    }
    // The layout is applied to the children that exist already, without binding again; the
    // pointers in m_children stay in use.
    layout->applyLayout(this);
    m_appliedVariant = variantFile();
    if (animated) {
        // A cached picture would hide the movement. animationFinished turns the cache on again
        // when nothing moves or fades.
        setCacheEnabled(false);
        relayoutAnimated(kVariantSeconds, kEaseInOut);
        rememberIndentBase(); // the layout positions the children move to
        applyIndent();
    } else {
        // layoutChildren takes care of the indent itself, so this branch needs no calls of its own
        // for it.
        layoutChildren(getOrigin(), getSize());
    }
    invalidateCache();
}

// The order matters: the base class puts the children at their unindented places, these are
// recorded, and then the indent is added.
void UIMediaTableCell::layoutChildren(const UIPoint& origin, const zo::vekit::Size<float>& size)
{
    UITableCell::layoutChildren(origin, size);
    rememberIndentBase();
    applyIndent();
}

void UIMediaTableCell::rememberIndentBase()
{
    // The children stand where the layout puts them (or are moving there).
    const Children& c = *m_children;
    if (c.title != nullptr) {
        // The centre is kept, not the left edge, since applyIndent places items by centre. A title
        // at left edge 60 with a width of 200 has its base at 160.
        m_titleBaseX = leftEdge(*c.title) + c.title->getWidth() / 2.0f;
    }
    if (c.folder != nullptr) {
        m_folderBaseX = leftEdge(*c.folder) + c.folder->getWidth() / 2.0f;
    }
    m_indentBaseKnown = true;
}

// Places title and folder icon at their layout x plus the row's indent: the
// same place however often it runs, so reused cells never drift.
void UIMediaTableCell::applyIndent()
{
    const Children& c = *m_children;
    // Layouts without a folder icon are not indented, even if the row has a level.
    if (c.folder == nullptr || !m_indentBaseKnown) {
        return;
    }
    // Worked out from the level each time, not added to the current position: level 2 gives two
    // steps, and a reused cell at level 0 returns to its base.
    const float offset = kIndentStep * static_cast<float>(m_indentLevel);
    const auto place = [](UIItem* item, float x) {
        if (item == nullptr) {
            return;
        }
        UIPoint centre;
        zo::vekit::Size<float> size;
        // An item on the move has its target corrected, so that it arrives indented; setting its
        // centre here would leave the animation heading for the old place.
        if (item->isPositionAnimating() && item->getAnimationTarget(centre, size)) {
            item->updateAnimationTarget(UIPoint(x, centre.y), size);
        } else if (item->getCenter().x != x) {
            item->setCenter(UIPoint(x, item->getCenter().y));
        }
    };
    place(c.title, m_titleBaseX + offset);
    place(c.folder, m_folderBaseX + offset);
}

// Shows another row in this cell. Mode, confirmation and state are stored before fillFromRow
// because it chooses layout and visibility from them; the cuts come last, when the texts and the
// visible controls are settled.
void UIMediaTableCell::setRowInfo(const zo::vekit::UITableRowInfo& info)
{
    const auto* row = dynamic_cast<const UIMediaTableRowInfo*>(&info);
    m_rowId = info.rowId;
    const int style = mediaCellStyle(info.cellType);
    // Style 0 keeps the present children, as does an unchanged style, which spares rebuilding the
    // cell for most reuse within one table.
    if (style != 0 && style != m_style) {
        removeStyleChildren();
        loadStyle(style);
    }
    Children& c = *m_children;
    if (c.title != nullptr) {
        m_fullTitle = info.title.left(static_cast<long>(kFullTitleCharacters));
        // Remembers that the stored title is itself cut, because truncateTexts could not tell that
        // from the text and would show it without dots.
        m_titleShortened = info.title.characterCount() > static_cast<int64_t>(kFullTitleCharacters);
        c.title->setText(m_fullTitle);
        hide(c.title, false);
        m_titleGlyphWidth = glyphWidthOf(c.title, m_fullTitle);
    }
    m_cellMode = info.cellMode;
    m_alternate = info.alternate;
    // Both sources share one set of bits. A row state of 0x10000 with a check state of 0x1 gives
    // 0x10001, a checked folder row.
    const uint32_t rowState = (row != nullptr ? row->rowState : 0u) | static_cast<uint32_t>(info.checkState);
    setCheckState(static_cast<int>(rowState));
    m_cellType = info.cellType;
    // The cast gives null for a plain row record. Such a row keeps its title and mode but does not
    // reach the media fields.
    if (row != nullptr && isMediaCellType(info.cellType)) {
        fillFromRow(*row);
    }
    truncateTexts();
    invalidateCache();
}

// Writes the media fields of a record into whichever children the layout has. Since the cell may
// have shown a different row before, most parts are set in both directions, shown or hidden, and
// not just switched on.
void UIMediaTableCell::fillFromRow(const UIMediaTableRowInfo& row)
{
    Children& c = *m_children;
    const uint32_t state = static_cast<uint32_t>(m_checkState);
    m_unavailable = row.unavailable != 0;
    // The variant's layout stands unless the mode or state picks another one
    // or a mode change is still moving the children.
    if ((isGroupStyle(m_style) || isPlaylistStyle(m_style) || m_style == 1)
        && (variantFile() != m_appliedVariant || anyChildAnimating())) {
        // Applied without animation, which also brings children still moving from a mode change to
        // their places for the new row.
        applyVariant(false);
    }
    if (m_style == 11) {
        hide(c.retry, !(row.headerKind == 10 && row.retryOffered != 0));
        if (c.centerTitle != nullptr) {
            // Header kind 10 is a notice: its text goes into the centred label, which takes the
            // place of the normal title.
            const bool notice = row.headerKind == 10;
            hide(c.title, notice);
            hide(c.centerTitle, !notice);
            if (notice) {
                c.centerTitle->setText(row.title);
            }
        }
    }
    if (c.bkgNormal1 != nullptr && c.bkgNormal2 != nullptr) {
        // Shade 0 shows the first background and 1 the second; with other values both stay hidden.
        hide(c.bkgNormal1, row.shade != 0);
        hide(c.bkgNormal2, row.shade != 1);
    }
    // Kinds 1 to 8 use the header background and 9 the section background. Kind 0 and the notice
    // kind 10 get neither.
    hide(c.bkgHeader, !(row.headerKind >= 1 && row.headerKind <= 8));
    hide(c.bkgSection, row.headerKind != 9);
    setText(c.genre, row.genreText);

    // A tempo of 0 means there is none and empties the text. Others are rounded to one decimal, so
    // 127.96 reads 128.0.
    setText(c.bpm, row.bpm != 0.0f ? String::format("%.1f", static_cast<double>(row.bpm)) : String());
    setText(c.key, row.musicalKey != kNoKey ? keyIndexToText(row.musicalKey) : String());
    hideTextsUnderHandle();
    // True while this row asks for its deletion to be confirmed. The delete button then needs the
    // place of the time and the match icons.
    const bool confirming = m_alternate && (m_cellMode & kModeDelete) != 0;
    hide(c.bpmIcon, row.bpm == 0.0f || m_unavailable || confirming);
    hide(c.keyIcon, row.musicalKey == kNoKey || m_unavailable || confirming);

    if (c.artist != nullptr) {
        c.artist->setTextColor(m_unavailable ? kUnavailableColor : m_artistColor);
        c.artist->setAlpha(m_artistAlpha);
        // The uncut text is kept apart from the label, because later cuts start from it when the
        // room changes.
        m_fullArtist = row.artistText;
        c.artist->setText(m_fullArtist);
        hide(c.artist, false);
        m_artistGlyphWidth = glyphWidthOf(c.artist, m_fullArtist);
    }
    setText(c.album, row.albumText);
    fillCoverArt(row);
    setText(c.trackTime, row.durationText);
    hide(c.trackTime, confirming);

    // This step can hide the button but does not show it; showing it is left to setAlternateState
    // and setCellMode.
    if ((state & kStateLocked) != 0 || !m_alternate) {
        hide(c.deleteButton);
    }
    if (c.checkBox != nullptr) {
        c.checkBox->setActive((state & kStateChecked) != 0);
    }
    const bool folder = (state & kStateFolder) != 0;
    hide(c.folder, !folder);
    hide(c.playlistIcon, folder);
    // The arrow marks rows with the folder bit whose cell type is something other than
    // MediaTCFolder.
    hide(c.arrow, !(folder && row.cellType != "MediaTCFolder"));
    if (row.cellType == "MediaTCRecording") {
        hide(c.recordingIcon, !row.iconPath.isEmpty());
        hide(c.playlistIcon);
        hide(c.checkBox);
    }
    if (c.title != nullptr) {
        // The normal colour has to be set again as well, or a reused cell would keep the grey of
        // an unavailable row.
        c.title->setTextColor(m_unavailable ? kUnavailableColor : m_titleColor);
        bringAlphasToTarget();
    }
    if (c.bpmIcon != nullptr) {
        // Good is tested before fair, so it wins if both bits are set, and a row with neither gets
        // the red image. Whether the icon is seen at all was decided above from the tempo,
        // availability and confirmation.
        c.bpmIcon->setImage((state & kStateTempoGood) != 0 ? "browser/listitem/bpm_indic_green.png"
                : (state & kStateTempoFair) != 0           ? "browser/listitem/bpm_indic_yellow.png"
                                                           : "browser/listitem/bpm_indic_red.png",
            true);
    }
    if (c.keyIcon != nullptr) {
        c.keyIcon->setImage((state & kStateKeyGood) != 0 ? "browser/listitem/key_indic_green.png"
                : (state & kStateKeyFair) != 0           ? "browser/listitem/key_indic_yellow.png"
                                                         : "browser/listitem/key_indic_red.png",
            true);
    }
    hide(c.cellButtonImage);

    m_assetId = row.assetId;
    m_indentLevel = row.indentLevel;
    applyIndent();

    m_checkBoxAllowed = row.checkable != 0;
    if (!m_checkBoxAllowed) {
        hide(c.checkBox);
    }
    if (!row.iconPath.isEmpty() && c.menuIcon != nullptr) {
        // A row's own icon takes the place of the recording icon, so the two do not show together.
        c.menuIcon->setImage(row.iconPath, true);
        hide(c.menuIcon, false);
        hide(c.recordingIcon);
    }
    const bool streamed
        = row.assetId.restype == kResTypeSoundCloudTrack || row.assetId.restype == kResTypeRecommendedSoundCloud;
    // The logo needs three things at once: the table's streamed mode bit, an asset of one of the
    // two SoundCloud kinds, and a row that is available.
    hide(c.soundCloudLogo, !((m_cellMode & kModeStreamed) != 0 && streamed && !m_unavailable));
}

void UIMediaTableCell::fillCoverArt(const UIMediaTableRowInfo& row)
{
    Children& c = *m_children;
    // Picture, placeholder and shadow work as a set. If the layout lacks one of them, none is
    // touched here.
    if (c.coverArt == nullptr || c.iconBlank == nullptr || c.shadowOverlay == nullptr) {
        return;
    }
    bool shown = false;
    if (m_unavailable) {
        c.coverArt->setImage("missing_track.png", true);
        shown = true;
    } else if (row.coverArt.side > 1) {
        // The picture sits at the top left of its power-of-two square, which
        // is what the upload takes; a buffer short of that square is refused.
        const int64_t square = row.coverArt.bufferSide();
        // Four bytes are needed per pixel: a picture 100 pixels wide lies in a 128-pixel square
        // and needs 65536 bytes. The product is taken in 64 bits so that a large side does not
        // overflow.
        if (static_cast<int64_t>(row.coverArt.byteSize()) >= square * square * 4) {
            const int side = static_cast<int>(square);
            shown = c.coverArt->setImageData(row.coverArt.pixels.data(), side, side);
        } else {
            zo::logger::Logger::instance().logf("Cover art of row %d holds %u bytes, short of its %d-pixel square\n",
                m_rowId, row.coverArt.byteSize(), static_cast<int>(square));
        }
    }
    // Picture and placeholder are opposites. A row without art, with too short a buffer or with a
    // failed upload shows the placeholder, not the previous row's picture.
    hide(c.coverArt, !shown);
    hide(c.iconBlank, shown);
    hide(c.shadowOverlay, false);
}

// The alpha the title should rest at: dimmed for a locked row in an edit mode, otherwise the
// layout's own.
float UIMediaTableCell::titleTargetAlpha() const
{
    const bool locked = (static_cast<uint32_t>(m_checkState) & kStateLocked) != 0;
    return locked && (m_cellMode & kModeDimsLocked) != 0 ? kLockedTitleAlpha : m_titleAlpha;
}

float UIMediaTableCell::iconAlphaFor(float titleAlpha) const
{
    if (titleAlpha == m_titleAlpha) {
        return m_playlistIconAlpha;
    }
    if (m_titleAlpha == 0.0f) {
        return titleAlpha;
    }
    // Icons keep their ratio to the title. If the layout has the title at 1.0 and the icon at 0.5,
    // a title dimmed to 0.3 gives the icon 0.15; the test above keeps a title alpha of 0 out of
    // the division.
    return titleAlpha * m_playlistIconAlpha / m_titleAlpha;
}

void UIMediaTableCell::bringAlphasToTarget()
{
    Children& c = *m_children;
    if (c.title == nullptr || c.title->isAlphaAnimating()) {
        return; // a running fade ends at the target itself
    }
    const float target = titleTargetAlpha();
    // Acting just on a difference keeps repeated calls from layoutContents from spoiling the cache
    // when nothing has changed.
    if (c.title->getAlpha() != target) {
        c.title->setAlpha(target);
        invalidateCache();
    }
    const float iconAlpha = iconAlphaFor(target);
    for (UIImage* icon : { c.playlistIcon, c.folder }) {
        if (icon != nullptr && !icon->isAlphaAnimating() && icon->getAlpha() != iconAlpha) {
            icon->setAlpha(iconAlpha);
            invalidateCache();
        }
    }
}

void UIMediaTableCell::hideTextsUnderHandle()
{
    // The drag handle of the edit modes stands where the tempo and key are
    // written: they step aside for it.
    Children& c = *m_children;
    const bool hidden = (m_cellMode & (kModeReorder | kModeCheck | kModeDelete)) != 0 || m_unavailable;
    hide(c.bpm, hidden);
    hide(c.key, hidden);
}

// Changes the edit mode of a row already on show, moving its children to the new layout. Unlocked
// rows are done after their texts are cut; locked rows go on to fade title and icons to their new
// alpha.
void UIMediaTableCell::setCellMode(int mode)
{
    Children& c = *m_children;
    // Re-applying the variant resets the alphas; a locked row's fade starts
    // from where its title stands now.
    const float titleAlpha = c.title != nullptr ? c.title->getAlpha() : 0.0f;
    const float playlistAlpha = c.playlistIcon != nullptr ? c.playlistIcon->getAlpha() : 0.0f;
    const float folderAlpha = c.folder != nullptr ? c.folder->getAlpha() : 0.0f;
    if (mode != m_cellMode) {
        invalidateCache();
        const int previous = m_cellMode;
        // applyVariant picks the layout through variantFile, which reads m_cellMode, so the new
        // mode has to be in place before the call.
        m_cellMode = mode;
        if (m_style == 1 || isGroupStyle(m_style) || isPlaylistStyle(m_style)) {
            applyVariant(true);
        }
        m_cellMode = previous;
    }
    m_cellMode = mode;
    hideTextsUnderHandle();
    const uint32_t state = static_cast<uint32_t>(m_checkState);
    if ((state & kStateLocked) == 0) {
        // The button needs both delete mode and an open confirmation on this row; leaving delete
        // mode therefore hides it.
        hide(c.deleteButton, !((mode & kModeDelete) != 0 && m_alternate));
        truncateTexts();
        return;
    }
    truncateTexts();
    if (c.title == nullptr) {
        return;
    }
    setCacheEnabled(false);
    const float target = titleTargetAlpha();
    // Puts back the alphas read before the layout was applied, so the fade runs on from what was
    // visible without a jump.
    c.title->setAlpha(titleAlpha);
    if (c.playlistIcon != nullptr) {
        c.playlistIcon->setAlpha(playlistAlpha);
    }
    if (c.folder != nullptr) {
        c.folder->setAlpha(folderAlpha);
    }
    c.title->animateAlpha(target, kFadeSeconds, kEaseInOut, false, 0.0f);
    // The same ratio as in iconAlphaFor: the icons fade along with the title and end where
    // bringAlphasToTarget would set them.
    const float iconTarget = target == m_titleAlpha ? m_playlistIconAlpha
        : m_titleAlpha == 0.0f                      ? kLockedTitleAlpha
                                                    : kLockedTitleAlpha * m_playlistIconAlpha / m_titleAlpha;
    for (UIImage* icon : { c.playlistIcon, c.folder }) {
        if (icon != nullptr) {
            icon->animateAlpha(iconTarget, kFadeSeconds, kEaseInOut, false, 0.0f);
        }
    }
}

// Switches the row's delete confirmation on or off. The button and the reorder handle swap places,
// and the texts are cut again because the room beside them changes.
void UIMediaTableCell::setAlternateState(bool on)
{
    if (on != m_alternate) {
        invalidateCache();
    }
    m_alternate = on;
    Children& c = *m_children;
    hide(c.reorder, on);
    hide(c.deleteButton, !on);
    // The confirmation stands over the time and the match marks, which step
    // aside while it shows (the row's next fill shows the marks again).
    hide(c.trackTime, on);
    if (on) {
        hide(c.bpmIcon);
        hide(c.keyIcon);
    }
    // Style 7 keeps its check box during the confirmation.
    if (on && m_style != 7 && m_checkBoxAllowed) {
        hide(c.checkBox);
    }
    if (c.deleteEnable != nullptr) {
        c.deleteEnable->setActive(on);
    }
    // The texts give the confirmation its room, and take it back after.
    truncateTexts();
}

void UIMediaTableCell::setCheckState(int state)
{
    if (state != m_checkState) {
        invalidateCache();
    }
    // The whole set of bits is stored, though the box shows just the lowest one: lock, folder and
    // match bits are read from here by other methods.
    m_checkState = state;
    if (m_children->checkBox != nullptr) {
        m_children->checkBox->setActive((static_cast<uint32_t>(state) & kStateChecked) != 0);
    }
}

void UIMediaTableCell::setSelectionState(bool selected, bool highlighted)
{
    if (selected != m_selected || highlighted != m_highlighted) {
        invalidateCache();
    }
    m_selected = selected;
    m_highlighted = highlighted;
    // The background follows selected alone. A change of highlighted is stored and renews the
    // cache, but shows or hides nothing here.
    hide(m_children->bkgSelect, !selected);
}

// Judges a tap by where it began: a start on a usable control belongs to that control and returns
// false. Otherwise the row tap is sent from here, so calling this has an effect beyond the answer.
bool UIMediaTableCell::isTapAccepted(const UIPoint& start, const UIPoint&)
{
    const Children& c = *m_children;
    if (c.deleteButton != nullptr && !c.deleteButton->isHidden() && contains(c.deleteButton, start)) {
        return false;
    }
    if (c.checkBox != nullptr && !c.checkBox->isHidden() && c.checkBox->getAlpha() > 0.0f
        && contains(c.checkBox, start)) {
        return false;
    }
    if (c.deleteEnable != nullptr && c.deleteEnable->getAlpha() > 0.0f && contains(c.deleteEnable, start)) {
        return false;
    }
    if (c.retry != nullptr && !c.retry->isHidden() && contains(c.retry, start)) {
        return false;
    }
    sendRowTap();
    return true;
}

void UIMediaTableCell::sendRowTap()
{
    zo::vekit::UIMessage message(kUIMsgCellButtonPressed);
    // The row id and the asset travel together, so the receiver can act on the asset without
    // looking the row up.
    message.set(UIKey::kSelectedRowId, m_rowId);
    m_assetId.writeToMessage(message);
    sendMessage(message);
}

// Turns presses of the cell's own buttons into messages about its row. True means the button
// message is used up; false leaves it to others.
bool UIMediaTableCell::handleMessage(const zo::vekit::UIMessage& message)
{
    const uint32_t type = message.getType();
    if (type != kUIMsgButtonPressed && type != kUIMsgButtonReleased) {
        return false;
    }
    int id = 0;
    if (!readParam(message, UIKey::kId, id)) {
        return false;
    }
    // Tested before the release check, so both press and release of the retry button renew the
    // cached picture.
    if (id == kRetryId) {
        invalidateCache();
        return false; // the pane and the browser act on it
    }
    if (type != kUIMsgButtonReleased) {
        return false;
    }
    const Children& c = *m_children;
    switch (id) {
    case kDeleteEnableId: {
        zo::vekit::UIMessage reveal(kUIMsgCellAlternateState);
        reveal.set(UIKey::kId, m_rowId);
        // Asks for the opposite of what shows: a hidden delete button requests true, a visible or
        // absent one false. The cell does not change itself here; setAlternateState does that.
        reveal.set(UIKey::kEnable, c.deleteButton != nullptr && c.deleteButton->isHidden());
        sendMessage(reveal);
        return true;
    }
    case kDeleteId: {
        zo::vekit::UIMessage remove(kUIMsgCellSelected);
        remove.set(UIKey::kId, m_rowId);
        sendMessage(remove);
        return true;
    }
    case kCheckBoxId: {
        zo::vekit::UIMessage toggle(kUIMsgCellCheckToggled);
        toggle.set(UIKey::kId, m_rowId);
        // Carries the wanted new state, not the present one. A layout without a check box sends
        // true.
        toggle.set(UIKey::kEnable, !(c.checkBox != nullptr && c.checkBox->isActive()));
        sendMessage(toggle);
        return true;
    }
    default:
        return false;
    }
}

// The hit counts just for a visible reorder handle, since a layout can keep the handle in place
// with its alpha at 0.
bool UIMediaTableCell::isAccessoryHit(const UIPoint& p)
{
    const UIButton* reorder = m_children->reorder;
    return reorder != nullptr && !reorder->isHidden() && reorder->getAlpha() > 0.0f && contains(reorder, p);
}

void UIMediaTableCell::invalidateCellCaches()
{
    invalidateCaches();
}

void UIMediaTableCell::animationFinished(int childSerial)
{
    bool animating = false;
    for (UIItem* child : getChildren()) {
        // Looks at every child, because several animations run side by side and the first to
        // finish must not freeze the others in a cached picture.
        animating = animating || child->isPositionAnimating() || child->isAlphaAnimating();
    }
    if (!animating) {
        setCacheEnabled(true);
    }
    // The reorder handle's arrival stands for the end of the layout change, so one message goes
    // out and not one for each child.
    if (m_children->reorder != nullptr && m_children->reorder->getSerial() == childSerial) {
        sendMessage(zo::vekit::UIMessage(kUIMsgCellLayoutChanged));
    }
}

void UIMediaTableCell::layoutContents()
{
    // The cuts depend on the cell's size, so they are redone when it changes; the two calls below
    // leave things alone that are already right.
    if (getSize() != m_laidOutSize) {
        truncateTexts();
        invalidateCache();
        m_laidOutSize = getSize();
    }
    applyIndent();
    bringAlphasToTarget();
}

// --- Truncation ---

float UIMediaTableCell::measure(UITextLabel& label, const String& text) const
{
    const TextMeasurer fake = textMeasurer();
    return fake != nullptr ? fake(label, text) : labelMeasure(label, text);
}

float UIMediaTableCell::glyphWidthOf(UITextLabel* label, const String& text) const
{
    if (label == nullptr || text.isEmpty() || zo::vekit::Device::instance().isPad()) {
        return 0.0f; // only the phone's cut measures
    }
    // An average width per unit of length, used as a first guess for the cut: 240 points for a
    // length of 30 gives 8. The 0 returned above tells truncateToRoom to leave the text alone.
    return measure(*label, text) / static_cast<float>(text.length());
}

// Cuts title and artist in three steps: back to the full texts, then the tablet's or phone's own
// rule, then keepTextsApart for what still collides. It reads which controls are visible, so it
// must run after those are set.
void UIMediaTableCell::truncateTexts()
{
    // Every cut starts from the whole text: a room given back (a
    // confirmation gone, a wider row) shows more of it again.
    const Children& c = *m_children;
    if (c.title != nullptr) {
        c.title->setText(m_fullTitle);
    }
    if (c.artist != nullptr && !m_fullArtist.isEmpty()) {
        c.artist->setText(m_fullArtist);
    }
    if (zo::vekit::Device::instance().isPad()) {
        truncateForTablet();
    } else {
        truncateForPhone();
    }
    // A title the full title already cut short ends in "..." like any
    // other cut, not mid-word.
    UITextLabel* title = c.title;
    // An unchanged label means that neither rule has cut the title, so it has no dots yet.
    if (m_titleShortened && title != nullptr && title->getText() == m_fullTitle) {
        title->setText(m_fullTitle.left(static_cast<long>(kFullTitleCharacters - 2)) + String("..."));
    }
    keepTextsApart();
}

namespace {

constexpr float kSameRow = 8.0f; // points between the centres of labels on one row

bool showsText(const UITextLabel* label)
{
    return label != nullptr && !label->isHidden() && !label->getText().isEmpty();
}

bool onOneRow(const UIItem& a, const UIItem& b)
{
    return std::fabs(a.getCenter().y - b.getCenter().y) < kSameRow;
}

// Some of their heights are shared: a text of one would run into the other.
bool sharesHeight(const UIItem& a, const UIItem& b)
{
    // Edges that merely touch do not count: an item from 10 to 30 and one starting at 30 share no
    // height.
    return a.getOrigin().y < b.getOrigin().y + b.getHeight() && b.getOrigin().y < a.getOrigin().y + a.getHeight();
}

} // namespace

// Shortens title and artist where the visible text would run into a neighbour. The limits are
// applied one after another, and a text already short enough for the next limit is left as it is.
void UIMediaTableCell::keepTextsApart()
{
    const Children& c = *m_children;
    if (showsText(c.artist)) {
        // The phone's cut already ends the title before the artist; the
        // tablet's counts characters, which a wide text outruns.
        if (zo::vekit::Device::instance().isPad() && showsText(c.title) && onOneRow(*c.title, *c.artist)) {
            fitBefore(*c.title, m_fullTitle, leftEdge(*c.artist));
        }
        // The tempo is right-aligned in its label: its text starts where its
        // rendered width ends.
        if (showsText(c.bpm) && onOneRow(*c.artist, *c.bpm)) {
            // With the label's left edge at 500, a width of 128 and a text 40 wide, the tempo
            // starts at 588. Using the label's edge would cut the artist far too early.
            const float tempoLeft = leftEdge(*c.bpm) + c.bpm->getWidth() - measure(*c.bpm, c.bpm->getText());
            fitBefore(*c.artist, m_fullArtist, tempoLeft);
        }
        // The time is right-aligned too, a little lower: a long artist stops
        // before the time column (the tablet's rows, whose tempo is not shown).
        if (showsText(c.trackTime) && sharesHeight(*c.artist, *c.trackTime)) {
            const float timeLeft
                = leftEdge(*c.trackTime) + c.trackTime->getWidth() - measure(*c.trackTime, c.trackTime->getText());
            fitBefore(*c.artist, m_fullArtist, timeLeft);
        }
    }
    // The edit modes' drag handle and delete confirmation stand in the row
    // where a text may run: a text on their height stops before them.
    for (const UIItem* control : shownEditControls()) {
        for (auto [label, full] : { std::pair { c.title, &m_fullTitle }, std::pair { c.artist, &m_fullArtist } }) {
            // A control that starts left of the label is no limit for it; cutting there would
            // leave no room at all.
            if (showsText(label) && sharesHeight(*label, *control) && leftEdge(*control) > leftEdge(*label)) {
                fitBefore(*label, *full, leftEdge(*control));
            }
        }
    }
}

std::vector<const UIItem*> UIMediaTableCell::shownEditControls() const
{
    const Children& c = *m_children;
    std::vector<const UIItem*> shown;
    // The handle stands in the delete variants (of a row that is not locked)
    // until a row's confirmation takes its place.
    const bool locked = (static_cast<uint32_t>(m_checkState) & kStateLocked) != 0;
    // Mirrors variantFile: a track takes its delete layout even when locked, the other styles just
    // when unlocked.
    const bool deleteVariant = (m_cellMode & kModeDelete) != 0 && (m_style == 1 || !locked);
    if (c.reorder != nullptr && deleteVariant && !c.reorder->isHidden()) {
        shown.push_back(c.reorder);
    }
    if (c.deleteButton != nullptr && !c.deleteButton->isHidden()) {
        shown.push_back(c.deleteButton);
    }
    return shown;
}

// Shortens the label until it ends a small gap before limitX. The full text must have at least one
// character, because the clamp below needs an upper bound of no less than 1.
void UIMediaTableCell::fitBefore(UITextLabel& label, const String& full, float limitX)
{
    const float room = limitX - leftEdge(label) - kPhoneTextGap;
    const float width = measure(label, label.getText());
    if (width <= room) {
        return;
    }
    const int64_t characters = full.characterCount();
    // Start from the share of the text that fits, then one character at a time.
    auto k = static_cast<long>(room > 0.0f && width > 0.0f ? static_cast<float>(characters) * room / width : 1.0f);
    // The estimate takes the share that fits: 40 characters, 400 points wide, in a room of 200
    // start at 20. The dots are not counted in it, so the loop usually takes off a few more.
    k = std::clamp(k, 1L, static_cast<long>(characters));
    for (;; --k) {
        const String cut = full.left(k) + String("...");
        label.setText(cut);
        // Stops at one character plus dots even if that is still too wide, which also ends the
        // loop when there is no room.
        if (k <= 1 || measure(label, cut) <= room) {
            break;
        }
    }
    invalidateCache();
}

namespace {

void cutToLimit(UITextLabel* label, const String& full, std::size_t limit)
{
    if (label == nullptr) {
        return;
    }
    if (full.characterCount() > static_cast<int64_t>(limit)) {
        // With a limit of 33, a title of 33 characters stays whole and one of 34 becomes 31
        // characters and three dots.
        label->setText(full.left(static_cast<long>(limit - 2)) + String("..."));
    } else {
        label->setText(full);
    }
}

} // namespace

void UIMediaTableCell::truncateForTablet()
{
    const bool deleteMode = (m_cellMode & kModeDelete) != 0;
    const bool locked = (static_cast<uint32_t>(m_checkState) & kStateLocked) != 0;
    std::size_t titleLimit = 33;
    if (m_style == 2 || m_style == 3 || m_style == 5 || m_style == 7 || m_style == 8) {
        // A locked group or playlist keeps its normal layout in delete mode, and so keeps the
        // longer limit as well.
        titleLimit = deleteMode && !locked ? 42 : 46;
    } else if (m_style == 1) {
        titleLimit = deleteMode ? 29 : 33;
    }
    const std::size_t artistLimit = m_style == 1 && deleteMode ? 34 : 38;
    cutToLimit(m_children->title, m_fullTitle, titleLimit);
    cutToLimit(m_children->artist, m_fullArtist, artistLimit);
}

void UIMediaTableCell::truncateForPhone()
{
    const Children& c = *m_children;
    // These are the styles whose artist follows the title on the same line; for others the phone
    // makes no cut here.
    if ((m_style != 1 && m_style != 4 && m_style != 6) || c.title == nullptr || c.artist == nullptr) {
        return;
    }
    const float titleLeft = leftEdge(*c.title);
    const float artistLeft = leftEdge(*c.artist);
    float right = getOrigin().x + getWidth();
    // The artist's right limit is the logo if it shows, else the key icon's place even if the icon
    // is hidden, else the cell's edge.
    if (c.soundCloudLogo != nullptr && !c.soundCloudLogo->isHidden()) {
        right = leftEdge(*c.soundCloudLogo);
    } else if (c.keyIcon != nullptr) {
        right = leftEdge(*c.keyIcon);
    }
    // The title may run up to the artist: with left edges at 60 and 220 its room is 152 points
    // after the gap of 8.
    truncateToRoom(c.title, m_fullTitle, artistLeft - titleLeft - kPhoneTextGap, m_titleGlyphWidth);
    truncateToRoom(c.artist, m_fullArtist, right - artistLeft - kPhoneTextGap, m_artistGlyphWidth);
    invalidateCache();
}

// Cuts full until it fits room, starting from the estimate the glyph width
// gives and taking one character off per measurement.
void UIMediaTableCell::truncateToRoom(UITextLabel* label, const String& full, float room, float glyphWidth)
{
    if (glyphWidth <= 0.0f || room <= 0.0f) {
        return;
    }
    const float fits = room / glyphWidth;
    if (!(fits < static_cast<float>(full.length()))) {
        label->setText(full);
        return;
    }
    const auto n = static_cast<long>(fits);
    label->setText(full);
    // The estimate said too long, but the real measurement decides. With fewer than four units of
    // room there would be nothing left beside the dots, so the text stays whole here.
    if (n < 4 || measure(*label, full) <= room) {
        return;
    }
    // Three units are set aside for the dots: a room of 152 at 8 points each gives 19, so the
    // first try keeps 16 characters. From there it shrinks until it fits or one character is left.
    for (long k = n - 3;; --k) {
        const String cut = full.left(k) + String("...");
        label->setText(cut);
        if (measure(*label, cut) <= room || k <= 1) {
            return;
        }
    }
}

} // namespace zo::kesk
