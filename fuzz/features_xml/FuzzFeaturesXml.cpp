// "features.xml" as the launch reads it: a value or one of the documented
// refusals, and only the application's own ids hold values.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"
#include "fuzz/support/RamFolder.h"
#include "vekit/base/AppFeatureToggles.h"
#include "vekit/base/FeatureToggles.h"

using turnova_fuzz::check;
using turnova_fuzz::RamFolder;

std::vector<std::string> turnova_fuzz::seeds()
{
    std::string all = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<features>\n";
    for (const auto& [id, name] : zo::kesk::appFeatureNames()) {
        all += "    <feature id=\"" + name + "\" value=\"" + (id % 2 == 0 ? "YES" : "NO") + "\"/>\n";
    }
    all += "</features>\n";
    return {
        all,
        "<features><feature id=\"robot\" value=\"true\"/><feature id=\"robot\" value=\"0\"/><!-- x --></features>",
        "<features><feature value=\"YES\"/></features>",
        "<features><feature id=\"soundcloud\" value=\"\"/></features>",
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string path = RamFolder::instance().write("features.xml", data, size);
    const auto& names = zo::kesk::appFeatureNames();
    try {
        const zo::vekit::FeatureToggles toggles = zo::vekit::FeatureToggles::parse(names, path);
        for (const auto& [id, value] : toggles.values()) {
            check(names.count(id) == 1, "values only for the application's ids");
        }
    } catch (const std::runtime_error& error) {
        const char* known[] = { "unable to load from feature toggle file", "feature.id attribute missing",
            "feature.value attribute malformed" };
        bool documented = false;
        for (const char* text : known) {
            documented = documented || std::strcmp(error.what(), text) == 0;
        }
        check(documented, "only the documented refusals are thrown");
    }
    return 0;
}
