/*
 * Derives the beat ruler from the positions of its two bar images and marks one of four beat
 * columns. The bars are the input: layoutContents reads them without moving them and spaces the
 * markers and columns by a quarter of their gap, while the fraction and left-edge methods report
 * the same bars to the caller. Child pointers are found once in the constructor, and a missing
 * child is skipped or counts as position 0.
 */
#include "UIGridEditor.h"

#include "DeckViewTypes.h"
#include "FindChild.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIStretchImage.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

const bool kUIGridEditorRegistered = [] {
    static zo::vekit::UIItemRegistrar<UIGridEditor> registrar("uigrideditor");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "GridEditor.xml";
constexpr float kDimmedAlpha = 0.4f;
constexpr const char* kLabelNames[] = { "one", "two", "three", "four" };
constexpr const char* kBoxNames[] = { "onebox", "twobox", "threebox", "fourbox" };
constexpr const char* kBackgroundNames[] = { "onebg", "twobg", "threebg", "fourbg" };
constexpr const char* kBeatMarkerNames[] = { "beat2", "beat3", "beat4" };

float leftOf(const zo::vekit::UIItem* item)
{
    return item != nullptr ? item->getOrigin().x : 0.0f;
}

// Places the later columns one beat apart from the first, at its height.
template <typename T> void spaceFromFirst(std::array<T*, UIGridEditor::kBeats>& column, float beat)
{
    if (column[0] == nullptr) {
        return;
    }
    // The first column is the anchor and keeps its own place. With its x at 12 and a beat of 50,
    // the others go to 62, 112 and 162.
    const zo::vekit::UIPoint first = column[0]->getOrigin();
    for (int i = 1; i < UIGridEditor::kBeats; ++i) {
        if (column[i] != nullptr) {
            column[i]->setOrigin(zo::vekit::UIPoint(first.x + beat * static_cast<float>(i), first.y));
        }
    }
}

} // namespace

UIGridEditor::UIGridEditor()
{
    {
        // The resource is needed only to create the children and is destroyed before they are
        // looked up.
        Resource layout(kLayoutFile);
        layout.instantiate(this);
    }
    for (int i = 0; i < kBeats; ++i) {
        m_labels[i] = findLayoutChild<zo::vekit::UITextLabel>(this, kLabelNames[i], kLayoutFile, true);
        m_boxes[i] = findLayoutChild<zo::vekit::UIStretchImage>(this, kBoxNames[i], kLayoutFile, true);
        m_backgrounds[i] = findLayoutChild<zo::vekit::UIStretchImage>(this, kBackgroundNames[i], kLayoutFile, true);
    }
    m_firstBar = findLayoutChild<zo::vekit::UIImage>(this, "bar1", kLayoutFile, true);
    for (int i = 0; i < kBeats - 1; ++i) {
        m_beatMarkers[i] = findLayoutChild<zo::vekit::UIImage>(this, kBeatMarkerNames[i], kLayoutFile, true);
    }
    m_secondBar = findLayoutChild<zo::vekit::UIImage>(this, "bar2", kLayoutFile, true);
    // No index matches -1, so all labels start dimmed, with boxes hidden and backgrounds shown.
    setCurrentBeat(-1);
}

void UIGridEditor::setCurrentBeat(const int& beat)
{
    for (int i = 0; i < kBeats; ++i) {
        const bool current = i == beat;
        if (m_labels[i] != nullptr) {
            m_labels[i]->setAlpha(current ? 1.0f : kDimmedAlpha);
        }
        // Box and background are opposites: a column shows exactly one of them.
        if (m_boxes[i] != nullptr) {
            m_boxes[i]->setHidden(!current);
        }
        if (m_backgrounds[i] != nullptr) {
            m_backgrounds[i]->setHidden(current);
        }
    }
}

// Both origins are in the same coordinate space, so the editor's own x is subtracted. An editor at
// x 100 with width 400 and a bar at 200 gives 0.25; a width of 0 gives 0 instead of dividing.
float UIGridEditor::fractionOf(const zo::vekit::UIItem* bar) const
{
    const float width = getWidth();
    return width != 0.0f ? (leftOf(bar) - getOrigin().x) / width : 0.0f;
}

float UIGridEditor::firstBarFraction() const
{
    return fractionOf(m_firstBar);
}

float UIGridEditor::secondBarFraction() const
{
    return fractionOf(m_secondBar);
}

float UIGridEditor::firstBarLeft() const
{
    return leftOf(m_firstBar);
}

float UIGridEditor::secondBarLeft() const
{
    return leftOf(m_secondBar);
}

void UIGridEditor::layoutContents()
{
    // The beat length comes from the gap between the bars, so nothing is placed unless both exist.
    if (m_firstBar == nullptr || m_secondBar == nullptr) {
        return;
    }
    const float bar = leftOf(m_firstBar);
    // Bars at 100 and 500 give a beat of 100 and markers at 200, 300 and 400.
    const float beat = (leftOf(m_secondBar) - bar) / static_cast<float>(kBeats);
    // Children are not positioned relative to the editor, so its own y is the markers' bottom
    // edge.
    const float bottom = getOrigin().y;
    for (int i = 0; i < kBeats - 1; ++i) {
        if (m_beatMarkers[i] != nullptr) {
            m_beatMarkers[i]->setOrigin(zo::vekit::UIPoint(bar + beat * static_cast<float>(i + 1), bottom));
        }
    }
    spaceFromFirst(m_labels, beat);
    spaceFromFirst(m_boxes, beat);
    spaceFromFirst(m_backgrounds, beat);
}

} // namespace zo::kesk
