/*
 * Checks what the deck's header shows: title, artist, tempo, cover art, and the blocks that cover
 * the row while a track is analysed or its stream is held back. Most tests load a track, feed the
 * deck an engine message, and then read the labels and images directly. Text is fitted during
 * update(), so tests on long names run it before they look. Block states are also reported upward
 * as messages, which states() gathers and which have to be drained beforehand to tie them to one
 * step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TrackDeckTest.h"
#include "app/ui/deck/UICrossfadeButton.h"
#include "app/ui/deck/UIDynamicButtonGroup.h"
#include "core/library/records/CoverArt.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/GLTexture.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UITextLabel.h"

using zo::kesk::CoverArt;
using zo::vekit::UIMessage;

namespace {

class UITrackDeckHeaderTest : public deck_test::TrackDeckTest {
protected:
    void trackInfo(const AssetResID& id, const char* artist)
    {
        // The id written into the message decides whether the deck takes it; the fixture's track
        // is id 5, type 1 unless a test loads another type.
        UIMessage info(kUIMsgTrackInfo);
        id.writeToMessage(info);
        info.setString("trackname", zo::vekit::String("Another title"));
        info.setString("artist", zo::vekit::String(artist));
        m_deck->handleEngineMessage(info);
    }
    // The loading-block states reported up since the last call.
    std::vector<int> states()
    {
        std::vector<int> out;
        for (const UIMessage& m : messages()) {
            if (m.getType() == kUIMsgDeckTrackState) {
                out.push_back(intOf(m, "ivalue"));
                // Every report has to name the deck's position, or the receiver could not tell
                // which deck it concerns.
                EXPECT_EQ(intOf(m, "DeckUIPos"), 1);
            }
        }
        return out;
    }
};

TEST_F(UITrackDeckHeaderTest, TrackInfoForAnotherTrackChangesNothing)
{
    loadTrack();
    // Only the id differs from the loaded track, so the unchanged labels show that the id is what
    // was compared.
    trackInfo(AssetResID(6, 1), "Someone");
    EXPECT_STREQ(m_deck->titleLabel()->getText().c_str(), "Title");
    EXPECT_STREQ(m_deck->artistLabel()->getText().c_str(), "Artist");
    trackInfo(AssetResID(5, 1), "Someone");
    EXPECT_STREQ(m_deck->titleLabel()->getText().c_str(), "Another title");
}

TEST_F(UITrackDeckHeaderTest, ALongArtistIsCutToTheHeaderAndRelaidOnlyWhenTheHeaderMoves)
{
    loadTrack();
    // A narrow deck leaves the artist less room than its text needs.
    m_deck->setOriginAndSize(zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(420, 300));
    m_deck->relayout(true);
    std::string artist;
    for (int i = 0; i < 6; ++i) {
        // The letter after the hex escape must not be a hex digit: a to f would be read as part of
        // the byte. The \xc3\xa9 pair is one two-byte character, put there so that a cut by bytes
        // could land in its middle.
        artist += "Long \xc3\xa9name ";
    }
    trackInfo(AssetResID(5, 1), artist.c_str());
    m_deck->update();
    const std::string shown = m_deck->artistLabel()->getText().c_str();
    // Guards the subtraction below, which would wrap round for a text shorter than the dots.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    EXPECT_LT(shown.size(), artist.size());
    // Whole characters: the text before the dots is a prefix of the artist
    // that does not end inside a two-byte character.
    const std::string head = shown.substr(0, shown.size() - 3);
    EXPECT_EQ(artist.compare(0, head.size(), head), 0);
    EXPECT_NE(static_cast<unsigned char>(head.back()), 0xc3);

    // The header has settled, so ten idle frames must not lay it out again; the count is compared
    // instead of the result because a needless relayout would look the same.
    const int relayouts = m_deck->headerRelayouts();
    for (int i = 0; i < 10; ++i) {
        m_deck->update();
    }
    EXPECT_EQ(m_deck->headerRelayouts(), relayouts);
}

// A tempo of 0 means there is none to show, so the label keeps its text but is hidden along with
// the heart icon. Loading a track with a tempo has to bring both back.
TEST_F(UITrackDeckHeaderTest, ATempoOfZeroShowsNoTempo)
{
    loadTrack(0.0f);
    m_deck->update();
    EXPECT_STREQ(m_deck->tempoLabel()->getText().c_str(), "0.0");
    EXPECT_TRUE(m_deck->heartIcon()->isHidden());
    EXPECT_TRUE(m_deck->tempoLabel()->isHidden());
    loadTrack(124.0f);
    m_deck->update();
    EXPECT_FALSE(m_deck->heartIcon()->isHidden());
    EXPECT_FALSE(m_deck->tempoLabel()->isHidden());
}

TEST_F(UITrackDeckHeaderTest, CoverArtShowsPicturesOrTheRightPlaceholder)
{
    loadTrack();
    // The large placeholder stands until an answer about the cover arrives; an empty answer then
    // switches to the medium one.
    EXPECT_STREQ(m_deck->albumArt()->imageName().c_str(), "trackdeck/cover-art-large.png");

    CoverArt none;
    m_deck->setCoverArt(none);
    EXPECT_STREQ(m_deck->albumArt()->imageName().c_str(), "trackdeck/cover-art-med.png");

    CoverArt picture;
    picture.side = 3; // a 4 x 4 buffer
    // Side 3 is stored in a 4 x 4 square with four bytes a pixel, so 64 bytes are needed; the 36
    // bytes of the short buffer further down are refused.
    picture.pixels.assign(4 * 4 * 4, 0x80);
    m_deck->setCoverArt(picture);
    // A picture is drawn from its own texture, so no image name is left over from the placeholder.
    EXPECT_TRUE(m_deck->albumArt()->imageName().isEmpty());
    ASSERT_NE(m_deck->albumArt()->texture(), nullptr);

    CoverArt shortBuffer;
    shortBuffer.side = 3;
    shortBuffer.pixels.assign(3 * 3 * 4, 0x80); // not the 4 x 4 square
    m_deck->setCoverArt(shortBuffer);
    EXPECT_STREQ(m_deck->albumArt()->imageName().c_str(), "trackdeck/cover-art-med.png");

    CoverArt huge;
    // The square would take 2^20 * 2^20 * 4 = 2^42 bytes, which is 0 when cut to 32 bits. The side
    // has to be refused before such a product is compared with the 16 bytes that are there.
    huge.side = 1 << 20; // larger than any texture; no buffer of that size is read
    huge.pixels.assign(16, 0);
    m_deck->setCoverArt(huge);
    EXPECT_STREQ(m_deck->albumArt()->imageName().c_str(), "trackdeck/cover-art-med.png");

    // Type 10 keeps its own placeholder even when a valid picture is delivered.
    loadTrack(120.0f, 10); // a recording
    m_deck->setCoverArt(picture);
    EXPECT_STREQ(m_deck->albumArt()->imageName().c_str(), "browser/cover_recording_big.png");
}

// State 1 is the streaming block, 2 the loading block and 0 neither. The rows fix the precedence:
// a blocked stream (types 11 and 22) wins over analysis, the blocked flag means nothing for type
// 1, and a controller or a dismissal keeps the loading block away.
TEST_F(UITrackDeckHeaderTest, TheLoadingBlockStates)
{
    struct Row {
        int type;
        bool streamingBlocked;
        bool analysing;
        bool controller;
        bool dismissed;
        int state;
        bool loadingShown;
        bool streamingShown;
    };
    const Row rows[] = {
        { 11, true, false, false, false, 1, false, true },
        { 22, true, true, false, false, 1, false, true },
        { 1, true, false, false, false, 0, false, false },
        { 1, true, true, false, false, 2, true, false },
        { 1, false, true, true, false, 0, false, false },
        { 1, false, true, false, true, 0, false, false },
        { 11, false, false, false, false, 0, false, false },
    };
    for (const Row& row : rows) {
        // Starts each row from an empty deck, so that a block shown for the previous row does not
        // carry over.
        m_deck->resetForEmptyDeck();
        m_controller = row.controller;
        loadTrack(120.0f, row.type);
        engine(kUIMsgStreamingBlocked, {}, { { "enable", row.streamingBlocked } });
        UIMessage progress(kUIMsgDeckAnalysisProgress);
        AssetResID(5, row.type).writeToMessage(progress);
        // The flag is inverted: "enable" true says the analysis is over, so an analysing row sends
        // false, here at half way.
        progress.setBool("enable", !row.analysing);
        progress.setFloat("fvalue", 0.5f);
        // Drops the reports from loading, so that states() sees those caused by the progress
        // message and the dismissal alone.
        messages();
        m_deck->handleEngineMessage(progress);
        if (row.dismissed) {
            m_deck->dismissLoadingBlock(true);
        }
        const std::vector<int> sent = states();
        // Rows that end in state 0 must report it too, or a receiver would go on showing the
        // earlier block.
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), row.state) << "type " << row.type;
        EXPECT_EQ(!m_deck->loadingBlock()->isHidden(), row.loadingShown) << "type " << row.type;
        EXPECT_EQ(!m_deck->streamingBlock()->isHidden(), row.streamingShown) << "type " << row.type;
        if (row.streamingShown) {
            EXPECT_TRUE(m_deck->albumArt()->isHidden());
        }
    }
}

TEST_F(UITrackDeckHeaderTest, ATouchOnTheOverviewRowGoesToTheOverviewUnlessABlockCoversIt)
{
    loadTrack();
    const zo::vekit::UIPoint p = m_deck->thumbnail()->getCenter();
    zo::vekit::UIItem* hit = nullptr;
    ASSERT_TRUE(m_deck->hitTest(p, hit));
    EXPECT_EQ(hit, m_deck->thumbnail());
    engine(kUIMsgStreamingBlocked, {}, { { "enable", true } });
    // The deck is emptied and loaded again with type 11, because type 1 is not covered by a
    // streaming block.
    m_deck->resetForEmptyDeck();
    loadTrack(120.0f, 11);
    engine(kUIMsgStreamingBlocked, {}, { { "enable", true } });
    // Cleared so that the result of the first hit test cannot be mistaken for this one's.
    hit = nullptr;
    m_deck->hitTest(p, hit);
    EXPECT_NE(hit, m_deck->thumbnail());
}

// A title longer than its row ends before the tempo window's button, shortened
// with an ellipsis, and keeps the box it was laid out in.
TEST_F(UITrackDeckHeaderTest, ALongTitleEndsBeforeTheTempoButtonWithAnEllipsis)
{
    loadTrack();
    const zo::vekit::UITextLabel* title = m_deck->titleLabel();
    // Taken before the long title arrives: shortening may change the text but must not move or
    // grow the box.
    const zo::vekit::UIPoint boxOrigin = title->getOrigin();
    const float boxHeight = title->getHeight();
    UIMessage info(kUIMsgTrackInfo);
    AssetResID(5, 1).writeToMessage(info);
    std::string longTitle;
    for (int i = 0; i < 8; ++i) {
        longTitle += "A title that goes on ";
    }
    info.setString("trackname", zo::vekit::String(longTitle.c_str()));
    info.setString("artist", zo::vekit::String("Someone"));
    m_deck->handleEngineMessage(info);
    m_deck->update();

    const zo::vekit::UIItem* tempoButton = m_deck->tempoWindowButton();
    // The button's left edge is the limit for everything below, which only makes sense while the
    // button is visible.
    ASSERT_FALSE(tempoButton->isHidden());
    const float buttonLeft = tempoButton->getOrigin().x;
    const zo::vekit::UIRect clip = title->getClipRect();
    // Clipping and text width are checked separately. The clip alone would let the title be cut
    // off without dots, and the width alone would not show that drawing is confined.
    EXPECT_LE(clip.origin.x + clip.size.width, buttonLeft);
    zo::vekit::Size<float> drawn;
    ASSERT_TRUE(title->getTextSize(drawn));
    // An empty label would pass the next line as well, so some text has to be drawn.
    EXPECT_GT(drawn.width, 0.0f);
    EXPECT_LE(title->getOrigin().x + drawn.width, buttonLeft);
    EXPECT_EQ(title->getOrigin().x, boxOrigin.x);
    EXPECT_EQ(title->getOrigin().y, boxOrigin.y);
    EXPECT_EQ(title->getHeight(), boxHeight);
    // One line: the title's start and an ellipsis, not a second line the
    // header has no room for.
    const std::string shown = title->getText().toStdString();
    ASSERT_GT(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    // rfind() with start 0 can only match at the beginning, so this asks whether the long title
    // starts with the shown text less its dots.
    EXPECT_EQ(longTitle.rfind(shown.substr(0, shown.size() - 3), 0), 0u);
}

} // namespace
