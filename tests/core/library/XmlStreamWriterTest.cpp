/*
 * Checks the text the XML writer streams into a string against two references: a file saved by
 * TinyXML and numbers formatted by printf. The first test builds the same document twice, once as
 * a TinyXML tree and once through paired open and close calls, and compares the bytes. The number
 * test wraps a single attribute in a single element, so a mismatch can only come from how that
 * value was written.
 */
#include <cstdio>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "LibraryTestSupport.h"
#include "core/library/files/XmlStreamWriter.h"

namespace {

using library_test::readAll;

// The streamed writer lays files out byte for byte as TinyXML's printer does.
TEST(XmlStreamWriter, MatchesTinyXmlsPrinter)
{
    // Three values probe hex character references: one complete, one without its semicolon, and
    // one that ends right after "&#x". The others cover quotes, a control character, markup
    // characters, UTF-8 bytes and an empty value.
    const std::vector<std::string> values
        = { "plain", "a\"b", "x&#xA9;y", "&#xAB<", "tab\there", "<>&'", "\xc3\xa9t\xc3\xa9", "", "end&#x" };
    TiXmlDocument document;
    // A TinyXML parent takes ownership of each linked node, so the document frees all these raw
    // pointers.
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("document");
    document.LinkEndChild(root);
    auto* list = new TiXmlElement("assetlist");
    root->LinkEndChild(list);
    list->LinkEndChild(new TiXmlElement("empty"));
    for (const std::string& value : values) {
        auto* asset = new TiXmlElement("asset");
        asset->SetAttribute("name", value.c_str());
        asset->SetAttribute("n", -42);
        auto* cue = new TiXmlElement("cue");
        cue->SetDoubleAttribute("time", 10584000.0);
        asset->LinkEndChild(cue);
        list->LinkEndChild(asset);
    }
    testing_support::ScratchFolder scratch;
    const std::string path = scratch / "tiny.xml";
    ASSERT_TRUE(document.SaveFile(path.c_str()));

    std::string text;
    zo::kesk::XmlStreamWriter xml(text);
    xml.declaration();
    xml.open("document");
    xml.open("assetlist");
    xml.open("empty");
    xml.close();
    for (const std::string& value : values) {
        xml.open("asset");
        xml.attribute("name", value.c_str());
        xml.attribute("n", -42);
        xml.open("cue");
        xml.attributeDouble("time", 10584000.0);
        xml.close();
        xml.close();
    }
    xml.close();
    xml.close();
    EXPECT_EQ(text, readAll(path));
}

// One element "e" whose attribute "v" the writer is given.
template <typename Write> std::string elementWith(Write write)
{
    std::string text;
    zo::kesk::XmlStreamWriter xml(text);
    xml.open("e");
    write(xml);
    xml.close();
    return text;
}

// Numbers are written as printf writes them ("%d", "%g"), whatever their size.
TEST(XmlStreamWriter, NumbersAreWrittenAsPrintfWritesThem)
{
    // "%g" keeps six significant digits: 123456 stays as it is, while 1234567 becomes 1.23457e+06.
    // Negative zero keeps its sign.
    const double doubles[] = { 0.0, -0.0, 0.1, 1.0 / 3, 2.5e-7, 123456.0, 1234567.0, 1e21, -98765.4321, 10584000.0,
        4.9e-324, 1.7976931348623157e308, std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() };
    for (const double value : doubles) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "<e v=\"%g\" />\n", value);
        EXPECT_EQ(elementWith([value](zo::kesk::XmlStreamWriter& xml) { xml.attributeDouble("v", value); }), expected)
            << value;
    }
    const int ints[] = { 0, -1, 42, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() };
    for (const int value : ints) {
        EXPECT_EQ(elementWith([value](zo::kesk::XmlStreamWriter& xml) { xml.attribute("v", value); }),
            "<e v=\"" + std::to_string(value) + "\" />\n");
    }
}

} // namespace
