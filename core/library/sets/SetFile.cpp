/*
 * Converts a mix set and its deck snapshots to XML and back. Saving and fingerprinting share
 * addSetElements, so whatever is added there reaches both. Reading mirrors the writer element by
 * element, starts from default values for what a file may lack, and drops loop points or play
 * times that lie out of range. Attribute names and units must stay the same on both sides.
 */
#include "core/library/sets/SetFile.h"

#include <memory>
#include <tinyxml.h>

#include "core/library/files/LibraryFileValues.h"
#include "core/library/files/XmlAttributes.h"
#include "core/library/records/LibraryUuid.h"
#include "core/library/records/PlayableRange.h"
#include "core/library/sets/EffectSnapshotFile.h"
#include "core/library/sets/MixSet.h"
#include "core/library/sets/Snapshot.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/Logger.h"
#include "vekit/base/XmlGuard.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {

// Track time (100 ns) per second of "playtime".
constexpr double kSetTimePerSecond = 1.0e7;

// Returns a new element that the caller has to link into a document, which then frees it.
TiXmlElement* writeSnapshot(const Snapshot& snapshot)
{
    SnapshotDeckState state;
    snapshot.getDeckState(state);
    auto* element = new TiXmlElement("snapshot");
    element->SetAttribute("deckpos", state.deckPosition);
    element->SetAttribute("fxsnapshot", state.effectSnapshotPresent);
    element->SetAttribute("sync", state.sync);
    element->SetAttribute("uitype", state.uiType);
    element->SetAttribute("looping", state.looping);
    element->SetAttribute("driftmode", state.driftMode);
    element->SetAttribute("keylock", state.keyLock);
    // Despite the "ms" in the names, these two attributes hold beats: the ticks are divided by
    // kFileTicksPerBeat here and multiplied by it again in loopTicks.
    setDoubleAttribute(element, "loopstartms", static_cast<double>(state.loopIn) / kFileTicksPerBeat);
    setDoubleAttribute(element, "loopendms", static_cast<double>(state.loopOut) / kFileTicksPerBeat);
    setDoubleAttribute(element, "gain", snapshot.m_gain);
    // The attribute is left out when there is no play time, which keeps that case apart from a
    // play time of 0. A value of 25,000,000 is written as 2.5 seconds.
    if (snapshot.m_playTime) {
        setDoubleAttribute(element, "playtime", static_cast<double>(*snapshot.m_playTime) / kSetTimePerSecond);
    }
    ClipData clip;
    // getClip doubles as the end test: it answers false at the first index past the last clip. The
    // effect loop below works the same way.
    for (int i = 0; snapshot.getClip(i, clip); ++i) {
        auto* clipElement = new TiXmlElement("clip");
        clipElement->SetAttribute("uid", idToText(clip.uid).c_str());
        setDoubleAttribute(clipElement, "gain", clip.gain);
        clipElement->SetAttribute("contplay", clip.continuousPlay != 0 ? 1 : 0);
        if (!clip.name.isEmpty()) {
            clipElement->SetAttribute("name", clip.name.c_str());
        }
        clipElement->SetAttribute("restype", resTypeText(clip.asset.restype));
        element->LinkEndChild(clipElement);
    }
    EffectSlot effect;
    for (int i = 0; snapshot.getEffect(i, effect); ++i) {
        element->LinkEndChild(makeEffectElement(effect));
    }
    return element;
}

// Keeps only the low eight bits, so 257 reads as 1 and -1 as 255. The fallback applies when the
// attribute cannot be read.
uint8_t lowByte(const TiXmlElement* element, const char* name, uint8_t fallback)
{
    int32_t value = 0;
    return readIntAttribute(element, name, value) ? static_cast<uint8_t>(value & 0xFF) : fallback;
}

// Tests the whole number before narrowing it, so 256 gives 1 here where lowByte would give 0.
uint8_t flag(const TiXmlElement* element, const char* name, uint8_t fallback)
{
    int32_t value = 0;
    return readIntAttribute(element, name, value) ? (value != 0 ? 1 : 0) : fallback;
}

// Beats as a real number to ticks; absent, not finite or out of range is 0.
int64_t loopTicks(const TiXmlElement* element, const char* name)
{
    double beats = 0.0;
    int64_t ticks = 0;
    if (readDoubleAttribute(element, name, beats) && scaledToInt64(beats, kFileTicksPerBeat, ticks)) {
        return ticks;
    }
    return 0;
}

void readClip(const TiXmlElement* element, Snapshot& snapshot)
{
    ClipData clip;
    clip.uid = idFromText(element->Attribute("uid"));
    readFloatAttribute(element, "gain", clip.gain);
    // A clip without the attribute plays on continuously, since the fallback is 1.
    clip.continuousPlay = flag(element, "contplay", 1);
    clip.name = readTextAttribute(element, "name");
    // Any text other than "soundcloud", a missing one included, makes the clip a local track.
    clip.asset.restype = readTextAttribute(element, "restype") == "soundcloud" ? 11 : 1;
    snapshot.addClip(clip);
}

void readEffect(const TiXmlElement* element, Snapshot& snapshot)
{
    EffectSlot effect;
    int32_t type = 0;
    readIntAttribute(element, "effect", type);
    effect.SetType(type);
    // The three parameters start at 0 so that Set gets defined values even when an attribute is
    // absent.
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    readFloatAttribute(element, "x", x);
    readFloatAttribute(element, "y", y);
    readFloatAttribute(element, "z", z);
    effect.Set(flag(element, "on", 0) != 0, false, x, y, z);
    effect.SetLocked(flag(element, "hold", 0) != 0);
    int32_t slot = 0;
    readIntAttribute(element, "slot", slot);
    // The slot index comes from the file and is independent of the place the effect takes in the
    // snapshot, which follows the order of the elements.
    effect.SetSlotIndex(slot);
    snapshot.addEffect(&effect);
}

// outOfRange counts the snapshots whose loop points playback could not take.
std::unique_ptr<Snapshot> readSnapshot(const TiXmlElement* element, std::size_t& outOfRange)
{
    auto snapshot = std::make_unique<Snapshot>();
    SnapshotDeckState state;
    readIntAttribute(element, "deckpos", state.deckPosition);
    readIntAttribute(element, "uitype", state.uiType);
    // The fallback is the value already in the fresh state, so a missing attribute leaves what a
    // new deck has.
    state.sync = lowByte(element, "sync", state.sync);
    state.driftMode = lowByte(element, "driftmode", state.driftMode);
    state.keyLock = lowByte(element, "keylock", state.keyLock);
    state.effectSnapshotPresent = flag(element, "fxsnapshot", state.effectSnapshotPresent);
    state.looping = flag(element, "looping", state.looping);
    state.loopIn = loopTicks(element, "loopstartms");
    state.loopOut = loopTicks(element, "loopendms");
    // One bad point discards both, because a start from the file paired with a default end would
    // be a loop nobody set. The snapshot is counted once even if both are bad.
    if (!playable_range::isTicks(state.loopIn) || !playable_range::isTicks(state.loopOut)) {
        const SnapshotDeckState fresh; // the loop a new deck has
        state.loopIn = fresh.loopIn;
        state.loopOut = fresh.loopOut;
        ++outOfRange;
    }
    snapshot->setDeckState(state);
    snapshot->m_gain = 1.0f;
    readFloatAttribute(element, "gain", snapshot->m_gain);
    double seconds = 0.0;
    int64_t playTime = 0;
    // The order matters: playTime is valid only after the scaling succeeded, and only then can its
    // range be tested. "2.5" becomes 25,000,000; if any step fails, the snapshot gets no play time
    // from the file.
    if (readDoubleAttribute(element, "playtime", seconds) && scaledToInt64(seconds, kSetTimePerSecond, playTime)
        && playable_range::isTime(playTime)) {
        snapshot->m_playTime = playTime;
    }
    for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        // Children of other names are passed over. Clips and effects may be mixed in the file, as
        // each kind keeps its own order.
        const std::string name = child->Value();
        if (name == "clip") {
            readClip(child, *snapshot);
        } else if (name == "efx") {
            readEffect(child, *snapshot);
        }
    }
    return snapshot;
}

} // namespace

namespace {

// The set and its snapshots, all of the file but its edit date.
void addSetElements(TiXmlElement* root, const MixSet& set, const zo::vekit::SimplePtrArray<Snapshot*>& snapshots,
    const std::string& editDate)
{
    auto* setElement = new TiXmlElement("set");
    setElement->SetAttribute("sortid", set.m_sortID);
    setDoubleAttribute(setElement, "bpm", set.m_bpm);
    setDoubleAttribute(setElement, "crossfader", set.getCrossfader());
    // setFileFingerprint passes an empty date to leave the attribute out.
    if (!editDate.empty()) {
        setElement->SetAttribute("editdate", editDate.c_str());
    }
    root->LinkEndChild(setElement);
    auto* list = new TiXmlElement("snapshotlist");
    root->LinkEndChild(list);
    for (const Snapshot* snapshot : snapshots) {
        list->LinkEndChild(writeSnapshot(*snapshot));
    }
}

} // namespace

bool writeSetFile(const String& path, const MixSet& set, const zo::vekit::SimplePtrArray<Snapshot*>& snapshots,
    zo::vekit::BackgroundFileWriter* writer)
{
    TiXmlDocument document;
    addSetElements(startDocument(document), set, snapshots, editDateText().toStdString());
    return saveDocument(document, path, "writeSetFile", writer);
}

std::string setFileFingerprint(const MixSet& set, const zo::vekit::SimplePtrArray<Snapshot*>& snapshots)
{
    TiXmlDocument document;
    // With the date included, two saves of an unchanged session at different times would give
    // different texts.
    addSetElements(startDocument(document), set, snapshots, std::string());
    TiXmlPrinter printer;
    // Prints without indentation or line breaks, so the text is meant for comparing and is not
    // laid out like the saved file.
    printer.SetStreamPrinting();
    document.Accept(&printer);
    return printer.Str();
}

bool readSetFile(const String& path, MixSet& set, zo::vekit::SimplePtrArray<Snapshot*>& snapshots)
{
    TiXmlDocument document;
    if (zo::vekit::XmlGuard::loadFile(document, path.c_str()) != zo::vekit::XmlGuard::Load::loaded) {
        return false;
    }
    // A well-formed file of another kind is no set: reading it as an empty
    // one would let the next save replace it.
    const TiXmlElement* top = document.RootElement();
    if (top == nullptr || top->ValueStr() != "document") {
        return false;
    }
    TiXmlHandle root(&document);
    // A document without a "set" element leaves the set as it is, and its snapshots are still
    // read.
    if (const TiXmlElement* setElement = root.FirstChild("document").FirstChild("set").ToElement()) {
        readIntAttribute(setElement, "sortid", set.m_sortID);
        readFloatAttribute(setElement, "bpm", set.m_bpm);
        float crossfader = 0.0f;
        readFloatAttribute(setElement, "crossfader", crossfader);
        // Goes through the setter for its clamping, so 1.7 in a file becomes 1. Passing hold as
        // false makes the value live even if one was pending, and source as true clears the
        // pending flag.
        set.setCrossfader(false, true, crossfader);
    }
    const TiXmlElement* list = root.FirstChild("document").FirstChild("snapshotlist").ToElement();
    std::size_t outOfRange = 0;
    // Without a list the loop does not run and the read still succeeds with no snapshots added.
    for (const TiXmlElement* element = list != nullptr ? list->FirstChildElement("snapshot") : nullptr;
         element != nullptr; element = element->NextSiblingElement("snapshot")) {
        // Appends to what the array already holds; a caller that wants only this file's snapshots
        // has to pass an empty one.
        zo::vekit::addOwned(snapshots, readSnapshot(element, outOfRange));
    }
    // Reported once per file with the total, after the loop, instead of once per snapshot.
    if (outOfRange != 0) {
        zo::logger::Logger::instance().logf(
            "readSetFile: %s: loop points out of range in %zu snapshots read as absent\n", path.c_str(), outOfRange);
    }
    return true;
}

} // namespace zo::kesk
