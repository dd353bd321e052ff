#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "PanelViewTest.h"
#include "app/ui/panels/UINotificationCenter.h"
#include "vekit/ui/Resource.h"

namespace panel_test {

// The application's resources copied into a scratch bundle, so that a test
// can put its own "NotificationFile.xml" (or none) among them, with a host
// layout that holds one notification centre of 400 x 600 points.
class NotificationCenterTest : public PanelViewTest {
protected:
    void SetUp() override
    {
        PanelViewTest::SetUp();
        namespace fs = std::filesystem;
        const char* source = std::getenv("TURNOVA_SOURCE_DIR");
        const fs::path resources = fs::path(source != nullptr ? source : ".") / "resources";
        m_bundle = m_scratch / "bundle";
        fs::create_directories(m_bundle);
        for (const char* folder : { "common", "tablet", "phone", "fonts" }) {
            fs::copy(resources / folder, m_bundle / folder, fs::copy_options::recursive);
        }
        writeLayout("NotifyHost.xml",
            "<?xml version=\"1.0\"?>\n<document><uiitemlist>"
            "<uiitem name=\"notifycenter\" type=\"uinotificationcenter\" leftmargin=\"0\" topmargin=\"0\" "
            "width=\"400\" height=\"600\"/></uiitemlist></document>\n");
        zo::vekit::Bundle::setMain(
            std::make_shared<zo::vekit::Bundle>(zo::vekit::String(m_bundle.string()), zo::vekit::String("test")));
    }

    void writeLayout(const std::string& name, const std::string& text)
    {
        m_scratch.write("bundle/common/layout/" + name, text);
    }
    void writeNotificationFile(const std::string& text) { writeLayout("NotificationFile.xml", text); }
    void removeNotificationFile() { std::filesystem::remove(m_bundle / "common/layout/NotificationFile.xml"); }

    // The centre the host layout creates, placed with its origin at (0, 0).
    zo::kesk::UINotificationCenter* makeCenter()
    {
        zo::kesk::Resource host("NotifyHost.xml");
        host.instantiate(m_root.get());
        zo::vekit::UIItem* found = nullptr;
        m_root->findChildByName("notifycenter", found);
        auto* centre = dynamic_cast<zo::kesk::UINotificationCenter*>(found);
        if (centre != nullptr) {
            centre->setOriginAndSize(zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(400, 600));
        }
        return centre;
    }

    testing_support::ScratchFolder m_scratch;
    std::filesystem::path m_bundle;
};

} // namespace panel_test
