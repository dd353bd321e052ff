// A layout file as the toolkit loads it from the bundle: items nest no
// deeper than the resource allows and every named item is found by name.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"
#include "fuzz/support/RamFolder.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/FileDirectoryMap.h"
#include "vekit/ui/UIResource.h"

using turnova_fuzz::check;
using turnova_fuzz::RamFolder;
using zo::vekit::String;
using zo::vekit::UIResource;
using zo::vekit::UIResourceItem;

namespace {

void setUpBundle()
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    const RamFolder& ram = RamFolder::instance();
    zo::vekit::Bundle::setMain(std::make_shared<zo::vekit::Bundle>(String(ram / "resources"), String("fuzz")));
    RamFolder::instance().write("home/.keep", "");
    UIResource::setDirectoryMap(std::make_shared<zo::vekit::FileDirectoryMap>(String(ram / "home")));
}

int deepest(const zo::vekit::SimplePtrArray<UIResourceItem*>& items)
{
    int depth = 0;
    for (const UIResourceItem* item : items) {
        depth = std::max(depth, 1 + deepest(item->children));
    }
    return depth;
}

} // namespace

std::vector<std::string> turnova_fuzz::seeds()
{
    return {
        "<?xml version=\"1.0\"?>\n<!-- a deck -->\n<document>\n<uiitemlist>\n"
        "  <uiitem name=\"play\" type=\"uibutton\" leftmargin=\"20\" topmargin=\"20\" width=\"150\" height=\"44\"\n"
        "          image=\"play.png\" text=\"PLAY\" font=\"Helvetica-Bold\" fontsize=\"18\" stringtag=\"deck1\"/>\n"
        "  <uiitemlayout name=\"row\" type=\"uilinearlayout\" width=\"100%\" height=\"25.5%\" vertical=\"no\">\n"
        "    <uiitem name=\"fader\" type=\"uislider\" width=\"40\" height=\"200\" alpha=\"0.5\" id=\"3\"/>\n"
        "    <uiitemlayout name=\"inner\"><uiitem name=\"x\" visible=\"false\"/></uiitemlayout>\n"
        "  </uiitemlayout>\n"
        "  <uiitem name=\"table\" type=\"uitable\" leftmargin=\"20\" width=\"320\" height=\"200\" cellheight=\"40\"/>\n"
        "</uiitemlist>\n</document>\n",
        "\xEF\xBB\xBF<document><uiitemlist><uiitem name=\"a\"/><uiitem name=\"a\"/></uiitemlist></document>",
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    setUpBundle();
    RamFolder::instance().write("resources/common/layout/fuzz.xml", data, size);
    UIResource resource;
    resource.load(String("fuzz.xml"));
    check(deepest(resource.items()) <= UIResource::kMaxNesting + 1, "items nest no deeper than the limit");
    for (const UIResourceItem* item : resource.items()) {
        UIResourceItem* found = nullptr;
        if (!item->name.isEmpty()) {
            check(resource.findItem(item->name, found) && found != nullptr, "a top-level item is found by name");
        }
    }
    return 0;
}
