#include "GLTestSupport.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "vekit/ui/TextRenderBudget.h"
#include "vekit/ui/UIDisplayDemand.h"
#include "vekit/ui/UILabel.h"
#include "vekit/ui/UIResourceItem.h"
#include "vekit/ui/UITextLabel.h"

using namespace zo::vekit;
using std::chrono::milliseconds;
using testing_support::GLTest;

namespace {

// Rows of 32 points on a screen 256 wide, each text 12-point type in a box
// of 200 x 16 that lies 8 points above the row's foot (a text label hangs
// its texture half its baseline below the box: it stays inside the row).
constexpr int kRowHeight = 32;
constexpr int kScreenWidth = 256;

// A clock that moves on by cost at every reading: each text rendered in a
// frame, timed from a reading before to one after, costs exactly that.
class ChargingClock {
public:
    explicit ChargingClock(milliseconds cost)
        : m_cost(cost)
    {
    }
    TextRenderBudget::Clock clock()
    {
        return [this] { return m_now += m_cost; };
    }

private:
    milliseconds m_cost;
    std::chrono::steady_clock::time_point m_now;
};

// The two text items, made, changed and asked the same way.
struct Kind {
    const char* name;
    std::function<UIItem*(const std::string& text)> make;
    std::function<void(UIItem& item, const std::string& text)> setText;
    // A change not rendered yet.
    std::function<bool(const UIItem& item)> pending;
};

const Kind kKinds[] = {
    { "uitext",
        [](const std::string& text) -> UIItem* {
            auto* label = new UITextLabel();
            label->setFont("Helvetica", 12);
            label->setTextAreaSize(200, 16);
            label->setTextColor(UIColor(1, 1, 1, 1));
            label->setText(String(text.c_str()));
            return label;
        },
        [](UIItem& item, const std::string& text) { static_cast<UITextLabel&>(item).setText(String(text.c_str())); },
        [](const UIItem& item) { return static_cast<const UITextLabel&>(item).textTexture()->isDirty(); } },
    { "uilabel",
        [](const std::string& text) -> UIItem* {
            UIResourceItem resource;
            resource.font = "Helvetica";
            resource.fontSize = 12;
            resource.text = String(text.c_str());
            auto* label = new UILabel();
            label->configure(resource, nullptr);
            return label;
        },
        [](UIItem& item, const std::string& text) { static_cast<UILabel&>(item).setText(text); },
        [](const UIItem& item) { return static_cast<const UILabel&>(item).isDirty(); } },
};

// Rows of texts filling the screen, the first at its top.
struct Page {
    UIItem root;
    std::vector<UIItem*> rows; // owned by the tree under root
    int count = 0;
};

class TextRenderBudgetTest : public GLTest {
protected:
    // count rows of the kind on a screen of their size, under parent (the
    // page's root when null).
    void makePage(Page& page, const Kind& kind, int count, UIItem* parent = nullptr)
    {
        makeScreen(kScreenWidth, kRowHeight * count);
        m_rowCount = count;
        page.count = count;
        const float height = static_cast<float>(kRowHeight * count);
        page.root.setOriginAndSize(UIPoint(0, 0), Size<float>(kScreenWidth, height));
        if (parent != nullptr) {
            parent->setOriginAndSize(UIPoint(0, 0), Size<float>(kScreenWidth, height));
            page.root.addChild(parent);
        }
        for (int i = 0; i < count; ++i) {
            UIItem* row = kind.make("Track " + std::to_string(i + 1) + " - An Artist");
            const float top = static_cast<float>(kRowHeight * (count - i));
            row->setOriginAndSize(UIPoint(0, top - kRowHeight + 8), Size<float>(200, 16));
            (parent != nullptr ? parent : &page.root)->addChild(row);
            page.rows.push_back(row);
        }
    }

    // One display frame of the page on a cleared screen, the budget timed
    // by clock.
    void frame(Page& page, ChargingClock& clock)
    {
        m_screen.clear();
        const TextRenderBudget::Frame budget(clock.clock());
        page.root.draw(UIRect(0, 0, kScreenWidth, static_cast<float>(kRowHeight * page.count)));
    }

    // The pixels of row index, top row first.
    std::vector<uint8_t> rowPixels(const std::vector<uint8_t>& screen, int index) const
    {
        const auto first = screen.begin() + static_cast<std::ptrdiff_t>(index) * kRowHeight * m_width * 4;
        return std::vector<uint8_t>(first, first + static_cast<std::ptrdiff_t>(kRowHeight) * m_width * 4);
    }

    static bool hasInk(const std::vector<uint8_t>& pixels)
    {
        for (size_t i = 3; i < pixels.size(); i += 4) {
            if (pixels[i] > 0) {
                return true;
            }
        }
        return false;
    }

    // Rows whose text shows on the screen.
    int rowsShown()
    {
        const std::vector<uint8_t> screen = readScreen();
        int shown = 0;
        for (int i = 0; i < m_rowCount; ++i) {
            shown += hasInk(rowPixels(screen, i)) ? 1 : 0;
        }
        return shown;
    }

    int m_rowCount = 0;
};

} // namespace

// A page of new rows fills in over frames: each frame renders its first
// text and then texts while its renders took less than the budget; the rest
// wait, counted, and ask for the next frame, until none is left.
TEST_F(TextRenderBudgetTest, APageOfTextsFillsInOverFramesWithinTheBudget)
{
    ASSERT_EQ(TextRenderBudget::kPerFrame, milliseconds(4)) << "the rows per frame below assume it";
    struct Case {
        milliseconds cost;
        int perFrame;
    } cases[] = {
        { milliseconds(1), 4 }, // 1 + 1 + 1 + 1: the budget is spent
        { milliseconds(3), 2 }, // the second starts at 3 ms, within it
        { milliseconds(10), 1 }, // over it at once: the first text alone
    };
    constexpr int kRows = 9;
    for (const Kind& kind : kKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << kind.name << ", " << c.cost.count() << " ms a text");
            Page page;
            makePage(page, kind, kRows);
            ChargingClock clock(c.cost);
            const int frames = (kRows + c.perFrame - 1) / c.perFrame;
            for (int f = 1; f <= frames; ++f) {
                UIDisplayDemand::take();
                frame(page, clock);
                const int shown = std::min(kRows, f * c.perFrame);
                EXPECT_EQ(rowsShown(), shown) << "frame " << f;
                EXPECT_EQ(TextRenderBudget::waiting(), kRows - shown) << "frame " << f;
                EXPECT_EQ(UIDisplayDemand::take(), shown < kRows) << "another frame asked for, frame " << f;
            }
            frame(page, clock);
            EXPECT_EQ(rowsShown(), kRows) << "a settled page draws from what is rendered";
            EXPECT_EQ(TextRenderBudget::waiting(), 0);
            EXPECT_FALSE(UIDisplayDemand::take()) << "nothing left to wait for";
        }
    }
}

// An offline picture or a test that draws an item outside a display frame
// gets every text at once.
TEST_F(TextRenderBudgetTest, OutsideAFrameEveryTextRendersWhenDrawn)
{
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        Page page;
        makePage(page, kind, 9);
        m_screen.clear();
        page.root.draw(UIRect(0, 0, kScreenWidth, 9 * kRowHeight));
        EXPECT_EQ(rowsShown(), 9);
        EXPECT_EQ(TextRenderBudget::waiting(), 0);
    }
}

// A title on screen that changes while a page of new rows opens in front
// of it in the drawing order: it keeps its old picture for the frame the
// rows spend the budget on (no blank, no blink), then goes before them.
TEST_F(TextRenderBudgetTest, AChangedTextOnScreenKeepsItsPictureAndGoesAheadOfNewRows)
{
    constexpr int kRows = 12;
    const int title = kRows - 1;
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        Page page;
        makePage(page, kind, kRows);
        ChargingClock clock(milliseconds(1));
        for (int i = 0; i < title; ++i) {
            page.rows[i]->setHidden(true);
        }
        frame(page, clock);
        ASSERT_EQ(rowsShown(), 1) << "the title alone";
        const std::vector<uint8_t> before = rowPixels(readScreen(), title);

        for (int i = 0; i < title; ++i) {
            page.rows[i]->setHidden(false);
        }
        kind.setText(*page.rows[title], "Deck A - Another Title Altogether");
        frame(page, clock);
        EXPECT_EQ(TextRenderBudget::waiting(), title - 4 + 1) << "four new rows rendered";
        EXPECT_TRUE(kind.pending(*page.rows[title])) << "the title's turn did not come";
        EXPECT_EQ(differingPixels(rowPixels(readScreen(), title), before), 0)
            << "the old title is drawn while the new one waits";

        frame(page, clock);
        EXPECT_FALSE(kind.pending(*page.rows[title])) << "rendered in the next frame, over the budget";
        EXPECT_GT(TextRenderBudget::waiting(), 0) << "while new rows still wait";
        EXPECT_TRUE(rowPixels(readScreen(), title) != before) << "the new title is drawn";
    }
}

// A group drawn from a cached picture (the browser's rows) is rendered
// again while any of its texts waits, so that the picture ends up whole
// instead of keeping the first frame's few texts.
TEST_F(TextRenderBudgetTest, ACachedGroupIsRenderedAgainUntilNoneOfItsTextsWaits)
{
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        Page page;
        auto* group = new UIItem();
        group->setCacheEnabled(true);
        makePage(page, kind, 6, group);
        ChargingClock clock(milliseconds(10));
        int frames = 0;
        do {
            frame(page, clock);
        } while (TextRenderBudget::waiting() > 0 && ++frames < 20);
        EXPECT_EQ(frames, 5) << "one text a frame";
        EXPECT_EQ(rowsShown(), 6);
    }
}
