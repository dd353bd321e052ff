/*
 * Stores one track's analysis as attributes of a single XML element, reads it back, and names the
 * files that hold a track's results. The writer leaves out user values that are unset, and the
 * reader starts from a reset record and sets only what it can read, so a missing attribute keeps
 * its default. Range checking comes last, once the whole record is filled.
 */
#include "core/library/files/AssetAnalysisFile.h"

#include <tinyxml.h>

#include "core/library/files/XmlAttributes.h"
#include "core/library/records/PlayableRange.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"
#include "vekit/base/XmlGuard.h"

namespace zo::kesk {

using zo::vekit::String;

bool writeAssetAnalysisFile(const String& path, const TrackAnalysisInfo& info)
{
    if (!info.hasAutoBPM()) {
        return false;
    }
    TiXmlDocument document;
    TiXmlElement* root = startDocument(document);
    auto* list = new TiXmlElement("assetlist");
    // LinkEndChild hands the element to its parent, so the document frees the whole tree and
    // nothing here is deleted by hand.
    root->LinkEndChild(list);
    auto* asset = new TiXmlElement("asset");
    list->LinkEndChild(asset);
    setDoubleAttribute(asset, "abpm", info.getAutoBPM());
    asset->SetAttribute("adownbeat", static_cast<int>(info.getAutoDownbeat()));
    // A user tempo of 0 and a user downbeat of -1 mean that none was set.
    if (info.getUserBPM() != 0.0f) {
        setDoubleAttribute(asset, "ubpm", info.getUserBPM());
    }
    if (info.getUserDownbeat() != -1) {
        asset->SetAttribute("udownbeat", static_cast<int>(info.getUserDownbeat()));
    }
    setDoubleAttribute(asset, "sourcelen", static_cast<double>(info.getSourceLength()));
    setDoubleAttribute(asset, "replaygain", info.getReplayGain());
    asset->SetAttribute("key", info.getAutoKey());
    asset->SetAttribute("headerpad", static_cast<int>(info.getHeaderPad()));
    return saveDocumentAtomically(document, path, "writeAssetAnalysisFile");
}

bool readAssetAnalysisFile(const String& path, TrackAnalysisInfo& info)
{
    info.reset();
    TiXmlDocument document;
    if (zo::vekit::XmlGuard::loadFile(document, path.c_str()) != zo::vekit::XmlGuard::Load::loaded) {
        return false;
    }
    TiXmlHandle root(&document);
    // The handle passes a missing level on as null, so one check after the chain covers all of
    // them.
    const TiXmlElement* asset = root.FirstChild("document").FirstChild("assetlist").FirstChild("asset").ToElement();
    if (asset == nullptr) {
        return false;
    }
    // These locals are shared by several attributes, so each is used only after its own read has
    // succeeded.
    double number = 0.0;
    float real = 0.0f;
    int32_t integer = 0;
    int64_t samples = 0;
    if (readFloatAttribute(asset, "abpm", real)) {
        info.setAutoBPM(real);
    }
    if (readIntAttribute(asset, "adownbeat", integer)) {
        info.setAutoDownbeat(integer);
    }
    if (readFloatAttribute(asset, "ubpm", real)) {
        info.setUserBPM(real);
    }
    if (readIntAttribute(asset, "udownbeat", integer)) {
        info.setUserDownbeat(integer);
    }
    // The length was written as a double and is kept only if it also converts to a 64-bit integer.
    if (readDoubleAttribute(asset, "sourcelen", number) && scaledToInt64(number, 1.0, samples)) {
        info.setSourceLength(samples);
    }
    if (readFloatAttribute(asset, "replaygain", real)) {
        info.setReplayGain(real);
    }
    if (readIntAttribute(asset, "key", integer)) {
        info.setAutoKey(integer);
    }
    if (readIntAttribute(asset, "headerpad", integer)) {
        info.setHeaderPad(integer);
    }
    // Dropping values does not fail the read: the rest of the record stays usable, and the caller
    // still gets true.
    if (playable_range::dropOutOfRange(info)) {
        zo::logger::Logger::instance().logf(
            "readAssetAnalysisFile: %s: tempos or times out of range read as absent\n", path.c_str());
    }
    return true;
}

String assetMetadataFileName(const String& base)
{
    return zo::vekit::replaceFileExtension(base, String("xml"));
}

String assetTransientsFileName(const String& base)
{
    return zo::vekit::replaceFileExtension(base, String("tnst"));
}

String assetTimbreFileName(const String& base)
{
    return zo::vekit::replaceFileExtension(base, String("tmbr"));
}

} // namespace zo::kesk
