#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "PanelViewTest.h"
#include "vekit/ui/Resource.h"

namespace panel_test {

// The application's resources copied into a scratch bundle, so that a test
// can put its own content and layout files (or none) among them.
class ScratchBundleTest : public PanelViewTest {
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
        zo::vekit::Bundle::setMain(
            std::make_shared<zo::vekit::Bundle>(zo::vekit::String(m_bundle.string()), zo::vekit::String("test")));
    }

    void writeLayout(const std::string& name, const std::string& text)
    {
        m_scratch.write("bundle/common/layout/" + name, text);
    }
    void removeLayout(const std::string& name) { std::filesystem::remove(m_bundle / "common/layout" / name); }

    // Instantiates a host layout holding one item of the type under the
    // root, as an owner's layout would, and returns it placed at (0, 0).
    template <typename T> T* instantiateHosted(const char* type, float width, float height)
    {
        writeLayout("Host.xml",
            std::string("<?xml version=\"1.0\"?>\n<document><uiitemlist><uiitem name=\"hosted\" type=\"") + type
                + "\" leftmargin=\"0\" topmargin=\"0\" width=\"" + std::to_string(width) + "\" height=\""
                + std::to_string(height) + "\"/></uiitemlist></document>\n");
        zo::kesk::Resource host("Host.xml");
        host.instantiate(m_root.get());
        zo::vekit::UIItem* found = nullptr;
        m_root->findChildByName("hosted", found);
        T* item = dynamic_cast<T*>(found);
        if (item != nullptr) {
            item->setOriginAndSize(zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(width, height));
        }
        return item;
    }

    testing_support::ScratchFolder m_scratch;
    std::filesystem::path m_bundle;
};

} // namespace panel_test
