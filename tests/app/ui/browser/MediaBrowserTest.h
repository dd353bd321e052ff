/*
 * Sets up a complete browser over fake library and streaming data and gives tests short ways to
 * drive it. A test calls makeBrowser, steps time with frames or settle, sends taps and button
 * releases as messages, and then inspects panes, modes or the messages that came out. Feature
 * toggles and network status are global, so TearDown puts them back for the next test. A test that
 * makes a second browser has to remove the first from m_root itself, since m_browser holds just
 * one.
 */
#pragma once

#include <map>
#include <memory>

#include "BrowserViewTest.h"
#include "FakeStreamingClient.h"
#include "app/ui/browser/UIMediaBrowserPhone.h"
#include "app/ui/browser/UIMediaBrowserTablet.h"
#include "app/ui/browser/UIMediaModeBar.h"
#include "app/ui/browser/UIMediaPane.h"
#include "core/net/NetworkStatus.h"
#include "tests/support/library/FakeAssetDataSource.h"
#include "vekit/base/AppFeatureToggles.h"
#include "vekit/base/FeatureToggles.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UITable.h"

namespace browser_test {

// A browser of 1024 x 700 points (tablet) or 568 x 320 (phone) under the
// root, with a library of songs (dataset 1: 12 tracks, ids 100...),
// playlists (dataset 8: 4 playlists, ids 200...), child lists of 6 tracks
// (ids 300...), recommendations of 5 recommended tracks (ids 400...) and a
// signed-in streaming account. The network is reachable.
class MediaBrowserTest : public BrowserViewTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first and the base tear-down last, because the browser hangs under
        // m_root in between.
        BrowserViewTest::SetUp();
        m_source.setDataset(1, 1, 12, 100);
        m_source.setDataset(8, 4, 4, 200);
        m_source.setDataset(-1, 1, 6, 300);
        m_source.setDataset(-3, 22, 5, 400);
        zo::kesk::NetworkStatus::setStatus(zo::kesk::NetworkStatus::kReachableViaWiFi);
    }
    void TearDown() override
    {
        // Tests that never call makeBrowser leave m_browser null, so there is nothing to detach.
        if (m_browser != nullptr) {
            m_root->removeChild(m_browser);
            m_browser = nullptr;
        }
        setStreamingFeature(false);
        zo::kesk::NetworkStatus::setStatus(zo::kesk::NetworkStatus::kReachableViaWiFi);
        BrowserViewTest::TearDown();
    }
    static void setStreamingFeature(bool on)
    {
        std::map<int, bool> values;
        if (on) {
            values[zo::kesk::kFeatureSoundcloud] = true;
        }
        // Installs a whole new set of toggles. When off, the map stays empty, so no override from
        // an earlier call remains.
        zo::vekit::FeatureToggles::install(zo::vekit::FeatureToggles(zo::kesk::appFeatureNames(), values));
    }

    // A browser of the device class installed; laid out unless width is 0.
    zo::kesk::UIMediaBrowser* makeBrowser(bool tablet = true, float width = -1)
    {
        // The device class is set before the browser is constructed. The data source follows, and
        // the size comes last, so the lists are available when the layout is made.
        useDevice(tablet, 1);
        if (tablet) {
            m_browser = new zo::kesk::UIMediaBrowserTablet();
        } else {
            m_browser = new zo::kesk::UIMediaBrowserPhone();
        }
        m_root->addChild(m_browser);
        m_browser->setDataSource(&m_source);
        // A negative width means the device's default, and 0 is passed on as a real width.
        // makeBrowser(false) therefore gives 568 x 320.
        const float w = width >= 0 ? width : (tablet ? 1024.0f : 568.0f);
        m_browser->setOriginAndSize(zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(w, tablet ? 700.0f : 320.0f));
        return m_browser;
    }
    void frames(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            // One frame moves the clock by 1/60 s, then steps the animations, then updates the
            // browser, so the update sees positions for the new time. settle() runs 30 of these,
            // half a second.
            m_clock.advance(1.0 / 60);
            m_root->stepAnimations();
            m_browser->update(false, false, false);
        }
    }
    void settle() { frames(30); }
    zo::kesk::UIMediaPane* pane(int index) const { return m_browser->pane(index); }
    int listOf(int index) const
    {
        // A missing pane and a pane without a table both read as 0.
        return pane(index) != nullptr && pane(index)->table() != nullptr ? pane(index)->table()->getListId() : 0;
    }
    zo::vekit::UIMessage tapOf(int paneIndex, int rowId, bool folder = false)
    {
        zo::vekit::UIMessage tap(kUIMsgBrowserRowTapped);
        // Serial and list id are read when the message is built, so build it after the pane shows
        // the list meant. The pane must exist.
        tap.setInt("serial", pane(paneIndex)->getSerial());
        tap.setInt("tableSelectedID", rowId);
        tap.setInt("datasetid", listOf(paneIndex));
        tap.setBool("folder", folder);
        return tap;
    }
    bool tapRow(int paneIndex, int rowId, bool folder = false)
    {
        return m_browser->handleMessage(tapOf(paneIndex, rowId, folder));
    }
    bool release(int id)
    {
        zo::vekit::UIMessage message(kUIMsgButtonReleased);
        message.setInt("id", id);
        return m_browser->handleMessage(message);
    }
    std::vector<zo::vekit::UIMessage> ofType(uint32_t type)
    {
        std::vector<zo::vekit::UIMessage> out;
        // messages() hands over what has gathered since the last call, so messages of other types
        // are dropped here too. A test that needs several types from one action should call
        // messages() once and sort them itself.
        for (const zo::vekit::UIMessage& message : messages()) {
            if (message.getType() == type) {
                out.push_back(message);
            }
        }
        return out;
    }
    // (kind, level) of every pane, left to right.
    std::vector<std::pair<int, int>> chain() const
    {
        std::vector<std::pair<int, int>> out;
        for (const zo::kesk::UIMediaPane* p : m_browser->panes()) {
            out.emplace_back(p->kind(), p->level());
        }
        return out;
    }
    int mode() const { return m_browser->currentMode(); }
    bool modeButtonShown(int id) const
    {
        for (std::size_t i = 0; i < m_browser->modeBar()->buttons().size(); ++i) {
            const auto* button = m_browser->modeBar()->buttons()[i];
            if (button->button->getId() == id) {
                return !button->button->isHidden();
            }
        }
        // An id with no button on the bar reads the same as a hidden button.
        return false;
    }

    FakeAssetDataSource m_source;
    // As a member it is registered before SetUp and outlives TearDown, so the browser is detached
    // while the client is still installed.
    FakeStreamingClient m_client;
    zo::kesk::UIMediaBrowser* m_browser = nullptr;
};

} // namespace browser_test
