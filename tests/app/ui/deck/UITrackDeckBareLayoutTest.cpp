#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "DeckTestStream.h"
#include "DeckViewTest.h"
#include "app/ui/deck/DeckViewTypes.h"
#include "app/ui/deck/IUIBaseDeckDelegate.h"
#include "app/ui/deck/UITrackDeck.h"
#include "core/library/records/CoverArt.h"
#include "core/playback/ClipData.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/Command.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"

using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

namespace {

class CountingDelegate : public zo::kesk::IUIBaseDeckDelegate {
public:
    void handleDeckCommand(Command&) override { ++count; }
    int count = 0;
};

// Every operation a frame, the engine or a finger can reach, on a deck
// whose layout has none of its children.
int driveBareDeck(const std::string& resources)
{
    testing_support::LogCapture log;
    zo::vekit::Bundle::setMain(
        std::make_shared<zo::vekit::Bundle>(zo::vekit::String(resources.c_str()), zo::vekit::String("test")));
    if (!zo::kesk::deckViewTypesRegistered()) {
        return 3;
    }
    CountingDelegate delegate;
    zo::vekit::UIItem root;
    auto* deck = new zo::kesk::UITrackDeck();
    root.addChild(deck);
    deck->setOriginAndSize(UIPoint(0, 0), zo::vekit::Size<float>(1000, 300));
    deck->setDelegate(&delegate);
    if (log.count("lacks the child \"mainplot\"") != 1 || log.count("TrackDeck.xml") < 10) {
        return 4;
    }
    auto* stream = new deck_test::DeckTestStream(44100 * 60);
    zo::kesk::ClipData clip;
    clip.asset = AssetResID(5, 11);
    clip.length = 60 * 10000000LL;
    deck->setTrack(clip);
    deck->setOverviewPlot(stream);
    deck->setScrollingPlot(stream);
    stream->release();
    for (int mode : { 1, 2, 3, 1 }) {
        deck->setDisplayMode(mode, nullptr, 0, 0.1f);
    }
    UIMessage info(kUIMsgTrackInfo);
    clip.asset.writeToMessage(info);
    info.setString("artist", zo::vekit::String("Someone"));
    info.setFloat("bpm", 120.0f);
    deck->handleEngineMessage(info);
    for (uint32_t type : { 18u, 19u, 26u, 27u, 28u, 29u, 30u, 31u, 37u, 39u, 53u, 58u, 59u, 60u, 62u, 91u, 110u, 111u,
             125u, 126u, 127u, 129u, 150u, 154u, 167u, 205u, 206u, 207u, 208u, 209u, 224u, 225u, 226u, 233u, 236u, 267u,
             271u, 272u, 273u, 286u }) {
        deck->handleEngineMessage(UIMessage(type));
    }
    for (int mode = 0; mode <= 13; ++mode) {
        UIMessage touchMode(kUIMsgDeckTouchMode);
        touchMode.setInt("ivalue", mode);
        deck->handleEngineMessage(touchMode);
        deck->update();
        deck->updateDisplay();
    }
    for (uint32_t type : { 1u, 2u, 5u }) {
        for (int id : { 128, 131, 132, 140, 860, 861, 1200, 1201, 1202, 1204, 1205, 1903, 2053, 7745, 7746, 7752 }) {
            UIMessage input(type);
            input.setInt("id", id);
            input.setInt("tag", 1);
            deck->handleMessage(input);
        }
    }
    deck->onPlotTouchBegan(nullptr, 0, UIPoint(10, 10), 1);
    deck->onPlotTouchBegan(nullptr, 0, UIPoint(20, 10), 2);
    deck->onPlotTouchMoved(nullptr, 0, UIPoint(30, 10), 2);
    deck->update();
    deck->onPlotTouchEnded(nullptr, 0, UIPoint(30, 10), 2);
    deck->onThumbnailTouchBegan(nullptr, 0, UIPoint(10, 10), 3);
    deck->onThumbnailTouchMoved(nullptr, 0, UIPoint(40, 10), 3);
    deck->flushPlotRequests();
    deck->setGridEditMode(true, false);
    deck->update();
    deck->setGridEditMode(false, true);
    deck->setHotCueDrawerOpen(true);
    deck->setHotCueDrawerOpen(false);
    zo::kesk::CoverArt art;
    deck->setCoverArt(art);
    deck->dismissLoadingBlock(true);
    deck->layoutHeaderTexts();
    deck->relayout(true);
    deck->resetForEmptyDeck();
    root.removeChild(deck);
    return delegate.count > 0 ? 0 : 5;
}

class UITrackDeckBareLayoutTest : public deck_test::DeckViewTest { };

TEST_F(UITrackDeckBareLayoutTest, ALayoutWithoutChildrenIsReportedAndNeverDereferenced)
{
    // The layouts are loaded once a process: this runs in a process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string resources = std::string(m_home.path()) + "/resources";
    std::filesystem::create_directories(resources + "/common/layout");
    std::ofstream(resources + "/common/layout/TrackDeck.xml")
        << "<?xml version=\"1.0\"?>\n<document>\n<uiitemlist>\n</uiitemlist>\n</document>\n";
    EXPECT_EXIT(std::exit(driveBareDeck(resources)), testing::ExitedWithCode(0), "");
}

} // namespace
