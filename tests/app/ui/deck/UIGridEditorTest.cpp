#include <gtest/gtest.h>

#include "DeckViewTest.h"
#include "app/ui/deck/UIGridEditor.h"

using zo::kesk::UIGridEditor;
using zo::vekit::Size;
using zo::vekit::UIPoint;

namespace {

class UIGridEditorTest : public deck_test::DeckViewTest {
protected:
    void SetUp() override
    {
        DeckViewTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_editor = new UIGridEditor();
        m_root->addChild(m_editor);
        m_editor->setOriginAndSize(UIPoint(100, 50), Size<float>(400, 80));
    }
    zo::vekit::UIItem* child(const char* name)
    {
        zo::vekit::UIItem* found = nullptr;
        m_editor->findChildByName(name, found);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    UIGridEditor* m_editor = nullptr;
};

TEST_F(UIGridEditorTest, HighlightsOnlyTheCurrentBeatColumn)
{
    const char* labels[] = { "one", "two", "three", "four" };
    const char* boxes[] = { "onebox", "twobox", "threebox", "fourbox" };
    const char* backgrounds[] = { "onebg", "twobg", "threebg", "fourbg" };
    for (int beat : { -1, 0, 1, 2, 3, 4, -7, 100 }) {
        m_editor->setCurrentBeat(beat);
        for (int i = 0; i < 4; ++i) {
            const bool current = i == beat;
            EXPECT_FLOAT_EQ(child(labels[i])->getAlpha(), current ? 1.0f : 0.4f) << beat << " " << i;
            EXPECT_EQ(child(boxes[i])->isHidden(), !current) << beat << " " << i;
            EXPECT_EQ(child(backgrounds[i])->isHidden(), current) << beat << " " << i;
        }
    }
}

TEST_F(UIGridEditorTest, SpacesBeatsAtTheQuartersBetweenTheBars)
{
    const float bar1 = child("bar1")->getOrigin().x;
    const float bar2 = child("bar2")->getOrigin().x;
    ASSERT_LT(bar1, bar2);
    const float q = (bar2 - bar1) / 4;
    const char* markers[] = { "beat2", "beat3", "beat4" };
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(child(markers[i])->getOrigin().x, bar1 + q * static_cast<float>(i + 1));
        EXPECT_FLOAT_EQ(child(markers[i])->getOrigin().y, 50.0f);
    }
    for (const char* first : { "one", "onebox", "onebg" }) {
        const UIPoint origin = child(first)->getOrigin();
        const std::string name(first);
        const std::string suffix = name.substr(3);
        const std::string later[] = { "two" + suffix, "three" + suffix, "four" + suffix };
        for (int i = 0; i < 3; ++i) {
            const UIPoint p = child(later[i].c_str())->getOrigin();
            EXPECT_FLOAT_EQ(p.x, origin.x + q * static_cast<float>(i + 1)) << later[i];
            EXPECT_FLOAT_EQ(p.y, origin.y) << later[i];
        }
    }
    // Moving the editor keeps the spacing.
    m_editor->setOriginAndSize(UIPoint(0, 0), Size<float>(800, 80));
    const float q2 = (child("bar2")->getOrigin().x - child("bar1")->getOrigin().x) / 4;
    EXPECT_FLOAT_EQ(child("beat3")->getOrigin().x, child("bar1")->getOrigin().x + 2 * q2);
}

TEST_F(UIGridEditorTest, ReportsBarEdgesAsFractionsOfItsWidth)
{
    const float bar1 = child("bar1")->getOrigin().x;
    const float bar2 = child("bar2")->getOrigin().x;
    EXPECT_FLOAT_EQ(m_editor->firstBarLeft(), bar1);
    EXPECT_FLOAT_EQ(m_editor->secondBarLeft(), bar2);
    EXPECT_FLOAT_EQ(m_editor->firstBarFraction(), (bar1 - 100.0f) / 400.0f);
    EXPECT_FLOAT_EQ(m_editor->secondBarFraction(), (bar2 - 100.0f) / 400.0f);
    EXPECT_NEAR(m_editor->firstBarFraction(), 0.1f, 1e-4);
    EXPECT_NEAR(m_editor->secondBarFraction(), 0.9f, 1e-4);
}

} // namespace
