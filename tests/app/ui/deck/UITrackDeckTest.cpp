#include <gtest/gtest.h>

#include "TrackDeckTest.h"
#include "app/ui/deck/UIBpmPropWindow.h"
#include "app/ui/deck/UIDynamicButtonGroup.h"
#include "app/ui/deck/UIDynamicButtonStack.h"
#include "app/ui/deck/UIChopGridSelector2.h"
#include "app/ui/deck/UIGridEditor.h"
#include "app/ui/deck/UIHotCueDrawer.h"
#include "app/ui/deck/UIOptionsPad.h"
#include "app/ui/waveform/UIPlotThumbnail.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIStretchImage.h"
#include "vekit/ui/UITextLabel.h"

using deck_test::param;
using zo::kesk::UITrackDeck;
using zo::vekit::UIItem;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

namespace {

class UITrackDeckTest : public deck_test::TrackDeckTest {
protected:
    bool stackShown(int id) const
    {
        zo::kesk::UIDynamicButtonStack* stack = m_deck->header()->stackWithId(id);
        return stack != nullptr && !stack->isHidden() && stack->isShown();
    }
};

TEST_F(UITrackDeckTest, StartsWithItsOptionalPartsHiddenAndTheInPhaseSyncButtonShown)
{
    const std::pair<const char*, UIItem*> hidden[] = {
        { "album art", m_deck->albumArt() },
        { "latch slider", m_deck->latchSlider() },
        { "key text", m_deck->keyLabel() },
        { "note", m_deck->noteIcon() },
        { "tempo text", m_deck->tempoLabel() },
        { "heart", m_deck->heartIcon() },
        { "hot-cue drawer", m_deck->hotCueDrawer() },
        { "grid editor", m_deck->gridEditor() },
        { "thumbnail", m_deck->thumbnail() },
        { "main plot", m_deck->mainPlot() },
        { "low-memory warning", m_deck->lowMemoryWarning() },
        { "slicer selector", m_deck->slicerSelector() },
        { "loading block", m_deck->loadingBlock() },
        { "streaming block", m_deck->streamingBlock() },
        { "streaming message", m_deck->streamingMessage() },
    };
    for (const auto& [name, item] : hidden) {
        ASSERT_NE(item, nullptr) << name;
        EXPECT_TRUE(item->isHidden()) << name;
    }
    EXPECT_EQ(m_deck->latchSlider()->getAlpha(), 0.0f);
    EXPECT_FALSE(m_deck->gridEditor()->isTouchable());
    EXPECT_FALSE(m_deck->loadingBlock()->isTouchable());
    EXPECT_TRUE(stackShown(7745));
    for (int id : { 1202, 7746, 7750, 7751, 7752 }) {
        EXPECT_FALSE(stackShown(id)) << id;
    }
    EXPECT_TRUE(m_deck->optionsPad()->twoFingerSwitch()->isActive());
    EXPECT_TRUE(m_deck->optionsToggleActive());
    EXPECT_EQ(m_deck->displayMode(), 0);
}

} // namespace
